#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/sdl/picture_decoder.h"
#include "platform/services.h"
#include "platform/types.h"

namespace zq {

// The page's side of the browser host: what only a page has (its storage, its canvas, its
// links, whether it is shown). The game played on it is app/web_main.cpp.

// Where the page unpacks its two packages of the scale it chose: the start screen's images
// and the question file before the code starts, the other images, sounds and fonts after.
inline constexpr const char* kPageAssetDir = "/assets";

// Reads the browser's persistent storage in; the game waits until pageStorageReady().
void mountPageStorage();
bool pageStorageReady();
// Save boxes as files in the persistent directory, written to the browser's storage after
// every write.
std::unique_ptr<Store> makePageStore();
// Links through the page, on the platform whose rules the address asks for (?platform=Android
// or iOS, in any case), else the browser's own; shares through the phone's share sheet where
// the page has one. `drawNow` draws the current screen onto the canvas at once, for the
// picture a share carries.
std::unique_ptr<Device> makePageDevice(std::function<void()> drawNow);

// Pictures decoded by the browser, off the page's main thread (Renderer::decodeAheadWith).
std::unique_ptr<PictureDecoder> makePageDecoder();

// The canvas, an SDL window filling the page, drawn at the device's pixels.
class PageCanvas {
 public:
  // Null, said on stderr, when the browser has no canvas to draw on.
  static std::unique_ptr<PageCanvas> open(const std::string& title);
  ~PageCanvas();
  PageCanvas(const PageCanvas&) = delete;
  PageCanvas& operator=(const PageCanvas&) = delete;

  // Follows the page: CSS size times the device's pixel ratio. True when either changed.
  bool fit();
  // The phone's screen held upright, in device pixels.
  Size screen() const;
  // Where on the page, in CSS pixels, a point of the content area lies.
  Point toPage(Point content, Size contentArea) const;

  // For a WebGL context that was lost: closes the SDL window and renderer on the canvas (the
  // GL calls this makes go nowhere on a lost context), and once the browser gives the context
  // back makes them again; false, said on stderr, when that fails. Whatever drew with the old
  // ones must be gone first.
  void dropSurface();
  bool remakeSurface(const std::string& title);

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  PageCanvas() = default;
  bool make(const std::string& title);
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Size shownViewport_;
  double shownRatio_ = 0;
};

// Calls `changed(hidden)` whenever the page is hidden or shown again. SDL drops every handler
// of the page's visibility when it rebuilds its window for the renderer, so this is set once the
// canvas is open, and again whenever its surface is made again.
void onPageVisibility(std::function<void(bool hidden)> changed);

// The canvas's WebGL context: drawn on, lost (the browser took it away, for a GPU reset or
// under memory pressure), or given back with nothing on it, to be made again. pageSurfaceRemade()
// says the game draws on it again.
enum class PageSurface { Drawn, Lost, Restored };
PageSurface pageSurface();
void pageSurfaceRemade();

// Which images the page preloaded: 2 for "@2x", 1 for base.
int pageLoadedScale();
// Whether the page's second package, every asset the start screen does not need, is in
// kPageAssetDir yet.
bool pageRestArrived();
// Tells the page the first frame is on the canvas.
void pageFirstFrame();
// Calls `frame` once per animation frame of the page, for as long as it is open.
void runEveryPageFrame(void (*frame)());
void stopPageFrames();

}  // namespace zq
