#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/game_keys.h"

namespace zq {

// The buttons a key presses, most wanted first.
const std::vector<std::string_view>& buttonsFor(GameKey key);

// Keys press the game's buttons exactly as a finger would: a key going down is a touch-down at
// the centre of its button, and the key coming up is the lift at the same point, both through
// the engine's touch routing. So a key acts only where that touch would (the button shown,
// enabled and not covered by a panel), and an answer shows its tint while the key is held.
class KeyboardInput {
 public:
  explicit KeyboardInput(Engine& engine) : engine_(engine) {}

  void keyDown(GameKey key);
  void keyUp(GameKey key);
  // A key holds a touch now; there is one touch at a time, so the host starts no other.
  bool holding() const { return held_.has_value(); }

 private:
  std::optional<Point> pressablePoint(GameKey key) const;

  Engine& engine_;
  std::optional<GameKey> held_;
  Point at_;
};

}  // namespace zq
