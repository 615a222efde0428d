#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "harness.h"
#include "platform/file_store.h"

namespace zq {
namespace {

using test::Game;
using test::TempDir;
namespace fs = std::filesystem;

// Everything in the data directory that is one of the store's temporaries.
std::vector<std::string> temporaries(const TempDir& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    for (const char* box : {"skips", "removes", "hints"}) {
      if (isTemporaryOf(box, name)) found.push_back(name);
    }
  }
  return found;
}

bool makeSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// What another program or user may leave at a box's path, or at a temporary's: the launch
// neither blocks nor reads past a few bytes nor touches anything outside the data directory,
// and the default it saves replaces what stood there with a plain file, or fails with one
// line. (A launch that blocks shows as the test's timeout.)
TEST(BoxFiles, WhateverStandsAtABoxOrItsTemporaryTheLaunchCompletesAndStaysInside) {
  struct Case {
    const char* what;
    // Plants the thing in `data`; `outside` is a file beyond the data directory. Returns
    // false where this machine does not allow it.
    std::function<bool(const TempDir& data, const std::string& outside)> plant;
    const char* firstLine;                   // the console's line for "skips"
    enum { Kept, Replaced, Refused } after;  // by the default the launch saves
  };
  const Case cases[] = {
      {"a plain box", [](auto& d, auto&) { return d.write("skips", "7\n"), true; }, "7",
       Case::Kept},
      {"a link to a box outside",
       [](auto& d, auto& out) { return ::symlink(out.c_str(), d.file("skips").c_str()) == 0; },
       "nil", Case::Replaced},
      {"a dangling link to outside",
       [](auto& d, auto& out) {
         return ::symlink((out + "-new").c_str(), d.file("skips").c_str()) == 0;
       },
       "nil", Case::Replaced},
      {"a link to an endless device",
       [](auto& d, auto&) { return ::symlink("/dev/zero", d.file("skips").c_str()) == 0; }, "nil",
       Case::Replaced},
      {"a FIFO", [](auto& d, auto&) { return ::mkfifo(d.file("skips").c_str(), 0644) == 0; }, "nil",
       Case::Replaced},
      {"a directory", [](auto& d, auto&) { return ::mkdir(d.file("skips").c_str(), 0755) == 0; },
       "nil", Case::Refused},
      {"a socket", [](auto& d, auto&) { return makeSocket(d.file("skips")); }, "nil",
       Case::Replaced},
      {"a device node",
       [](auto& d, auto&) {
         return ::mknod(d.file("skips").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
       },
       "nil", Case::Replaced},
      {"a sparse 8 GiB file",
       [](auto& d, auto&) {
         d.write("skips", "7\n");
         return ::truncate(d.file("skips").c_str(), 8LL << 30) == 0;
       },
       "nil", Case::Replaced},
      {"a number padded to 1 KiB",
       [](auto& d, auto&) { return d.write("skips", "7\n" + std::string(1022, ' ')), true; }, "nil",
       Case::Replaced},
      {"the old fixed temporary, linked outside",
       [](auto& d, auto& out) { return ::symlink(out.c_str(), d.file("skips.tmp").c_str()) == 0; },
       "nil", Case::Replaced},
      {"the old fixed temporary as a FIFO",
       [](auto& d, auto&) { return ::mkfifo(d.file("skips.tmp").c_str(), 0644) == 0; }, "nil",
       Case::Replaced},
      {"a temporary of a run killed while saving",
       [](auto& d, auto&) { return d.write("skips.tmp.0badf00d", "9\n"), true; }, "nil",
       Case::Replaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir data, elsewhere;
    const std::string outside = elsewhere.file("box");
    elsewhere.write("box", "42\n");
    if (!c.plant(data, outside)) {
      std::fprintf(stderr, "skipped \"%s\": cannot be made here\n", c.what);
      continue;
    }
    testing::internal::CaptureStderr();
    Game game({}, &data);
    game.start();
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_FALSE(game.consoleLines().empty());
    EXPECT_EQ(game.consoleLines()[0], c.firstLine);
    EXPECT_EQ(elsewhere.read("box"), "42\n");
    EXPECT_FALSE(fs::exists(outside + "-new"));
    EXPECT_EQ(temporaries(data), std::vector<std::string>{});
    const bool failed = err.find("could not save box \"skips\"") != std::string::npos;
    EXPECT_EQ(failed, c.after == Case::Refused) << err;
    switch (c.after) {
      case Case::Kept:
        EXPECT_EQ(data.read("skips"), "7\n");
        break;
      case Case::Replaced:
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data.file("skips"))));
        EXPECT_EQ(data.read("skips"), "5\n");
        EXPECT_EQ(game.stored(Lifeline::Skip), 5);
        break;
      case Case::Refused:
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // what it is; the failure
        EXPECT_FALSE(game.stored(Lifeline::Skip).has_value());
        break;
    }
  }
}

// The temporary is a fresh file under a name nobody can guess: a link planted at any name
// the store used to write through is never followed, not even while the game runs.
TEST(BoxFiles, TheTemporaryIsCreatedFreshAndNeverThroughAPlantedLink) {
  TempDir data, elsewhere;
  elsewhere.write("box", "42\n");
  FileStore store(data.path());
  auto box = store.open("hints");
  ASSERT_EQ(::symlink(elsewhere.file("box").c_str(), data.file("hints.tmp").c_str()), 0);
  // While each save runs: the planted link, and this save's own regular file.
  std::vector<std::string> own;
  store.beforeRename = [&] {
    for (const auto& name : temporaries(data)) {
      if (name == "hints.tmp") continue;
      own.push_back(name);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data.file(name)))) << name;
    }
    return true;
  };
  ASSERT_TRUE(box->write(8));
  ASSERT_TRUE(box->write(9));
  ASSERT_EQ(own.size(), 2u);
  EXPECT_NE(own[0], own[1]);
  EXPECT_TRUE(fs::is_symlink(data.file("hints.tmp")));
  EXPECT_EQ(elsewhere.read("box"), "42\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data.file("hints"))));
  EXPECT_EQ(data.read("hints"), "9\n");
}

}  // namespace
}  // namespace zq

namespace zq {
namespace {

using test::Game;
using test::TempDir;
namespace fs = std::filesystem;

// The launch removes only the temporaries the game itself makes for its three boxes; anything
// else in the directory is the player's, whatever its name looks like.
TEST(BoxFiles, TheLaunchRemovesOnlyTheBoxesOwnTemporaries) {
  const char* ours[] = {"skips.tmp", "removes.tmp.0badf00d", "hints.tmp.12345678"};
  const char* theirs[] = {"essay.tmp",
                          "draft.tmp.0badf00d",
                          "skips.tmp.0BADF00D",
                          "skips.tmp.0badf00",
                          "skips.tmp.0badf00d0",
                          "skips.tmp.",
                          "myskips.tmp",
                          "hints.tmpl",
                          "skips.tmp.0badf00d.bak",
                          "Screenshot.png.tmp",
                          "notes.txt"};
  TempDir data;
  for (const char* name : ours) data.write(name, "9\n");
  for (const char* name : theirs) data.write(name, "keep\n");
  Game game({}, &data);
  game.start();
  for (const char* name : ours) EXPECT_FALSE(data.exists(name)) << name;
  for (const char* name : theirs) EXPECT_EQ(data.read(name), "keep\n") << name;
}

// A second game on a data directory that a running game holds neither removes that game's
// temporaries (a save in flight) nor saves anything itself.
TEST(BoxFiles, ASecondStoreOnAHeldDirectoryLeavesTheFirstGamesSavesAlone) {
  TempDir data;
  FileStore first(data.path());
  auto box = first.open("skips");
  std::unique_ptr<FileStore> second;
  std::vector<std::string> saidBySecond;
  // The second game launches while the first one's temporary waits to be renamed.
  first.beforeRename = [&] {
    second = std::make_unique<FileStore>(data.path());
    second->say = [&](const std::string& line) { saidBySecond.push_back(line); };
    second->open("skips");
    return true;
  };
  testing::internal::CaptureStderr();
  EXPECT_TRUE(box->write(9));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  EXPECT_EQ(data.read("skips"), "9\n");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->busy());
  EXPECT_FALSE(second->saves());
  EXPECT_FALSE(second->open("hints")->write(3));
  EXPECT_FALSE(data.exists("hints"));
  EXPECT_EQ(saidBySecond, std::vector<std::string>{});
}

TEST(BoxFiles, TheDirectoryIsFreeOnceItsGameEnds) {
  TempDir data;
  data.write("skips.tmp.0badf00d", "9\n");
  {
    FileStore first(data.path());
    EXPECT_FALSE(first.busy());
    FileStore second(data.path());
    EXPECT_TRUE(second.busy());
    second.open("skips");
    EXPECT_TRUE(data.exists("skips.tmp.0badf00d"));  // not swept without the lock
  }
  FileStore next(data.path());
  EXPECT_FALSE(next.busy());
  EXPECT_TRUE(next.saves());
  next.open("skips");
  EXPECT_FALSE(data.exists("skips.tmp.0badf00d"));
  EXPECT_TRUE(next.open("skips")->write(4));
}

}  // namespace
}  // namespace zq
