// `make install` staged or straight into a scratch prefix: the installed game runs from anywhere
// with its own assets, the desktop's caches follow, and uninstalling takes away everything it
// put there.
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "harness.h"

namespace zq {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

int shell(const std::string& command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::string> filesUnder(const std::string& root) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_directory()) files.push_back(fs::relative(it->path(), root).string());
  }
  return files;
}

std::vector<std::string> directoriesUnder(const std::string& root) {
  std::vector<std::string> dirs;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory()) dirs.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

bool fileHolds(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str().find(text) != std::string::npos;
}

// Staged for a package (DESTDIR) or straight into a prefix, as a user installs: the game runs
// from anywhere with its own assets, a straight install refreshes the prefix's icon and desktop
// caches (a staged one leaves them to the package manager), and uninstalling takes away every
// file it put there, the caches it made, and the directories it made.
TEST(Install, TheInstalledGameRunsFromAnyDirectoryAndUninstallsCleanly) {
  for (const bool staged : {true, false}) {
    SCOPED_TRACE(staged ? "staged in DESTDIR" : "straight into the prefix");
    TempDir dir;
    const std::string destdir = staged ? dir.file("root") : "";
    // A space survives the whole way.
    const std::string prefix = staged ? "/opt/zorna test" : dir.file("opt/zorna test");
    const std::string root = destdir + prefix;
    const std::string env = "DESTDIR='" + destdir + "' ";
    ASSERT_EQ(shell(env + ZQ_CMAKE " --install " ZQ_BUILD_DIR " --prefix '" + prefix + "' > " +
                    dir.file("install.log") + " 2>&1"),
              0)
        << dir.read("install.log");

    for (const char* file :
         {"bin/zorna-quiz", "share/applications/zorna-quiz.desktop",
          "share/icons/hicolor/scalable/apps/zorna-quiz.svg",
          "share/icons/hicolor/256x256/apps/zorna-quiz.png", "share/zorna-quiz/questions.json",
          "share/zorna-quiz/icon.png", "share/zorna-quiz/click.mp3",
          "share/zorna-quiz/template@2x.png", "share/zorna-quiz/fonts/marker-felt.ttf",
          "share/metainfo/zorna-quiz.metainfo.xml", "share/man/man6/zorna-quiz.6.gz",
          "share/doc/zorna-quiz/copyright"}) {
      EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;
    }
    std::ifstream entryFile(root + "/share/applications/zorna-quiz.desktop");
    std::stringstream entry;
    entry << entryFile.rdbuf();
    for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Exec=zorna-quiz\n",
                             "Icon=zorna-quiz\n", "Name=Zorna Velthaven Trivia\n"}) {
      EXPECT_NE(entry.str().find(line), std::string::npos) << line;
    }
    const std::string iconCache = root + "/share/icons/hicolor/icon-theme.cache";
    const std::string desktopCache = root + "/share/applications/mimeinfo.cache";
    EXPECT_EQ(fs::exists(iconCache), !staged);
    EXPECT_EQ(fs::exists(desktopCache), !staged);
    if (!staged) {
      EXPECT_TRUE(fileHolds(iconCache, "zorna-quiz"));
    }

    // From another directory, with the build tree out of reach: every asset is found, so stderr
    // stays empty, and the first question shows.
    dir.write("script.txt", "tap startButton\nwait 200\n");
    const std::string run = "cd / && '" + root + "/bin/zorna-quiz' --headless --script '" +
                            dir.file("script.txt") + "' --data-dir '" + dir.file("data") +
                            "' --report '" + dir.file("report") + "' > '" + dir.file("out") +
                            "' 2> '" + dir.file("err") + "'";
    ASSERT_EQ(shell(run), 0) << dir.read("err");
    EXPECT_EQ(dir.read("err"), "");
    EXPECT_EQ(dir.read("out"), "nil\nnil\nnil\nstarting_count=5\n5\n5\n5\n");

    ASSERT_EQ(shell(env + "bash " ZQ_SOURCE_DIR "/tools/uninstall.sh " ZQ_BUILD_DIR " '" + prefix +
                    "' > " + dir.file("uninstall.log") + " 2>&1"),
              0)
        << dir.read("uninstall.log");
    EXPECT_EQ(filesUnder(root), std::vector<std::string>{});
    // Only the prefix's shared places stay, empty.
    EXPECT_EQ(
        directoriesUnder(root),
        (std::vector<std::string>{"bin", "share", "share/applications", "share/doc", "share/icons",
                                  "share/man", "share/man/man6", "share/metainfo"}));
  }
}

// Uninstalling from a prefix that other software shares leaves that software's files in place
// and its cache brought up to date without the game.
TEST(Install, UninstallingKeepsWhatOthersPutInTheSharedPlaces) {
  TempDir dir;
  const std::string prefix = dir.file("usr");
  const std::string otherIcon = prefix + "/share/icons/hicolor/256x256/apps/other-game.png";
  const std::string otherEntry = prefix + "/share/applications/other-game.desktop";
  fs::create_directories(fs::path(otherIcon).parent_path());
  fs::create_directories(fs::path(otherEntry).parent_path());
  fs::copy_file(ZQ_ASSET_DIR "/icon.png", otherIcon);
  std::ofstream(otherEntry) << "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n";

  ASSERT_EQ(shell(ZQ_CMAKE " --install " ZQ_BUILD_DIR " --prefix '" + prefix + "' > " +
                  dir.file("install.log") + " 2>&1"),
            0)
      << dir.read("install.log");
  const std::string iconCache = prefix + "/share/icons/hicolor/icon-theme.cache";
  EXPECT_TRUE(fileHolds(iconCache, "zorna-quiz"));
  EXPECT_TRUE(fileHolds(iconCache, "other-game"));

  ASSERT_EQ(shell("bash " ZQ_SOURCE_DIR "/tools/uninstall.sh " ZQ_BUILD_DIR " '" + prefix + "' > " +
                  dir.file("uninstall.log") + " 2>&1"),
            0)
      << dir.read("uninstall.log");
  std::vector<std::string> left = filesUnder(prefix);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"share/applications/mimeinfo.cache",
                                            "share/applications/other-game.desktop",
                                            "share/icons/hicolor/256x256/apps/other-game.png",
                                            "share/icons/hicolor/icon-theme.cache"}));
  EXPECT_FALSE(fileHolds(iconCache, "zorna-quiz"));
  EXPECT_TRUE(fileHolds(iconCache, "other-game"));
}

}  // namespace
}  // namespace zq
