// The game in a browser page (the WebAssembly build's entry): the host core on the page's
// canvas, one pass per animation frame once the storage has been read, and the page's probe.
#include <emscripten.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "platform/content_area.h"
#include "platform/sdl/page_mirror.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/touch_input.h"
#include "platform/sdl/web_host.h"

namespace zq {
namespace {

struct PageGame {
  std::unique_ptr<PageCanvas> canvas;
  std::unique_ptr<GameHost> host;
  std::unique_ptr<PageMirror> mirror;  // what a screen reader reads and presses
  bool restSeen = false;
  bool hidden = false;
  bool surfaceLost = false;        // the canvas's WebGL context is gone
  std::optional<Ms> lastPass;      // real time
  std::optional<Ms> waitingSince;  // for the start screen's backdrop, before the first frame

  void updateAway() {
    HostLoop& loop = host->loop();
    loop.setBackground(hidden || surfaceLost, loop.realNow());
  }
};

std::uint32_t gSeed = 0;
std::unique_ptr<PageGame> gGame;
std::unique_ptr<PageCanvas> gCanvas;  // until the game is made
bool gFailed = false;

void watchVisibility(PageGame& game) {
  PageGame* page = &game;
  onPageVisibility([page](bool hidden) {
    page->hidden = hidden;
    page->updateAway();
    // The time hidden is left out already.
    page->lastPass.reset();
  });
}

std::unique_ptr<PageGame> makeGame(std::unique_ptr<PageCanvas> canvas) {
  auto game = std::make_unique<PageGame>();
  game->canvas = std::move(canvas);
  HostSetup setup;
  setup.window = game->canvas->window();
  setup.renderer = game->canvas->renderer();
  setup.screen = game->canvas->screen();
  setup.assetDir = kPageAssetDir;
  setup.store = makePageStore();
  // The share's picture: the screen drawn now, read from the canvas before the page shows it.
  setup.device = makePageDevice([g = game.get()] {
    g->host->loop().renderer().draw(g->host->engine());
    SDL_RenderFlush(g->canvas->renderer());
  });
  setup.options.seed = gSeed;
  // The page's packages carry no question file: the built-in copy is the same file. One put in
  // after the build (an edited site) is read, as the desktop reads its asset folder's.
  const std::string questionFile = std::string(kPageAssetDir) + "/questions.json";
  std::FILE* put = std::fopen(questionFile.c_str(), "rb");
  setup.options.builtInQuestions = put == nullptr;
  if (put) std::fclose(put);
  game->host = std::make_unique<GameHost>(std::move(setup), Console(stdout));
  // On a phone's CPU a size opened again, with its glyphs drawn again, held the first frame of
  // each result screen's slide for several milliseconds; a question and its result screen use
  // about fifteen sizes between them.
  game->host->fonts().keepOpen(16);
  const Size screen = game->canvas->screen();
  const bool hiRes = useHiResImages(screen, contentArea(screen));
  if (hiRes != (pageLoadedScale() == 2)) {
    std::fprintf(stderr, "zorna-quiz: the page preloaded %s images but the game draws %s ones\n",
                 pageLoadedScale() == 2 ? "@2x" : "base", hiRes ? "@2x" : "base");
  }
  // The cheer comes with the second package: until it is in, a sound not there yet is no fault.
  game->host->audio().setMoreFilesComing(!pageRestArrived());
  // So do the whole faces: the start screen lays out the next screens' texts before they come.
  game->host->fonts().setMoreFilesComing(!pageRestArrived());
  HostLoop& loop = game->host->loop();
  // The sound device stays open once the first frame has opened it: its context starts
  // suspended and SDL resumes it on the first touch, so that touch's click is heard, and a page
  // may not get a new context going without a touch.
  loop.setFirstFrameShown(pageFirstFrame);
  // A hidden page gets no frames; its game's clock and sound stop until it shows again, as on
  // the desktop when the window is minimised; so does one whose canvas has lost its drawing
  // surface (followSurface).
  watchVisibility(*game);
  game->mirror = std::make_unique<PageMirror>(game->host->engine(), game->canvas->window(),
                                              game->canvas->renderer());
  // The next screen's photos are decoded by the browser, so making them ahead never holds a tap.
  loop.renderer().decodeAheadWith(makePageDecoder());
  return game;
}

// A lost drawing surface stops the game where it is, and takes the pictures and the canvas's
// SDL window with it; when the browser gives it back, they are made again, and the game goes
// on from there. A page that got no frames meanwhile (in the background, or stalled) finds it
// given back before it saw it go: the pictures and the window still belong to the old context
// and go first all the same, before SDL's renderer that made them.
bool followSurface(PageGame& game) {
  HostLoop& loop = game.host->loop();
  const PageSurface surface = pageSurface();
  if (surface == PageSurface::Drawn) return true;
  if (!game.surfaceLost) {
    std::fprintf(stderr, "zorna-quiz: the canvas lost its drawing surface; waiting for it\n");
    game.surfaceLost = true;
    game.updateAway();
    game.mirror.reset();
    loop.dropSurface();
    game.canvas->dropSurface();
  }
  if (surface == PageSurface::Lost) return false;
  if (!game.canvas->remakeSurface(kGameTitle)) return false;
  loop.useSurface(game.canvas->window(), game.canvas->renderer());
  loop.renderer().decodeAheadWith(makePageDecoder());
  game.mirror = std::make_unique<PageMirror>(game.host->engine(), game.canvas->window(),
                                             game.canvas->renderer());
  // The new window's SDL took the page's visibility handlers with the old one.
  watchVisibility(game);
  pageSurfaceRemade();
  game.surfaceLost = false;
  game.updateAway();
  return true;
}

// The browser decodes the start screen's backdrop while the code compiles, off the page's main
// thread, in a fraction of the time the game's own decoder takes on it; the first frame waits
// for it a little (the page shows its picture of the start screen meanwhile), rather than decode
// it again.
constexpr Ms kStartBackdropWait = 400;

bool waitForStartBackdrop(PageGame& game) {
  HostLoop& loop = game.host->loop();
  if (loop.presented() || !loop.renderer().earlyBackdropComing()) return false;
  const Ms now = loop.realNow();
  if (!game.waitingSince) game.waitingSince = now;
  return now - *game.waitingSince < kStartBackdropWait;
}

// A page the browser stops running (frozen in the background) gets no frames at all and is told
// nothing; when frames come again after a long gap, the gap is time away, as if hidden.
constexpr Ms kFramesStopped = 1000;

void leaveOutStoppedTime(PageGame& game) {
  HostLoop& loop = game.host->loop();
  const Ms now = loop.realNow();
  if (game.lastPass && now - *game.lastPass > kFramesStopped && !loop.inBackground()) {
    loop.setBackground(true, *game.lastPass);
    loop.setBackground(false, now);
  }
  game.lastPass = now;
}

// The page's frame log, for its benchmark: from the first time it is read, one record for each
// presented frame. Each read takes the records made since the one before; a reader that falls
// behind loses the oldest ones (counted), so the log never grows without bound.
struct FrameLog {
  static constexpr std::size_t kMostKept = 4096;
  // A pass that presents nothing is logged when it holds the page longer than one beat: a tap
  // or the sound waits for it.
  static constexpr double kBusyMs = 1000.0 / 30;
  bool on = false;
  nlohmann::json frames = nlohmann::json::array();
  nlohmann::json busy = nlohmann::json::array();
  std::size_t dropped = 0;

  void addBusy(double startMs, double workMs, Engine& engine) {
    if (workMs <= kBusyMs) return;
    if (busy.size() >= kMostKept) {
      busy.erase(busy.begin());
      ++dropped;
    }
    busy.push_back(
        {{"start", startMs}, {"work", workMs}, {"scene", engine.scenes().currentName()}});
  }

  // `startMs` and `workMs`: when the animation frame's work began on the page's clock
  // (performance.now()) and how long all of it took, the drawing and the mirror included.
  void add(const HostLoop::Frame& frame, double startMs, double workMs, Engine& engine) {
    std::string overlay;
    for (const auto& child : engine.stage().overlayLayer().children()) {
      if (child->visible) overlay += (overlay.empty() ? "" : " ") + child->name;
    }
    if (frames.size() >= kMostKept) {
      frames.erase(frames.begin());
      ++dropped;
    }
    frames.push_back({{"t", frame.at},
                      {"start", startMs},
                      {"work", workMs},
                      {"draw", frame.drawMs},
                      {"fill", frame.filledPixels},
                      {"scene", engine.scenes().currentName()},
                      {"fade", engine.scenes().fadeMs()},
                      {"overlay", std::move(overlay)}});
  }
};
FrameLog gFrameLog;

void frame() {
  if (gFailed) return;
  const double start = emscripten_get_now();
  if (!gGame) {
    // The canvas and its WebGL context are made while the storage is read.
    if (!gCanvas) gCanvas = PageCanvas::open(kGameTitle);
    if (gCanvas && !pageStorageReady()) return;
    if (gCanvas) gGame = makeGame(std::move(gCanvas));
    if (!gGame) {
      gFailed = true;
      stopPageFrames();
      return;
    }
  }
  leaveOutStoppedTime(*gGame);
  if (!followSurface(*gGame)) return;
  if (gGame->canvas->fit()) gGame->host->engine().markDirty();
  // The start screen's package holds only what "Loading..." draws of its font, and none of the
  // other screens' pictures; when the package that follows is in, the faces are read again,
  // whole, and the pictures and sounds missing so far are found.
  if (!gGame->restSeen && pageRestArrived()) {
    gGame->restSeen = true;
    gGame->host->fonts().setMoreFilesComing(false);
    gGame->host->fonts().forgetFaces();
    gGame->host->engine().filesArrived();
    gGame->host->audio().filesArrived();
  }
  HostLoop& loop = gGame->host->loop();
  if (waitForStartBackdrop(*gGame)) return;
  const auto presented = loop.pass(loop.realNow());
  if (gGame->mirror) gGame->mirror->update();
  if (gFrameLog.on) {
    const double work = emscripten_get_now() - start;
    if (presented) {
      gFrameLog.add(*presented, start, work, gGame->host->engine());
    } else {
      gFrameLog.addBusy(start, work, gGame->host->engine());
    }
  }
}

std::string gProbe;

// A rectangle in content units as [left, top, right, bottom] in CSS pixels of the canvas.
nlohmann::json cssRect(Rect r) {
  const Size content = gGame->host->engine().content();
  Point a = gGame->canvas->toPage({r.left, r.top}, content);
  Point b = gGame->canvas->toPage({r.right, r.bottom}, content);
  return {a.x, a.y, b.x, b.y};
}

}  // namespace
}  // namespace zq

// For the page's tests and benchmark, as a line of JSON: the current scene, whether the screen
// has settled (nothing moves, no switch waits, and the last change is drawn), the lifeline
// counters (in the table's order: Skip, Remove, Hint), the bytes the game has allocated, and
// where on the canvas (CSS pixels) the centre of the topmost shown object of that name lies, with
// its words if it is a text, its tint, a button's drawn rectangle and touch area, and whether a
// touch there now would press it (an enabled button that nothing covers, outside a fade), and
// what wakes the page for its passes. Reads only.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zq_web_probe(const char* name) {
  using namespace zq;
  if (!gGame) return "{\"ready\":false}";
  GameHost& host = *gGame->host;
  Engine& engine = host.engine();
  nlohmann::json probe = {{"ready", true},
                          {"scene", engine.scenes().currentName()},
                          {"presented", host.loop().presented()},
                          {"settled", host.loop().settled() && !engine.needsFrame()}};
  nlohmann::json counters = nlohmann::json::array();
  for (const LifelineRow& row : kLifelines) counters.push_back(host.app().state().*row.counter);
  probe["counters"] = std::move(counters);
  probe["heapInUse"] = mallinfo().uordblks;
  // What wakes the page for its passes: "frames/N", every Nth animation frame, or "timer/N",
  // a timer of N ms.
  int timing = 0, every = 0;
  emscripten_get_main_loop_timing(&timing, &every);
  probe["passTiming"] = (timing == EM_TIMING_RAF ? "frames/" : "timer/") + std::to_string(every);
  if (DisplayObject* object = name ? engine.findShown(name) : nullptr) {
    const Point centre = object->globalCentre();
    Point at = gGame->canvas->toPage(centre, engine.content());
    probe["x"] = at.x;
    probe["y"] = at.y;
    probe["pressable"] = !engine.scenes().fading() && engine.hitTest(centre) == object;
    if (const auto* text = dynamic_cast<const Text*>(object)) probe["text"] = text->text();
    if (object->tint) probe["tint"] = toHex(*object->tint);
    if (object->kind() == Kind::Button) {
      if (TouchInput* input = host.loop().input()) input->updateTouchSide();
      probe["box"] = cssRect(object->bounds());
      probe["touch"] = cssRect(engine.touchArea(*object));
    }
  }
  gProbe = probe.dump();
  return gProbe.c_str();
}

// Every shown button, bottom first, with its drawn rectangle and touch area in CSS pixels of
// the canvas, as a JSON array. For the page's tests; reads only.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zq_web_buttons() {
  using namespace zq;
  if (!gGame) return "[]";
  Engine& engine = gGame->host->engine();
  if (TouchInput* input = gGame->host->loop().input()) input->updateTouchSide();
  nlohmann::json buttons = nlohmann::json::array();
  auto visit = [&](const Group& group, auto& self) -> void {
    if (!group.visible) return;
    for (const auto& child : group.children()) {
      if (!child->visible) continue;
      if (child->kind() == Kind::Group) {
        self(static_cast<const Group&>(*child), self);
      } else if (child->kind() == Kind::Button) {
        buttons.push_back({{"name", child->name},
                           {"enabled", static_cast<const Button&>(*child).enabled},
                           {"box", cssRect(child->bounds())},
                           {"touch", cssRect(engine.touchArea(*child))}});
      }
    }
  };
  visit(engine.stage().root(), visit);
  gProbe = buttons.dump();
  return gProbe.c_str();
}

// The frames presented since the last call, as JSON: {"frames": [...], "busy": [...],
// "dropped": N}, each frame with its time on the game's clock (t), when its animation frame's
// work began on the page's clock and how long it took (start, work), what drawing it cost
// (draw) and the pixels it wrote (fill), the scene, the length of the fade that runs (0 when none)
// and the names of the shown overlays; `busy`, the passes that presented nothing and took longer
// than a beat (start, work, scene). The first call starts the log. For the page's benchmark.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zq_web_frames() {
  using namespace zq;
  nlohmann::json out = {{"frames", std::move(gFrameLog.frames)},
                        {"busy", std::move(gFrameLog.busy)},
                        {"dropped", gFrameLog.dropped}};
  gFrameLog.on = true;
  gFrameLog.frames = nlohmann::json::array();
  gFrameLog.busy = nlohmann::json::array();
  gFrameLog.dropped = 0;
  gProbe = out.dump();
  return gProbe.c_str();
}

int main() {
  zq::gSeed = std::random_device{}();
  zq::mountPageStorage();
  zq::runEveryPageFrame(zq::frame);
  return 0;
}
