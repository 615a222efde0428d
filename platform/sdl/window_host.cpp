#include "platform/sdl/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <climits>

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

std::unique_ptr<WindowHost> WindowHost::open(Size screen, const std::string& title,
                                             std::string& error) {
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
  host->renderer_ = SDL_CreateRenderer(host->window_, -1, SDL_RENDERER_ACCELERATED);
  if (!host->renderer_)
    host->renderer_ = SDL_CreateRenderer(host->window_, -1, SDL_RENDERER_SOFTWARE);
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
                    const std::string& assetDir) {
  Renderer renderer(renderer_, assetDir, fonts);
  const Uint64 origin = SDL_GetTicks64();
  auto now = [origin] { return static_cast<Ms>(SDL_GetTicks64() - origin); };
  Ms lastFrame = -kFrame;
  bool running = true;
  bool mouseDown = false;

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
    SDL_Event event;
    bool got =
        timeout < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout) == 1;
    iterate(now());
    if (got) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
    iterate(now());
    t = now();
    if (engine.needsFrame() && t - lastFrame >= kFrame) {
      renderer.draw(engine);
      SDL_RenderPresent(renderer_);
      engine.frameDrawn();
      lastFrame = t;
    }
  }
  return 0;
}

}  // namespace zq
