#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/host_loop.h"
#include "platform/window_visibility.h"

namespace zq {

// The per-user data directory SDL finds (and creates) for the app, or empty with the reason in
// `why`.
std::string sdlPrefPath(const char* org, const char* app, std::string& why);

// Which SDL renderer draws the window. Auto: the accelerated one on real GPU hardware, the
// software one where the only GL is a software rasteriser (it starts faster and smaller there).
enum class RendererChoice { Auto, Software, Accelerated };

// Measurement aids for the window: they change nothing a player sees unless asked for.
struct WindowRunOptions {
  // Exit 0 right after the first frame is presented.
  bool exitAfterFirstFrame = false;
  // Once the screen has settled (and every tap is done), draw this many full frames, print their
  // figures to stderr and exit 0.
  int benchFrames = 0;
  // Buttons tapped by name, in turn, each once it shows, is enabled and nothing moves.
  std::vector<std::string> taps;
  // One stderr line for every presented frame and every tap: time, draw cost, resident memory.
  bool frameLog = false;
};

// A real window whose size is the simulated screen (shrunk to fit the desktop), with the
// content letterboxed into it. Between the game's passes it waits for the next event or
// deadline, so the game draws at most 30 frames a second, only while something changes.
class WindowHost {
 public:
  // Null, with `error` set, when there is no display to open a window on.
  static std::unique_ptr<WindowHost> open(Size screen, const std::string& title,
                                          RendererChoice choice, std::string& error);
  ~WindowHost();

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }

  // Runs the game made on this window's renderer until the window is closed.
  int run(HostLoop& game, const WindowRunOptions& options = {});

  // Real pixels per window coordinate: 1 on a plain desktop, 2 on one scaled to 200 %.
  double pixelDensity() const;
  // The window's icon, from a PNG; one stderr line when it cannot be read.
  void setIcon(const std::string& pngPath);
  // Shows one short message in the window, until it is closed, a key or button is pressed, or
  // `forMs` have passed.
  void showNotice(const std::string& text, FontSet& fonts, const std::string& assetDir, Ms forMs);

 private:
  WindowHost() = default;
  // The desktop's own keys: F11 and Alt+Enter for fullscreen, M for mute. True when taken.
  bool handleDesktopKey(const SDL_KeyboardEvent& key, HostLoop& game);
  // Minimised or hidden pauses the game's clock, sound and animations; restored resumes.
  void handleVisibility(const SDL_WindowEvent& event, HostLoop& game);
  void toggleFullscreen();
  void updateTitle();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::string title_;
  Size windowed_;  // the window's size before it went fullscreen
  bool muted_ = false;
  WindowVisibility visibility_;
};

}  // namespace zq
