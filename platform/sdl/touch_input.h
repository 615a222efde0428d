#pragma once

#include <SDL.h>

#include <functional>
#include <optional>

#include "platform/content_area.h"
#include "platform/engine.h"
#include "platform/game_keys.h"

namespace zq {

// The window's size in window coordinates, and the renderer's output in real pixels.
Size windowSize(SDL_Window* window);
Size drawableSize(SDL_Renderer* renderer);

// The one touch the game takes at a time: from the mouse (acting as one finger), from the
// fingers, or from a held game key pressing its button. The window and the page both feed their
// SDL events through here, so pointers and keys follow the same rules on every host.
class TouchInput {
 public:
  using KeyPress = std::function<void(GameKey, bool down)>;  // empty: game keys do nothing

  // `minTouchSide` is the host's smallest touch area for a button, in window coordinates
  // (CSS pixels in a page): every button takes touches over at least that square where the
  // space around it allows, however the content is scaled.
  TouchInput(Engine& engine, SDL_Window* window, SDL_Renderer* renderer, KeyPress keyPress,
             double minTouchSide)
      : engine_(engine),
        window_(window),
        renderer_(renderer),
        keyPress_(std::move(keyPress)),
        minTouchSide_(minTouchSide) {}

  // True when the event was a pointer or game-key event and has been taken.
  bool handle(const SDL_Event& e);
  // Gives the engine the minimum touch side at the window's present scale (every pointer event
  // does so first).
  void updateTouchSide();

 private:
  bool handleKey(const SDL_KeyboardEvent& key);
  Point toContent(Point at, PointerUnits units) const;

  Engine& engine_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  KeyPress keyPress_;
  double minTouchSide_;
  bool mouseDown_ = false;
  std::optional<SDL_Keycode> heldKey_;  // the key holding the touch
  GameKey heldGameKey_ = GameKey::Main;
};

}  // namespace zq
