#pragma once

#include <bitset>
#include <memory>
#include <optional>

#include "platform/console.h"
#include "platform/services.h"

namespace zq {

// The one record of game state shared by every screen; it lives as long as the app.
struct GameState {
  std::optional<int> level;  // the current question, unset until the first question loads
  int numberCorrect = 0;
  bool isCorrect = true;
  int Skips = 0;    // NOLINT(readability-identifier-naming): the game's own names for the counters
  int Removes = 0;  // NOLINT(readability-identifier-naming)
  int Hints = 0;    // NOLINT(readability-identifier-naming)

  // The start screen's load: a new game with fresh allowances (not written to storage).
  void startNewGame();

  // Counts a passed question once per game: after an ad reward replays a question, passing it
  // again does not raise the score a second time. Returns whether it counted.
  bool countPassed(int question);

 private:
  std::bitset<64> counted_;
};

// Adds without overflowing: counters stay within what a box can hold.
int saturatingAdd(int value, int delta);

enum class Lifeline { Skip, Remove, Hint };

// The three save boxes ("skips", "removes", "hints") that keep the lifeline counters.
class LifelineBoxes {
 public:
  static constexpr int kDefault = 5;

  explicit LifelineBoxes(Store& store);

  // Launch: reads the boxes into the state, logging each value ("nil" when absent), then the
  // starting count, then writes the default to every box that had none.
  void launch(GameState& state, Console& console);

  // Writes one counter's in-memory value to its box, at once.
  void write(Lifeline which, const GameState& state);
  // Writes all three, in the order skips, removes, hints.
  void writeAll(const GameState& state);

  std::optional<int> stored(Lifeline which) const;

 private:
  Box& box(Lifeline which);
  std::unique_ptr<Box> myData1_, myData2_, myData3_;
};

int& counter(GameState& state, Lifeline which);
int counter(const GameState& state, Lifeline which);

}  // namespace zq
