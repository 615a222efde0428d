/*
 * Plays whole games and small hand-built stages, and compares what a screen reader would be given
 * with the expected lines. Two things are checked: readScreen gives the items on view, which heard
 * turns into one string each, and the announcer gathers spoken events, which take hands over and
 * clears. The table tests run their steps in order on one game or engine, so a step relies on the
 * state left by those before it. The out-of-reach cases are the exception: each gets an engine of
 * its own.
 */
#include <functional>
#include <sstream>

#include "ads/simulated_network.h"
#include "app/headless_script.h"
#include "harness.h"
#include "platform/accessibility.h"
#include "scenes/next.h"

namespace zq {
namespace {

using test::Game;
using Lines = std::vector<std::string>;

// One line per item, as a reader meets it: "button Start (on)", "text 1/50".
Lines heard(Engine& engine) {
  Lines lines;
  for (const AccessibleItem& item : readScreen(engine).items) {
    std::string line = std::string(roleName(item.role)) + " " + item.name;
    // Only buttons carry an on or off word, so a text line that gained one would fail the
    // comparison.
    if (item.role == AccessibleRole::Button) line += item.enabled ? " (on)" : " (off)";
    lines.push_back(line);
  }
  return lines;
}

std::string answerText(Game& game, int i) {
  // Answers are numbered 1 to 4 on screen but stored from index 0.
  return game.entry().answers[static_cast<std::size_t>(i - 1)];
}

int answerNumber(const std::string& name) {
  // Takes the last character as a digit, so "answer3" gives 3. The name must not be empty and must
  // end in one digit.
  return name.back() - '0';
}

// The question screen as read from top to bottom; `marks` adds a mark's word to an answer,
// `off` locks the answers, `gone` is the removed answer (0: none).
Lines questionLines(Game& game, const std::map<int, std::string>& marks, bool off, int gone,
                    const Lines& lifelines, bool hint = false, bool incorrect = false) {
  // Builds the expected lines from the current entry, so the test does not depend on the wording
  // of the bank. `lifelines` lists only the buttons still on show. `incorrect` needs answer 3 to
  // be present, because its line is added in that answer's turn of the loop.
  const QuestionEntry& e = game.entry();
  Lines lines{"text " + std::to_string(*game.state().level) + "/50", "heading " + e.prompt};
  if (hint) lines.push_back("text " + e.hintText);
  for (int i = 1; i <= 4; ++i) {
    // A removed answer is expected to vanish from the reading, not to stay as a button that is
    // off. This comes before the marks, so an answer that is both marked and removed gives no
    // line.
    if (i == gone) continue;
    std::string name = answerText(game, i);
    if (auto mark = marks.find(i); mark != marks.end()) name += ", " + mark->second;
    lines.push_back("button " + name + (off ? " (off)" : " (on)"));
    // The panel's words sit between the third and the fourth answer.
    if (i == 3 && incorrect) lines.push_back("text Incorrect Answer!");
  }
  lines.insert(lines.end(), lifelines.begin(), lifelines.end());
  return lines;
}

// Every screen state of a game, in the order a player meets them, read as a screen reader
// reads it: what is said, in which order, and which buttons a touch would press.
TEST(Accessibility, EveryScreenStateReadsInOrderWithNamesAndWhatCanBePressed) {
  Game game;
  // Declared outside the steps because one step creates the ad and later ones wait for it and
  // close it.
  std::unique_ptr<SimulatedAdNetwork> ad;
  // Kept from the step that presses the wrong answer, since later steps expect the mark on that
  // same button.
  int wrong = 0;
  // The counts are the new game allowances in the lifeline table: 10, 10 and 50.
  const Lines allLifelines{"button Skip, 10 left (on)", "button Remove, 10 left (on)",
                           "button Hint, 50 left (on)"};
  struct Step {
    const char* state;
    std::function<void()> act;
    // A function rather than a fixed list, because the expected words come from the game and are
    // known only after the step has acted.
    std::function<Lines()> expected;
  };
  const std::vector<Step> steps = {
      {"start", [&] { game.start(); },
       [&] {
         return Lines{"button Start (on)", "button Rate & Review (on)", "button E-mail (on)",
                      "button Text message (on)"};
       }},
      {"fading into question 1", [&] { game.tap("startButton").wait(kFadeToFirstQuestion / 2); },
       [&] {
         // Only the backdrop and the label show while the screen fades in.
         return Lines{"text 1/50"};
       }},
      {"question", [&] { game.wait(kFadeToFirstQuestion); },
       [&] { return questionLines(game, {}, false, 0, allLifelines); }},
      {"wrong answer",
       [&] {
         // Noted before the press, so the expected mark is tied to the button that is about to be
         // touched.
         wrong = answerNumber(game.wrongAnswer());
         game.down(game.wrongAnswer()).up(game.wrongAnswer());
       },
       [&] {
         // The wrong answer locks the four answers, while the three lifelines can still be
         // pressed.
         return questionLines(game, {{wrong, "wrong"}}, true, 0, allLifelines, false, true);
       }},
      {"hint", [&] { game.tap("hint"); },
       [&] {
         // Using the hint unlocks the answers and takes the "Incorrect Answer!" line away. The
         // mark stays, and the Hint button is no longer listed.
         return questionLines(game, {{wrong, "wrong"}}, false, 0,
                              {allLifelines[0], allLifelines[1]}, true);
       }},
      {"removed answer", [&] { game.tap("remove"); },
       [&] {
         return questionLines(game, {{wrong, "wrong"}}, false, game.entry().removableAnswer,
                              {allLifelines[0]}, true);
       }},
      {"out-of-lifelines overlay",
       [&] {
         // Sets the counter directly instead of spending ten skips; a tap on Skip at 0 opens the
         // overlay.
         game.state().Skips = 0;
         game.tap("skip");
       },
       [&] {
         // The opaque panel hides the question; only the label in the corner peeks out.
         return Lines{"text 1/50", "text You are down to Zero!  Start Again?...",
                      "button Play (on)", "button Cancel (on)"};
       }},
      {"overlay cancelled", [&] { game.tap("cancelButton"); },
       [&] {
         // The name still says 10 although the state's counter was set to 0 in the step before, so
         // it cannot be used to read the counter here.
         return questionLines(game, {{wrong, "wrong"}}, false, game.entry().removableAnswer,
                              {"button Skip, 10 left (on)"}, true);
       }},
      {"result, Next sliding in",
       [&] { game.tap(game.correctAnswer()).wait(kNextButtonSlide / 3); },
       [&] {
         // A third of the 1000 ms slide has passed, so Next is already read out but is still off.
         // The score is 1 even though a wrong answer was tried first.
         return Lines{"text " + game.text("text1"), "text 1 /50 Correct", "button Next (off)"};
       }},
      {"result", [&] { game.wait(kNextButtonSlide); },
       [&] {
         // Another 1000 ms brings the total to 1333 ms, past the end of the slide, and Next can be
         // pressed.
         return Lines{"text " + game.text("text1"), "text 1 /50 Correct", "button Next (on)"};
       }},
      {"final score", [&] { game.next().passUpTo(kQuestionCount).tap("nextButton"); },
       [&] {
         // Read before kFinalButtonsDelay has passed, so the panel has its texts but no buttons
         // yet.
         return Lines{"heading Final Score", "text 50 /50 Correct",
                      std::string("text ") + verdictFor(50), "text " + game.text("sponsorText")};
       }},
      {"final score with its buttons", [&] { game.wait(kFinalButtonsDelay); },
       [&] {
         return Lines{"heading Final Score",
                      "text 50 /50 Correct",
                      std::string("text ") + verdictFor(50),
                      "text " + game.text("sponsorText"),
                      "button yes (on)",
                      "button no (on)"};
       }},
      {"review panel", [&] { game.tap("noButton"); },
       [&] {
         return Lines{"text " + game.text("reviewText"), "button Rate & Review (on)",
                      "button No (on)"};
       }},
      {"ad counting down",
       [&] {
         ad = std::make_unique<SimulatedAdNetwork>(game.engine(), game.session().audio());
         ad->show();
         // One second into the countdown, so the close button is there but off.
         game.wait(1000);
       },
       [&] {
         // Nothing of the review panel is listed while the ad lies over it.
         return Lines{"button Close ad (off)", "text sponsored video",
                      "text Try our sponsor's free game!", "button Install now (on)"};
       }},
      {"ad that can be closed", [&] { game.wait(SimulatedAdNetwork::kCountdownSeconds * 1000); },
       [&] {
         // The wait is a whole countdown on top of the second already spent, so the countdown has
         // certainly ended.
         return Lines{"button Close ad (on)", "text sponsored video",
                      "text Try our sponsor's free game!", "button Install now (on)"};
       }},
      {"back to the review panel", [&] { game.tap("adCloseButton"); },
       [&] {
         // The same lines as before the ad: closing it must leave the panel as it was.
         return Lines{"text " + game.text("reviewText"), "button Rate & Review (on)",
                      "button No (on)"};
       }},
  };
  for (const Step& step : steps) {
    // Names the step in a failure message. The checks are EXPECT, so the later steps still run
    // after a mismatch.
    SCOPED_TRACE(step.state);
    step.act();
    EXPECT_EQ(heard(game.engine()), step.expected());
  }
}

TEST(Accessibility, TheAndroidStatesRead) {
  // On Android the start screen is expected to have only two of the four buttons, without E-mail
  // and Text message.
  Game game({.platform = "Android"});
  game.start();
  EXPECT_EQ(heard(game.engine()), (Lines{"button Start (on)", "button Rate & Review (on)"}));
  // Question 8 is the first whose result screen shows an ad.
  game.toFirstQuestion().passUpTo(kFirstAdLevel);
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  // Half of the 400 ms delay, so the reading falls while "Loading..." is still on the screen.
  game.wait(kLoadingDelay / 2);
  EXPECT_EQ(heard(game.engine()), (Lines{"text Loading..."}));
}

// The announcements of a game, in order, each after the step that makes it.
TEST(Accessibility, AnnouncesWhatASightedPlayerSeesHappen) {
  Game game;
  std::unique_ptr<SimulatedAdNetwork> ad;
  Announcer& announcer = game.engine().announcer();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<Lines()> expected;
  };
  const std::vector<Step> steps = {
      {"into the first question", [&] { game.start().toFirstQuestion(); }, [] { return Lines{}; }},
      {"finger down on a wrong answer", [&] { game.down(game.wrongAnswer()); },
       [] { return Lines{"wrong"}; }},
      {"its release", [&] { game.up(game.wrongAnswer()); },
       [] { return Lines{"Incorrect Answer!"}; }},
      {"the same wrong answer again, still locked",
       [&] { game.down(game.wrongAnswer()).up(game.wrongAnswer()); }, [] { return Lines{}; }},
      {"hint", [&] { game.tap("hint"); }, [&] { return Lines{game.entry().hintText}; }},
      {"remove", [&] { game.tap("remove"); }, [] { return Lines{}; }},
      {"skip at 0",
       [&] {
         game.state().Skips = 0;
         game.tap("skip");
       },
       [] { return Lines{"You are down to Zero!  Start Again?..."}; }},
      {"cancel", [&] { game.tap("cancelButton"); }, [] { return Lines{}; }},
      {"finger down on the right answer", [&] { game.down(game.correctAnswer()); },
       [] { return Lines{"right"}; }},
      {"its release: the result", [&] { game.up(game.correctAnswer()); },
       [&] {
         return Lines{game.text("text1"), "1 /50 Correct"};
       }},
      {"Next slides in", [&] { game.wait(kNextButtonSlide); }, [] { return Lines{}; }},
      {"the final panel",
       [&] {
         game.next().passUpTo(kQuestionCount);
         // Drops what was said on the way through the other questions, leaving only the final
         // panel's words for this step.
         announcer.take();
         game.tap("nextButton");
       },
       [] {
         // The score and the verdict are announced; the "Final Score" heading, though read on the
         // screen, is not.
         return Lines{"50 /50 Correct", verdictFor(50)};
       }},
      {"its buttons come", [&] { game.wait(kFinalButtonsDelay); }, [] { return Lines{}; }},
      {"an ad counts down",
       [&] {
         game.tap("noButton");
         ad = std::make_unique<SimulatedAdNetwork>(game.engine(), game.session().audio());
         ad->show();
         // Stops one millisecond short of the end of the countdown, so the next step's wait of 1
         // shows that the announcement comes exactly then.
         game.wait(SimulatedAdNetwork::kCountdownSeconds * 1000 - 1);
       },
       [] { return Lines{}; }},
      {"its countdown ends", [&] { game.wait(1); },
       [] { return Lines{"The ad can be closed now"}; }},
  };
  // Clears the announcer, so the first step is judged only by what it causes itself.
  announcer.take();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(announcer.take(), step.expected());
  }
}

// A result screen covered by an ad is announced when the ad goes and the player sees it.
TEST(Accessibility, WhatAnAdCoversIsAnnouncedWhenItGoes) {
  Game game;
  game.start().toFirstQuestion();
  SimulatedAdNetwork ad(game.engine(), game.session().audio());
  game.engine().dispatch([&] { ad.show(); });
  Announcer& announcer = game.engine().announcer();
  // Clears what was said up to the ad, so the next check sees only what the scene change adds.
  announcer.take();
  // Goes straight to the result scene beneath the ad. Its texts are live but covered, so nothing
  // is said yet.
  game.engine().dispatch([&] { game.engine().scenes().gotoScene(kNextScene); });
  EXPECT_EQ(announcer.take(), Lines{});
  game.wait(SimulatedAdNetwork::kCountdownSeconds * 1000);
  EXPECT_EQ(announcer.take(), Lines{"The ad can be closed now"});
  game.tap("adCloseButton");
  // The result is announced only now, with the same two lines that follow a right answer when no
  // ad is in the way.
  EXPECT_EQ(announcer.take(), (Lines{game.text("text1"), "1 /50 Correct"}));
}

// While a screen fades in no touch is taken, so no button can be pressed.
TEST(Accessibility, NothingCanBePressedWhileAScreenFadesIn) {
  Game game;
  game.start().toFirstQuestion().pass().tap("nextButton").wait(kFadeToNextQuestion / 2);
  // Makes sure the fade is still running; without it the checks below would be about the wrong
  // moment.
  ASSERT_TRUE(game.engine().scenes().fading());
  const AccessibleScreen screen = readScreen(game.engine());
  EXPECT_TRUE(screen.fading);
  for (const AccessibleItem& item : screen.items) {
    if (item.role == AccessibleRole::Button) {
      EXPECT_FALSE(item.enabled) << item.name;
    }
    // Asked for texts as well as buttons: no item may offer a point to press during a fade.
    EXPECT_FALSE(pressPoint(game.engine(), item.id)) << item.name;
  }
}

// Small stages that each show one way a button can be out of reach.
TEST(Accessibility, AButtonOutOfReachIsOffOrLeftOut) {
  struct Case {
    const char* what;
    std::function<void(Group& layer, Button& button)> change;
    // An empty list means the button is left out of the reading altogether, which is different
    // from being read as off.
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"plain", [](Group&, Button&) {}, {"button Go (on)"}},
      {"disabled", [](Group&, Button& b) { b.enabled = false; }, {"button Go (off)"}},
      {"under a see-through panel that takes the touches",
       [](Group& layer, Button&) {
         // The panel fills the stage at half opacity. The button can still be seen, so it is read,
         // but the touch would go to the panel.
         layer.addRoundedRect(400, 600, 800, 1200, 0, {0, 0, 0}, 0.5).blocksTouches = true;
       },
       {"button Go (off)"}},
      {"under a see-through panel that lets touches through",
       [](Group& layer, Button&) {
         layer.addRoundedRect(400, 600, 800, 1200, 0, {0, 0, 0}, 0.5);
       },
       {"button Go (on)"}},
      {"under an opaque panel",
       [](Group& layer, Button&) {
         // The panel spans 250 to 550 across and 450 to 750 down, and the button 300 to 500 and
         // 550 to 650, so it is wholly hidden.
         layer.addRoundedRect(400, 600, 300, 300, 0, {0, 0, 0});
       },
       {}},
      {"an opaque panel beside it",
       [](Group& layer, Button&) {
         layer.addRoundedRect(100, 100, 100, 100, 0, {0, 0, 0});
       },
       {"button Go (on)"}},
      {"an opaque panel below it",
       [](Group& layer, Button& b) {
         // The panel is added after the button and would cover it; toFront then lifts the button
         // above it.
         layer.addRoundedRect(400, 600, 800, 1200, 0, {0, 0, 0});
         b.toFront();
       },
       {"button Go (on)"}},
      {"another button over its middle",
       [](Group& layer, Button&) {
         // The small button spans 375 to 425 across and takes the touch at the middle of Go. Go
         // counts as off although its edges are still free.
         layer.addButton("template.png", 400, 600, 50, 50).speech.name = "Top";
       },
       {"button Go (off)", "button Top (on)"}},
      {"hidden", [](Group&, Button& b) { b.visible = false; }, {}},
      {"in a hidden group", [](Group& layer, Button&) { layer.visible = false; }, {}},
      {"fully transparent", [](Group&, Button& b) { b.alpha = 0; }, {}},
      {"faded but there", [](Group&, Button& b) { b.alpha = 0.4; }, {"button Go (on)"}},
      {"off the screen", [](Group&, Button& b) { b.x = -200; }, {}},
      {"half off the screen", [](Group&, Button& b) { b.x = 0; }, {"button Go (on)"}},
      {"removed", [](Group&, Button& b) { b.removeSelf(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh engine for each case, so no panel or button is carried over into the next.
    Engine engine;
    engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, false));
    Group& layer = engine.stage().overlayLayer().addGroup();
    Button& button = layer.addButton("template.png", 400, 600, 200, 100);
    button.speech.name = "Go";
    // Taken before the change, because one case removes the button. After the change the test uses
    // only this id and the button's address.
    const ObjectId id = button.id();
    engine.dispatch([&] { c.change(layer, button); });
    EXPECT_EQ(heard(engine), c.expected);
    // A press from the reader goes where a finger would, and only when it would take.
    const bool on = !c.expected.empty() && c.expected.front() == "button Go (on)";
    const auto at = pressPoint(engine, id);
    EXPECT_EQ(at.has_value(), on);
    if (at) {
      // The point must lead to this very button, not to something drawn over it.
      EXPECT_EQ(engine.hitTest(*at), &button);
    }
  }
}

// Names come from the words drawn on a button, marks after a comma; a spoken name wins and the
// face's own words are not read twice; texts read top to bottom, then left to right.
TEST(Accessibility, NamesAndReadingOrder) {
  Engine engine;
  engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, false));
  Group& layer = engine.stage().overlayLayer();
  const TextStyle style{"arial", 40};
  // Returns the new text by reference, so its speech settings can be changed in the same
  // statement.
  auto text = [&](const std::string& words, double x, double y) -> Text& {
    return layer.addText(style, words, x, y);
  };
  // Added first but expected last, which shows that the order follows position and not creation.
  text("bottom", 400, 1100);
  text("right", 600, 200);
  // At 205 against 200 it is slightly lower than "right", yet it is read first, because small
  // differences count as one row and the row goes left to right.
  text("left", 200, 205);  // the same row as "right", a little lower
  text("title", 400, 40).speech.heading = true;
  Button& labelled = layer.addButton("template.png", 400, 600, 400, 100);
  text("Two words", 400, 600);
  // The button spans 200 to 600 across, so this image lies on it and its spoken name joins the
  // button's name after a comma.
  layer.addImage("template.png", 560, 600, 40, 40).speech.name = "right";
  layer.addImage("template.png", 240, 600, 40, 40);  // says nothing
  Button& named = layer.addButton("template.png", 400, 800, 400, 100);
  named.speech.name = "Close ad";
  // Drawn on the button that has a spoken name, so it appears neither in that name nor as a line
  // of its own.
  text("5", 400, 800);
  Button& unnamed = layer.addButton("template.png", 400, 950, 100, 100);
  // With no words on the button and no spoken name, the reading falls back to the object's own
  // name.
  unnamed.name = "mystery";
  text("unread", 100, 1000).speech.hidden = true;
  text("Said instead", 700, 1000).speech.name = "Spoken";
  (void)labelled;
  EXPECT_EQ(heard(engine),
            (Lines{"heading title", "text left", "text right", "button Two words, right (on)",
                   "button Close ad (on)", "button mystery (on)", "text Spoken", "text bottom"}));
}

// An announcement is made when a live object comes into view and whenever its words change,
// never for what is hidden or covered, and never twice for the same words.
TEST(Accessibility, LiveObjectsAreAnnouncedOnceEachTimeTheirWordsChange) {
  Engine engine;
  // Needed before anything is gathered; a host that has not called listen gets an empty list.
  engine.announcer().listen();
  Group& layer = engine.stage().overlayLayer();
  Text* line = nullptr;
  RoundedRect* cover = nullptr;
  engine.dispatch([&] {
    line = &layer.addText({"arial", 40}, "Great Job!", 400, 300);
    line->speech.live = true;
    line->visible = false;
    // Visible but not marked live, so its words must not turn up in any step.
    layer.addText({"arial", 40}, "quiet", 400, 500);
  });
  struct Step {
    const char* what;
    std::function<void()> change;
    Lines expected;
  };
  const std::vector<Step> steps = {
      {"hidden", [] {}, {}},
      {"covered",
       [&] {
         line->visible = true;
         cover = &layer.addRoundedRect(400, 300, 800, 200, 0, {0, 0, 0});
       },
       {}},
      {"uncovered", [&] { removeObject(cover); }, {"Great Job!"}},
      {"unchanged", [] {}, {}},
      {"covered and uncovered again",
       [&] {
         // Covered and uncovered within one dispatch. Nothing is announced, because the line is in
         // view with the same words both before and after it.
         cover = &layer.addRoundedRect(400, 300, 800, 200, 0, {0, 0, 0});
         cover->removeSelf();
       },
       {}},
      {"new words", [&] { line->setText("1 /50 Correct"); }, {"1 /50 Correct"}},
      {"a spoken name", [&] { line->speech.name = "Said"; }, {"Said"}},
      {"removed and made again",
       [&] {
         // The words are the same as last time, but this is a new object coming into view, so they
         // are announced again.
         line->removeSelf();
         line = &layer.addText({"arial", 40}, "Said", 400, 300);
         line->speech = {.name = "Said", .live = true};
       },
       {"Said"}},
  };
  engine.announcer().take();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    engine.dispatch(step.change);
    EXPECT_EQ(engine.announcer().take(), step.expected);
  }
}

// A host that seldom asks is told the latest announcements only.
TEST(Accessibility, KeepsTheLatestAnnouncementsForAHostThatSeldomAsks) {
  Engine engine;
  engine.announcer().listen();
  Text* line = nullptr;
  engine.dispatch([&] {
    line = &engine.stage().overlayLayer().addText({"arial", 40}, "0", 400, 300);
    line->speech.live = true;
  });
  // Ten more announcements than are kept. The line says 0 to said - 1, so the first ten are
  // dropped, "10" is the oldest left and said - 1 the newest.
  const int said = static_cast<int>(Announcer::kKept) + 10;
  // One dispatch for each number, so that each change of words is announced by itself.
  for (int i = 1; i < said; ++i) engine.dispatch([&] { line->setText(std::to_string(i)); });
  const Lines heard = engine.announcer().take();
  // Must hold before front and back are used, since neither may be called on an empty list.
  ASSERT_EQ(heard.size(), Announcer::kKept);
  EXPECT_EQ(heard.front(), std::to_string(said - static_cast<int>(Announcer::kKept)));
  EXPECT_EQ(heard.back(), std::to_string(said - 1));
}

TEST(Accessibility, AHostThatDoesNotListenGathersNothing) {
  // The same kind of live text as in the tests above, but without the call to listen.
  Engine engine;
  engine.dispatch([&] {
    Text& t = engine.stage().overlayLayer().addText({"arial", 40}, "Great Job!", 400, 300);
    t.speech.live = true;
  });
  EXPECT_EQ(engine.announcer().take(), Lines{});
}

// The script command prints the reading and the announcements since the last one as a line.
TEST(Accessibility, TheScriptCommandPrintsOneJsonLine) {
  Game game;
  game.start();
  const Button* startButton = game.button("startButton");
  ASSERT_NE(startButton, nullptr);
  // x is the button's middle, so half the width is taken off to get its left edge. Both values are
  // read before the script runs, since its tap leaves the start screen.
  const double startLeft = startButton->x - startButton->width / 2;
  const double startWidth = startButton->width;
  // The two accessibility commands frame a wrong or right press on question 1; the wait of 200
  // covers the fade into it.
  std::istringstream script(
      "accessibility\ntap startButton\nwait 200\ndown answer1\nup answer1\naccessibility\n");
  std::ostringstream report;
  ASSERT_EQ(runScript(game.session(), script, report), 0);
  std::istringstream lines(report.str());
  std::string first, second, rest;
  ASSERT_TRUE(std::getline(lines, first));
  ASSERT_TRUE(std::getline(lines, second));
  // Two commands must give exactly two lines, so a third read has to fail.
  EXPECT_FALSE(std::getline(lines, rest));
  const auto start = nlohmann::json::parse(first);
  EXPECT_EQ(start["scene"], "start");
  EXPECT_EQ(start["fading"], false);
  // With nothing to announce the key is still there and holds an empty array.
  EXPECT_EQ(start["announcements"], nlohmann::json::array());
  const auto& startItem = start["items"][0];
  EXPECT_EQ(startItem["role"], "button");
  EXPECT_EQ(startItem["name"], "Start");
  EXPECT_EQ(startItem["key"], "startButton");
  EXPECT_EQ(startItem["enabled"], true);
  // Where it is drawn, so a page can lay its own button over it.
  EXPECT_DOUBLE_EQ(startItem["left"].get<double>(), startLeft);
  EXPECT_DOUBLE_EQ(startItem["width"].get<double>(), startWidth);

  const auto question = nlohmann::json::parse(second);
  EXPECT_EQ(question["scene"], "ques1");
  const bool right = game.entry().correctAnswer == 1;
  if (right) {
    EXPECT_EQ(question["announcements"][0], "right");
  } else {
    // Press and release both fall between the two readings, so both announcements are in the
    // second line. Two plain strings in braces make a JSON array here, not an object.
    EXPECT_EQ(question["announcements"], (nlohmann::json{"wrong", "Incorrect Answer!"}));
  }
  // The first item is the "1/50" label; only buttons have an "enabled" key.
  EXPECT_FALSE(question["items"][0].contains("enabled"));  // a text

  // The command takes no argument, and a script line that gives one ends the run with code 3.
  std::istringstream bad("accessibility please\n");
  EXPECT_EQ(runScript(game.session(), bad, report), 3);
}

}  // namespace
}  // namespace zq
