#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "harness.h"
#include "platform/file_store.h"

namespace zq {
namespace {

using test::Game;
using test::TempDir;
using Lines = std::vector<std::string>;

TEST(Launch, EmptyStorageWritesTheDefaultsBeforeTheStartScreen) {
  TempDir data;
  Game game({}, &data);
  game.start();
  EXPECT_EQ(game.consoleLines(), (Lines{"nil", "nil", "nil", "starting_count=5", "5", "5", "5"}));
  for (const char* box : {"skips", "removes", "hints"}) EXPECT_EQ(data.read(box), "5\n") << box;
  EXPECT_EQ(game.scene(), "start");
  // The start screen's load replaces the launch values in memory only.
  EXPECT_EQ(game.state().Skips, 10);
  EXPECT_EQ(game.state().Removes, 10);
  EXPECT_EQ(game.state().Hints, 50);
  EXPECT_EQ(game.state().numberCorrect, 0);
  EXPECT_TRUE(game.state().isCorrect);
  EXPECT_FALSE(game.state().level.has_value());
  EXPECT_TRUE(game.session().device().statusBarHidden());
}

TEST(Launch, StoredValuesAreLoggedAndNotWritten) {
  TempDir data;
  data.write("skips", "2\n");
  data.write("removes", "0");
  data.write("hints", "7\n");
  // A box rewritten with the same bytes is still a new file: compare what stat says of each.
  const char* boxes[] = {"skips", "removes", "hints"};
  struct stat before[3]{};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(::stat(data.file(boxes[i]).c_str(), &before[i]), 0);
  Game game({}, &data);
  game.start();
  EXPECT_EQ(game.consoleLines(), (Lines{"2", "0", "7", "starting_count=5"}));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(boxes[i]);
    struct stat after {};
    ASSERT_EQ(::stat(data.file(boxes[i]).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before[i].st_ino);
    EXPECT_EQ(after.st_size, before[i].st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec);
  }
  EXPECT_EQ(data.read("removes"), "0");
  EXPECT_EQ(data.read("skips"), "2\n");
  // The first question still shows a fresh game's allowances.
  game.tap("startButton").wait(kFadeToFirstQuestion);
  EXPECT_EQ(game.text("skipNumberText"), "10");
  EXPECT_EQ(game.text("removeNumberText"), "10");
  EXPECT_EQ(game.text("hintNumberText"), "50");
}

TEST(Launch, DamagedBoxesReadAsAbsentAndAreRepaired) {
  const std::string damaged[] = {"abc",  "-1", "2147483648", "99999999999",
                                 " 4",   "4 ", "",           "4\n\n",
                                 "0x10", "+3", "1e3",        std::string("7\0", 2)};
  for (const auto& bytes : damaged) {
    SCOPED_TRACE("box holds \"" + bytes + "\"");
    TempDir data;
    data.write("skips", bytes);
    data.write("removes", "2147483647");
    data.write("hints", "007");
    Game game({}, &data);
    game.start();
    // The raw bytes are never echoed: the damaged box shows as nil and gets the default.
    EXPECT_EQ(game.consoleLines(), (Lines{"nil", "2147483647", "7", "starting_count=5", "5"}));
    EXPECT_EQ(data.read("skips"), "5\n");
  }
}

TEST(Launch, UnwritableStorageLeavesTheGamePlayable) {
  TempDir data;
  // A data directory under a plain file can be neither made nor written, even by root.
  data.write("blocker", "");
  HeadlessOptions options;
  options.platformName = "Linux";
  options.dataDir = data.file("blocker") + "/boxes";
  options.assetDir = ZQ_ASSET_DIR;
  std::ostringstream console;
  testing::internal::CaptureStderr();
  HeadlessSession session(options, console);
  session.start();
  std::string err = testing::internal::GetCapturedStderr();
  // Said once, with the real reason, rather than once per save.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("cannot create the data directory"), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(ENOTDIR)), std::string::npos) << err;
  EXPECT_NE(err.find("playing without saving"), std::string::npos) << err;
  EXPECT_EQ(session.engine().scenes().currentName(), "start");
  ASSERT_TRUE(session.tap("startButton"));
  session.wait(kFadeToFirstQuestion);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(session.down("skip"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(session.state().Skips, 9);
  EXPECT_EQ(session.engine().scenes().currentName(), "next");
  // Nothing was saved, and the dump says so.
  EXPECT_TRUE(session.dump()["store"]["skips"].is_null());
}

TEST(FileStore, FailureBeforeRenameKeepsTheOldBoxWhole) {
  TempDir data;
  FileStore store(data.path());
  auto box = store.open("skips");
  ASSERT_TRUE(box->write(4));
  store.beforeRename = [] { return false; };
  testing::internal::CaptureStderr();
  EXPECT_FALSE(box->write(9));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("skips"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(box->read(), 4);               // the box tells what storage holds
  EXPECT_EQ(data.read("skips"), "4\n");    // the file still holds the last good save
  EXPECT_FALSE(data.exists("skips.tmp"));  // and no half-written file is left behind
  EXPECT_EQ(store.open("skips")->read(), 4);
  store.beforeRename = nullptr;
  EXPECT_TRUE(box->write(9));
  EXPECT_EQ(store.open("skips")->read(), 9);
}

TEST(FileStore, AFailedSaveLeavesTheDumpShowingWhatIsStored) {
  Game game;
  game.start().toFirstQuestion();
  game.session().store().beforeRename = [] { return false; };
  testing::internal::CaptureStderr();
  game.down("skip");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(game.state().Skips, 9);  // the game plays on with its own count
  const auto dump = game.session().dump();
  EXPECT_EQ(dump["state"]["Skips"], 9);
  EXPECT_EQ(dump["store"]["skips"], 5);  // what the box holds: the launch's default
  EXPECT_EQ(game.data().read("skips"), "5\n");
}

TEST(FileStore, ADirectoryThatCannotBeMadeIsReportedOnceAndNothingIsSaved) {
  testing::internal::CaptureStderr();
  FileStore store("/proc/zq-no-such-dir");
  auto box = store.open("hints");
  EXPECT_FALSE(box->read().has_value());
  EXPECT_FALSE(box->write(3));
  EXPECT_FALSE(box->write(4));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("/proc/zq-no-such-dir"), std::string::npos) << err;
  EXPECT_FALSE(box->read().has_value());
}

}  // namespace
}  // namespace zq
