// Every text the screens draw fits its box at its font size: the real screens are played
// headless with the real fonts, and the laid-out objects are measured where they stand.
#include <set>
#include <stdexcept>

#include "harness.h"
#include "scenes/next.h"

namespace zq {
namespace {

using test::Game;

// Edges in the stage's units with y growing downwards, so `top` is the smaller number of the two.
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Lets the failure messages below say where the two boxes stand.
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "[" << b.left << ", " << b.top << " .. " << b.right << ", " << b.bottom << "]";
}

constexpr double kSlack = 0.5;  // rounding of the font metrics

// Objects are placed by their centre, so half the scaled size goes to each side: 200 by 60 at
// scale 0.5 around (320, 100) gives 270..370 across and 85..115 down.
Box boxOf(const DisplayObject& o) {
  Point c = o.globalCentre();
  double w = o.width * o.scale, h = o.height * o.scale;
  return {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
}

// Measures the lines as they were broken by the layout, in the text's own font and size. A text
// without lines gives 0.
double widestLine(const Text& t) {
  TextMeasurer& m = t.stage().measurer();
  double widest = 0;
  for (const auto& line : t.lines())
    widest = std::max(widest, m.width(t.style().font, t.style().size, line));
  return widest;
}

// What a text's letters take up: its widest line across, every line down.
Box inkOf(const Text& t) {
  // The box may be wider than the letters, so one or both sides are pulled in according to the
  // alignment. A box from 100 to 300 with a widest line of 120 becomes 100..220 for Left, 180..300
  // for Right and 140..260 for Center. Top and bottom stay as laid out.
  Box b = boxOf(t);
  double widest = widestLine(t);
  switch (t.style().align) {
    case Align::Left:
      b.right = b.left + widest;
      break;
    case Align::Right:
      b.left = b.right - widest;
      break;
    case Align::Center: {
      double cx = (b.left + b.right) / 2;
      b.left = cx - widest / 2;
      b.right = cx + widest / 2;
      break;
    }
  }
  return b;
}

// Line breaks are shown as '|' so that a failure message keeps the text on one line and still
// shows where it broke.
std::string describe(const Text& t) {
  std::string text = t.text();
  for (auto& c : text) {
    if (c == '\n') c = '|';
  }
  return "\"" + text + "\" (" + t.style().font + " " + std::to_string(t.style().size) + ", " +
         std::to_string(t.lines().size()) + " lines)";
}

::testing::AssertionResult inside(const Box& inner, const Box& outer) {
  // Each edge may stick out by up to kSlack: 0.5 units over passes, 0.6 does not.
  if (inner.left >= outer.left - kSlack && inner.right <= outer.right + kSlack &&
      inner.top >= outer.top - kSlack && inner.bottom <= outer.bottom + kSlack) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << inner << " is not inside " << outer;
}

::testing::AssertionResult above(const Box& upper, const Box& lower) {
  // Compares heights alone, so boxes that stand side by side at the same height fail. Touching
  // edges pass.
  if (upper.bottom <= lower.top + kSlack) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << upper << " reaches " << upper.bottom - lower.top << " units into " << lower;
}

::testing::AssertionResult oneLine(const Text& t) {
  // A text with no lines at all fails too.
  if (t.lines().size() == 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << describe(t) << " breaks into " << t.lines().size();
}

// Each line no wider than the text's wrapping width.
::testing::AssertionResult wrapsWithin(const Text& t) {
  double widest = widestLine(t);
  // A text without a wrapping width fails here, so use this only for texts meant to wrap. What it
  // catches is a word too long to break, which leaves its line wider than the wrap.
  if (t.style().wrapWidth > 0 && widest <= t.style().wrapWidth + kSlack) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << describe(t) << " has a line " << widest
                                       << " wide for a wrap of " << t.style().wrapWidth;
}

// A missing text ends the test (as an exception, which the test reports with this message).
Text& textOf(Game& game, const std::string& name) {
  // The cast gives null for an object of another type as well as for a missing one, so both end
  // the test.
  auto* t = dynamic_cast<Text*>(game.find(name));
  if (!t) throw std::runtime_error("no text " + name + " " + game.onScreen());
  return *t;
}

Box boxNamed(Game& game, const std::string& name) {
  DisplayObject* o = game.find(name);
  if (!o) {
    ADD_FAILURE() << "no object " << name << "\n" << game.onScreen();
    // The failure is already recorded; the zero box only lets the remaining checks run, and what
    // they report about it means nothing.
    return {};
  }
  return boxOf(*o);
}

// The first rounded panel of a group: the backing of a screen or an overlay.
Box panelOf(const Group& group) {
  // Looks at direct children alone and takes the first rectangle, so a screen must add its backing
  // before any other rectangle.
  for (const auto& child : group.children()) {
    if (child->kind() == Kind::Rect) return boxOf(*child);
  }
  ADD_FAILURE() << "no panel in group " << group.name;
  return {};
}

// Asked for again after every change of scene, as each scene has a view of its own.
Group& currentView(Game& game) {
  return game.engine().scenes().current()->view();
}

// Overlays hang in the stage's overlay layer and not in the scene's view, so currentView cannot
// find them. A missing group is recorded as a failure, and the layer itself is returned because a
// reference needs something to refer to.
Group& overlayGroup(Game& game, const std::string& name) {
  auto* g = game.engine().stage().overlayLayer().findAs<Group>(name);
  if (!g) {
    ADD_FAILURE() << "no overlay group " << name;
    return game.engine().stage().overlayLayer();
  }
  return *g;
}

// A text on a button: one line within the button's face.
void expectLabelOn(Game& game, const std::string& label, const std::string& button) {
  // The letters are measured, not the label's box, so a wide empty box around a short word does no
  // harm.
  Text& t = textOf(game, label);
  EXPECT_TRUE(oneLine(t));
  EXPECT_TRUE(inside(inkOf(t), boxNamed(game, button))) << describe(t) << " on " << button;
}

// Back from the result screen on screen to question `n`, fade done.
void replayQuestion(Game& game, int n) {
  // next() moves on to the question after `level`, so the level is set one lower: 7 to see
  // question 8.
  game.state().level = n - 1;
  game.next();
}

struct Screen {
  const char* name;
  Size pixels;
};

// googletest finds this by its name and uses it to print the parameter; otherwise it would dump
// the bytes of the struct.
void PrintTo(const Screen& s, std::ostream* os) {
  *os << s.name;
}

// Runs each test below once for every screen in the list at the end, since a text that fits on one
// shape of screen may not fit on another.
class TextFit : public ::testing::TestWithParam<Screen> {
 protected:
  // GetParam() has a value only while a parameterised test runs, so the options are built inside
  // each test.
  Game::Options options(const std::string& platform = "Linux") const {
    Game::Options o;
    o.platform = platform;
    o.screen = GetParam().pixels;
    return o;
  }
};

TEST_P(TextFit, PromptsAnswersAndHintsOfEveryQuestion) {
  Game game(options());
  game.start().toFirstQuestion();
  const double w = game.engine().content().w;
  const Box screen{0, 0, w, static_cast<double>(game.engine().content().h)};
  for (int n = 1; n <= kQuestionCount; ++n) {
    SCOPED_TRACE("question " + std::to_string(n));
    // Stops here on a wrong scene, because the same object names would then be measured on another
    // question.
    ASSERT_EQ(game.scene(), "ques" + std::to_string(n));
    Text& prompt = textOf(game, "questionText");
    const Box promptInk = inkOf(prompt);
    EXPECT_TRUE(wrapsWithin(prompt));
    EXPECT_TRUE(inside(promptInk, screen)) << describe(prompt);
    // Pins the vertical order from the top: level, prompt, first answer. The hint has to find room
    // between the last two further down.
    EXPECT_TRUE(above(boxNamed(game, "levelText"), promptInk));
    const Box firstAnswer = boxNamed(game, "answer1");
    EXPECT_TRUE(above(promptInk, firstAnswer)) << describe(prompt);

    for (int i = 1; i <= 4; ++i) {
      const std::string answer = "answer" + std::to_string(i);
      Text& label = textOf(game, answer + "Text");
      const Box button = boxNamed(game, answer);
      EXPECT_TRUE(oneLine(label));
      EXPECT_TRUE(inside(inkOf(label), button)) << describe(label);
      // Pressed and lifted off the button: tinted and marked, not judged.
      Point c = game.find(answer)->globalCentre();
      // The release lands one unit below the top edge of the screen, off every answer, so the
      // button gets its mark while the question stays open for the next one.
      game.session().touchDownAt(c.x, c.y);
      game.session().touchUpAt(w / 2, 1);
      const Box mark = boxNamed(game, answer + "Mark");
      EXPECT_TRUE(inside(mark, button));
      // Lying inside the button is not enough for the label: it must also end before the mark
      // begins.
      EXPECT_LE(inkOf(label).right, mark.left + kSlack)
          << describe(label) << " runs under its mark";
    }

    // The hint line is measured only after this tap, and against both neighbours: below the
    // prompt's letters and above the first answer.
    game.tap("hint");
    Text& hint = textOf(game, "hintLabel");
    const Box hintInk = inkOf(hint);
    EXPECT_TRUE(oneLine(hint));
    EXPECT_TRUE(inside(hintInk, screen)) << describe(hint);
    EXPECT_TRUE(above(promptInk, hintInk)) << describe(hint) << " under " << describe(prompt);
    EXPECT_TRUE(above(hintInk, firstAnswer)) << describe(hint);

    for (const char* number : {"skipNumberText", "removeNumberText", "hintNumberText"}) {
      EXPECT_TRUE(inside(inkOf(textOf(game, number)), screen));
    }
    EXPECT_TRUE(above(boxNamed(game, "answer4"), boxNamed(game, "skip")));

    game.pass();
    // After the last question there is no further one to go to.
    if (n < kQuestionCount) game.next();
  }
}

TEST_P(TextFit, EveryCheerAndConsolationLineOnTheResultPanel) {
  Game game(options());
  game.start().toFirstQuestion().pass();
  // Lines are collected as they are drawn, and the loop ends at 50 different ones or after 2000
  // rounds. Should the two lists together ever hold more than 50, it can stop with some unseen,
  // and the checks after the loop then name them.
  std::set<std::string> cheers, consolations;
  // Question 2 again and again, until every line has been drawn at least once.
  for (int round = 0; round < 2000 && cheers.size() + consolations.size() < 50; ++round) {
    // Rounds 3, 7, 11 and so on draw a consolation and the others a cheer, at most 500 against
    // 1500.
    bool consoling = round % 4 == 3;
    replayQuestion(game, 2);
    // Set once the question is up and before pass(), so that the result panel opens with the kind
    // of line this round wants.
    game.state().isCorrect = !consoling;
    game.pass();
    Text& line = textOf(game, "text1");
    auto& seen = consoling ? consolations : cheers;
    // insert reports false for a line already in the set; its layout has been measured, so the
    // round ends here.
    if (!seen.insert(line.text()).second) continue;
    SCOPED_TRACE(describe(line));
    const Box panel = panelOf(currentView(game));
    const Box lineInk = inkOf(line);
    // A consolation may wrap within its width, while a cheer has to stay on a single line.
    if (consoling) {
      EXPECT_TRUE(wrapsWithin(line));
    } else {
      EXPECT_TRUE(oneLine(line));
    }
    EXPECT_TRUE(inside(lineInk, panel));
    Text& score = textOf(game, "myText");
    // From here each piece is checked against the one below it: line, score, button, and the
    // button against the panel's edge.
    EXPECT_TRUE(above(lineInk, inkOf(score)));
    EXPECT_TRUE(inside(inkOf(score), panel));
    EXPECT_TRUE(above(inkOf(score), boxNamed(game, "nextButton")));
    EXPECT_TRUE(inside(boxNamed(game, "nextButton"), panel));
  }
  // The sets hold the text as drawn, so a line altered on its way to the screen counts as never
  // seen.
  for (const auto& line : cheerLines) EXPECT_TRUE(cheers.count(line.text)) << line.text;
  for (const char* line : consolationLines) EXPECT_TRUE(consolations.count(line)) << line;
}

TEST_P(TextFit, FinalScoreAndReviewPanels) {
  // One score for each verdict.
  for (int score : {50, 45, 35, 10}) {
    SCOPED_TRACE("score " + std::to_string(score));
    // A new game for each score, since the walk to the final panel leaves its state and overlays
    // behind.
    Game game(options());
    game.start().toFirstQuestion().pass();
    replayQuestion(game, 50);
    // pass() adds the last correct answer itself, so the count is set one short: 49 becomes 50.
    game.state().numberCorrect = score - 1;
    // The yes and no buttons come only after kFinalButtonsDelay, so they cannot be looked up
    // before the wait.
    game.pass().tap("nextButton").wait(kFinalButtonsDelay);

    const Box panel = panelOf(overlayGroup(game, "result_group"));
    Text& title = textOf(game, "finalTitle");
    Text& count = textOf(game, "finalScore");
    Text& verdict = textOf(game, "verdictText");
    Text& sponsor = textOf(game, "sponsorText");
    // Shows that the score set above reached the panel, so that the verdict measured is the one
    // meant for it.
    EXPECT_EQ(verdict.text(), verdictFor(score));
    EXPECT_TRUE(oneLine(title));
    EXPECT_TRUE(oneLine(count));
    EXPECT_TRUE(wrapsWithin(verdict));
    EXPECT_TRUE(wrapsWithin(sponsor));
    for (Text* t : {&title, &count, &verdict, &sponsor}) {
      EXPECT_TRUE(inside(inkOf(*t), panel)) << describe(*t);
    }
    EXPECT_TRUE(above(inkOf(title), inkOf(count)));
    EXPECT_TRUE(above(inkOf(count), inkOf(verdict)));
    EXPECT_TRUE(above(inkOf(verdict), inkOf(sponsor)));
    const Box yes = boxNamed(game, "yesButton"), no = boxNamed(game, "noButton");
    // The sponsor text may wrap to several lines, so its lowest line is the one that could run
    // into the first button.
    EXPECT_TRUE(above(inkOf(sponsor), yes)) << describe(sponsor) << " meets \"yes\"";
    EXPECT_TRUE(above(yes, no));
    EXPECT_TRUE(inside(yes, panel));
    EXPECT_TRUE(inside(no, panel));
    expectLabelOn(game, "yesButtonLabel", "yesButton");
    expectLabelOn(game, "noButtonLabel", "noButton");

    // Answering no brings up the review panel in a group of its own, so the backing is looked up
    // afresh and not taken from the result panel.
    game.tap("noButton");
    const Box reviewPanel = panelOf(overlayGroup(game, "reward_group"));
    Text& ask = textOf(game, "reviewText");
    EXPECT_TRUE(wrapsWithin(ask));
    EXPECT_TRUE(inside(inkOf(ask), reviewPanel));
    const Box review = boxNamed(game, "reviewButton"), reviewNo = boxNamed(game, "reviewNoButton");
    EXPECT_TRUE(above(inkOf(ask), review));
    EXPECT_TRUE(above(review, reviewNo));
    EXPECT_TRUE(inside(reviewNo, reviewPanel));
    expectLabelOn(game, "reviewNoButtonLabel", "reviewNoButton");
  }
}

TEST_P(TextFit, WrongAnswerPanelAndOutOfLifelinesOverlay) {
  Game game(options());
  game.start().toFirstQuestion();
  // Pressed and lifted on the same wrong answer, which judges it, unlike the press that slides off
  // in the first test.
  game.down(game.wrongAnswer()).up(game.wrongAnswer());
  Text& incorrect = textOf(game, "incorrectText");
  EXPECT_TRUE(oneLine(incorrect));
  EXPECT_TRUE(inside(inkOf(incorrect), panelOf(currentView(game))));

  // With no skips left, the tap opens the overlay instead of skipping the question.
  game.state().Skips = 0;
  game.tap("skip");
  const Box panel = panelOf(overlayGroup(game, "overlayGroup"));
  Text& ask = textOf(game, "overlayText");
  EXPECT_TRUE(wrapsWithin(ask));
  EXPECT_TRUE(inside(inkOf(ask), panel));
  const Box play = boxNamed(game, "playButton"), cancel = boxNamed(game, "cancelButton");
  EXPECT_TRUE(above(inkOf(ask), play));
  EXPECT_TRUE(above(play, cancel));
  EXPECT_TRUE(inside(cancel, panel));
  expectLabelOn(game, "playButtonLabel", "playButton");
  expectLabelOn(game, "cancelButtonLabel", "cancelButton");
}

TEST_P(TextFit, LoadingInItsPanel) {
  // The one test that asks for Android, because the loading scene is reached here through the end
  // of an ad.
  Game game(options("Android"));
  game.start().toFirstQuestion().pass();
  replayQuestion(game, 8);
  game.pass().adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  // Both the text and its panel are looked up in whatever scene is current, so measuring makes
  // sense only once this one is.
  ASSERT_EQ(game.scene(), "sceneRestart");
  Text& loading = textOf(game, "loadingText");
  EXPECT_TRUE(oneLine(loading));
  EXPECT_TRUE(inside(inkOf(loading), panelOf(currentView(game)))) << describe(loading);
}

// The smallest content area, a tall phone and a wide tablet.
INSTANTIATE_TEST_SUITE_P(Screens, TextFit,
                         ::testing::Values(Screen{"Phone640x960", {640, 960}},
                                           Screen{"Phone1080x1920", {1080, 1920}},
                                           Screen{"Tablet768x1024", {768, 1024}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq
