// Keys press the game's buttons through the same touch routing as a finger.
#include <functional>

#include "ads/simulated_network.h"
#include "app/keyboard.h"
#include "harness.h"
#include "state/rules.h"

namespace zq {
namespace {

using test::Game;

GameKey keyFor(const std::string& button) {
  const GameKey all[] = {GameKey::Answer1, GameKey::Answer2, GameKey::Answer3,
                         GameKey::Answer4, GameKey::Skip,    GameKey::Remove,
                         GameKey::Hint,    GameKey::Main,    GameKey::Back};
  for (GameKey key : all) {
    for (auto name : buttonsFor(key)) {
      if (name == button) return key;
    }
  }
  ADD_FAILURE() << "no key presses " << button;
  return GameKey::Back;
}

// Two games from the same seed, one played by touch and one by keys, must stay identical after
// every step: the keys take no path of their own into the game.
TEST(Keyboard, KeysPlayAGameExactlyAsTouchesDo) {
  Game touched, keyed;
  touched.start();
  keyed.start();
  KeyboardInput keys(keyed.engine());
  struct Step {
    std::function<std::string(Game&)> button;  // chosen from the touched game's screen
    Ms waitAfter;
  };
  auto named = [](std::string name) { return [name](Game&) { return name; }; };
  auto correct = [](Game& g) { return g.correctAnswer(); };
  auto wrong = [](Game& g) { return g.wrongAnswer(); };
  const Step steps[] = {
      {named("startButton"), kFadeToFirstQuestion},
      {wrong, 0},
      {correct, 0},  // locked by the wrong answer: nothing
      {named("hint"), 0},
      {named("remove"), 0},
      {correct, 0},
      {named("nextButton"), kNextButtonSlide / 2},  // still sliding in, so disabled: nothing
      {named("nextButton"), kNextButtonSlide / 2},
      {named("nextButton"), kFadeToNextQuestion},
      {named("skip"), kNextButtonSlide},
      {named("nextButton"), kFadeToNextQuestion},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    std::string button = steps[i].button(touched);
    SCOPED_TRACE("step " + std::to_string(i) + ": " + button);
    touched.tap(button);
    GameKey key = keyFor(button);
    keys.keyDown(key);
    keys.keyUp(key);
    keyed.engine().runPosted();
    touched.wait(steps[i].waitAfter);
    keyed.wait(steps[i].waitAfter);
    EXPECT_EQ(keyed.session().dump().dump(), touched.session().dump().dump());
  }
  EXPECT_EQ(keyed.scene(), "ques3");
  EXPECT_EQ(keyed.state().numberCorrect, 2);
}

TEST(Keyboard, AHeldKeyTintsItsAnswerUntilItComesUpAndHoldsTheOnlyTouch) {
  Game game;
  game.start().toFirstQuestion();
  KeyboardInput keys(game.engine());
  const int right = game.entry().correctAnswer;
  const GameKey rightKey = keyFor("answer" + std::to_string(right));
  const std::string other = "answer" + std::to_string(right % 4 + 1);
  const GameKey otherKey = keyFor(other);
  keys.keyDown(rightKey);
  EXPECT_TRUE(keys.holding());
  EXPECT_TRUE(game.button("answer" + std::to_string(right))->tint.has_value());
  keys.keyDown(otherKey);  // one touch at a time
  keys.keyUp(otherKey);
  EXPECT_EQ(game.scene(), "ques1");
  EXPECT_FALSE(game.button(other)->tint.has_value());
  keys.keyUp(rightKey);
  EXPECT_FALSE(keys.holding());
  EXPECT_EQ(game.scene(), "next");
}

// Enter and Escape find the one main button, or the way back, of whatever is on top.
TEST(Keyboard, MainAndBackPressWhatIsOnTop) {
  Game game;
  game.start().toFirstQuestion();
  KeyboardInput keys(game.engine());
  auto press = [&](GameKey key) {
    keys.keyDown(key);
    keys.keyUp(key);
    game.engine().runPosted();
  };
  // The out-of-lifelines overlay: Escape is its Cancel, Enter its Play.
  game.state().Skips = 0;
  press(GameKey::Skip);
  ASSERT_TRUE(game.has("overlayGroup"));
  press(GameKey::Back);
  EXPECT_FALSE(game.has("overlayGroup"));
  press(GameKey::Skip);
  press(GameKey::Main);
  EXPECT_EQ(game.scene(), "start");

  // The last question's result: Enter brings the final panel, then (once its buttons come) its
  // "yes", then the review panel's "No" back to a new game.
  game.toFirstQuestion();
  for (int n = 1; n < kQuestionCount; ++n) game.pass().next();
  game.pass();
  press(GameKey::Main);
  ASSERT_TRUE(game.has("result_group"));
  press(GameKey::Main);  // no buttons yet; the Next button beneath is covered
  EXPECT_TRUE(game.has("result_group"));
  game.wait(kFinalButtonsDelay);
  press(GameKey::Main);
  EXPECT_FALSE(game.has("result_group"));
  EXPECT_EQ(game.session().dump()["adsShown"], 1 + 5);
  press(GameKey::Main);
  game.wait(kFadeToStart);
  EXPECT_EQ(game.scene(), "start");
}

TEST(Keyboard, EscapeClosesTheAdOnlyOnceItsCountdownHasRun) {
  Game game;
  game.start();
  SimulatedAdNetwork network(game.engine(), game.session().audio());
  int ends = 0;
  network.init("vungle", "1", [&](const AdEvent&) { ++ends; });
  game.engine().dispatch([&] { network.show(); });
  KeyboardInput keys(game.engine());
  auto escape = [&] {
    keys.keyDown(GameKey::Back);
    keys.keyUp(GameKey::Back);
  };
  game.wait(SimulatedAdNetwork::kCountdownSeconds * 1000 - 1);
  escape();
  EXPECT_TRUE(game.has("adGroup"));
  keys.keyDown(GameKey::Main);  // the start button lies under the ad's curtain
  keys.keyUp(GameKey::Main);
  EXPECT_EQ(game.scene(), "start");
  game.wait(1);
  escape();
  EXPECT_FALSE(game.has("adGroup"));
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace zq
