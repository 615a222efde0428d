#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/console.h"
#include "platform/services.h"
#include "state/rules.h"

namespace zq {

// The one record of game state shared by every screen; it lives as long as the app.
struct GameState {
  std::optional<int> level;  // the current question, unset until the first question loads
  int numberCorrect = 0;
  bool isCorrect = true;
  // The lifelines left. Capitalised, unlike the other fields: the state dump's keys and the
  // lifeline table's counter names are the same words.
  int Skips = 0;
  int Removes = 0;
  int Hints = 0;

  // The start screen's load: a new game with fresh allowances (not written to storage).
  void startNewGame();

  // Counts a passed question once per game: after an ad reward replays a question, passing it
  // again does not raise the score a second time. Returns whether it counted.
  bool countPassed(int question);

 private:
  std::bitset<kQuestionCount + 1> counted_;
};

// Adds without overflowing: counters stay within what a box can hold.
int saturatingAdd(int value, int delta);

enum class Lifeline { Skip, Remove, Hint };

// Everything that tells one lifeline from another.
struct LifelineRow {
  Lifeline which;
  int GameState::*counter;     // its counter in GameState
  const char* counterName;     // and that counter's name
  const char* box;             // its save box, and the key inside it
  const char* buttonImage;     // the face of its button on the question screen
  const char* buttonName;      // its button's name
  const char* numberTextName;  // the name of the count under the button
  int allowance;               // what a new game starts with
  int topUp;                   // what an ad reward adds
  // Touched at 0, the Hint opens the overlay and then logs "buy now"; Skip and Remove log
  // first. Nothing on screen tells the two orders apart, but the console does, and a console
  // reader may rely on it.
  bool logsBuyNowAfterPaying;
};

// In the order the game reads, writes and draws them: skips, removes, hints.
inline constexpr std::array<LifelineRow, 3> kLifelines = {{
    {Lifeline::Skip, &GameState::Skips, "Skips", "skips", "skips.png", "skip", "skipNumberText", 10,
     kAdTopUp, false},
    {Lifeline::Remove, &GameState::Removes, "Removes", "removes", "removes.png", "remove",
     "removeNumberText", 10, kAdTopUp, false},
    // Five times the allowance of the other two.
    {Lifeline::Hint, &GameState::Hints, "Hints", "hints", "hints.png", "hint", "hintNumberText", 50,
     kAdTopUp, true},
}};

static_assert(kLifelines[0].which == Lifeline::Skip && kLifelines[1].which == Lifeline::Remove &&
                  kLifelines[2].which == Lifeline::Hint,
              "each row sits at its lifeline's index");

constexpr const LifelineRow& lifelineRow(Lifeline which) {
  return kLifelines[static_cast<std::size_t>(which)];
}
inline int& counter(GameState& state, Lifeline which) {
  return state.*lifelineRow(which).counter;
}
inline int counter(const GameState& state, Lifeline which) {
  return state.*lifelineRow(which).counter;
}

// The three save boxes ("skips", "removes", "hints") that keep the lifeline counters.
class LifelineBoxes {
 public:
  explicit LifelineBoxes(Store& store);

  // Launch: reads the boxes into the state, logging each value ("nil" when absent), then the
  // starting count, then writes the starting count to every box that had none.
  void launch(GameState& state, Console& console);

  // Writes one counter's in-memory value to its box, at once.
  void write(Lifeline which, const GameState& state);
  // Writes all three, in the order skips, removes, hints.
  void writeAll(const GameState& state);

  std::optional<int> stored(Lifeline which) const;

 private:
  Box& box(Lifeline which) const { return *boxes_[static_cast<std::size_t>(which)]; }
  // myData1, myData2 and myData3: the boxes of the skips, the removes and the hints, in the
  // table's order.
  std::array<std::unique_ptr<Box>, kLifelines.size()> boxes_;
};

}  // namespace zq
