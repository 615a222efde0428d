// The Debian package of the build tree, and the two validators a software centre and a desktop
// run over the game's entries: the package carries exactly the game, installs into a throwaway
// root and plays from there; lintian finds no error in it.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

#include "harness.h"

namespace zq {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string text;  // stdout, and stderr where the command sends it there
};

Output capture(const std::string& command) {
  Output out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  const int raw = pclose(pipe);
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The build's package, made once for the whole suite into a scratch folder.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    made_ = capture(ZQ_CPACK " --config " ZQ_BUILD_DIR "/CPackConfig.cmake -B " +
                    shellQuoted(dir_->path()) + " 2>&1");
    for (const auto& entry : fs::directory_iterator(dir_->path())) {
      if (entry.path().extension() == ".deb") deb_ = entry.path().string();
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(deb_.empty()) << made_.text; }

  static std::string field(const std::string& name) {
    Output out = capture("dpkg-deb --field " + shellQuoted(deb_) + " " + name);
    return out.text.empty() ? "" : out.text.substr(0, out.text.size() - 1);
  }

  static TempDir* dir_;
  static Output made_;
  static std::string deb_;
};
TempDir* Package::dir_ = nullptr;
Output Package::made_;
std::string Package::deb_;

TEST_F(Package, ControlFieldsNameTheGameItsVersionAndTheLibrariesItsBinaryLinks) {
  const std::string arch = capture("dpkg --print-architecture").text;
  EXPECT_EQ(fs::path(deb_).filename().string(),
            "zorna-quiz_" ZQ_VERSION "_" + arch.substr(0, arch.size() - 1) + ".deb");
  const struct {
    const char* field;
    const char* value;
  } fields[] = {{"Package", "zorna-quiz"},
                {"Version", ZQ_VERSION},
                {"Section", "games"},
                {"Priority", "optional"},
                {"Architecture", nullptr}};
  for (const auto& f : fields) {
    EXPECT_EQ(field(f.field), f.value ? f.value : arch.substr(0, arch.size() - 1)) << f.field;
  }
  EXPECT_NE(field("Maintainer").find('@'), std::string::npos);
  EXPECT_EQ(lines(field("Description")).front(), "trivia game about Zorna Velthaven");
  EXPECT_GT(lines(field("Description")).size(), 3U) << "an extended description";

  // Computed from the binary (dpkg-shlibdeps), each with the version it needs at least.
  const std::string depends = field("Depends");
  for (const char* library :
       {"libc6 (>=", "libstdc++6 (>=", "libsdl2-2.0-0 (>=", "libsdl2-image-2.0-0 (>=",
        "libsdl2-ttf-2.0-0 (>=", "libsdl2-mixer-2.0-0 (>="}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  }
}

TEST_F(Package, CarriesTheGameItsAssetsAndItsEntriesAndNothingElse) {
  Output contents = capture("dpkg-deb --contents " + shellQuoted(deb_));
  ASSERT_EQ(contents.status, 0);
  std::set<std::string> files;
  for (const auto& line : lines(contents.text)) {
    const auto at = line.find(" ./");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string path = line.substr(at + 3);
    EXPECT_EQ(path.rfind("usr/", 0), 0U) << path;
    if (line[0] == '-') {
      files.insert(path);
      EXPECT_EQ(line.substr(0, 10), path.rfind("usr/games/", 0) == 0 ? "-rwxr-xr-x" : "-rw-r--r--")
          << path;
    }
    EXPECT_NE(line[0], 'l') << "no links: " << line;
  }

  std::set<std::string> expected = {
      "usr/games/zorna-quiz",
      "usr/share/applications/zorna-quiz.desktop",
      "usr/share/icons/hicolor/scalable/apps/zorna-quiz.svg",
      "usr/share/icons/hicolor/256x256/apps/zorna-quiz.png",
      "usr/share/metainfo/zorna-quiz.metainfo.xml",
      "usr/share/man/man6/zorna-quiz.6.gz",
      "usr/share/doc/zorna-quiz/copyright",
      "usr/share/doc/zorna-quiz/changelog.gz",
  };
  // Every asset the build baked, and only those (no half-written parts).
  for (const auto& entry : fs::recursive_directory_iterator(ZQ_ASSET_DIR)) {
    if (entry.is_directory() || entry.path().extension() == ".part") continue;
    expected.insert("usr/share/zorna-quiz/" +
                    fs::relative(entry.path(), ZQ_ASSET_DIR).generic_string());
  }
  EXPECT_EQ(files, expected);
}

TEST_F(Package, InstalledIntoAThrowawayRootTheGamePlaysFromThere) {
  TempDir root;
  ASSERT_EQ(
      capture("dpkg -x " + shellQuoted(deb_) + " " + shellQuoted(root.path()) + " 2>&1").status, 0);
  const std::string game = root.file("usr/games/zorna-quiz");

  Output version = capture(shellQuoted(game) + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "zorna-quiz " ZQ_VERSION "\n");

  // Stripped: no symbol table, no debugging sections.
  Output sections = capture("readelf -S --wide " + shellQuoted(game));
  ASSERT_EQ(sections.status, 0);
  EXPECT_EQ(sections.text.find(".symtab"), std::string::npos);
  EXPECT_EQ(sections.text.find(".debug_"), std::string::npos);

  // From another directory, with the build tree out of reach: the game finds its assets under
  // usr/share/zorna-quiz, so stderr stays empty, and the first question shows.
  TempDir work;
  work.write("script.txt", "tap startButton\nwait 200\ndump\n");
  const std::string run = "cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                          shellQuoted(game) + " --headless --script " +
                          shellQuoted(work.file("script.txt")) + " --data-dir " +
                          shellQuoted(work.file("data")) + " --report " +
                          shellQuoted(work.file("report")) + " 2> " + shellQuoted(work.file("err"));
  Output played = capture(run);
  ASSERT_EQ(played.status, 0) << work.read("err");
  EXPECT_EQ(work.read("err"), "");
  EXPECT_EQ(played.text, "nil\nnil\nnil\nstarting_count=5\n5\n5\n5\n");
  EXPECT_NE(work.read("report").find("\"ques1\""), std::string::npos) << work.read("report");

  // The manual page lists every flag the binary takes, beside the sections --help lacks.
  Output manual = capture("MANWIDTH=200 man -l " +
                          shellQuoted(root.file("usr/share/man/man6/zorna-quiz.6.gz")) + " 2>&1");
  ASSERT_EQ(manual.status, 0) << manual.text;
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "SCRIPTS", "FILES", "EXIT STATUS"}) {
    EXPECT_NE(manual.text.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
  }
  const std::regex flag(R"(^ +(-h,)?(--[a-z-]+))");
  int flags = 0;
  for (const auto& line : lines(capture(shellQuoted(game) + " --help").text)) {
    std::smatch m;
    if (!std::regex_search(line, m, flag)) continue;
    ++flags;
    EXPECT_NE(manual.text.find(m[2].str()), std::string::npos) << m[2].str();
  }
  EXPECT_GT(flags, 10);
}

// lintian reports no error. The warnings it still gives are each known and kept:
//   opentype-font-wrong-filename: the "marker felt" face is Comic Neue, an OpenType font, and
//   the game reads every face as fonts/NAME.ttf.
TEST_F(Package, LintianFindsNoErrorAndOnlyTheKnownWarnings) {
  Output report = capture("lintian --fail-on error " + shellQuoted(deb_) + " 2>&1");
  EXPECT_EQ(report.status, 0) << report.text;
  const std::set<std::string> known = {"opentype-font-wrong-filename"};
  const std::regex tag(R"(^([EW]): zorna-quiz: ([a-z0-9.+-]+))");
  for (const auto& line : lines(report.text)) {
    std::smatch m;
    if (!std::regex_search(line, m, tag)) continue;
    EXPECT_TRUE(m[1] == "W" && known.count(m[2].str())) << line;
  }
}

// The validators over the entries the build installs, and over broken copies of them: a
// validator that passed anything would pass the real entries too.
TEST(Entries, TheSoftwareCentreEntryAndTheDesktopEntryPassTheirValidators) {
  const std::string metainfo = readFile(ZQ_BUILD_DIR "/zorna-quiz.metainfo.xml");
  const std::string desktop = readFile(ZQ_SOURCE_DIR "/assets/zorna-quiz.desktop");
  ASSERT_FALSE(metainfo.empty());
  ASSERT_FALSE(desktop.empty());

  TempDir dir;
  const auto metainfoValid = [&](const std::string& text) {
    dir.write("zorna-quiz.metainfo.xml", text);
    return capture("appstreamcli validate --no-net --strict " +
                   shellQuoted(dir.file("zorna-quiz.metainfo.xml")) + " 2>&1");
  };
  const auto desktopValid = [&](const std::string& text) {
    dir.write("zorna-quiz.desktop", text);
    return capture("desktop-file-validate " + shellQuoted(dir.file("zorna-quiz.desktop")) +
                   " 2>&1");
  };
  Output as = metainfoValid(metainfo);
  EXPECT_EQ(as.status, 0) << as.text;
  Output df = desktopValid(desktop);
  EXPECT_EQ(df.status, 0) << df.text;
  EXPECT_EQ(df.text, "") << "not even a hint";

  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string broken;
  } brokenMetainfo[] = {
      {"a release without a date", replaced(metainfo, R"( date=")", R"( dated=")")},
      {"no summary", replaced(metainfo, "<summary>", "<sumary>")},
      {"an id that is not reverse-DNS",
       replaced(metainfo, "com.orvandel.games.zornavelthaven", "zornavelthaven")},
  };
  for (const auto& c : brokenMetainfo) {
    ASSERT_FALSE(c.broken.empty()) << c.what;
    EXPECT_NE(metainfoValid(c.broken).status, 0) << c.what;
  }
  const struct {
    const char* what;
    std::string broken;
  } brokenDesktop[] = {
      {"no name", replaced(desktop, "Name=", "Nam=")},
      {"an unknown category", replaced(desktop, "Categories=Game;", "Categories=Gaem;")},
  };
  for (const auto& c : brokenDesktop) {
    ASSERT_FALSE(c.broken.empty()) << c.what;
    EXPECT_NE(desktopValid(c.broken).status, 0) << c.what;
  }
}

TEST(Entries, TheSoftwareCentreEntryMatchesTheGameItLaunches) {
  const std::string metainfo = readFile(ZQ_BUILD_DIR "/zorna-quiz.metainfo.xml");
  // The newest release is the version the binary reports.
  std::smatch release;
  ASSERT_TRUE(
      std::regex_search(metainfo, release, std::regex(R"re(<release version="([^"]+)")re")));
  Output version = capture(shellQuoted(ZQ_BINARY) + " --version");
  EXPECT_EQ(version.text, "zorna-quiz " + release[1].str() + "\n");

  EXPECT_NE(metainfo.find(R"(<launchable type="desktop-id">zorna-quiz.desktop</launchable>)"),
            std::string::npos);
  EXPECT_NE(metainfo.find("<binary>zorna-quiz</binary>"), std::string::npos);

  // Its screenshots are the pictures of docs/, which the tour writes.
  const std::regex image(R"(<image[^>]*>[^<]*/([^/<]+)</image>)");
  int shots = 0;
  for (auto it = std::sregex_iterator(metainfo.begin(), metainfo.end(), image);
       it != std::sregex_iterator(); ++it) {
    ++shots;
    EXPECT_TRUE(fs::is_regular_file(fs::path(ZQ_SOURCE_DIR) / "docs" / (*it)[1].str()))
        << (*it)[1].str();
  }
  EXPECT_GE(shots, 3);
}

}  // namespace
}  // namespace zq
