#include "harness.h"

namespace zq {
namespace {

using test::Game;
using Log = std::vector<std::string>;

// Records every scene step the real game runs.
struct StepLog {
  explicit StepLog(Game& game) {
    game.engine().scenes().onStep = [this](const std::string& scene, const char* step) {
      steps.push_back(scene + "." + step);
    };
  }
  Log take() { return std::exchange(steps, {}); }
  Log steps;
};

TEST(Routes, StartToFirstQuestionFadesAndDiscardsStart) {
  Game game;
  game.start();
  StepLog log(game);
  game.tap("startButton");
  EXPECT_EQ(log.take(), (Log{"ques1.load", "ques1.create", "start.exit", "ques1.willEnter"}));
  EXPECT_TRUE(game.engine().scenes().fading());
  // Only the backdrop, photograph and label show during the fade; touches wait for it.
  EXPECT_TRUE(game.has("levelText"));
  EXPECT_FALSE(game.has("answer1"));
  game.wait(kFadeToFirstQuestion - 1);
  EXPECT_TRUE(game.engine().scenes().isLoaded("start"));
  game.wait(1);
  EXPECT_EQ(log.take(), (Log{"ques1.enter"}));
  EXPECT_FALSE(game.engine().scenes().isLoaded("start"));
  EXPECT_EQ(game.text("levelText"), "1/50");
  EXPECT_EQ(game.state().level, 1);
}

TEST(Routes, AQuestionLeadsToTheResultWhichLeadsToTheNextQuestion) {
  Game game;
  game.start().toFirstQuestion();
  StepLog log(game);
  game.tap(game.correctAnswer());
  EXPECT_EQ(log.take(),
            (Log{"next.load", "next.create", "ques1.exit", "next.willEnter", "next.enter"}));
  EXPECT_EQ(game.scene(), "next");
  EXPECT_FALSE(game.engine().scenes().isLoaded("ques1"));
  EXPECT_EQ(game.session().device().systemBars(), "immersiveSticky");
  game.wait(kNextButtonSlide).tap("nextButton");
  EXPECT_EQ(log.take(), (Log{"ques2.load", "ques2.create", "next.exit", "ques2.willEnter"}));
  game.wait(kFadeToNextQuestion);
  EXPECT_EQ(log.take(), (Log{"ques2.enter"}));
  // "next" stays loaded between questions, with nothing left of its last visit.
  ASSERT_TRUE(game.engine().scenes().isLoaded("next"));
  EXPECT_TRUE(game.engine().scenes().loaded("next")->view().children().empty());
  // A skip is a pass too; the result is entered again without load or create.
  game.down("skip");
  EXPECT_EQ(log.take(), (Log{"ques2.exit", "next.willEnter", "next.enter"}));
}

TEST(Routes, AdRewardReturnsThroughLoadingToTheSameQuestion) {
  Game game({.platform = "Android"});
  game.start().toFirstQuestion();
  for (int n = 1; n < 8; ++n) game.pass().next();
  game.pass();
  EXPECT_EQ(game.session().ads().shown, 1);
  StepLog log(game);
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  EXPECT_EQ(log.take(), (Log{"sceneRestart.load", "sceneRestart.create", "next.exit",
                             "sceneRestart.willEnter", "sceneRestart.enter"}));
  EXPECT_FALSE(game.engine().scenes().isLoaded("next"));
  EXPECT_TRUE(game.has("loadingText"));
  game.clearConsole();
  game.wait(kLoadingDelay - 1);
  EXPECT_TRUE(log.take().empty());
  game.wait(1);
  EXPECT_EQ(game.consoleLines(), (Log{"restart"}));
  EXPECT_EQ(log.take(),
            (Log{"ques8.load", "ques8.create", "sceneRestart.exit", "ques8.willEnter"}));
  game.wait(kFadeBackToQuestion);
  EXPECT_EQ(log.take(), (Log{"ques8.enter"}));
  EXPECT_FALSE(game.engine().scenes().isLoaded("sceneRestart"));
  EXPECT_EQ(game.text("skipNumberText"), "13");
}

// A player who starts before the question screens' assets have arrived (the browser's page
// brings them after the start screen) waits on "Loading..." over the start screen's backdrop,
// for as long as it takes, then the first question fades in as it does from the start screen.
// With everything there, Start goes straight to the question.
TEST(Routes, StartWaitsOnLoadingUntilTheAssetsAreHere) {
  for (bool early : {true, false}) {
    SCOPED_TRACE(early ? "assets still coming" : "assets here");
    Game game;
    game.start();
    game.session().device().assetsHere = !early;
    game.tap("startButton");
    if (early) {
      EXPECT_EQ(game.scene(), kWaitScene);
      EXPECT_EQ(game.text("loadingText"), "Loading...");
      game.wait(10 * kAssetsRecheck);
      EXPECT_EQ(game.scene(), kWaitScene) << "no question without its pictures";
      game.session().device().assetsHere = true;
      game.wait(kAssetsRecheck);
    }
    game.wait(kFadeToFirstQuestion);
    EXPECT_EQ(game.scene(), questionSceneName(1));
    EXPECT_TRUE(game.has("answer1"));
    EXPECT_FALSE(game.engine().scenes().isLoaded(kWaitScene) && game.has("loadingText"));
  }
}

TEST(Routes, EveryWayBackToStartBeginsANewGame) {
  Game game;
  game.start().toFirstQuestion().pass().next();
  game.down(game.correctAnswer());
  EXPECT_EQ(game.state().numberCorrect, 1);
  // Start is reached again only through the overlay's Play or the final panels; both load it
  // afresh. Here the overlay: use up every skip first.
  game.state().Skips = 0;
  game.up(game.correctAnswer());  // lifted: passes question 2
  game.wait(kNextButtonSlide).next();
  game.down("skip");  // no skips left: the overlay
  ASSERT_TRUE(game.has("playButton"));
  StepLog log(game);
  game.tap("playButton");
  EXPECT_EQ(log.take(),
            (Log{"start.load", "start.create", "ques3.exit", "start.willEnter", "start.enter"}));
  EXPECT_EQ(game.state().numberCorrect, 0);
  EXPECT_EQ(game.state().Skips, 10);
  EXPECT_FALSE(game.engine().scenes().isLoaded("ques3"));
  EXPECT_FALSE(game.engine().scenes().isLoaded("next"));
}

}  // namespace
}  // namespace zq
