#include "state/game_state.h"

#include <climits>
#include <string>

namespace zq {

void GameState::startNewGame() {
  numberCorrect = 0;
  isCorrect = true;
  Hints = 50;  // five times the allowance of the other two
  Skips = 10;
  Removes = 10;
  counted_.reset();
}

bool GameState::countPassed(int question) {
  if (question >= 0 && question < static_cast<int>(counted_.size())) {
    if (counted_.test(static_cast<std::size_t>(question))) return false;
    counted_.set(static_cast<std::size_t>(question));
  }
  numberCorrect = saturatingAdd(numberCorrect, 1);
  return true;
}

int saturatingAdd(int value, int delta) {
  long long sum = static_cast<long long>(value) + delta;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < 0) return 0;
  return static_cast<int>(sum);
}

int& counter(GameState& state, Lifeline which) {
  switch (which) {
    case Lifeline::Skip:
      return state.Skips;
    case Lifeline::Remove:
      return state.Removes;
    case Lifeline::Hint:
      break;
  }
  return state.Hints;
}

int counter(const GameState& state, Lifeline which) {
  return counter(const_cast<GameState&>(state), which);
}

LifelineBoxes::LifelineBoxes(Store& store)
    : myData1_(store.open("skips")),
      myData2_(store.open("removes")),
      myData3_(store.open("hints")) {}

Box& LifelineBoxes::box(Lifeline which) {
  switch (which) {
    case Lifeline::Skip:
      return *myData1_;
    case Lifeline::Remove:
      return *myData2_;
    case Lifeline::Hint:
      break;
  }
  return *myData3_;
}

std::optional<int> LifelineBoxes::stored(Lifeline which) const {
  return const_cast<LifelineBoxes*>(this)->box(which).read();
}

void LifelineBoxes::launch(GameState& state, Console& console) {
  constexpr Lifeline kOrder[] = {Lifeline::Skip, Lifeline::Remove, Lifeline::Hint};
  bool absent[3] = {};
  for (int i = 0; i < 3; ++i) {
    std::optional<int> value = box(kOrder[i]).read();
    absent[i] = !value;
    counter(state, kOrder[i]) = value.value_or(0);
    console.line(value ? std::to_string(*value) : "nil");
  }
  console.line("starting_count=" + std::to_string(kDefault));
  for (int i = 0; i < 3; ++i) {
    if (!absent[i]) continue;
    counter(state, kOrder[i]) = kDefault;
    box(kOrder[i]).write(kDefault);
    console.line(std::to_string(kDefault));
  }
}

void LifelineBoxes::write(Lifeline which, const GameState& state) {
  box(which).write(counter(state, which));
}

void LifelineBoxes::writeAll(const GameState& state) {
  write(Lifeline::Skip, state);
  write(Lifeline::Remove, state);
  write(Lifeline::Hint, state);
}

}  // namespace zq
