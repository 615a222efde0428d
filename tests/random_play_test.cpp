/*
 * Plays whole games with pseudo-random input and fails when the state leaves its allowed ranges.
 * Each seed and platform pair gets a fresh Game, while a second generator picks the actions. These
 * reach the game through its session, its clock or its ad hook, and checkInvariants then reads the
 * scene name, state and stored lifeline counts. The trace carries platform, seed, step and action,
 * so a failure can be replayed.
 */
#include "harness.h"

namespace zq {
namespace {

using test::Game;

// Seeded random play: touches anywhere (on buttons or not, short and long presses, lifts
// elsewhere), waits of every length and stray ad events, with the game's invariants checked
// after every event.
void checkInvariants(Game& game, const std::string& step) {
  SCOPED_TRACE(step);
  GameState& s = game.state();
  // A failed ASSERT returns from this function only; the caller's loop stops because it polls
  // HasFailure.
  ASSERT_FALSE(game.scene().empty());
  EXPECT_GE(s.Skips, 0);
  EXPECT_GE(s.Removes, 0);
  EXPECT_GE(s.Hints, 0);
  EXPECT_GE(s.numberCorrect, 0);
  EXPECT_LE(s.numberCorrect, 50);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  if (game.scene().rfind("ques", 0) == 0) {
    // Must be fatal, since the next line dereferences the level; level 7 requires scene "ques7".
    ASSERT_TRUE(s.level.has_value());
    EXPECT_EQ(game.scene(), "ques" + std::to_string(*s.level));
    // At most one overlay, one shade, one of each answer.
    EXPECT_LE(game.count("overlayGroup"), 1);
    EXPECT_LE(game.count("shade"), 1);
    for (int i = 1; i <= 4; ++i) EXPECT_LE(game.count("answer" + std::to_string(i)), 1);
  }
  for (Lifeline l : {Lifeline::Skip, Lifeline::Remove, Lifeline::Hint}) {
    auto stored = game.stored(l);
    ASSERT_TRUE(stored.has_value());
    EXPECT_GE(*stored, 0);
  }
}

TEST(RandomPlay, NoSequenceOfTouchesWaitsOrAdEventsBreaksTheGame) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    for (const char* platform : {"Android", "Linux"}) {
      SCOPED_TRACE(std::string(platform) + " seed " + std::to_string(seed));
      Game game({.platform = platform, .seed = seed});
      game.start();
      Random random(seed * 7919u);
      const double w = game.engine().content().w, h = game.engine().content().h;
      // HasFailure stays true for the rest of the test, so after one failure the remaining games
      // start but play no steps.
      for (int step = 0; step < 2500 && !testing::Test::HasFailure(); ++step) {
        // Rolls up to 20 advance play; on a scene where neither of those branches applies, they
        // fall through to the random touch.
        int what = random.between(1, 100);
        std::string label;
        if (what <= 20 && game.scene() == "next" && !game.has("result_group")) {
          game.wait(kNextButtonSlide);
          if (game.has("nextButton")) game.session().tap("nextButton");
          label = "next";
        } else if (what <= 20 && game.scene().rfind("ques", 0) == 0) {
          // Often enough the right answer, so play gets through to the final panels.
          std::string right = game.correctAnswer();
          if (game.has(right)) game.session().tap(right);
          label = "tap " + right;
        } else if (what <= 55) {
          // Mostly where buttons are: a point inside a named object, or anywhere.
          double x = random.between(0, static_cast<int>(w)),
                 y = random.between(0, static_cast<int>(h));
          game.session().touchDownAt(x, y);
          if (random.between(0, 3) == 0) game.wait(random.between(0, 1200));
          // About one lift in five lands at another x, with y unchanged.
          double ux = random.between(0, 4) == 0 ? random.between(0, static_cast<int>(w)) : x;
          game.session().touchUpAt(ux, y);
          label = "touch " + std::to_string(static_cast<int>(x)) + "," +
                  std::to_string(static_cast<int>(y));
        } else if (what <= 85) {
          const char* names[] = {"startButton", "answer1",       "answer2",      "answer3",
                                 "answer4",     "skip",          "remove",       "hint",
                                 "nextButton",  "playButton",    "cancelButton", "yesButton",
                                 "noButton",    "reviewNoButton"};
          // The upper bound is the last index of the 14 names and must change with the list.
          std::string name = names[random.between(0, 13)];
          if (game.has(name)) game.session().tap(name);
          label = "tap " + name;
        } else if (what <= 95) {
          Ms ms = random.between(0, 5000);
          game.wait(ms);
          label = "wait " + std::to_string(ms);
        } else {
          // The flags are drawn independently, so contradictory events occur too; braced
          // initialisers run left to right, keeping the draws reproducible.
          AdEvent e{.isRequest = random.between(0, 1) == 1,
                    .isEnd = random.between(0, 1) == 1,
                    .error = random.between(0, 1) == 1,
                    .clicked = random.between(0, 1) == 1};
          game.adEvent(e);
          label = "ad event";
        }
        checkInvariants(game, "step " + std::to_string(step) + ": " + label);
      }
    }
  }
}

}  // namespace
}  // namespace zq
