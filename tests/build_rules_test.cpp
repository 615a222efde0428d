// The Makefile's rules around the presets: every command runs in the folder its preset builds
// in, which only CMakePresets.json names (tools/preset-dir.cmake reads it), and `make clean`
// takes away every build folder and nothing else.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "harness.h"

namespace zq {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;  // stdout and stderr together
};

Outcome run(const std::string& command) {
  Outcome result{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) result.out += buf;
  const int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

Outcome presetDir(const std::string& preset, const std::string& presetsFile = "") {
  std::string command = std::string(ZQ_CMAKE) + " -DPRESET=" + preset;
  if (!presetsFile.empty()) command += " -DPRESETS=" + presetsFile;
  return run(command + " -P " ZQ_SOURCE_DIR "/tools/preset-dir.cmake");
}

TEST(BuildRules, APresetsFolderIsReadFromThePresetsFile) {
  TempDir dir;
  dir.write("CMakePresets.json", R"({
    "version": 6,
    "configurePresets": [
      {"name": "base", "hidden": true, "binaryDir": "${sourceDir}/out/${presetName}"},
      {"name": "plain", "binaryDir": "${sourceDir}/plain"},
      {"name": "child", "inherits": "base"},
      {"name": "grandchild", "inherits": ["nofolder", "child"]},
      {"name": "override", "inherits": "plain", "binaryDir": "${sourceDir}/../${sourceDirName}-x"},
      {"name": "nofolder"},
      {"name": "strange", "binaryDir": "${sourceDir}/$env{HOME}"},
      {"name": "loop", "inherits": "loop"}
    ]
  })");
  const std::string folder = fs::path(dir.path()).filename().string();
  struct Case {
    const char* preset;
    std::string answer;  // the folder, or a part of the error
    bool ok;
  };
  const Case cases[] = {
      {"plain", "plain", true},
      {"child", "out/child", true},               // the parent's folder, with the child's name
      {"grandchild", "out/grandchild", true},     // the first parent that has a folder
      {"override", "../" + folder + "-x", true},  // its own folder wins over the parent's
      {"nofolder", "names no binaryDir", false},
      {"missing", "no configure preset \"missing\"", false},
      {"strange", "does not know", false},
      {"loop", "circle", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    const Outcome r = presetDir(c.preset, dir.file("CMakePresets.json"));
    EXPECT_EQ(r.status == 0, c.ok) << r.out;
    if (c.ok) {
      EXPECT_EQ(r.out, c.answer + "\n");
    } else {
      // CMake wraps its error messages: compared with the spaces and line breaks made one.
      const std::string said = std::regex_replace(r.out, std::regex("\\s+"), " ");
      EXPECT_NE(said.find(c.answer), std::string::npos) << r.out;
    }
  }
}

// What `make` would run, without running it; the folder of each preset shows in its commands.
TEST(BuildRules, EveryCommandRunsInItsPresetsFolder) {
  // An outer make (make check) passes its flags down through the environment; not to these.
  const std::string make =
      "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -n -C " ZQ_SOURCE_DIR " ";
  struct Case {
    std::string goal;
    std::string command;  // a line the goal runs
  };
  const Case cases[] = {
      {"install PRESET=default", "cmake --install build --prefix"},
      {"install PRESET=release", "cmake --install build-release --prefix"},
      {"install PRESET=ci", "cmake --install build-ci --prefix"},
      {"uninstall PRESET=sanitize", "bash tools/uninstall.sh build-sanitize "},
      {"lint PRESET=release", "bash tools/lint.sh build-release "},
      {"run PRESET=release", "./build-release/zorna-quiz"},
      {"bench", "bash bench/run.sh build-release"},
      {"deb", "cd build-release && cpack -B package"},
      {"fuzz", "build-sanitize/tests/zq_fuzz_"},
      {"serve-web", "tools/serve-web.mjs build-web/site "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.goal);
    const Outcome r = run(make + c.goal);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.command), std::string::npos) << r.out;
  }
}

TEST(BuildRules, CleanRemovesEveryBuildFolderAndNothingElse) {
  TempDir dir;
  const std::vector<std::string> builds = {"build", "build-ci", "build-release", "build-sanitize",
                                           "build-web"};
  for (const auto& b : builds) {
    fs::create_directories(dir.file(b + "/site"));
    dir.write(b + "/site/sw.js", "x");
  }
  fs::create_directories(dir.file("buildings"));
  dir.write("build-notes.txt", "kept");
  const Outcome r = run("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -C " + dir.path() +
                        " -f " ZQ_SOURCE_DIR "/Makefile clean");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const auto& b : builds) EXPECT_FALSE(dir.exists(b)) << b;
  EXPECT_TRUE(dir.exists("buildings"));
  EXPECT_EQ(dir.read("build-notes.txt"), "kept");
}

}  // namespace
}  // namespace zq
