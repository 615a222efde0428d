#include "platform/sdl/window_host.h"

#include "platform/sdl/asset_files.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_beat.h"
#include "platform/sdl/keys.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/touch_input.h"
#include "platform/sdl/window_fit.h"

namespace zq {

std::string sdlPrefPath(const char* org, const char* app, std::string& why) {
  // The base directory rules take only an absolute XDG_DATA_HOME; an empty or relative one
  // counts as unset (SDL would put the boxes under the working directory, or make a directory
  // at the root of the file system).
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] != '/') ::unsetenv("XDG_DATA_HOME");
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

// The game takes no text: its keys are read as keys and never composed into characters. SDL's
// X11 driver still opens the X input method as video starts, and libX11's built-in method
// then parses the locale's whole compose table (half a megabyte for the UTF-8 locales), some
// 10 ms of every start. XCOMPOSEFILE names the table libX11 reads instead of the locale's:
// while video starts it names an empty one, so there is nothing to parse, and the player's own
// setting is put back as soon as the method is open (before any thread starts, so nothing reads
// the environment meanwhile), so a browser or mail program the game starts inherits it intact.
// Text input is also turned off, which SDL leaves on by default on the desktop.
class EmptyComposeTable {
 public:
  EmptyComposeTable() {
    if (const char* value = std::getenv(kVariable)) saved_ = value;
    ::setenv(kVariable, "/dev/null", 1);
  }
  ~EmptyComposeTable() {
    if (saved_) {
      ::setenv(kVariable, saved_->c_str(), 1);
    } else {
      ::unsetenv(kVariable);
    }
  }
  EmptyComposeTable(const EmptyComposeTable&) = delete;
  EmptyComposeTable& operator=(const EmptyComposeTable&) = delete;

 private:
  static constexpr const char* kVariable = "XCOMPOSEFILE";
  std::optional<std::string> saved_;
};

bool startVideo() {
  EmptyComposeTable noCompose;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  SDL_StopTextInput();
  return true;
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
  if (!startVideo()) {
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
  host->title_ = title;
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

// The content area a notice is laid out in.
constexpr Size kNoticeContent{800, 1200};

// How long a wait for taps still to come may last: one beat.
constexpr Ms kFrame = 1000 / FrameBeat::kPerSecond;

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

// The most resident memory so far in KiB, or 0 where it cannot be read.
long peakKib() {
  long peak = 0;
#ifdef __linux__
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) break;
    }
    std::fclose(f);
  }
#endif
  return peak;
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

}  // namespace

double WindowHost::pixelDensity() const {
  return static_cast<double>(drawableSize(renderer_).w) / std::max(1, windowSize(window_).w);
}

void WindowHost::setIcon(const std::string& pngPath) {
  std::string why;
  SDL_Surface* icon = loadImageFile(pngPath, why);
  if (!icon) {
    std::fprintf(stderr, "zorna-quiz: no window icon (%s)\n", why.c_str());
    return;
  }
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

void WindowHost::showNotice(const std::string& text, FontSet& fonts, const std::string& assetDir,
                            Ms forMs) {
  Engine notice;
  notice.setContent(kNoticeContent);
  notice.stage().setMeasurer(&fonts);
  notice.stage().overlayLayer().addText(
      {"arial", 48, kNoticeContent.w - 120, Align::Center, {255, 255, 255}}, text,
      kNoticeContent.w / 2.0, kNoticeContent.h / 2.0);
  Renderer renderer(renderer_, assetDir, fonts);
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(forMs);
  bool drawn = false;
  for (Uint64 now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
    if (!drawn) {
      renderer.draw(notice);
      SDL_RenderPresent(renderer_);
      drawn = true;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(end - now)) != 1) continue;
    if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN ||
        event.type == SDL_FINGERDOWN)
      return;
    // Shown again, exposed or resized: draw it again at the window's size.
    if (event.type == SDL_WINDOWEVENT) drawn = false;
  }
}

void WindowHost::updateTitle() {
  SDL_SetWindowTitle(window_, (title_ + (muted_ ? " (muted)" : "")).c_str());
}

void WindowHost::toggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (!full) windowed_ = windowSize(window_);
  if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    std::fprintf(stderr, "zorna-quiz: cannot change to %s: %s\n", full ? "a window" : "fullscreen",
                 SDL_GetError());
  }
  fitWindowToItsDrawing(window_, windowed_);
}

bool WindowHost::handleDesktopKey(const SDL_KeyboardEvent& key, HostLoop& game) {
  auto desktopKey = desktopKeyFor(key.keysym);
  if (!desktopKey) return false;
  if (key.type != SDL_KEYDOWN || key.repeat) return true;
  if (*desktopKey == DesktopKey::Fullscreen) {
    toggleFullscreen();
  } else {
    muted_ = !muted_;
    game.audio().setMuted(muted_);
    updateTitle();
  }
  return true;
}

void WindowHost::handleVisibility(const SDL_WindowEvent& event, HostLoop& game) {
  switch (event.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
      visibility_.apply(WindowChange::Minimised);
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      visibility_.apply(WindowChange::Hidden);
      break;
    case SDL_WINDOWEVENT_SHOWN:
      visibility_.apply(WindowChange::Shown);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      visibility_.apply(WindowChange::Exposed);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      visibility_.apply(WindowChange::Restored);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      visibility_.apply(WindowChange::Maximised);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      visibility_.apply(WindowChange::FocusLost);
      break;
    default:
      return;
  }
  game.setBackground(visibility_.away(), game.realNow());
}

int WindowHost::run(HostLoop& game, const WindowRunOptions& options) {
  Engine& engine = game.engine();
  bool running = true;
  std::size_t tapsDone = 0;
  std::optional<Ms> idleDue;  // real time

  // The next asked-for tap, once its button shows and is enabled and nothing moves.
  auto tapWhenReady = [&] {
    if (tapsDone >= options.taps.size() || !game.settled()) return;
    const std::string& name = options.taps[tapsDone];
    auto* button = dynamic_cast<Button*>(engine.findShown(name));
    if (!button || !button->enabled) return;
    Point centre = button->globalCentre();
    engine.touchDown(centre);
    engine.touchUp(centre);
    ++tapsDone;
    if (options.frameLog) {
      std::fprintf(stderr, "tap %s t=%lld rss=%ld peak=%ld\n", name.c_str(),
                   static_cast<long long>(engine.now()), residentKib(), peakKib());
    }
  };

  // The host's handler lives as long as this loop runs.
  struct Unhook {
    HostLoop& game;
    ~Unhook() { game.setHostEvents(nullptr); }
  } unhook{game};
  game.setHostEvents([&](const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        running = false;
        return true;
      case SDL_WINDOWEVENT:
        handleVisibility(e.window, game);
        return false;  // the game redraws on it too
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        return handleDesktopKey(e.key, game);
      default:
        return false;
    }
  });
  // The measured start-up ends with the first frame out: the process goes at once and leaves
  // its memory and connections to the system, as a bare SDL program would. Console lines are
  // flushed as they are written, and nothing is waiting to be saved.
  if (options.exitAfterFirstFrame) {
    game.setFirstFrameShown([] {
      std::fflush(nullptr);
      std::_Exit(0);
    });
  }

  while (running) {
    // Sleep until an event, the next timer, or the next frame while something moves. In the
    // background nothing is due and nothing is drawn until the window comes back. The event
    // stays queued for the game's pass to take.
    std::optional<Ms> due = game.untilDue(game.realNow());
    if (idleDue) {
      Ms untilIdle = std::max<Ms>(0, *idleDue - game.realNow());
      due = due ? std::min(*due, untilIdle) : untilIdle;
    }
    if (tapsDone < options.taps.size()) due = due ? std::min(*due, kFrame) : kFrame;
    if (due) {
      SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<Ms>(*due, INT_MAX)));
    } else {
      SDL_WaitEvent(nullptr);
    }
    auto frame = game.pass(game.realNow(), [&] {
      if (game.presented()) tapWhenReady();
    });
    // Sound closes while nothing sounds.
    auto again = game.audio().closeWhenSilent();
    idleDue = again ? std::optional<Ms>(game.realNow() + *again) : std::nullopt;
    if (frame && options.frameLog) {
      std::fprintf(stderr, "frame t=%lld draw=%.3f rss=%ld peak=%ld present=%.3f fill=%llu\n",
                   static_cast<long long>(frame->at), frame->drawMs, residentKib(), peakKib(),
                   frame->presentMs, static_cast<unsigned long long>(frame->filledPixels));
    }
    if (options.benchFrames > 0 && game.presented() && tapsDone == options.taps.size() &&
        game.settled() && !engine.needsFrame()) {
      benchFrames(game.renderer(), renderer_, engine, options.benchFrames);
      return 0;
    }
  }
  return 0;
}

}  // namespace zq
