#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/sdl/fonts.h"

struct SDL_Window;
struct SDL_Renderer;

namespace zq {

std::string sdlPlatformName();
// Where SDL keeps this app's files for this user, or empty.
// The per-user data directory SDL finds (and creates) for the app, or empty with the reason in
// `why`.
std::string sdlPrefPath(const char* org, const char* app, std::string& why);

// A real window whose size is the simulated screen (shrunk to fit the desktop), with the
// content letterboxed into it. The loop waits for the next event or timer and draws at most
// 30 frames a second, only while something changes.
class WindowHost {
 public:
  // Null, with `error` set, when there is no display to open a window on.
  static std::unique_ptr<WindowHost> open(Size screen, const std::string& title,
                                          std::string& error);
  ~WindowHost();

  // Runs until the window is closed. `iterate(now)` is the game's loop iteration.
  int run(Engine& engine, const std::function<void(Ms)>& iterate, FontSet& fonts,
          const std::string& assetDir);

 private:
  WindowHost() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace zq
