#include <SDL_image.h>
#include <sys/wait.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "platform/durable_file.h"

namespace zq {
namespace {

using test::TempDir;

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the game binary with a script on its standard input.
Outcome runBinary(const TempDir& dir, const std::string& args, const std::string& script,
                  const std::string& env = "") {
  dir.write("script.txt", script);
  std::string command = env + " " + std::string(ZQ_BINARY) + " " + args + " < " +
                        dir.file("script.txt") + " > " + dir.file("out.txt") + " 2> " +
                        dir.file("err.txt");
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.read("out.txt"), dir.read("err.txt")};
}

std::vector<nlohmann::json> dumps(const std::string& report) {
  std::vector<nlohmann::json> out;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '{') out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

TEST(Binary, ScriptedRunPrintsOnlyTheConsoleLinesAndReportsState) {
  TempDir dir;
  Outcome run =
      runBinary(dir,
                "--headless --script - --seed 5 --data-dir " + dir.file("data") + " --report " +
                    dir.file("report.jsonl"),
                "# the first question\n\ndump\ntap startButton\nwait 200\ntap skip\ndump\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "nil\nnil\nnil\nstarting_count=5\n5\n5\n5\n");
  auto report = dumps(dir.read("report.jsonl"));
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0]["scene"], "start");
  EXPECT_EQ(report[0]["content"], (nlohmann::json{{"w", 800}, {"h", 1200}}));
  EXPECT_TRUE(report[0]["state"]["level"].is_null());
  EXPECT_EQ(report[0]["adInit"]["provider"], "vungle");
  EXPECT_EQ(report[1]["scene"], "next");
  EXPECT_EQ(report[1]["time"], 200);
  EXPECT_EQ(report[1]["state"]["Skips"], 9);
  EXPECT_EQ(report[1]["store"]["skips"], 9);
  EXPECT_EQ(report[1]["played"]["click.mp3"], 2);
  for (const char* key :
       {"time", "scene", "fading", "content", "state", "store", "objects", "played", "channels",
        "urls", "mail", "sms", "adInit", "adsShown", "statusBarHidden", "systemBars"}) {
    EXPECT_TRUE(report[1].contains(key)) << key;
  }
  const auto& first = report[1]["objects"][0];
  for (const char* key : {"name", "kind", "text", "visible", "enabled", "alpha", "tint", "scale",
                          "x", "y", "width", "height", "file", "font", "size", "layer"}) {
    EXPECT_TRUE(first.contains(key)) << key;
  }
}

TEST(Binary, BadScriptsAndUsageHaveTheirOwnExitStatus) {
  struct Case {
    std::string args, script;
    int status;
    std::string mention;
  };
  const Case cases[] = {
      {"--headless --script -", "tap noSuchButton\n", 3, "line 1"},
      {"--headless --script -", "# fine\nwait 10\nfly away\n", 3, "line 3"},
      {"--headless --script -", "wait soon\n", 3, "line 1"},
      {"--headless --script -", "ad-event request=1 end=1\n", 3, "line 1"},
      {"--headless --script -", "touch 10\n", 3, "line 1"},
      {"--headless --no-such-flag", "", 2, ""},
      {"--headless", "", 2, "--script"},
      {"--headless --screen 640by960", "", 2, "--screen"},
      {"--headless --script -", "touch 5 5\nad-event request=1 end=1 error=0 clicked=0\n", 0, ""},
      // Store settings end up in links handed to the URL opener: only well-formed ones pass
      // (this one is not even UTF-8).
      {"--headless --script - --app-store-link \"$(printf 'x\\377')\"", "tap textButton\ndump\n", 2,
       "--app-store-link"},
      {"--headless --app-store-link 'javascript:alert(1)'", "", 2, "--app-store-link"},
      {"--headless --app-store-link 'https://apps.example/app id'", "", 2, "--app-store-link"},
      {"--headless --play-store-host 'evil.example/x?y='", "", 2, "--play-store-host"},
      {"--headless --play-store-host -oProxyCommand=x", "", 2, "--play-store-host"},
      {"--headless --script - --play-store-host store.example:8443 --app-store-link "
       "'https://apps.example/app/id1?l=en%20GB'",
       "", 0, ""},
      // A line is at most 64 KiB: a longer one stops the script at its number, unread.
      {"--headless --script -", "wait 1\n#" + std::string(64 * 1024, 'x') + "\n", 3,
       "line 2: longer than 65536 bytes"},
      {"--headless --script -", "tap " + std::string(8 << 20, 'a') + "\n", 3,
       "line 1: longer than 65536 bytes"},
      {"--headless --script -", "#" + std::string(64 * 1024 - 1, 'x') + "\ndump\n", 0, "\"scene\""},
      // However long a wait, the clock stops at its end, and says so, rather than overflow.
      {"--headless --script -", "wait 99999999999999999999999\nwait 1\ndump\n", 0,
       "the clock stops there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + " / " + c.script);
    TempDir dir;
    Outcome run = runBinary(dir, c.args + " --data-dir " + dir.file("data"), c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
  }
}

// A platform name means the same in any case, on every entry (window, headless, tour); a name
// the game does not know is refused rather than played by the other side's rules.
TEST(Binary, PlatformNamesReadInAnyCaseAndAnUnknownOneIsAUsageError) {
  struct Case {
    const char* name;
    int status;
    bool android;  // its rules: no share buttons on the start screen, Android's ad app id
  };
  const Case cases[] = {
      {"Android", 0, true}, {"android", 0, true}, {"ANDROID", 0, true},  {"iOS", 0, false},
      {"ios", 0, false},    {"Linux", 2, false},  {"andriod", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Outcome run =
        runBinary(dir,
                  std::string("--headless --script - --platform ") + c.name + " --data-dir " +
                      dir.file("data") + " --report " + dir.file("report.jsonl"),
                  "dump\n");
    ASSERT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find("--platform"), std::string::npos) << run.err;
      continue;
    }
    auto report = dumps(dir.read("report.jsonl"));
    ASSERT_EQ(report.size(), 1u);
    bool shareButtons = false;
    for (const auto& object : report[0]["objects"]) {
      shareButtons = shareButtons || object["name"] == "emailButton";
    }
    EXPECT_EQ(shareButtons, !c.android);
    EXPECT_EQ(report[0]["adInit"]["appId"] == "com.orvandel.games.zornavelthaven", c.android);
  }
}

// Without --data-dir the boxes live in the per-user data directory: under an absolute
// XDG_DATA_HOME, else under ~/.local/share, never under the working directory or the root.
TEST(Binary, TheDefaultDataDirectoryFollowsOnlyAnAbsoluteXdgDataHome) {
  struct Case {
    std::string xdgDataHome;  // "-": not set
    std::string boxesUnder;   // relative to the test's directory
  };
  const Case cases[] = {
      {"-", "home/.local/share"},
      {"", "home/.local/share"},
      {"relative/share", "home/.local/share"},
      {"./share", "home/.local/share"},
      {"<abs>", "xdg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("XDG_DATA_HOME=" + c.xdgDataHome);
    TempDir dir;
    std::filesystem::create_directories(dir.file("work"));
    std::filesystem::create_directories(dir.file("home"));
    std::string env =
        "cd " + dir.file("work") + " && env -u XDG_DATA_HOME HOME=" + dir.file("home");
    if (c.xdgDataHome == "<abs>") {
      env += " XDG_DATA_HOME=" + dir.file("xdg");
    } else if (c.xdgDataHome != "-") {
      env += " XDG_DATA_HOME='" + c.xdgDataHome + "'";
    }
    Outcome run = runBinary(dir, "--headless --script -", "wait 1\n", env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read(c.boxesUnder + "/orvandel/zornavelthaven/skips"), "5\n") << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("work")));
  }
}

// Pictures and reports that cannot be written in full are failures with their own status,
// and a picture that fails leaves whatever stood at its path. The file size limit stands in
// for a full disk (its signal ignored, so the write itself fails).
TEST(Binary, PicturesAndReportsThatCannotBeWrittenFail) {
  struct Case {
    std::string args, script;
    int limitKiB;  // 0: no limit
    int status;
    std::string mention;
    std::vector<std::string> keptAsTheyWere;  // files planted with "old", still so after
  };
  const Case cases[] = {
      {"--headless --script -", "screenshot shots/a.png\n", 32, 3, "line 1", {"shots/a.png"}},
      {"--headless --script -", "wait 1\nscreenshot shots/a.png\n", 0, 0, "", {}},
      {"--tour shots", "", 32, 1, "01-start.png", {"shots/01-start.png"}},
      {"--headless --script - --report /dev/full", "dump\n", 0, 1, "report", {}},
      {"--headless --script - --report shots/report.jsonl", "dump\ndump\n", 0, 0, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + " / " + c.script + " / limit " + std::to_string(c.limitKiB) + " KiB");
    TempDir dir;
    std::filesystem::create_directories(dir.file("shots"));
    for (const auto& name : c.keptAsTheyWere) dir.write(name, "old");
    // `ulimit -f` counts blocks of 512 bytes.
    const std::string limit =
        c.limitKiB > 0 ? "trap '' XFSZ; ulimit -f " + std::to_string(2 * c.limitKiB) + ";" : "";
    Outcome run = runBinary(dir, c.args + " --data-dir " + dir.file("data"), c.script,
                            "cd " + dir.path() + " && " + limit);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
    for (const auto& name : c.keptAsTheyWere) EXPECT_EQ(dir.read(name), "old") << name;
    // Nothing half-written is left beside them.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("shots"))) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".png" &&
          dir.read("shots/" + name) != "old") {
        EXPECT_EQ(dir.read("shots/" + name).substr(0, 4), "\x89PNG") << name;
        SDL_Surface* picture = IMG_Load(entry.path().c_str());
        EXPECT_NE(picture, nullptr) << name;
        SDL_FreeSurface(picture);
      }
    }
  }
}

// Every box and picture reaches the disk before it takes its name: its temporary is flushed,
// then renamed over it, then the directory is flushed. A preloaded library records the calls.
TEST(Binary, EachFileIsFlushedBeforeItIsRenamedAndTheDirectoryAfter) {
  TempDir dir;
  // As the system names the files it flushes: with any link in the way resolved.
  const std::string data = std::filesystem::canonical(dir.path()).string() + "/data";
  Outcome run = runBinary(
      dir, "--headless --script - --data-dir " + data,
      "tap startButton\nwait 200\ntap skip\nscreenshot " + data + "/shot.png\n",
      "ZQ_IO_TRACE=" + dir.file("trace") + " ZQ_IO_TRACE_UNDER=" + data +
          " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=" ZQ_IO_TRACE_LIB);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> trace;
  std::istringstream in(dir.read("trace"));
  for (std::string line; std::getline(in, line);) trace.push_back(line);
  // The three defaults, the skip, the picture.
  std::vector<std::string> renamed;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].rfind("rename ", 0) != 0) continue;
    SCOPED_TRACE(trace[i]);
    const std::string from = trace[i].substr(7, trace[i].find(' ', 7) - 7);
    const std::string to = trace[i].substr(8 + from.size());
    renamed.push_back(to.substr(data.size() + 1));
    EXPECT_TRUE(isTemporaryOf(to, from)) << from;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(trace[i - 1], "fsync " + from);
    ASSERT_LT(i + 1, trace.size());
    EXPECT_EQ(trace[i + 1], "fsync " + data);
  }
  EXPECT_EQ(renamed, (std::vector<std::string>{"skips", "removes", "hints", "skips", "shot.png"}))
      << dir.read("trace");
}

TEST(Binary, CheckBankExitsWithTheVerdict) {
  TempDir dir;
  EXPECT_EQ(runBinary(dir, std::string("--check-bank ") + ZQ_SOURCE_DIR "/state/questions.json", "")
                .status,
            0);
  dir.write("broken.json", "{\"questions\": []}");
  Outcome run = runBinary(dir, "--check-bank " + dir.file("broken.json"), "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("broken.json"), std::string::npos) << run.err;
}

TEST(Binary, NoDisplaySaysHowToRunHeadless) {
  TempDir dir;
  Outcome run = runBinary(dir, "--data-dir " + dir.file("data"), "",
                          "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--headless --script FILE"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(Binary, MeasurementRunsEndOnTheirOwnWithTheirFiguresOnStderr) {
  ZQ_NEED_TOOL(std::system("command -v xvfb-run > /dev/null 2>&1") == 0, "no xvfb-run");
  struct Case {
    std::string args;
    std::string stderrHas;
  };
  const Case cases[] = {
      {"--exit-after-first-frame", ""},
      {"--renderer software --tap startButton --bench-frames 3", "bench-frames: 3 frames, median "},
      {"--renderer software --tap startButton --frame-log --bench-frames 1", "tap startButton t="},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string command =
        "timeout 30 env -u SDL_VIDEODRIVER xvfb-run -a -s '-screen 0 1024x768x24' " +
        std::string(ZQ_BINARY) + " --data-dir " + dir.file("data") + " " + c.args + " > " +
        dir.file("out") + " 2> " + dir.file("err");
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.args;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << c.args << "\n" << dir.read("err");
    EXPECT_NE(dir.read("err").find(c.stderrHas), std::string::npos) << c.args << "\n"
                                                                    << dir.read("err");
    // The figures never reach stdout, which carries only the game's console lines.
    EXPECT_EQ(dir.read("out").rfind("nil\nnil\nnil\nstarting_count=5\n", 0), 0u) << dir.read("out");
    EXPECT_EQ(dir.read("out").find("frame"), std::string::npos) << dir.read("out");
  }
}

}  // namespace
}  // namespace zq
