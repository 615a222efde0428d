#include "platform/sdl/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/content_area.h"
#include "platform/file_store.h"
#include "platform/platform_name.h"
#include "platform/sdl/page_mirror.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/touch_input.h"
#include "platform/share.h"
#include "platform/url.h"

namespace {

constexpr const char* kDataDir = "/data";            // the browser's persistent storage
constexpr const char* kDocumentsDir = "/documents";  // in memory only

}  // namespace

// The page side of the host, in platform/web/library.js.
extern "C" {
void zq_web_keep_audio_helpers();
void zq_web_mount_storage(const char* dir);
int zq_web_storage_ready();
void zq_web_sync_storage();
int zq_web_viewport_width();
int zq_web_viewport_height();
void zq_web_query_platform(char* out, int size);
int zq_web_loaded_scale();
int zq_web_rest_ready();
int zq_web_open_external(const char* url, int newTab);
void zq_web_first_frame();
void zq_web_watch_page();
int zq_web_surface_state();
void zq_web_surface_remade();
void zq_web_decode_begin(const char* path, int w, int h, int keepX, int keepY, int keepW,
                         int keepH);
int zq_web_decode_state();
int zq_web_decode_upload();
void zq_web_decode_cancel();
int zq_web_early_state();
int zq_web_early_upload(const char* path, int w, int h, int keepX, int keepY, int keepW, int keepH);
}

namespace zq {

namespace {

// Save boxes as files in the persistent directory, written to the browser's storage after
// every write.
class SyncedStore : public Store {
 public:
  explicit SyncedStore(std::string dir) : files_(std::move(dir)) {}
  std::unique_ptr<Box> open(const std::string& name) override {
    return std::make_unique<SyncedBox>(files_.open(name));
  }

 private:
  class SyncedBox : public Box {
   public:
    explicit SyncedBox(std::unique_ptr<Box> inner) : inner_(std::move(inner)) {}
    const std::string& name() const override { return inner_->name(); }
    std::optional<int> read() const override { return inner_->read(); }
    bool write(int value) override {
      bool saved = inner_->write(value);
      if (saved) zq_web_sync_storage();
      return saved;
    }

   private:
    std::unique_ptr<Box> inner_;
  };
  FileStore files_;
};

class WebDevice : public Device {
 public:
  WebDevice(std::string platformName, std::function<void()> drawNow)
      : platform_(std::move(platformName)), drawNow_(std::move(drawNow)) {}
  std::string platformName() const override { return platform_; }
  // Only web links leave the page in a tab; anything else (a javascript: link above all) is
  // refused.
  bool openUrl(const std::string& url) override {
    if (!isValidWebUrl(url)) {
      std::fprintf(stderr, "zorna-quiz: not opening %s: only web links open in a tab\n",
                   url.c_str());
      return false;
    }
    return zq_web_open_external(url.c_str(), 1) == 1;
  }
  // The phone's share sheet carries the mail's subject and body with the screen as drawn now,
  // where the page has one that takes pictures; else a mailto: link carries the subject and
  // the body, and cannot carry the picture.
  bool composeMail(const MailMessage& mail) override {
    if (pageCanShareFiles()) {
      if (drawNow_) drawNow_();
      return pageShare(mail.subject, mail.body, true);
    }
    return zq_web_open_external(mailtoUrl(mail).c_str(), 0) == 1;
  }
  bool composeSms(const std::string& body) override {
    if (pageCanShareFiles()) return pageShare("", body, false);
    return zq_web_open_external(smsUrl(body).c_str(), 0) == 1;
  }
  std::string documentsDir() const override { return kDocumentsDir; }
  // The page brings the question screens' assets after the first frame.
  bool allAssetsHere() const override { return pageRestArrived(); }

 private:
  std::string platform_;
  std::function<void()> drawNow_;
};

// The platform whose rules apply: Android or iOS when the address asks, else the browser's own.
std::string pagePlatform() {
  char buffer[32] = {};
  zq_web_query_platform(buffer, sizeof buffer);
  const std::string asked = buffer;
  if (auto known = knownPlatform(asked)) return *known;
  const std::string own = sdlPlatformName();
  if (!asked.empty()) {
    std::fprintf(stderr, "zorna-quiz: unknown platform \"%s\" (Android or iOS); using %s\n",
                 asked.c_str(), own.c_str());
  }
  return own;
}

Size viewport() {
  return {zq_web_viewport_width(), zq_web_viewport_height()};
}

std::function<void(bool)> gVisibilityChanged;

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  if (gVisibilityChanged) gVisibilityChanged(event->hidden != 0);
  return EM_FALSE;
}

}  // namespace

void mountPageStorage() {
  zq_web_keep_audio_helpers();
  zq_web_mount_storage(kDataDir);
}

bool pageStorageReady() {
  return zq_web_storage_ready() != 0;
}

std::unique_ptr<Store> makePageStore() {
  return std::make_unique<SyncedStore>(kDataDir);
}

std::unique_ptr<Device> makePageDevice(std::function<void()> drawNow) {
  return std::make_unique<WebDevice>(pagePlatform(), std::move(drawNow));
}

std::unique_ptr<PageCanvas> PageCanvas::open(const std::string& title) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "zorna-quiz: no video in this browser (%s)\n", SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<PageCanvas> canvas(new PageCanvas());
  if (!canvas->make(title)) return nullptr;
  return canvas;
}

bool PageCanvas::make(const std::string& title) {
  Size css = viewport();
  // A window for OpenGL from the start: SDL's renderer would make it again for one otherwise.
  window_ = SDL_CreateWindow(title.c_str(), 0, 0, css.w, css.h,
                             SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL);
  // Presenting on the display's frames keeps the page's passes on its animation frames: the
  // renderer sets the context's swap interval each time it is made (again after a lost
  // surface), and an interval of 0 moves the page's loop onto a zero-delay timer that wakes it
  // every few milliseconds even on a still screen. Asked for here, where the renderer is made,
  // rather than set on the loop after it, where the next renderer would undo it.
  if (window_) {
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  }
  if (!renderer_) {
    std::fprintf(stderr, "zorna-quiz: no WebGL canvas to draw on (%s)\n", SDL_GetError());
    return false;
  }
  shownViewport_ = {};
  shownRatio_ = 0;
  fit();
  return true;
}

void PageCanvas::dropSurface() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
}

bool PageCanvas::remakeSurface(const std::string& title) {
  dropSurface();
  return make(title);
}

PageCanvas::~PageCanvas() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

// The content area stays what the first size gave, letterboxed into every later size, so the
// game goes on unchanged.
bool PageCanvas::fit() {
  Size css = viewport();
  double ratio = emscripten_get_device_pixel_ratio();
  if (css == shownViewport_ && ratio == shownRatio_) return false;
  shownViewport_ = css;
  shownRatio_ = ratio;
  SDL_SetWindowSize(window_, css.w, css.h);
  return true;
}

Size PageCanvas::screen() const {
  Size out = drawableSize(renderer_);
  return {std::min(out.w, out.h), std::max(out.w, out.h)};
}

Point PageCanvas::toPage(Point content, Size contentArea) const {
  Size win = windowSize(window_), out = drawableSize(renderer_);
  Letterbox box = letterbox(out, contentArea);
  return {(box.offsetX + content.x * box.scale) * win.w / out.w,
          (box.offsetY + content.y * box.scale) * win.h / out.h};
}

void onPageVisibility(std::function<void(bool hidden)> changed) {
  gVisibilityChanged = std::move(changed);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
  zq_web_watch_page();
}

PageSurface pageSurface() {
  switch (zq_web_surface_state()) {
    case 1:
      return PageSurface::Lost;
    case 2:
      return PageSurface::Restored;
    default:
      return PageSurface::Drawn;
  }
}

void pageSurfaceRemade() {
  zq_web_surface_remade();
}

int pageLoadedScale() {
  return zq_web_loaded_scale();
}

bool pageRestArrived() {
  return zq_web_rest_ready() != 0;
}

void pageFirstFrame() {
  zq_web_first_frame();
}

void runEveryPageFrame(void (*frame)()) {
  emscripten_set_main_loop(frame, 0, 0);
}

void stopPageFrames() {
  emscripten_cancel_main_loop();
}

// The browser's own image decoder: it decodes, scales and cuts the picture into bands on
// threads of its own; each band then goes into the texture on the GPU's side.
class PageDecoder final : public PictureDecoder {
 public:
  ~PageDecoder() override { cancel(); }
  void begin(const std::string& path, int w, int h, const SDL_Rect& keep) override {
    cancel();
    zq_web_decode_begin(path.c_str(), w, h, keep.x, keep.y, keep.w, keep.h);
    keep_ = keep;
  }
  State state() override {
    if (failed_) return State::Failed;
    switch (zq_web_decode_state()) {
      case 1:
        return State::Decoding;
      case 2:
        return State::Decoded;
      case 3:
        return State::Done;
      case 4:
        return State::Failed;
      default:
        return State::Idle;
    }
  }
  void fill(SDL_Renderer* renderer) override {
    // SDL's textures of this format are GL_RGBA bytes, the bitmap's own order.
    if (!texture_) {
      texture_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                       keep_.w, keep_.h));
    }
    // What SDL has queued is drawn first, and SDL's own record of the bound texture is kept
    // right by binding through it.
    if (!texture_ || SDL_RenderFlush(renderer) != 0 ||
        SDL_GL_BindTexture(texture_.get(), nullptr, nullptr) != 0) {
      failed_ = true;
      return;
    }
    if (zq_web_decode_upload() == 0) failed_ = true;
    SDL_GL_UnbindTexture(texture_.get());
  }
  UniqueTexture take() override {
    UniqueTexture whole = std::move(texture_);
    cancel();
    if (whole) SDL_SetTextureBlendMode(whole.get(), SDL_BLENDMODE_NONE);
    return whole;
  }
  void cancel() override {
    zq_web_decode_cancel();
    texture_.reset();
    failed_ = false;
  }
  bool earlyComing() override { return zq_web_early_state() == 1; }
  UniqueTexture takeEarly(SDL_Renderer* renderer, const std::string& path, int w, int h,
                          const SDL_Rect& keep) override {
    UniqueTexture texture;
    if (zq_web_early_state() == 2) {
      texture.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                      keep.w, keep.h));
    }
    const bool bound = texture && SDL_RenderFlush(renderer) == 0 &&
                       SDL_GL_BindTexture(texture.get(), nullptr, nullptr) == 0;
    // With no texture to put it in, the page is told of no file: its picture goes either way.
    const bool put =
        zq_web_early_upload(bound ? path.c_str() : "", w, h, keep.x, keep.y, keep.w, keep.h) == 1;
    if (bound) SDL_GL_UnbindTexture(texture.get());
    if (!put) return nullptr;
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
    return texture;
  }

 private:
  SDL_Rect keep_{};
  UniqueTexture texture_;
  bool failed_ = false;
};

std::unique_ptr<PictureDecoder> makePageDecoder() {
  return std::make_unique<PageDecoder>();
}

}  // namespace zq
