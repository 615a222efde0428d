#include "platform/sdl/web_host.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ads/simulated_network.h"
#include "app/keyboard.h"
#include "platform/content_area.h"
#include "platform/file_store.h"
#include "platform/pause_clock.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/touch_input.h"
#include "platform/share.h"

namespace {

constexpr const char* kAssetDir = "/assets";         // the preloaded package of this scale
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
int zq_web_open_external(const char* url, int newTab);
void zq_web_first_frame();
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

// Only these schemes leave the page; anything else (a javascript: link above all) is refused.
bool schemeIs(const std::string& url, const char* scheme) {
  std::string prefix = scheme;
  if (url.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

class WebDevice : public Device {
 public:
  explicit WebDevice(std::string platformName) : platform_(std::move(platformName)) {}
  std::string platformName() const override { return platform_; }
  void hideStatusBar() override { statusBarHidden_ = true; }
  bool statusBarHidden() const override { return statusBarHidden_; }
  void setSystemBars(const std::string& mode) override { systemBars_ = mode; }
  std::string systemBars() const override { return systemBars_; }
  bool openUrl(const std::string& url) override {
    if (!schemeIs(url, "https:") && !schemeIs(url, "http:")) {
      std::fprintf(stderr, "zorna-quiz: not opening %s: only web links open in a tab\n",
                   url.c_str());
      return false;
    }
    return zq_web_open_external(url.c_str(), 1) == 1;
  }
  // A mailto: link carries the subject and the body; it cannot carry the attachment.
  bool composeMail(const MailMessage& mail) override {
    return zq_web_open_external(mailtoUrl(mail).c_str(), 0) == 1;
  }
  bool composeSms(const std::string& body) override {
    return zq_web_open_external(smsUrl(body).c_str(), 0) == 1;
  }
  std::string documentsDir() const override { return kDocumentsDir; }

 private:
  std::string platform_;
  bool statusBarHidden_ = false;
  std::string systemBars_;
};

// The platform whose rules apply: the browser's own, or Android or iOS when the address asks.
std::string pagePlatform() {
  char buffer[32] = {};
  zq_web_query_platform(buffer, sizeof buffer);
  std::string asked = buffer;
  std::string lower = asked;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "android") return "Android";
  if (lower == "ios") return "iOS";
  if (!asked.empty()) {
    std::fprintf(stderr, "zorna-quiz: unknown platform \"%s\" (Android or iOS); using %s\n",
                 asked.c_str(), SDL_GetPlatform());
  }
  return SDL_GetPlatform();
}

// The ad network draws with the engine the app owns, so it is made once the app exists.
struct LateAds : AdClient {
  std::unique_ptr<SimulatedAdNetwork> network;
  void init(const std::string& provider, const std::string& id, AdListener listener) override {
    network->init(provider, id, std::move(listener));
  }
  void show() override { network->show(); }
};

Size viewport() {
  return {zq_web_viewport_width(), zq_web_viewport_height()};
}

// Everything the page runs, made once the storage has been read.
struct WebGame {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  Size shownViewport;
  double shownRatio = 0;
  std::unique_ptr<FontSet> fonts;
  std::unique_ptr<SdlAudio> audio;
  std::unique_ptr<SyncedStore> store;
  std::unique_ptr<WebDevice> device;
  LateAds ads;
  std::unique_ptr<App> app;
  std::unique_ptr<Renderer> drawer;
  std::unique_ptr<KeyboardInput> keys;
  std::unique_ptr<TouchInput> input;
  Uint64 origin = 0;
  PauseClock pause;  // the game's time leaves out the time the page spends hidden
  Ms lastFrame = 0;
  bool presented = false;

  Ms realNow() const { return static_cast<Ms>(SDL_GetTicks64() - origin); }
  Ms now() const { return pause.gameTime(realNow()); }
};

// At most 30 frames a second, as on the desktop. The page's frames come at the display's
// rate, so a frame is due a little early rather than one display frame late.
constexpr Ms kFrame = 1000 / 30;
constexpr Ms kFrameSlack = 4;

AppOptions gOptions;
std::unique_ptr<WebGame> gGame;
bool gFailed = false;

// The canvas follows the page: CSS size times the device's pixel ratio. The content area stays
// what the first size gave, letterboxed into every later size, so the game goes on unchanged.
void fitCanvas(WebGame& game) {
  Size css = viewport();
  double ratio = emscripten_get_device_pixel_ratio();
  if (css.w == game.shownViewport.w && css.h == game.shownViewport.h && ratio == game.shownRatio) {
    return;
  }
  game.shownViewport = css;
  game.shownRatio = ratio;
  SDL_SetWindowSize(game.window, css.w, css.h);
  if (game.app) game.app->engine().markDirty();
}

std::unique_ptr<WebGame> makeGame() {
  auto game = std::make_unique<WebGame>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "zorna-quiz: no video in this browser (%s)\n", SDL_GetError());
    return nullptr;
  }
  Size css = viewport();
  game->window =
      SDL_CreateWindow("Zorna Velthaven Trivia", 0, 0, css.w, css.h, SDL_WINDOW_ALLOW_HIGHDPI);
  if (game->window) {
    game->renderer = SDL_CreateRenderer(game->window, -1, SDL_RENDERER_ACCELERATED);
  }
  if (!game->renderer) {
    std::fprintf(stderr, "zorna-quiz: no WebGL canvas to draw on (%s)\n", SDL_GetError());
    return nullptr;
  }
  fitCanvas(*game);
  int pw = 1, ph = 1;
  SDL_GetRendererOutputSize(game->renderer, &pw, &ph);

  game->fonts = std::make_unique<FontSet>(kAssetDir);
  game->audio = std::make_unique<SdlAudio>(kAssetDir);
  game->store = std::make_unique<SyncedStore>(kDataDir);
  game->device = std::make_unique<WebDevice>(pagePlatform());
  // The phone's screen held upright, in device pixels.
  Size screen{std::min(pw, ph), std::max(pw, ph)};
  Platform platform{*game->audio,      *game->store, *game->device, game->ads,
                    game->fonts.get(), screen,       kAssetDir};
  game->app = std::make_unique<App>(platform, gOptions, std::cout);
  game->ads.network = std::make_unique<SimulatedAdNetwork>(game->app->engine(), *game->audio);
  game->app->start();
  bool hiRes = useHiResImages(screen, contentArea(screen));
  if (hiRes != (zq_web_loaded_scale() == 2)) {
    std::fprintf(stderr, "zorna-quiz: the page preloaded %s images but the game draws %s ones\n",
                 zq_web_loaded_scale() == 2 ? "@2x" : "base", hiRes ? "@2x" : "base");
  }
  game->drawer = std::make_unique<Renderer>(game->renderer, kAssetDir, *game->fonts);
  game->keys = std::make_unique<KeyboardInput>(game->app->engine());
  game->input = std::make_unique<TouchInput>(game->app->engine(), game->window, game->renderer,
                                             [keys = game->keys.get()](GameKey key, bool down) {
                                               down ? keys->keyDown(key) : keys->keyUp(key);
                                             });
  game->origin = SDL_GetTicks64();
  game->lastFrame = -kFrame;
  return game;
}

// Touches arrive as SDL fingers; a mouse (a desktop browser) acts as one finger, and the game's
// keys press its buttons as on the desktop.
void handle(WebGame& game, const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT) {
    game.app->engine().markDirty();
    return;
  }
  game.input->handle(e);
}

// A hidden page gets no frames; its game's clock and sound stop until it shows again, as on
// the desktop when the window is minimised.
EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  if (!gGame) return EM_FALSE;
  if (event->hidden) {
    gGame->pause.pause(gGame->realNow());
  } else {
    gGame->pause.resume(gGame->realNow());
    gGame->app->engine().markDirty();
  }
  gGame->audio->setInBackground(event->hidden != 0);
  return EM_FALSE;
}

// One pass of the game's loop: what fell due, the waiting touches, what they made due, and a
// frame when something changed.
void pass(WebGame& game) {
  Engine& engine = game.app->engine();
  game.app->runOnce(game.now());
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(game, event);
  game.app->runOnce(game.now());
  Ms t = game.now();
  if (game.pause.paused() || !engine.needsFrame() || t - game.lastFrame < kFrame - kFrameSlack) {
    return;
  }
  game.drawer->draw(engine);
  SDL_RenderPresent(game.renderer);
  engine.frameDrawn();
  game.lastFrame = t;
  if (!game.presented) {
    game.presented = true;
    zq_web_first_frame();
    // The sound device opens once the first frame shows, so start-up never waits for it. Its
    // context starts suspended and SDL resumes it on the first touch, so that touch's click
    // is heard. It stays open: a page may not get a new context going without a touch.
    game.audio->warmUp();
  }
}

void frame() {
  if (gFailed) return;
  if (!gGame) {
    if (!zq_web_storage_ready()) return;
    gGame = makeGame();
    if (!gGame) {
      gFailed = true;
      emscripten_cancel_main_loop();
      return;
    }
  }
  fitCanvas(*gGame);
  pass(*gGame);
}

// The topmost visible object of that name: the overlay layer first, then the current scene.
DisplayObject* findVisible(Engine& engine, const std::string& name) {
  if (DisplayObject* hit = engine.stage().overlayLayer().find(name);
      hit && hit->effectivelyVisible()) {
    return hit;
  }
  Scene* scene = engine.scenes().current();
  DisplayObject* hit = scene ? scene->view().find(name) : nullptr;
  return hit && hit->effectivelyVisible() ? hit : nullptr;
}

std::string gProbe;

}  // namespace

// For the page's tests and benchmark, as a line of JSON: the current scene, the three counters
// (Skip, Remove, Hint), the bytes the game has allocated, and where on the page (CSS pixels) the
// centre of a visible object of that name lies, with its words if it is a text. Reads only.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zq_web_probe(const char* name) {
  if (!gGame || !gGame->app) return "{\"ready\":false}";
  Engine& engine = gGame->app->engine();
  nlohmann::json probe = {
      {"ready", true}, {"scene", engine.scenes().currentName()}, {"presented", gGame->presented}};
  const GameState& state = gGame->app->state();
  probe["counters"] = {state.Skips, state.Removes, state.Hints};
  probe["heapInUse"] = mallinfo().uordblks;
  if (DisplayObject* object = name ? findVisible(engine, name) : nullptr) {
    int winW = 1, winH = 1, outW = 1, outH = 1;
    SDL_GetWindowSize(gGame->window, &winW, &winH);
    SDL_GetRendererOutputSize(gGame->renderer, &outW, &outH);
    Letterbox box = letterbox({outW, outH}, engine.content());
    Point centre = object->globalCentre();
    probe["x"] = (box.offsetX + centre.x * box.scale) * winW / outW;
    probe["y"] = (box.offsetY + centre.y * box.scale) * winH / outH;
    if (const auto* text = dynamic_cast<const Text*>(object)) probe["text"] = text->text();
  }
  gProbe = probe.dump();
  return gProbe.c_str();
}

void startWebGame(AppOptions options) {
  zq_web_keep_audio_helpers();
  gOptions = std::move(options);
  zq_web_mount_storage(kDataDir);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
  emscripten_set_main_loop(frame, 0, 0);
}

}  // namespace zq
