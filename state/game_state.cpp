/*
 * Resets and scores a game, and moves the lifeline counters between memory and their save boxes.
 * The lifeline code runs over the kLifelines table, reaching each counter through its member
 * pointer and each box by the same index. Changing a counter in the state stores nothing until
 * write or writeAll is called.
 */
#include "state/game_state.h"

#include <climits>
#include <string>

namespace zq {

void GameState::startNewGame() {
  numberCorrect = 0;
  isCorrect = true;
  for (const LifelineRow& row : kLifelines) this->*row.counter = row.allowance;
  counted_.reset();
}

bool GameState::countPassed(int question) {
  // counted_ has a bit for each number from 0 to 50; a number outside that range has none, so it
  // raises the score on each call.
  if (question >= 0 && question < static_cast<int>(counted_.size())) {
    if (counted_.test(static_cast<std::size_t>(question))) return false;
    counted_.set(static_cast<std::size_t>(question));
  }
  numberCorrect = saturatingAdd(numberCorrect, 1);
  return true;
}

int saturatingAdd(int value, int delta) {
  // The sum is made in a wider type, so INT_MAX plus 1 gives INT_MAX instead of overflowing.
  long long sum = static_cast<long long>(value) + delta;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < 0) return 0;
  return static_cast<int>(sum);
}

LifelineBoxes::LifelineBoxes(Store& store) {
  for (std::size_t i = 0; i < kLifelines.size(); ++i) boxes_[i] = store.open(kLifelines[i].box);
}

std::optional<int> LifelineBoxes::stored(Lifeline which) const {
  return box(which).read();
}

void LifelineBoxes::launch(GameState& state, Console& console) {
  // Remembers which boxes were empty, because the starting count must be logged between the reads
  // and the writes.
  std::array<bool, kLifelines.size()> absent{};
  for (std::size_t i = 0; i < kLifelines.size(); ++i) {
    std::optional<int> value = box(kLifelines[i].which).read();
    absent[i] = !value;
    state.*kLifelines[i].counter = value.value_or(0);
    console.line(value ? std::to_string(*value) : "nil");
  }
  console.line("starting_count=" + std::to_string(kStartingCount));
  for (std::size_t i = 0; i < kLifelines.size(); ++i) {
    if (!absent[i]) continue;
    state.*kLifelines[i].counter = kStartingCount;
    box(kLifelines[i].which).write(kStartingCount);
    console.line(std::to_string(kStartingCount));
  }
}

void LifelineBoxes::write(Lifeline which, const GameState& state) {
  box(which).write(counter(state, which));
}

void LifelineBoxes::writeAll(const GameState& state) {
  for (const LifelineRow& row : kLifelines) write(row.which, state);
}

}  // namespace zq
