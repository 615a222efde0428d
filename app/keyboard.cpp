#include "app/keyboard.h"

#include "state/game_state.h"

namespace zq {

const std::vector<std::string_view>& buttonsFor(GameKey key) {
  static const std::vector<std::string_view> answer1{"answer1"}, answer2{"answer2"},
      answer3{"answer3"}, answer4{"answer4"}, skip{lifelineRow(Lifeline::Skip).buttonName},
      remove{lifelineRow(Lifeline::Remove).buttonName},
      hint{lifelineRow(Lifeline::Hint).buttonName},
      main{"startButton", "nextButton", "playButton", "yesButton", "reviewNoButton"},
      back{"adCloseButton", "cancelButton"};
  switch (key) {
    case GameKey::Answer1:
      return answer1;
    case GameKey::Answer2:
      return answer2;
    case GameKey::Answer3:
      return answer3;
    case GameKey::Answer4:
      return answer4;
    case GameKey::Skip:
      return skip;
    case GameKey::Remove:
      return remove;
    case GameKey::Hint:
      return hint;
    case GameKey::Main:
      return main;
    case GameKey::Back:
      return back;
  }
  return back;
}

// The centre of the first of the key's buttons that a touch there would reach.
std::optional<Point> KeyboardInput::pressablePoint(GameKey key) const {
  for (std::string_view name : buttonsFor(key)) {
    const DisplayObject* button = engine_.findShown(name);
    if (!button) continue;
    Point centre = button->globalCentre();
    if (engine_.hitTest(centre) == button) return centre;
  }
  return std::nullopt;
}

void KeyboardInput::keyDown(GameKey key) {
  // One touch at a time: a key while a finger or the mouse is down does nothing.
  if (held_ || engine_.touching()) return;
  auto point = pressablePoint(key);
  if (!point) return;
  held_ = key;
  at_ = *point;
  engine_.touchDown(at_, kKeyPointer);
}

void KeyboardInput::keyUp(GameKey key) {
  if (held_ != key) return;
  held_.reset();
  engine_.touchUp(at_, kKeyPointer);
}

}  // namespace zq
