// The screens, the state, the ads and the engine never touch SDL: only the SDL backend does,
// and the app's files that put a game on it (the entries, the host core, headless play). The
// library they build into does not link SDL, and the link check (tests/link) links all of it
// with nothing else, so any reference to SDL that reaches the linker fails the build. This scan
// is the other half: it finds SDL's headers and the backend's, which a link never sees, and
// names the line. And every include points down the layers: app, scenes, ads, state, platform
// (with its backends), so no backend reaches up into the game.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zq {
namespace {

namespace fs = std::filesystem;

// What counts as touching SDL, on one line of code with its comment cut off: an SDL header
// in any spelling, a header of the SDL backend, or a call into SDL or its satellite libraries.
bool touchesSdl(std::string line) {
  if (auto comment = line.find("//"); comment != std::string::npos) line.erase(comment);
  static const std::regex include(R"(^\s*#\s*include\s*[<"]\s*(SDL2/)?SDL[^>"]*[>"])");
  static const std::regex backend(R"(^\s*#\s*include\s*"platform/sdl/)");
  static const std::regex call(R"(\b(SDL|TTF|IMG|Mix)_[A-Za-z0-9_]+\s*\()");
  return std::regex_search(line, include) || std::regex_search(line, backend) ||
         std::regex_search(line, call);
}

TEST(Layering, TheSdlMatcherCatchesEverySpelling) {
  const std::pair<const char*, bool> cases[] = {
      {"#include <SDL.h>", true},
      {"#include <SDL2/SDL.h>", true},
      {"#  include <SDL_mixer.h>", true},
      {"#include \"SDL_ttf.h\"", true},
      {"#include \"platform/sdl/fonts.h\"", true},
      {"  SDL_Delay(10);", true},
      {"if (Mix_PlayChannel (16, chunk, 0) < 0) {", true},
      {"TTF_Font* font = TTF_OpenFont(path, size);", true},
      {"#include \"platform/display.h\"", false},
      {"// SDL_GetPrefPath by default", false},
      {"int sdlPlatform = 0;", false},
  };
  for (const auto& [line, touches] : cases) EXPECT_EQ(touchesSdl(line), touches) << line;
}

TEST(Layering, OnlyTheSdlBackendAndTheHostsTouchSdl) {
  const fs::path root = ZQ_SOURCE_DIR;
  const std::set<std::string> hosts = {"app/main.cpp", "app/web_main.cpp", "app/game_host.h",
                                       "app/game_host.cpp", "app/headless_session.cpp"};
  std::vector<std::string> scanned;
  for (const char* dir : {"app", "ads", "scenes", "state", "platform"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file()) continue;
      if (path.extension() != ".cpp" && path.extension() != ".h" && path.extension() != ".in")
        continue;
      const std::string relative = fs::relative(path, root).generic_string();
      if (relative.rfind("platform/sdl/", 0) == 0 || hosts.count(relative)) continue;
      scanned.push_back(relative);
      std::ifstream in(path);
      int lineNo = 0;
      for (std::string line; std::getline(in, line);) {
        ++lineNo;
        EXPECT_FALSE(touchesSdl(line)) << relative << ":" << lineNo << ": " << line;
      }
    }
  }
  // The walk really went through the screens, the state, the ads and the engine.
  for (const char* file : {"scenes/question.cpp", "state/game_state.h", "ads/ads.cpp",
                           "platform/engine.cpp", "app/headless_session.h"}) {
    EXPECT_NE(std::find(scanned.begin(), scanned.end(), file), scanned.end()) << file;
  }
}

// The layer an include of the project's own reaches, from its path ("state/rules.h"), or
// nothing for a system header.
std::optional<std::string> includedLayer(std::string line) {
  if (auto comment = line.find("//"); comment != std::string::npos) line.erase(comment);
  static const std::regex include(R"re(^\s*#\s*include\s*"([a-z]+)/)re");
  std::smatch match;
  if (!std::regex_search(line, match, include)) return std::nullopt;
  return match[1].str();
}

TEST(Layering, EveryIncludePointsDownTheLayers) {
  // Lowest first: a file may include its own layer and those below it.
  const std::vector<std::string> layers = {"platform", "state", "ads", "scenes", "app"};
  const fs::path root = ZQ_SOURCE_DIR;
  std::set<std::string> scanned;
  for (std::size_t level = 0; level < layers.size(); ++level) {
    for (const auto& entry : fs::recursive_directory_iterator(root / layers[level])) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      scanned.insert(relative);
      std::ifstream in(entry.path());
      int lineNo = 0;
      for (std::string line; std::getline(in, line);) {
        ++lineNo;
        auto layer = includedLayer(line);
        if (!layer) continue;
        auto at = std::find(layers.begin(), layers.end(), *layer);
        ASSERT_NE(at, layers.end()) << relative << ":" << lineNo << ": no such layer: " << line;
        EXPECT_LE(static_cast<std::size_t>(at - layers.begin()), level)
            << relative << ":" << lineNo << " reaches up: " << line;
      }
    }
  }
  // The hosts on both sides of the line were among them.
  for (const char* file : {"platform/sdl/window_host.cpp", "platform/sdl/web_host.cpp",
                           "app/game_host.cpp", "ads/simulated_network.h"}) {
    EXPECT_TRUE(scanned.count(file)) << file;
  }
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"#include \"app/app.h\"", "app"},
      {"#  include \"ads/simulated_network.h\"  // the network", "ads"},
      {"#include <SDL.h>", std::nullopt},
      {"// #include \"app/app.h\"", std::nullopt},
  };
  for (const auto& [line, layer] : cases) EXPECT_EQ(includedLayer(line), layer) << line;
}

}  // namespace
}  // namespace zq
