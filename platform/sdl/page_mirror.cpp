/*
 * Sends the game's screen to the page as JSON and turns presses made there into SDL touch events.
 * On each pass update compares the handler count and layout with those last sent and returns early
 * when neither changed. A press enters through zq_web_mirror_press, which finds the mirror by
 * gMirror, and is queued as a finger's touch for the event loop to handle later.
 */
#include "platform/sdl/page_mirror.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>

#include "platform/accessibility.h"
#include "platform/content_area.h"
#include "platform/sdl/touch_input.h"

// The page side, in platform/web/mirror.js.
extern "C" {
void zq_web_mirror_update(const char* json);
int zq_web_can_share_files();
int zq_web_share(const char* title, const char* text, int withPicture);
}

namespace zq {

namespace {

PageMirror* gMirror = nullptr;

// The mirror's finger, apart from the phone's own.
constexpr SDL_TouchID kMirrorTouch = 0x5A51;

}  // namespace

PageMirror::PageMirror(Engine& engine, SDL_Window* window, SDL_Renderer* renderer)
    : engine_(engine), window_(window), renderer_(renderer) {
  engine_.announcer().listen();
  gMirror = this;
}

PageMirror::~PageMirror() {
  // A mirror made later may have taken the pointer already, and must keep it.
  if (gMirror == this) gMirror = nullptr;
}

PageMirror::Layout PageMirror::layout() const {
  const Size win = windowSize(window_), out = drawableSize(renderer_);
  const Letterbox box = letterbox(out, engine_.content());
  // A window 400 wide over a drawable 800 wide gives 0.5, so a letterbox offset of 100 pixels
  // becomes 50.
  const double cssPerPixelX = static_cast<double>(win.w) / out.w;
  const double cssPerPixelY = static_cast<double>(win.h) / out.h;
  return {box.scale * cssPerPixelX, box.offsetX * cssPerPixelX, box.offsetY * cssPerPixelY};
}

void PageMirror::update() {
  const Layout now = layout();
  // Without sent_ a first view that matched the initial values would never go out. Announcements
  // are taken only past this return.
  if (sent_ && engine_.handlersRun() == sentAfter_ && now == sentLayout_) return;
  sent_ = true;
  sentAfter_ = engine_.handlersRun();
  sentLayout_ = now;
  nlohmann::ordered_json view = toJson(readScreen(engine_), engine_.announcer().take());
  view["page"] = {{"scale", now.scale}, {"left", now.left}, {"top", now.top}};
  zq_web_mirror_update(
      view.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
}

bool PageMirror::press(ObjectId button) {
  const auto at = pressPoint(engine_, button);
  if (!at) return false;
  const Size out = drawableSize(renderer_);
  const Letterbox box = letterbox(out, engine_.content());
  SDL_Event event{};
  event.tfinger.touchId = kMirrorTouch;
  event.tfinger.fingerId = 0;
  // SDL wants finger positions as fractions of the window: offset 100, scale 2 and x 150 in 800
  // pixels give 0.5.
  event.tfinger.x = static_cast<float>((box.offsetX + at->x * box.scale) / out.w);
  event.tfinger.y = static_cast<float>((box.offsetY + at->y * box.scale) / out.h);
  event.tfinger.pressure = 1;
  event.tfinger.windowID = SDL_GetWindowID(window_);
  for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
    event.type = type;
    event.tfinger.timestamp = SDL_GetTicks();
    // SDL copies the event into its queue, so one struct serves for both down and up.
    SDL_PushEvent(&event);
  }
  return true;
}

bool pageCanShareFiles() {
  return zq_web_can_share_files() == 1;
}

bool pageShare(const std::string& title, const std::string& text, bool withPicture) {
  return zq_web_share(title.c_str(), text.c_str(), withPicture ? 1 : 0) == 1;
}

}  // namespace zq

// Called by the mirror when a reader presses one of its buttons: 1 when the touch was made.
extern "C" EMSCRIPTEN_KEEPALIVE int zq_web_mirror_press(double id) {
  if (!zq::gMirror || id < 1) return 0;
  return zq::gMirror->press(static_cast<zq::ObjectId>(id)) ? 1 : 0;
}
