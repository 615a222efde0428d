#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/game_keys.h"
#include "platform/pause_clock.h"
#include "platform/sdl/fonts.h"
#include "platform/window_visibility.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_KeyboardEvent;
struct SDL_WindowEvent;

namespace zq {

std::string sdlPlatformName();
// Where SDL keeps this app's files for this user, or empty.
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

// What the window hands on to the rest of the program besides touches.
struct HostControls {
  std::function<void(GameKey, bool down)> key;      // a game key went down or came up
  std::function<void(bool muted)> mute;             // M
  std::function<void(bool background)> background;  // minimised or hidden, and back
  std::function<void()> firstFrameShown;            // right after the first frame is presented
  // Housekeeping between events (e.g. closing a silent sound device); returns how long until
  // it wants to run again, or nothing.
  std::function<std::optional<Ms>()> idle;
};

// A real window whose size is the simulated screen (shrunk to fit the desktop), with the
// content letterboxed into it. The loop waits for the next event or timer and draws at most
// 30 frames a second, only while something changes.
class WindowHost {
 public:
  // Null, with `error` set, when there is no display to open a window on.
  static std::unique_ptr<WindowHost> open(Size screen, const std::string& title,
                                          RendererChoice choice, std::string& error);
  ~WindowHost();

  // Runs until the window is closed. `iterate(now)` is the game's loop iteration.
  int run(Engine& engine, const std::function<void(Ms)>& iterate, FontSet& fonts,
          const std::string& assetDir, const WindowRunOptions& options = {},
          HostControls controls = {});

  // Real pixels per window coordinate: 1 on a plain desktop, 2 on one scaled to 200 %.
  double pixelDensity() const;
  // The window's icon, from a PNG; one stderr line when it cannot be read.
  void setIcon(const std::string& pngPath);

 private:
  WindowHost() = default;
  // The desktop's own keys: F11 and Alt+Enter for fullscreen, M for mute. True when taken.
  bool handleDesktopKey(const SDL_KeyboardEvent& key);
  // Minimised or hidden pauses the game's clock, sound and animations; restored resumes.
  void handleVisibility(const SDL_WindowEvent& event, Ms realNow);
  void toggleFullscreen();
  void updateTitle();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::string title_;
  HostControls controls_;
  bool muted_ = false;
  WindowVisibility visibility_;
  PauseClock pause_;
};

}  // namespace zq
