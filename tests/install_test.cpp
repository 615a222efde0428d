// `make install` into a scratch DESTDIR: the installed game runs from anywhere with its own
// assets, and uninstalling takes away everything it put there.
#include <sys/wait.h>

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

TEST(Install, TheInstalledGameRunsFromAnyDirectoryAndUninstallsCleanly) {
  TempDir dir;
  const std::string destdir = dir.file("root");
  const std::string prefix = "/opt/zorna test";  // a space survives the whole way
  const std::string root = destdir + prefix;
  ASSERT_EQ(shell("DESTDIR='" + destdir + "' " ZQ_CMAKE " --install " ZQ_BUILD_DIR " --prefix '" +
                  prefix + "' > " + dir.file("install.log") + " 2>&1"),
            0)
      << dir.read("install.log");

  for (const char* file :
       {"bin/zorna-quiz", "share/applications/zorna-quiz.desktop",
        "share/icons/hicolor/scalable/apps/zorna-quiz.svg",
        "share/icons/hicolor/256x256/apps/zorna-quiz.png", "share/zorna-quiz/questions.json",
        "share/zorna-quiz/icon.png", "share/zorna-quiz/click.mp3",
        "share/zorna-quiz/template@2x.png", "share/zorna-quiz/fonts/marker-felt.ttf"}) {
    EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;
  }
  std::ifstream entryFile(root + "/share/applications/zorna-quiz.desktop");
  std::stringstream entry;
  entry << entryFile.rdbuf();
  for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Exec=zorna-quiz\n",
                           "Icon=zorna-quiz\n", "Name=Zorna Velthaven Trivia\n"}) {
    EXPECT_NE(entry.str().find(line), std::string::npos) << line;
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

  ASSERT_EQ(shell("DESTDIR='" + destdir +
                  "' bash " ZQ_SOURCE_DIR "/tools/uninstall.sh " ZQ_BUILD_DIR " '" + prefix +
                  "' > " + dir.file("uninstall.log") + " 2>&1"),
            0)
      << dir.read("uninstall.log");
  EXPECT_EQ(filesUnder(destdir), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(root + "/share/zorna-quiz"));
}

}  // namespace
}  // namespace zq
