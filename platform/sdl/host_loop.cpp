#include "platform/sdl/host_loop.h"

#include <algorithm>

#include "platform/sdl/renderer.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/touch_input.h"

namespace zq {

HostLoop::HostLoop(SDL_Window* window, SDL_Renderer* renderer, const std::string& assetDir,
                   Game game)
    : window_(window),
      sdlRenderer_(renderer),
      assetDir_(assetDir),
      game_(std::move(game)),
      renderer_(std::make_unique<Renderer>(renderer, assetDir, game_.fonts)),
      input_(std::make_unique<TouchInput>(game_.engine, window, renderer, game_.key,
                                          game_.minTouchSide)),
      origin_(SDL_GetTicks64()) {}

HostLoop::~HostLoop() = default;

Ms HostLoop::realNow() const {
  return static_cast<Ms>(SDL_GetTicks64() - origin_);
}

bool HostLoop::settled() const {
  return !game_.engine.animating() && !game_.engine.scenes().hasPending() &&
         !(renderer_ && renderer_->aheadPending(game_.engine));
}

// Touches arrive as SDL fingers; a mouse acts as one finger, and the game's keys press its
// buttons. A change of the window or the page's canvas (a resize, an expose) redraws.
void HostLoop::handle(const SDL_Event& event) {
  if (hostEvents_ && hostEvents_(event)) return;
  if (event.type == SDL_WINDOWEVENT) {
    game_.engine.markDirty();
    return;
  }
  if (input_) input_->handle(event);
}

bool HostLoop::aheadDue() const {
  return presented_ && renderer_ && !game_.engine.animating() &&
         !game_.engine.scenes().hasPending() && renderer_->aheadPending(game_.engine);
}

std::optional<HostLoop::Frame> HostLoop::pass(Ms realNow, const std::function<void()>& input) {
  Engine& engine = game_.engine;
  // What fell due before the events, so a touch meets the screen as it is by now and what it
  // starts (a slide, a fade) starts now; then what the touches made due (a press's sound, a
  // switch it asked for) before the frame shows them.
  game_.iterate(gameTime(realNow));
  game_.audio.cutOffDue();
  // The sound device opens on the pass after the first frame: a page shows a frame only once
  // the pass that drew it has returned, and opening the device takes a while on a phone.
  if (presented_ && !warmedUp_) {
    warmedUp_ = true;
    game_.audio.warmUp();
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  if (input) input();
  const Ms t = gameTime(realNow);
  game_.iterate(t);
  if (!renderer_ || pause_.paused()) return std::nullopt;
  if (!engine.needsFrame()) {
    // Nothing moves and the screen is drawn: the time to lay the next screen's backdrop, so the
    // switch to it is a copy. It runs between frames, never in one, and only once a frame shows.
    if (aheadDue()) renderer_->prepareAhead(engine);
    return std::nullopt;
  }
  if (!beat_.drawsAt(t)) return std::nullopt;
  const Uint64 start = SDL_GetPerformanceCounter();
  renderer_->draw(engine);
  const Uint64 drawn = SDL_GetPerformanceCounter();
  SDL_RenderPresent(sdlRenderer_);
  const Uint64 end = SDL_GetPerformanceCounter();
  engine.frameDrawn();
  // A texture SDL could not make is tried again on the next beat, even on a still screen.
  if (renderer_->missedTextures()) engine.markDirty();
  // Frames keep to the display's beat, so a slide of one second shows 30 of them.
  beat_.drawn(t);
  const auto ms = [](Uint64 ticks) {
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(SDL_GetPerformanceFrequency());
  };
  const Frame frame{t, ms(end - start), ms(end - drawn), renderer_->filledPixels()};
  if (!presented_) {
    presented_ = true;
    if (firstFrameShown_) firstFrameShown_();
  }
  return frame;
}

void HostLoop::setBackground(bool away, Ms realNow) {
  if (away == pause_.paused()) return;
  if (away) {
    pause_.pause(realNow);
    game_.engine.cancelTouch();
  } else {
    pause_.resume(realNow);
    game_.engine.markDirty();
  }
  game_.audio.setInBackground(away);
}

void HostLoop::dropSurface() {
  renderer_.reset();
  input_.reset();
  window_ = nullptr;
  sdlRenderer_ = nullptr;
}

void HostLoop::useSurface(SDL_Window* window, SDL_Renderer* renderer) {
  dropSurface();
  window_ = window;
  sdlRenderer_ = renderer;
  renderer_ = std::make_unique<Renderer>(renderer, assetDir_, game_.fonts);
  input_ =
      std::make_unique<TouchInput>(game_.engine, window, renderer, game_.key, game_.minTouchSide);
  game_.engine.markDirty();
}

std::optional<Ms> HostLoop::untilDue(Ms realNow) const {
  if (pause_.paused()) return std::nullopt;
  if (presented_ && !warmedUp_) return 0;  // the sound device waits to open
  const Ms t = gameTime(realNow);
  std::optional<Ms> due;
  if (game_.engine.needsFrame()) {
    due = std::max<Ms>(0, beat_.due() - t);
  } else if (aheadDue()) {
    due = 0;
  } else if (auto deadline = game_.engine.nextDeadline()) {
    due = std::max<Ms>(0, *deadline - t);
  }
  // A streamed sound's cut-off is kept by the pass, so one is due then too.
  if (auto cutOff = game_.audio.untilCutOff()) due = due ? std::min(*due, *cutOff) : *cutOff;
  return due;
}

}  // namespace zq
