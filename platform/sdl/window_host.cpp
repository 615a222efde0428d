#include "platform/sdl/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/content_area.h"
#include "platform/sdl/renderer.h"

namespace zq {

std::string sdlPlatformName() {
  return SDL_GetPlatform();
}

std::string sdlPrefPath(const char* org, const char* app, std::string& why) {
  char* path = SDL_GetPrefPath(org, app);
  if (!path) {
    why = SDL_GetError();
    return {};
  }
  std::string result = path;
  SDL_free(path);
  return result;
}

namespace {

// Whether the machine has GPU hardware a GL driver can reach. Elsewhere than Linux the
// accelerated renderer is taken to be real.
bool gpuHardwarePresent() {
#ifdef __linux__
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidiactl", ec);
#else
  return true;
#endif
}

// Whether an accelerated renderer is in fact GL drawn by the CPU.
bool onSoftwareRasteriser(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (std::strstr(name, soft)) return true;
  }
  return false;
}

SDL_Renderer* createSoftwareRenderer(SDL_Window* window) {
  // Draw straight into the window's own framebuffer rather than through a GL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

SDL_Renderer* createRenderer(SDL_Window* window, RendererChoice choice) {
  if (choice == RendererChoice::Software) return createSoftwareRenderer(window);
  if (choice == RendererChoice::Auto && !gpuHardwarePresent()) {
    return createSoftwareRenderer(window);
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer && choice == RendererChoice::Auto && onSoftwareRasteriser(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  return renderer ? renderer : createSoftwareRenderer(window);
}

}  // namespace

std::unique_ptr<WindowHost> WindowHost::open(Size screen, const std::string& title,
                                             RendererChoice choice, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // Fit the simulated screen on the desktop, keeping its shape.
  int w = screen.w, h = screen.h;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    double fit = std::min(
        {1.0, (usable.w - 20) / static_cast<double>(w), (usable.h - 60) / static_cast<double>(h)});
    w = std::max(1, static_cast<int>(w * fit));
    h = std::max(1, static_cast<int>(h * fit));
  }
  std::unique_ptr<WindowHost> host(new WindowHost());
  host->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                   h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!host->window_) {
    error = SDL_GetError();
    return nullptr;
  }
  host->renderer_ = createRenderer(host->window_, choice);
  if (!host->renderer_) {
    error = SDL_GetError();
    return nullptr;
  }
  return host;
}

WindowHost::~WindowHost() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

namespace {

constexpr Ms kFrame = 1000 / 30;

double secondsSince(Uint64 start) {
  return static_cast<double>(SDL_GetPerformanceCounter() - start) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

// Resident memory in KiB, or 0 where it cannot be read.
long residentKib() {
#ifdef __linux__
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4;
#else
  return 0;
#endif
}

// Draws `count` full frames of what is on screen and prints their figures to stderr.
void benchFrames(Renderer& renderer, SDL_Renderer* sdl, Engine& engine, int count) {
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    Uint64 start = SDL_GetPerformanceCounter();
    renderer.draw(engine);
    SDL_RenderPresent(sdl);
    ms.push_back(1000 * secondsSince(start));
  }
  std::sort(ms.begin(), ms.end());
  std::fprintf(stderr, "bench-frames: %d frames, median %.3f ms, min %.3f ms, max %.3f ms\n", count,
               ms[ms.size() / 2], ms.front(), ms.back());
}

// Window coordinates to content units, through the letterbox.
Point toContent(SDL_Window* window, SDL_Renderer* renderer, Size content, double wx, double wy) {
  int winW = 1, winH = 1, outW = 1, outH = 1;
  SDL_GetWindowSize(window, &winW, &winH);
  SDL_GetRendererOutputSize(renderer, &outW, &outH);
  double px = wx * outW / std::max(1, winW), py = wy * outH / std::max(1, winH);
  Letterbox box = letterbox({outW, outH}, content);
  return {(px - box.offsetX) / box.scale, (py - box.offsetY) / box.scale};
}

}  // namespace

int WindowHost::run(Engine& engine, const std::function<void(Ms)>& iterate, FontSet& fonts,
                    const std::string& assetDir, const WindowRunOptions& options) {
  Renderer renderer(renderer_, assetDir, fonts);
  const Uint64 origin = SDL_GetTicks64();
  auto now = [origin] { return static_cast<Ms>(SDL_GetTicks64() - origin); };
  Ms lastFrame = -kFrame;
  bool running = true;
  bool mouseDown = false;
  bool presented = false;
  std::size_t tapsDone = 0;

  auto settled = [&] { return !engine.animating() && !engine.scenes().hasPending(); };
  // The next asked-for tap, once its button shows and is enabled and nothing moves.
  auto tapWhenReady = [&] {
    if (tapsDone >= options.taps.size() || !settled()) return;
    const std::string& name = options.taps[tapsDone];
    auto* button = dynamic_cast<Button*>(engine.stage().root().find(name));
    if (!button || !button->enabled || !button->effectivelyVisible()) return;
    Point centre = button->globalCentre();
    engine.touchDown(centre);
    engine.touchUp(centre);
    ++tapsDone;
    if (options.frameLog) {
      std::fprintf(stderr, "tap %s t=%lld rss=%ld\n", name.c_str(), static_cast<long long>(now()),
                   residentKib());
    }
  };

  auto handle = [&](const SDL_Event& e) {
    Size content = engine.content();
    switch (e.type) {
      case SDL_QUIT:
        running = false;
        break;
      case SDL_WINDOWEVENT:
        engine.markDirty();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouseDown = true;
        engine.touchDown(toContent(window_, renderer_, content, e.button.x, e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown) break;
        engine.touchMove(toContent(window_, renderer_, content, e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouseDown = false;
        engine.touchUp(toContent(window_, renderer_, content, e.button.x, e.button.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        int winW = 1, winH = 1;
        SDL_GetWindowSize(window_, &winW, &winH);
        Point p = toContent(window_, renderer_, content, static_cast<double>(e.tfinger.x) * winW,
                            static_cast<double>(e.tfinger.y) * winH);
        if (e.type == SDL_FINGERDOWN) engine.touchDown(p);
        if (e.type == SDL_FINGERMOTION) engine.touchMove(p);
        if (e.type == SDL_FINGERUP) engine.touchUp(p);
        break;
      }
      default:
        break;
    }
  };

  while (running) {
    // Sleep until an event, the next timer, or the next frame while something moves.
    Ms t = now();
    int timeout = -1;
    if (engine.needsFrame()) {
      timeout = static_cast<int>(std::max<Ms>(0, lastFrame + kFrame - t));
    } else if (auto deadline = engine.nextDeadline()) {
      timeout = static_cast<int>(std::clamp<Ms>(*deadline - t, 0, INT_MAX));
    }
    if (tapsDone < options.taps.size())
      timeout = timeout < 0 ? kFrame : std::min<int>(timeout, kFrame);
    SDL_Event event;
    bool got =
        timeout < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout) == 1;
    iterate(now());
    if (got) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
    iterate(now());
    if (presented) tapWhenReady();
    t = now();
    if (engine.needsFrame() && t - lastFrame >= kFrame) {
      Uint64 start = SDL_GetPerformanceCounter();
      renderer.draw(engine);
      SDL_RenderPresent(renderer_);
      engine.frameDrawn();
      lastFrame = t;
      presented = true;
      if (options.exitAfterFirstFrame) return 0;
      if (options.frameLog) {
        std::fprintf(stderr, "frame t=%lld draw=%.3f rss=%ld\n", static_cast<long long>(t),
                     1000 * secondsSince(start), residentKib());
      }
    }
    if (options.benchFrames > 0 && presented && tapsDone == options.taps.size() && settled() &&
        !engine.needsFrame()) {
      benchFrames(renderer, renderer_, engine, options.benchFrames);
      return 0;
    }
  }
  return 0;
}

}  // namespace zq
