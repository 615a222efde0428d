/*
 * Turns SDL mouse, finger and key events into engine touches in content coordinates or into
 * game-key presses. Window and drawable sizes are read afresh for each conversion, so a resize
 * needs no separate notice. Between events, mouseDown_ and heldKey_ tie a release to the press
 * that began it.
 */
#include "platform/sdl/touch_input.h"

#include "platform/sdl/keys.h"

namespace zq {

Size windowSize(SDL_Window* window) {
  // Starting from 1 by 1 leaves a size that can be divided by, even if the query writes nothing.
  Size size{1, 1};
  SDL_GetWindowSize(window, &size.w, &size.h);
  return size;
}

Size drawableSize(SDL_Renderer* renderer) {
  Size size{1, 1};
  SDL_GetRendererOutputSize(renderer, &size.w, &size.h);
  return size;
}

Point TouchInput::toContent(Point at, PointerUnits units) const {
  return pointerToContent(at, units, windowSize(window_), drawableSize(renderer_),
                          engine_.content());
}

void TouchInput::updateTouchSide() {
  engine_.setMinTouchSide(windowLengthToContent(minTouchSide_, windowSize(window_),
                                                drawableSize(renderer_), engine_.content()));
}

bool TouchInput::handleKey(const SDL_KeyboardEvent& key) {
  if (key.type == SDL_KEYDOWN) {
    auto gameKey = gameKeyFor(key.keysym);
    if (!gameKey) return false;
    // A game key that cannot start a press, such as an auto-repeat or a second key while one is
    // held, still counts as taken.
    if (!keyPress_ || key.repeat || heldKey_ || engine_.touching()) return true;
    heldKey_ = key.keysym.sym;
    heldGameKey_ = *gameKey;
    keyPress_(*gameKey, true);
    return true;
  }
  // With one key held and a second pressed, the second's release stops here and returns false, and
  // the first stays held.
  if (heldKey_ != key.keysym.sym) return false;
  // The lift belongs to the key that went down, whatever modifiers are held by now.
  heldKey_.reset();
  keyPress_(heldGameKey_, false);
  return true;
}

bool TouchInput::handle(const SDL_Event& e) {
  // SDL also reports each finger as a mouse (SDL_TOUCH_MOUSEID); the finger events carry it.
  // Each pointer is named to the engine, which takes one touch at a time.
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return handleKey(e.key);
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
      mouseDown_ = true;
      // The minimum side depends on the window's scale, so it is renewed before the touch reaches
      // the engine.
      updateTouchSide();
      engine_.touchDown(toContent({1.0 * e.button.x, 1.0 * e.button.y}, PointerUnits::Window),
                        kMousePointer);
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return true;
      engine_.touchMove(toContent({1.0 * e.motion.x, 1.0 * e.motion.y}, PointerUnits::Window),
                        kMousePointer);
      return true;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
      // A release whose press was not taken here is swallowed without reaching the engine.
      if (!mouseDown_) return true;
      mouseDown_ = false;
      updateTouchSide();
      engine_.touchUp(toContent({1.0 * e.button.x, 1.0 * e.button.y}, PointerUnits::Window),
                      kMousePointer);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window, 0.5 being the middle, where mouse
      // positions are in window coordinates.
      Point p = toContent({e.tfinger.x, e.tfinger.y}, PointerUnits::Normalised);
      PointerId finger = e.tfinger.fingerId;
      updateTouchSide();
      if (e.type == SDL_FINGERDOWN) engine_.touchDown(p, finger);
      if (e.type == SDL_FINGERMOTION) engine_.touchMove(p, finger);
      if (e.type == SDL_FINGERUP) engine_.touchUp(p, finger);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zq
