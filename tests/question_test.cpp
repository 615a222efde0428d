/*
 * Plays the question screen through the test harness: a Game is brought to a chosen question,
 * touched, and then checked by its scene, texts, buttons and saved counters. Answers are judged
 * when the finger lifts, while lifelines act as soon as it touches down, so down() and tap() are
 * not interchangeable. A wrong answer locks the answers under a shade, a lifeline frees them, and
 * a lifeline at zero opens an overlay instead. One test runs the real program with a script and
 * compares its output, data files and report.
 */
#include "harness.h"

namespace zq {
namespace {

using test::Game;
using test::TempDir;
using Lines = std::vector<std::string>;

// A game on question N (1 to 50) of a fresh game, all fades done.
Game& onQuestion(Game& game, int n) {
  game.start().toFirstQuestion();
  // Each round counts as one passed question, so arriving at question n leaves numberCorrect at n
  // - 1. Tests that check the total rely on this.
  for (int i = 1; i < n; ++i) game.pass().next();
  return game;
}

std::string removable(Game& game) {
  return "answer" + std::to_string(game.entry().removableAnswer);
}

TEST(Question, ShowsTheEntryWithItsSizesPhotoAndLabel) {
  struct Case {
    int n;
    const char* photo;
  };
  // The photographs follow a cycle of four, (n - 1) % 4 + 1: question 7 gives 6 % 4 + 1 = 3, and
  // question 13 is back at 1.
  for (Case c : {Case{1, "trevik1.jpg"}, Case{4, "trevik4.jpg"}, Case{7, "trevik3.jpg"},
                 Case{13, "trevik1.jpg"}}) {
    SCOPED_TRACE(c.n);
    Game game;
    onQuestion(game, c.n);
    const QuestionEntry& e = game.entry();
    EXPECT_EQ(game.text("levelText"), std::to_string(c.n) + "/50");
    EXPECT_EQ(game.text("questionText"), e.prompt);
    auto* prompt = dynamic_cast<Text*>(game.find("questionText"));
    EXPECT_EQ(prompt->style().size, e.promptFontSize);
    EXPECT_EQ(prompt->style().wrapWidth, 800);
    for (int i = 1; i <= 4; ++i) {
      auto* label = dynamic_cast<Text*>(game.find("answer" + std::to_string(i) + "Text"));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), e.answers[static_cast<std::size_t>(i - 1)]);
      EXPECT_EQ(label->style().size, e.answerFontSizes[static_cast<std::size_t>(i - 1)]);
      EXPECT_EQ(label->style().font, "marker felt");
    }
    // The photograph sits over the backdrop at 0.4.
    const auto dump = game.session().dump();
    const auto& objects = dump["objects"];
    EXPECT_EQ(objects[0]["file"], "env1.jpg");
    EXPECT_EQ(objects[1]["file"], c.photo);
    EXPECT_DOUBLE_EQ(objects[1]["alpha"].get<double>(), 0.4);
  }
}

// With no frame drawn yet the questions are still unread; a Start tapped then reads them and
// gets question 1 all the same.
TEST(Question, AStartTappedBeforeAnyFrameGetsTheFirstQuestion) {
  Game game;
  game.start();
  EXPECT_FALSE(game.session().app().bankRead());
  game.tap("startButton").wait(kFadeToFirstQuestion);
  ASSERT_EQ(game.scene(), questionSceneName(1));
  EXPECT_TRUE(game.session().app().bankRead());
  EXPECT_EQ(game.text("questionText"), game.session().app().bank().entry(1).prompt);
}

TEST(Question, TouchDownTintsAndReleaseJudges) {
  Game game;
  onQuestion(game, 1);
  game.down(game.correctAnswer());
  EXPECT_EQ(toHex(*game.button(game.correctAnswer())->tint), "#00ff00");
  EXPECT_EQ(game.scene(), "ques1");  // judged only on release
  std::string wrong = game.wrongAnswer();
  // Lifted elsewhere: no judgement; then a wrong answer, tinted red.
  game.session().touchUpAt(5, 5);
  game.down(wrong);
  EXPECT_EQ(toHex(*game.button(wrong)->tint), "#ff0000");
  EXPECT_TRUE(game.has(wrong + "Mark"));  // a cross, not colour alone
  // The count runs over the whole game, so it includes what was played on the way to question 1 as
  // well as the touches here.
  EXPECT_EQ(game.session().audio().played["click.mp3"], 3);
  game.up(wrong);
  EXPECT_TRUE(game.has("shade"));
  EXPECT_EQ(game.text("incorrectText"), "Incorrect Answer!");
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(game.button("answer" + std::to_string(i))->enabled);
  // Locked: even the correct answer does nothing now.
  game.tap(game.correctAnswer());
  EXPECT_EQ(game.scene(), "ques1");
  // The lifelines stay in front of the shade and usable.
  const auto dump = game.session().dump();
  const auto& objects = dump["objects"];
  // A later place in the list means nearer the front. Positions start at 0, so a missing lifeline
  // fails the comparisons below, as 0 cannot exceed shadeAt.
  std::size_t shadeAt = 0, skipAt = 0, numberAt = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]["name"] == "shade") shadeAt = i;
    if (objects[i]["name"] == "skip") skipAt = i;
    if (objects[i]["name"] == "hintNumberText") numberAt = i;
  }
  EXPECT_GT(skipAt, shadeAt);
  EXPECT_GT(numberAt, shadeAt);
}

TEST(Question, RemoveAndHintFreeALockedQuestionAndCountOnce) {
  for (const std::string lifeline : {"remove", "hint"}) {
    SCOPED_TRACE(lifeline);
    // Declared before the game so that the directory outlives it.
    TempDir data;
    Game game({}, &data);
    onQuestion(game, 2);
    game.tap(game.wrongAnswer());
    game.down(lifeline);
    EXPECT_FALSE(game.has("shade"));
    EXPECT_FALSE(game.has("incorrectText"));
    EXPECT_FALSE(game.has(lifeline));  // used once per visit
    if (lifeline == "remove") {
      EXPECT_FALSE(game.has(removable(game)));
      EXPECT_FALSE(game.has(removable(game) + "Text"));
      EXPECT_TRUE(game.has(game.correctAnswer()));  // never the correct one
      EXPECT_EQ(game.text("removeNumberText"), "9");
      EXPECT_EQ(data.read("removes"), "9\n");
    } else {
      EXPECT_EQ(game.text("hintLabel"), game.entry().hintText);
      // The hint starts a quarter of the way down the 1200-unit height, at 300, and the entry's
      // offset is added: an offset of 60 would put it at 360.
      EXPECT_DOUBLE_EQ(game.find("hintLabel")->y, 1200 / 4 + game.entry().hintOffset);
      EXPECT_EQ(game.text("hintNumberText"), "49");
      EXPECT_EQ(data.read("hints"), "49\n");
    }
    // The remaining answers respond again; the correct one goes on and counts.
    game.tap(game.correctAnswer());
    EXPECT_EQ(game.scene(), "next");
    // One for question 1 on the way here and one for this question; the wrong answer and the
    // lifeline change nothing.
    EXPECT_EQ(game.state().numberCorrect, 2);
  }
}

TEST(Question, BothLifelinesOnOneQuestionAndRecoveryRepeats) {
  Game game;
  onQuestion(game, 3);
  game.tap(game.wrongAnswer()).down("remove");
  // A second wrong answer after recovery locks again; the next lifeline recovers again.
  std::string wrong = game.wrongAnswer();
  // Remove may have taken that answer away. This picks the one two places after the correct
  // answer, wrapping past 4: for 3 it is (3 + 1) % 4 + 1 = 1, and it never lands on the correct
  // one.
  if (!game.has(wrong)) wrong = "answer" + std::to_string((game.entry().correctAnswer + 1) % 4 + 1);
  game.tap(wrong);
  ASSERT_TRUE(game.has("shade"));
  game.down("hint");
  EXPECT_FALSE(game.has("shade"));
  EXPECT_FALSE(game.has("remove"));
  EXPECT_FALSE(game.has("hint"));
  EXPECT_EQ(game.text("removeNumberText"), "9");
  EXPECT_EQ(game.text("hintNumberText"), "49");
  EXPECT_TRUE(game.button(game.correctAnswer())->enabled);
}

TEST(Question, SkipGoesOnAtOnceAndStillWritesItsCounter) {
  TempDir data;
  Game game({}, &data);
  onQuestion(game, 3);
  game.down("skip");
  EXPECT_EQ(game.scene(), "next");
  EXPECT_EQ(game.state().Skips, 9);
  EXPECT_EQ(data.read("skips"), "9\n");
  EXPECT_EQ(game.state().numberCorrect, 3);  // a skip passes the question
}

// A fresh game on question 2 whose three lifeline counters are then set to zero directly in the
// state, without any lifeline being used.
class OutOfLifelines : public testing::Test {
 protected:
  OutOfLifelines() : game({}, &data) {
    onQuestion(game, 2);
    game.state().Skips = 0;
    game.state().Removes = 0;
    game.state().Hints = 0;
  }
  // Has to stay above game: members are built in this order, and the constructor passes its
  // address to game, which is destroyed first.
  TempDir data;
  Game game;
};

TEST_F(OutOfLifelines, EachLifelineAtZeroAsksToStartAgain) {
  // The three rounds share one question. That works because a lifeline at zero is not used up, and
  // cancelling restores the answers for the next round.
  for (const char* lifeline : {"skip", "remove", "hint"}) {
    SCOPED_TRACE(lifeline);
    game.clearConsole();
    game.down(lifeline);
    EXPECT_EQ(game.consoleLines(), (Lines{"buy now"}));
    ASSERT_TRUE(game.has("overlayGroup"));
    EXPECT_EQ(game.text("overlayText"), "You are down to Zero!  Start Again?...");
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(game.button("answer" + std::to_string(i))->enabled);
    // A second request while it is open: logged, but still one overlay.
    game.down(lifeline);
    EXPECT_EQ(game.count("overlayGroup"), 1);
    game.tap("cancelButton");
    EXPECT_FALSE(game.has("overlayGroup"));
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(game.button("answer" + std::to_string(i))->enabled);
  }
  EXPECT_EQ(game.scene(), "ques2");
}

TEST_F(OutOfLifelines, PlayStoresFiveEachAndTheNextGameShowsFreshAllowances) {
  game.tap(game.wrongAnswer()).down("hint");
  game.tap("playButton");
  EXPECT_EQ(game.scene(), "start");
  EXPECT_FALSE(game.has("overlayGroup"));
  // The stored 5 is not what the next game shows: its labels start at 10, 10 and 50.
  for (const char* box : {"skips", "removes", "hints"}) EXPECT_EQ(data.read(box), "5\n") << box;
  game.toFirstQuestion();
  EXPECT_EQ(game.text("skipNumberText"), "10");
  EXPECT_EQ(game.text("removeNumberText"), "10");
  EXPECT_EQ(game.text("hintNumberText"), "50");
  EXPECT_EQ(game.state().numberCorrect, 0);
}

TEST_F(OutOfLifelines, AfterCancelTheWrongAnswerPanelStaysButAnswersRespond) {
  game.tap(game.wrongAnswer());
  game.down("skip").tap("cancelButton");
  EXPECT_TRUE(game.has("shade"));  // it takes no touches
  // A second wrong answer does not stack a second panel.
  game.tap(game.wrongAnswer());
  EXPECT_EQ(game.count("shade"), 1);
  game.down("skip").tap("cancelButton");
  game.tap(game.correctAnswer());
  EXPECT_EQ(game.scene(), "next");
}

TEST(OverlayOwnership, ASkipThroughTheOverlayClosesItAndRecoveryKeepsAnswersLocked) {
  Game game;
  onQuestion(game, 2);
  // Only Hint is empty, so it opens the overlay while Remove and Skip still work beneath it.
  game.state().Hints = 0;
  game.tap(game.wrongAnswer());
  game.down("hint");  // overlay over the locked question
  ASSERT_TRUE(game.has("overlayGroup"));
  game.down("remove");  // recovery under the overlay: the shade goes, the answers stay locked
  EXPECT_FALSE(game.has("shade"));
  for (int i = 1; i <= 4; ++i) {
    // Remove has taken one of the four buttons away, so a null result is expected for it and
    // skipped.
    if (auto* b = game.button("answer" + std::to_string(i))) {
      EXPECT_FALSE(b->enabled);
    }
  }
  game.down("skip");  // leaving the question takes its overlay away
  EXPECT_EQ(game.scene(), "next");
  EXPECT_FALSE(game.has("overlayGroup"));
  EXPECT_TRUE(game.engine().stage().overlayLayer().children().empty());
  // Waits out the slide of the next button before using it.
  game.wait(kNextButtonSlide).next();
  game.tap(game.correctAnswer());
  EXPECT_EQ(game.scene(), "next");
}

TEST(Counters, TopUpsSaturateInsteadOfOverflowing) {
  // The plain sum 2147483649 does not fit a 32-bit int, so the result stops at the largest value.
  // At the other end, 1 - 5 = -4 becomes 0.
  EXPECT_EQ(saturatingAdd(2147483646, 3), 2147483647);
  EXPECT_EQ(saturatingAdd(0, 3), 3);
  EXPECT_EQ(saturatingAdd(1, -5), 0);
}

TEST(Question, ScriptedRunOfTheFirstThreeQuestions) {
  TempDir dir;
  // Serves only as a source of entries, so the script can name the right answers. It has to live
  // as long as bank, which is a reference obtained through it.
  Game reference;
  const QuestionBank& bank = reference.session().app().bank();
  std::string script = "tap startButton\nwait 200\n";
  // 1: right away. 2: wrong, then Remove and the right one. 3: skipped.
  script += "tap answer" + std::to_string(bank.entry(1).correctAnswer) + "\nwait 1000\n";
  script += "tap nextButton\nwait 500\n";
  // The place after the correct answer, wrapping from 4 to 1: 2 gives 3, and 4 gives 0 + 1 = 1.
  int wrong = bank.entry(2).correctAnswer % 4 + 1;
  script += "tap answer" + std::to_string(wrong) + "\ntap remove\n";
  script += "tap answer" + std::to_string(bank.entry(2).correctAnswer) + "\nwait 1000\n";
  script += "tap nextButton\nwait 500\ntap skip\nwait 1000\ndump\n";
  dir.write("script.txt", script);
  std::string command = std::string(ZQ_BINARY) + " --headless --seed 2 --script " +
                        dir.file("script.txt") + " --data-dir " + dir.file("data") + " --report " +
                        dir.file("report") + " > " + dir.file("out");
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.read("out"), "nil\nnil\nnil\nstarting_count=5\n5\n5\n5\n");
  EXPECT_EQ(dir.read("data/skips"), "9\n");
  EXPECT_EQ(dir.read("data/removes"), "9\n");
  // The script never uses Hint, so this file holds 5, while the two spent counters hold 10 - 1 =
  // 9.
  EXPECT_EQ(dir.read("data/hints"), "5\n");
  auto report = nlohmann::json::parse(dir.read("report"));
  EXPECT_EQ(report["scene"], "next");
  // A right answer, a right answer after a wrong one, and a skip count once each.
  EXPECT_EQ(report["state"]["numberCorrect"], 3);
  EXPECT_EQ(report["state"]["level"], 3);
}

}  // namespace
}  // namespace zq
