// Start-up to first frame, one frame of the question screen, and the screen read for a screen
// reader, on the headless backend.
// Run: build/bench/zq_bench (figures only; nothing here is a pass/fail test).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/headless_session.h"
#include "platform/accessibility.h"
#include "platform/sdl/renderer.h"

namespace {

using namespace zq;

HeadlessOptions options() {
  HeadlessOptions o;
  o.platformName = "Linux";
  o.dataDir = (std::filesystem::temp_directory_path() / "zq-bench").string();
  o.assetDir = ZQ_ASSET_DIR;
  return o;
}

// Everything from launch to the first frame drawn (software renderer, 640 x 960).
void StartupToFirstFrame(benchmark::State& st) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* soft = SDL_CreateSoftwareRenderer(surface);
  for (auto _ : st) {
    std::ostringstream console;
    HeadlessSession session(options(), console);
    session.start();
    FontSet fonts(ZQ_ASSET_DIR);
    Renderer renderer(soft, ZQ_ASSET_DIR, fonts);
    renderer.draw(session.engine());
  }
  SDL_DestroyRenderer(soft);
  SDL_FreeSurface(surface);
}
BENCHMARK(StartupToFirstFrame)->Unit(benchmark::kMillisecond);

// The game played to its first question, settled.
void showQuestion1(HeadlessSession& session) {
  session.start();
  session.tap("startButton");
  session.wait(200);
}

// One loop iteration plus one frame of a question, textures already loaded.
void QuestionFrame(benchmark::State& st) {
  std::ostringstream console;
  HeadlessSession session(options(), console);
  showQuestion1(session);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* soft = SDL_CreateSoftwareRenderer(surface);
  FontSet fonts(ZQ_ASSET_DIR);
  {
    Renderer renderer(soft, ZQ_ASSET_DIR, fonts);
    renderer.draw(session.engine());
    for (auto _ : st) {
      session.wait(33);
      renderer.draw(session.engine());
    }
  }
  SDL_DestroyRenderer(soft);
  SDL_FreeSurface(surface);
}
BENCHMARK(QuestionFrame)->Unit(benchmark::kMillisecond);

// Engine work alone for one frame: advance the clock, no drawing.
void EngineIteration(benchmark::State& st) {
  std::ostringstream console;
  HeadlessSession session(options(), console);
  showQuestion1(session);
  for (auto _ : st) session.wait(33);
}
BENCHMARK(EngineIteration);

// What one update of the page's accessible mirror costs the game: the question screen read as a
// screen reader reads it, as the JSON line the page is sent. It runs only after a handler.
void ScreenReading(benchmark::State& st) {
  std::ostringstream console;
  HeadlessSession session(options(), console);
  showQuestion1(session);
  for (auto _ : st) {
    std::string line = toJson(readScreen(session.engine()), {}).dump();
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(ScreenReading)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
