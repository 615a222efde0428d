/*
 * Plays whole games and single screens through the test harness and checks what the player would
 * see, hear and keep: scene names, shown texts, audio calls, ads, opened URLs and saved counters.
 * Helpers bring a game to a result, an ad or the final panels, sometimes by writing the level and
 * score straight into its state, and the tests go on from there. Delays are checked to the
 * millisecond by waiting one short of them and then one more, so the order of waits and touches
 * matters. The scripted test instead runs the built binary and reads its output and JSON report.
 */
#include <sys/wait.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "harness.h"
#include "scenes/next.h"

namespace zq {
namespace {

using test::Game;
using test::TempDir;
using Lines = std::vector<std::string>;

// Compared whole with the URLs a game opened, so the start screen's review button, the review
// panel's button and the binary's report must all give exactly this string.
const std::string kPlayStore =
    "https://play.google.com/store/apps/details?id=com.orvandel.games.zornavelthaven";
// The line break and the two spaces after it belong to the expected text. Scores of 50 and above
// get this verdict.
const std::string kFirstVerdict =
    "Thank you for playing, you are a real #1 fan, you knew all the questions!!!\n  The others "
    "are just faking it!!!";

// Passes every question from the one on screen to `last`, ending on the result of `last`
// with its Next button arrived.
void passUpTo(Game& game, int last) {
  // The level is tested after the pass, so at least one question is passed even when the game
  // already stands at `last`. A failed ASSERT leaves just this helper, not the test that called
  // it; the caller then runs on and fails at its own checks.
  for (;;) {
    int level = game.state().level.value_or(0);
    game.pass();
    ASSERT_EQ(game.scene(), "next") << "question " << level;
    if (level >= last) return;
    game.next();
  }
}

// From launch to the final score panel with `score` on it: the result of question 1 stands in
// for the fiftieth.
void toFinalPanels(Game& game, int score) {
  // The score is written after the answer is tapped because the result screen counts that answer
  // as it comes in: a score of 49 set earlier would end as 50. The level has to be 50 before Next
  // is tapped, as that is what makes Next open the final panels instead of question 2. The wait is
  // needed because Next ignores touches during its slide.
  game.start().toFirstQuestion();
  game.tap(game.correctAnswer());
  game.state().level = 50;
  game.state().numberCorrect = score;
  game.wait(kNextButtonSlide).tap("nextButton");
  ASSERT_TRUE(game.has("result_group")) << game.onScreen();
}

int cheersPlayed(Game& game) {
  return game.session().audio().played["cheers.mp3"];
}

// Channel-16 audio calls made since `from`.
Lines cheerChannelCalls(Game& game, std::size_t from = 0) {
  // `from` is the length of the call list at an earlier moment, so a test can leave out what was
  // played before it. A call is picked by the text " 16" inside it, which takes in both "stop 16"
  // and "play cheers.mp3 16 4000". With `from` at or past the end, the result is empty.
  const auto& calls = game.session().audio().calls;
  Lines out;
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].find(" 16") != std::string::npos) out.push_back(calls[i]);
  }
  return out;
}

// ---- Whole games ----------------------------------------------------------------------------

TEST(WholeGame, AllCorrectShowsTheScoreAfterEachQuestionAndEndsWithTheFirstVerdict) {
  Game game({.seed = 11});
  game.start().toFirstQuestion();
  std::vector<int> adAfter;
  for (int n = 1; n <= 50; ++n) {
    ASSERT_EQ(game.scene(), "ques" + std::to_string(n));
    // Read before the pass, so that an ad is put down to the question whose result showed it.
    int adsBefore = game.session().ads().shown;
    game.pass();
    ASSERT_EQ(game.scene(), "next");
    EXPECT_EQ(game.text("myText"), std::to_string(n) + " /50 Correct");
    if (game.session().ads().shown > adsBefore) adAfter.push_back(n);
    // There is no question 51: the loop stops on the last result, and the tap on Next after it
    // opens the final panels. These lie over the result, which is why the scene is still "next"
    // then.
    if (n < 50) game.next();
  }
  EXPECT_EQ(adAfter, (std::vector<int>{8, 16, 24, 32, 40}));  // not 48
  EXPECT_EQ(cheersPlayed(game), 50);
  game.tap("nextButton");
  EXPECT_EQ(game.scene(), "next");
  EXPECT_EQ(game.text("finalTitle"), "Final Score");
  EXPECT_EQ(game.text("finalScore"), "50 /50 Correct");
  EXPECT_EQ(game.text("verdictText"), kFirstVerdict);
  EXPECT_EQ(game.state().numberCorrect, 50);
}

TEST(WholeGame, SkipsAndLifelinesAndWrongAnswersStillCountEveryQuestion) {
  Game game({.seed = 3});
  game.start().toFirstQuestion();
  for (int n = 1; n <= 50; ++n) {
    SCOPED_TRACE("question " + std::to_string(n));
    ASSERT_EQ(game.scene(), "ques" + std::to_string(n));
    // Fifty questions give each remainder ten times. A new game has 10 skips, 10 removes and 50
    // hints, so skips and removes run out exactly, and the hints of cases 3 and 4 leave 50 - 20 =
    // 30.
    switch (n % 5) {
      case 1:  // ten skips: all of them
        // Skip acts on touch-down and passes the question by itself, so no answer is tapped in
        // this case.
        game.down("skip");
        break;
      case 2:  // ten removes: all of them
        game.down("remove");
        EXPECT_FALSE(game.has("answer" + std::to_string(game.entry().removableAnswer)));
        game.tap(game.correctAnswer());
        break;
      case 3:
        game.down("hint");
        EXPECT_EQ(game.text("hintLabel"), game.entry().hintText);
        game.tap(game.correctAnswer());
        break;
      case 4: {  // a wrong answer locks the answers; a hint frees them
        game.tap(game.wrongAnswer());
        EXPECT_TRUE(game.has("incorrectText"));
        // The right answer is tapped while the answers are locked, to show that it is ignored. The
        // hint then takes the shade away, and the same tap further down passes.
        game.tap(game.correctAnswer());
        ASSERT_EQ(game.scene(), "ques" + std::to_string(n)) << "a locked answer passed";
        game.down("hint");
        EXPECT_FALSE(game.has("shade"));
        game.tap(game.correctAnswer());
        break;
      }
      default:
        game.tap(game.correctAnswer());
    }
    ASSERT_EQ(game.scene(), "next");
    // The score counts questions passed, however they were passed: after a skip or a wrong first
    // answer it still equals n.
    EXPECT_EQ(game.text("myText"), std::to_string(n) + " /50 Correct");
    // The answers were tapped directly here, without pass(), which would have waited for Next to
    // arrive. This wait also lets the tap after question 50 find Next enabled.
    game.wait(kNextButtonSlide);
    if (n < 50) game.next();
  }
  EXPECT_EQ(game.state().Skips, 0);
  EXPECT_EQ(game.state().Removes, 0);
  EXPECT_EQ(game.state().Hints, 30);
  // The saved files must agree with the counters in memory once lifelines have been used; each
  // holds the number and a line break.
  EXPECT_EQ(game.data().read("skips"), "0\n");
  EXPECT_EQ(game.data().read("removes"), "0\n");
  EXPECT_EQ(game.data().read("hints"), "30\n");
  game.tap("nextButton");
  EXPECT_EQ(game.text("finalScore"), "50 /50 Correct");
  EXPECT_EQ(game.text("verdictText"), kFirstVerdict);
}

TEST(WholeGame, OnAndroidEveryAdFailingGrantsNothingAndTheGameReachesItsEnd) {
  Game game({.platform = "Android", .seed = 5});
  game.start().toFirstQuestion();
  // What launch prints is dropped here, so that the check for an empty console at the end covers
  // the play and the failed ads alone.
  game.clearConsole();
  int failed = 0;
  for (int n = 1; n <= 50; ++n) {
    ASSERT_EQ(game.scene(), "ques" + std::to_string(n)) << "sent back after a failed ad";
    int adsBefore = game.session().ads().shown;
    game.pass();
    if (game.session().ads().shown > adsBefore) {
      // An ad that ends with an error must leave the player on the result with Next still there. A
      // clicked ad without an error would lead back to the question instead, as the LateEvents
      // tests show.
      game.adEvent({.isRequest = true, .isEnd = true, .error = true, .clicked = false});
      ++failed;
      EXPECT_EQ(game.scene(), "next");
      EXPECT_TRUE(game.has("nextButton"));
    }
    if (n < 50) game.next();
  }
  EXPECT_EQ(failed, 5);
  game.tap("nextButton").wait(kFinalButtonsDelay).tap("yesButton");
  // Five ads came after questions 8, 16, 24, 32 and 40, and Yes asks for the sixth. When that one
  // fails too, the review panel must stay up.
  EXPECT_EQ(game.session().ads().shown, 6);
  game.adEvent({.isRequest = true, .isEnd = true, .error = true, .clicked = false}).wait(1000);
  EXPECT_EQ(game.scene(), "next");
  EXPECT_TRUE(game.has("reviewButton"));
  EXPECT_EQ(game.state().numberCorrect, 50);
  // No lifeline was ever used or granted: the counters were never written.
  EXPECT_EQ(game.state().Skips, 10);
  EXPECT_EQ(game.state().Hints, 50);
  // The file and the game differ here: the file still has the 5 from launch while the game counts
  // 10 skips. The file would change with the first lifeline used or granted.
  EXPECT_EQ(game.data().read("skips"), "5\n");
  EXPECT_TRUE(game.consoleLines().empty());  // no "restart"
}

// ---- Result screen --------------------------------------------------------------------------

TEST(ResultScreen, DrawsItsObjectsInOrderAndCheersWithASound100msLater) {
  Game game;
  game.start().toFirstQuestion();
  std::size_t from = game.session().audio().calls.size();
  game.tap(game.correctAnswer());
  ASSERT_EQ(game.scene(), "next");
  EXPECT_FALSE(game.engine().scenes().isLoaded("ques1"));

  const auto& children = game.engine().scenes().current()->view().children();
  Lines order;
  for (const auto& child : children) {
    // Pictures are listed by file and the rest by name; the rectangle has no name, hence the bare
    // "rect:". The button appears by its file as well, so this relies on Button being a kind of
    // Image.
    auto* image = dynamic_cast<const Image*>(child.get());
    order.push_back(std::string(kindName(child->kind())) + ":" +
                    (image ? image->file() : child->name));
  }
  EXPECT_EQ(order, (Lines{"image:env1.jpg", "image:trevik5.jpg", "rect:", "text:text1",
                          "text:myText", "button:next1.png"}));
  // The indexes rest on the order checked just above: 1 is trevik5.jpg and 2 is the rectangle
  // drawn over it.
  EXPECT_DOUBLE_EQ(children[1]->alpha, 0.4);
  EXPECT_DOUBLE_EQ(children[2]->alpha, 0.5);

  // The line is there at once, the sound only after 100 ms.
  auto* line = dynamic_cast<Text*>(game.find("text1"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->style().font, "chalkduster");
  auto* score = dynamic_cast<Text*>(game.find("myText"));
  EXPECT_EQ(score->text(), "1 /50 Correct");
  EXPECT_EQ(score->style().font, "arial");
  EXPECT_EQ(score->style().size, 65);
  game.wait(kCheerDelay - 1);
  EXPECT_TRUE(cheerChannelCalls(game, from).empty());
  game.wait(1);
  EXPECT_EQ(cheerChannelCalls(game, from),
            (Lines{"volume 16", "play cheers.mp3 16 4000", "fadeOut 16 4000"}));
  EXPECT_DOUBLE_EQ(game.session().audio().volumes[16], 0.2);
  // Seconds long, the cheer is streamed as it plays; the click stays decoded, ready at a touch.
  EXPECT_EQ(game.session().audio().streamed, (std::set<std::string>{"cheers.mp3"}));
  EXPECT_EQ(game.state().numberCorrect, 1);
  EXPECT_TRUE(game.state().isCorrect);
}

TEST(ResultScreen, LeavingStopsTheCheerAtOnce) {
  Game game;
  game.start().toFirstQuestion().pass();
  // Taken after pass(), by which time the cheer has started, so its volume, play and fadeOut calls
  // are left out and the list holds just what leaving the screen does.
  std::size_t from = game.session().audio().calls.size();
  game.tap("nextButton");
  // Stopped as the screen is left, not when the fade ends.
  EXPECT_EQ(cheerChannelCalls(game, from), (Lines{"rewind 16", "stop 16"}));
  EXPECT_TRUE(game.engine().scenes().fading());
}

// The cheer lines of the first `count` results of a game with that seed.
Lines cheersOfAGame(std::uint32_t seed, int count) {
  Game game({.seed = seed});
  game.start().toFirstQuestion();
  Lines lines;
  for (int n = 1; n <= count; ++n) {
    game.pass();
    auto* line = dynamic_cast<Text*>(game.find("text1"));
    // ASSERT works only in functions that return void, so a missing line ends the game early with
    // a short list. The reproducibility test catches that by checking for 12 entries.
    if (!line) return lines;
    lines.push_back(line->text());
    // Every pick is drawn at the size its line comes with.
    auto it = std::find_if(cheerLines.begin(), cheerLines.end(),
                           [&](const CheerLine& c) { return line->text() == c.text; });
    EXPECT_NE(it, cheerLines.end()) << line->text();
    if (it != cheerLines.end()) {
      EXPECT_EQ(line->style().size, it->size) << line->text();
    }
    game.next();
  }
  return lines;
}

TEST(ResultScreen, TheSeedMakesTheCheerPicksReproducible) {
  Lines first = cheersOfAGame(21, 12);
  ASSERT_EQ(first.size(), 12u);
  EXPECT_EQ(cheersOfAGame(21, 12), first);
  // Guards against a seed that is ignored: then the two games with seed 21 would agree as well,
  // and prove nothing.
  EXPECT_NE(cheersOfAGame(22, 12), first);
  // Uniform over 43 lines: twelve picks are not all one line.
  EXPECT_GT(std::set<std::string>(first.begin(), first.end()).size(), 1u);
}

// Every line of the table can come up (a pick that is off by one would lose the first or the
// last), and only lines of the table, each at its own size.
TEST(ResultScreen, EveryCheerLineComesUp) {
  std::set<std::string> seen;
  // Up to 20 games of 50 results give 1000 picks over 43 lines, about 23 for each line, and the
  // loop stops as soon as the whole table has come up. The seeds are fixed, so the outcome does
  // not change from run to run. The texts are gathered in a set, so the final count also needs the
  // texts in the table to differ from one another.
  for (std::uint32_t seed = 1; seed <= 20 && seen.size() < cheerLines.size(); ++seed) {
    for (const std::string& line : cheersOfAGame(seed, kQuestionCount)) seen.insert(line);
  }
  EXPECT_EQ(seen.size(), cheerLines.size());
}

TEST(ResultScreen, NextSlidesInFromTheLeftAndIsEnabledOnlyWhenCentred) {
  struct Case {
    Size screen;
    double centre;
  };
  // The centres are in stage units, not pixels. Both fit a stage 1200 units high: 1200 x 640 / 960
  // = 800, half of it 400, and 1200 x 768 / 1024 = 900, half of it 450.
  for (const Case& c : {Case{{640, 960}, 400}, Case{{768, 1024}, 450}}) {
    SCOPED_TRACE(std::to_string(c.screen.w) + "x" + std::to_string(c.screen.h));
    Game game({.screen = c.screen});
    game.start().toFirstQuestion();
    game.tap(game.correctAnswer());
    Button* next = game.button("nextButton");
    ASSERT_NE(next, nullptr);
    // Its right-most 20 units show: left edge at -400, 420 wide.
    EXPECT_DOUBLE_EQ(next->x, -190);
    // x is the button's middle: -400 + 420 / 2 = -190, and the right edge is at -190 + 210 = 20.
    EXPECT_DOUBLE_EQ(next->width, 420);
    EXPECT_FALSE(next->enabled);
    game.wait(kNextButtonSlide / 2);
    EXPECT_GT(next->x, -190);
    EXPECT_LT(next->x, c.centre);
    // Half, half less 1 ms, and 1 ms add up to the whole slide as long as kNextButtonSlide is
    // even. The button must still be disabled on the last millisecond before it arrives.
    game.wait(kNextButtonSlide / 2 - 1);
    EXPECT_FALSE(next->enabled);
    game.wait(1);
    EXPECT_DOUBLE_EQ(next->x, c.centre);
    EXPECT_TRUE(next->enabled);
  }
}

TEST(ResultScreen, TouchingNextDuringItsSlideDoesNothing) {
  Game game;
  game.start().toFirstQuestion();
  game.tap(game.correctAnswer());
  // A starting value, since Start has already clicked in this game. Touches that Next ignores must
  // neither add to it nor make the button grow.
  int clicks = game.session().audio().played["click.mp3"];
  game.wait(kNextButtonSlide / 2).tap("nextButton");
  // A touch that starts during the slide and ends after it does not count either.
  game.wait(kNextButtonSlide / 2 - 100).down("nextButton").wait(200).up("nextButton");
  EXPECT_EQ(game.scene(), "next");
  EXPECT_FALSE(game.engine().scenes().fading());
  EXPECT_EQ(game.session().audio().played["click.mp3"], clicks);
  EXPECT_DOUBLE_EQ(game.button("nextButton")->scale, 1);
  // Now it works: a click and a grow on touch-down, the next question on release.
  game.down("nextButton");
  EXPECT_EQ(game.session().audio().played["click.mp3"], clicks + 1);
  EXPECT_DOUBLE_EQ(game.button("nextButton")->scale, 1.2);
  game.up("nextButton").wait(kFadeToNextQuestion);
  EXPECT_EQ(game.scene(), "ques2");
}

TEST(ResultScreen, NextIsDisabledOnReleaseAndOpensTheFinalPanelsOnlyOnce) {
  Game game;
  toFinalPanels(game, 50);
  // Next belongs to the result scene's own view, while the panels stand in the overlay layer above
  // it. The touch below goes to Next's position, and an unchanged number of overlay children shows
  // that no second set of panels was opened.
  Button* next = dynamic_cast<Button*>(game.engine().scenes().current()->view().find("nextButton"));
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->enabled);
  std::size_t panels = game.engine().stage().overlayLayer().children().size();
  game.session().touch(next->x, next->y);
  EXPECT_EQ(game.engine().stage().overlayLayer().children().size(), panels);
}

TEST(ResultScreen, TheConsolationBranchKeepsTheScoreAndPlaysNoSound) {
  const Lines consolations = {
      "If I agreed with you,\nwe'd both be wrong.",
      "Don't blame yourself.\nLet me do it!",
      "You almost got\nthe correct answer!",
      "If at first you don't succeed\ntry, try again!",
      "The fact that no\none understands you\ndoesn't mean you're\nan artist.",
      "So close...\nyet so far.",
      "Are we playing\nthe same game?",
  };
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Game game({.seed = seed});
    game.start().toFirstQuestion().pass().next();
    // Tapping the right answer does not set this flag back, so the result screen finds it false
    // and takes the consolation branch: the score stays at the 1 from question 1. That screen then
    // sets the flag to true again, which is why the next pass cheers and brings the score to 2.
    game.state().isCorrect = false;
    std::size_t from = game.session().audio().calls.size();
    game.tap(game.correctAnswer());
    ASSERT_EQ(game.scene(), "next");
    auto* line = dynamic_cast<Text*>(game.find("text1"));
    ASSERT_NE(line, nullptr);
    EXPECT_NE(std::find(consolations.begin(), consolations.end(), line->text()), consolations.end())
        << line->text();
    EXPECT_EQ(line->style().font, "arial");
    EXPECT_EQ(line->style().size, 60);
    EXPECT_EQ(line->style().wrapWidth, 650);
    EXPECT_EQ(game.state().numberCorrect, 1);
    EXPECT_EQ(game.text("myText"), "1 /50 Correct");
    EXPECT_TRUE(game.state().isCorrect);
    // The slide lasts longer than the cheer's delay, so a cheer wrongly started would show up in
    // the calls by now.
    game.wait(kNextButtonSlide);
    EXPECT_TRUE(cheerChannelCalls(game, from).empty());
    // The next pass cheers and counts again.
    game.next().pass();
    EXPECT_EQ(game.state().numberCorrect, 2);
  }
}

// ---- Final score and review panels ----------------------------------------------------------

TEST(FinalPanels, TheScorePanelStandsAloneFor4000msThenOffersYesAndNo) {
  Game game;
  toFinalPanels(game, 50);
  auto style = [&](const std::string& name) {
    auto* t = dynamic_cast<Text*>(game.find(name));
    return t ? t->style().font + " " + std::to_string(t->style().size) : "<none>";
  };
  EXPECT_EQ(style("finalTitle"), "marker felt 95");
  EXPECT_EQ(style("finalScore"), "marker felt 85");
  EXPECT_EQ(style("verdictText"), "marker felt 62");
  EXPECT_EQ(game.text("sponsorText"),
            "Thank you for playing. If you enjoyed my trivia game, can you please help out by "
            "downloading and playing a free game from our sponsor pool. It really makes a "
            "difference!");
  EXPECT_FALSE(game.has("reviewText"));  // built, hidden
  game.wait(kFinalButtonsDelay - 1);
  EXPECT_FALSE(game.has("yesButton"));
  EXPECT_FALSE(game.has("noButton"));
  game.wait(1);
  ASSERT_TRUE(game.has("yesButton"));
  ASSERT_TRUE(game.has("noButton"));
  EXPECT_EQ(game.text("yesButtonLabel"), "yes");
  EXPECT_EQ(game.text("noButtonLabel"), "no");
  EXPECT_LT(game.find("yesButton")->y, game.find("noButton")->y);
}

TEST(FinalPanels, VerdictByScore) {
  // Both sides of each limit are tried: 29 and 30, 39 and 40, 49 and 50. Scores above 50 keep the
  // top verdict.
  const std::pair<int, std::string> cases[] = {
      {0, "Not bad, Give it another try!!!"},
      {29, "Not bad, Give it another try!!!"},
      {30, "Great Job, you did very well!"},
      {39, "Great Job, you did very well!"},
      {40, "Wonderful job, only got a few wrong, one of the best!"},
      {49, "Wonderful job, only got a few wrong, one of the best!"},
      {50, kFirstVerdict},
      {51, kFirstVerdict},
      {80, kFirstVerdict},
  };
  for (const auto& [score, verdict] : cases) {
    SCOPED_TRACE("score " + std::to_string(score));
    Game game;
    toFinalPanels(game, score);
    EXPECT_EQ(game.text("finalScore"), std::to_string(score) + " /50 Correct");
    EXPECT_EQ(game.text("verdictText"), verdict);
  }
}

TEST(FinalPanels, YesAndNoBothOpenTheReviewPanelOnlyYesShowsAnAd) {
  for (const auto& [choice, ads] : {std::pair{"yesButton", 1}, std::pair{"noButton", 0}}) {
    SCOPED_TRACE(choice);
    Game game;
    toFinalPanels(game, 44);
    game.wait(kFinalButtonsDelay);
    int before = game.session().ads().shown;
    game.tap(choice);
    EXPECT_EQ(game.session().ads().shown - before, ads);
    EXPECT_FALSE(game.has("result_group"));
    EXPECT_FALSE(game.has("finalScore"));
    EXPECT_EQ(game.text("reviewText"),
              "Thank you for playing. If you enjoyed my trivia game, please leave a nice review "
              "in the Google Play store.");
    EXPECT_TRUE(game.has("reviewButton"));
    EXPECT_EQ(game.text("reviewNoButtonLabel"), "No");
    EXPECT_TRUE(game.urlsOpened().empty());
  }
}

TEST(FinalPanels, TheReviewButtonOpensThePlayStoreOncePerTouchOnTouchDown) {
  Game game;
  toFinalPanels(game, 50);
  game.wait(kFinalButtonsDelay).tap("noButton");
  game.down("reviewButton");
  EXPECT_EQ(game.urlsOpened(), (Lines{kPlayStore}));
  game.up("reviewButton");
  EXPECT_EQ(game.urlsOpened(), (Lines{kPlayStore}));
  game.tap("reviewButton");
  EXPECT_EQ(game.urlsOpened(), (Lines{kPlayStore, kPlayStore}));
  EXPECT_EQ(game.scene(), "next");
}

TEST(FinalPanels, NoLeadsBackToANewGame) {
  Game game;
  toFinalPanels(game, 37);
  game.wait(kFinalButtonsDelay).tap("noButton").tap("reviewNoButton");
  EXPECT_FALSE(game.has("reward_group"));
  EXPECT_TRUE(game.engine().scenes().fading());
  game.wait(kFadeToStart - 1);
  EXPECT_TRUE(game.engine().scenes().fading());
  game.wait(1);
  EXPECT_FALSE(game.engine().scenes().fading());
  EXPECT_EQ(game.scene(), "start");
  // The panels live in the overlay layer and not in the scene, so changing the scene is not enough
  // to show that they are gone.
  EXPECT_TRUE(game.engine().stage().overlayLayer().children().empty());
  EXPECT_EQ(game.state().numberCorrect, 0);
  // The same Game plays on, so this shows that the lifelines and the score were reset: the first
  // pass reads 1, where a kept score of 37 would read 38.
  game.toFirstQuestion();
  EXPECT_EQ(game.text("levelText"), "1/50");
  EXPECT_EQ(game.text("skipNumberText"), "10");
  EXPECT_EQ(game.text("removeNumberText"), "10");
  EXPECT_EQ(game.text("hintNumberText"), "50");
  game.pass();
  EXPECT_EQ(game.text("myText"), "1 /50 Correct");
}

// ---- Start screen ---------------------------------------------------------------------------

TEST(StartScreen, SharingButtonsShowEverywhereButAndroid) {
  for (const auto& [platform, shares] :
       {std::pair{"Android", false}, std::pair{"iOS", true}, std::pair{"Linux", true}}) {
    SCOPED_TRACE(platform);
    Game game({.platform = platform});
    game.start();
    EXPECT_TRUE(game.has("startButton"));
    EXPECT_TRUE(game.has("reviewButton"));
    EXPECT_EQ(game.has("emailButton"), shares);
    EXPECT_EQ(game.has("textButton"), shares);
  }
}

TEST(StartScreen, StartGrowsWithEveryTouchDownAndLeadsToTheFirstQuestionOnRelease) {
  Game game;
  game.start();
  auto& played = game.session().audio().played;
  game.down("startButton");
  EXPECT_DOUBLE_EQ(game.button("startButton")->scale, 1.2);
  // Without a release on the button its growth is not undone, so the next touch-down multiplies
  // again: 1.2 x 1.2 = 1.44.
  game.session().touchUpAt(-500, -500);  // lifted elsewhere: no release
  EXPECT_EQ(game.scene(), "start");
  game.down("startButton");
  EXPECT_DOUBLE_EQ(game.button("startButton")->scale, 1.2 * 1.2);
  EXPECT_EQ(played["click.mp3"], 2);
  game.up("startButton");
  EXPECT_TRUE(game.engine().scenes().fading());
  game.wait(kFadeToFirstQuestion);
  EXPECT_EQ(game.scene(), "ques1");
}

TEST(StartScreen, ReviewOpensThePlayStoreOnTouchDownOncePerTouch) {
  for (const char* platform : {"Android", "iOS"}) {
    SCOPED_TRACE(platform);
    Game game({.platform = platform});
    game.start().down("reviewButton");
    EXPECT_EQ(game.urlsOpened(), (Lines{kPlayStore}));
    game.up("reviewButton");
    EXPECT_EQ(game.urlsOpened(), (Lines{kPlayStore}));
    game.tap("reviewButton");
    EXPECT_EQ(game.urlsOpened().size(), 2u);
    EXPECT_EQ(game.scene(), "start");
  }
}

// ---- Timers, tweens and rewards that outlive their screen -----------------------------------

// On Android, the result of question 8 with its ad in flight.
void toAdResult(Game& game) {
  game.start().toFirstQuestion();
  for (int n = 1; n < 8; ++n) game.pass().next();
  // Question 8 is answered by a plain tap, because pass() would wait for Next. The tests that
  // follow need the result at its very start, with the cheer and the slide still to come.
  game.tap(game.correctAnswer());
  ASSERT_EQ(game.session().ads().shown, 1);
}

TEST(LateEvents, ARewardWithinTheFirst100msLeavesNoCheerBehind) {
  Game game({.platform = "Android"});
  toAdResult(game);
  std::size_t from = game.session().audio().calls.size();
  // 50 ms is before the cheer's 100 ms are up. Leaving rewinds and stops the channel even so, and
  // the second check after 1000 ms shows that the waiting cheer was cancelled and did not start
  // over the replayed question.
  game.wait(50).adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  EXPECT_EQ(game.scene(), "sceneRestart");
  EXPECT_EQ(cheerChannelCalls(game, from), (Lines{"rewind 16", "stop 16"}));
  game.wait(1000);
  EXPECT_EQ(cheerChannelCalls(game, from), (Lines{"rewind 16", "stop 16"}));
  EXPECT_EQ(game.scene(), "ques8");
}

TEST(LateEvents, ARewardDuringTheNextSlideLeavesNothingRunning) {
  Game game({.platform = "Android"});
  toAdResult(game);
  game.wait(kNextButtonSlide / 2)
      .adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  game.wait(2000);
  EXPECT_EQ(game.scene(), "ques8");
  EXPECT_FALSE(game.has("nextButton"));
  // A slide still running on the removed button would keep the engine animating.
  EXPECT_FALSE(game.engine().animating());
  // The question works as usual.
  game.pass();
  // Question 8 has now been passed twice, yet it counts once: the score is 8 again, not 9.
  EXPECT_EQ(game.text("myText"), "8 /50 Correct");
}

TEST(LateEvents, ARewardDuringTheFinalCountdownNeverBringsItsButtons) {
  Game game({.platform = "Android"});
  toAdResult(game);
  // The ad shown after question 8 is still open. With the level moved to 50, Next opens the final
  // panels, and the reward can arrive in the middle of their countdown.
  game.state().level = 50;
  game.wait(kNextButtonSlide).tap("nextButton");
  ASSERT_TRUE(game.has("finalScore"));
  game.wait(2000).adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  EXPECT_FALSE(game.has("result_group"));
  game.wait(kLoadingDelay + kFadeBackToQuestion);
  EXPECT_EQ(game.scene(), "ques50");
  // Long enough for the rest of the countdown to run out, had it survived the change of screen.
  game.wait(5000);
  EXPECT_FALSE(game.has("yesButton"));
  EXPECT_FALSE(game.has("noButton"));
  EXPECT_TRUE(game.engine().stage().overlayLayer().children().empty());
  EXPECT_TRUE(game.has("answer1"));
}

TEST(LateEvents, ARewardAfterYesReplaysTheLastQuestionAndTheScoreStaysAt50) {
  Game game({.platform = "Android"});
  game.start().toFirstQuestion();
  passUpTo(game, 50);
  game.tap("nextButton").wait(kFinalButtonsDelay).tap("yesButton");
  // This ad is the one Yes asked for, so the reward arrives with the review panel up. It must
  // close that panel and replay question 50 without raising the score to 51.
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true})
      .wait(kLoadingDelay + kFadeBackToQuestion);
  EXPECT_EQ(game.scene(), "ques50");
  EXPECT_FALSE(game.has("reviewButton"));
  game.pass().tap("nextButton");
  EXPECT_EQ(game.text("finalScore"), "50 /50 Correct");
}

// ---- The binary, scripted -------------------------------------------------------------------

TEST(ScriptedGame, AWholeGameThroughTheBinary) {
  TempDir dir;
  const std::string script = std::string(ZQ_SOURCE_DIR) + "/tests/scripts/whole_game.txt";
  std::string command =
      std::string(ZQ_BINARY) + " --headless --platform Android --seed 9 --script " + script +
      " --data-dir " + dir.file("data") + " --report " + dir.file("report.jsonl") + " > " +
      dir.file("out.txt") + " 2> " + dir.file("err.txt");
  int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code. The code can be read from it only if the
  // process ended by itself and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(raw));
  ASSERT_EQ(WEXITSTATUS(raw), 0) << dir.read("err.txt");
  // The ad after 24 was clicked: question 24 once more through "Loading...".
  EXPECT_EQ(dir.read("out.txt"), "nil\nnil\nnil\nstarting_count=5\n5\n5\n5\nrestart\n");
  std::vector<nlohmann::json> dumps;
  std::istringstream in(dir.read("report.jsonl"));
  // The report holds one JSON object per line, one for each dump the script asked for: first the
  // final score panel, then the start screen after it.
  for (std::string line; std::getline(in, line);) dumps.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(dumps.size(), 2u);
  auto text = [](const nlohmann::json& dump, const std::string& name) {
    for (const auto& o : dump["objects"]) {
      // Hidden objects are passed over, since the panels are built before they are shown. A text
      // that is not found comes back as "<no name>" and fails the comparison legibly.
      if (o["name"] == name && o["visible"] == true) return o["text"].get<std::string>();
    }
    return std::string("<no ") + name + ">";
  };
  const auto& final = dumps[0];
  EXPECT_EQ(final["scene"], "next");
  EXPECT_EQ(text(final, "finalScore"), "50 /50 Correct");
  EXPECT_EQ(text(final, "verdictText"), kFirstVerdict);
  // The final score is still up, so Yes has not been tapped: these are the five ads of a full game
  // and one more for the repeated result of question 24. The 51 cheers below have the same cause.
  EXPECT_EQ(final["adsShown"], 6);
  EXPECT_EQ(final["state"]["numberCorrect"], 50);
  // Two skips, one remove and one hint used; three of each granted by the clicked ad.
  EXPECT_EQ(final["state"]["Skips"], 11);
  EXPECT_EQ(final["state"]["Removes"], 12);
  EXPECT_EQ(final["state"]["Hints"], 52);
  EXPECT_EQ(final["store"]["hints"], 52);
  EXPECT_EQ(final["played"]["cheers.mp3"], 51);
  EXPECT_TRUE(final["urls"].empty());
  const auto& back = dumps[1];
  EXPECT_EQ(back["scene"], "start");
  // The first dump has no URLs, so the store page was opened once between the two dumps, from the
  // review panel or the start screen.
  EXPECT_EQ(back["urls"], nlohmann::json::array({kPlayStore}));
  EXPECT_EQ(back["state"]["numberCorrect"], 0);
  EXPECT_EQ(back["state"]["Skips"], 10);
}

// The last result screen names the final panels' texts a step at a time once Next has slid in:
// laid out in one pass, their long texts held a slow phone's page for 0.2-0.4 s.
TEST(GameFlow, TheLastResultScreenNamesTheFinalPanelsAStepAPass) {
  Game game;
  game.start().toFirstQuestion();
  passUpTo(game, kQuestionCount);
  auto namedTexts = [&] {
    // What is made ahead can include pictures too, so only the texts are counted.
    const auto& ahead = game.engine().stage().ahead().children();
    return std::count_if(ahead.begin(), ahead.end(),
                         [](const auto& child) { return child->kind() == Kind::Text; });
  };
  game.wait(100);
  EXPECT_EQ(namedTexts(), 1) << "the title first";
  game.wait(400);
  EXPECT_EQ(namedTexts(), 8);  // the title, the score, the verdict, the sponsor's and the
                               // review's requests, and the labels of Yes, No and No
}

// The result screen names the next question's texts one at a time between the frames of Next's
// slide, never as it comes in: laying them all out then held the slide's first frame on a slow
// phone. Those left when Next has arrived (frames that stopped) are named then.
TEST(GameFlow, TheResultScreenNamesTheNextQuestionsTextsBetweenTheFramesOfItsSlide) {
  auto namedTexts = [](Game& game) {
    const auto& ahead = game.engine().stage().ahead().children();
    return std::count_if(ahead.begin(), ahead.end(),
                         [](const auto& child) { return child->kind() == Kind::Text; });
  };
  for (const bool frames : {true, false}) {
    Game game;
    // wait(0) lets no game time pass, so the count below is taken before the first frame of the
    // slide.
    game.start().toFirstQuestion().tap(game.correctAnswer()).wait(0);
    ASSERT_EQ(game.scene(), "next");
    EXPECT_EQ(namedTexts(game), 0) << "as the result screen comes in";
    std::ptrdiff_t before = 0;
    // Without frames the loop is skipped and the texts are left to be named when Next arrives.
    // With frames, three of the nine are named here, one after each frame, and the other six by
    // the end of the wait below.
    for (int frame = 0; frames && frame < 3; ++frame) {
      game.engine().frameDrawn();
      game.wait(33);
      EXPECT_EQ(namedTexts(game), before + 1) << "after frame " << frame;
      before = namedTexts(game);
    }
    game.wait(kNextButtonSlide);
    // "2/50", the prompt, four answers and the lifelines' counts
    EXPECT_EQ(namedTexts(game), 9) << (frames ? "with frames" : "without frames");
  }
}

}  // namespace
}  // namespace zq
