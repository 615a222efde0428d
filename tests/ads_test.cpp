/*
 * Plays whole games through the test harness to check when ads are shown and what their end events
 * do, then tests the simulated ad network on its own. The reward tests share one path: play to a
 * question's result, hand over an ad event, then compare the lifeline counts in memory and in the
 * store and the name of the current scene. Time is moved by explicit waits, so a scene change has
 * to be waited out before the screen behind it can be checked. The last part renders frames with
 * and without the countdown label and measures how much the label stands out.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "ads/simulated_network.h"
#include "harness.h"
#include "platform/content_area.h"
#include "platform/headless/recording.h"

namespace zq {
namespace {

using test::Game;
using test::TempDir;
using Lines = std::vector<std::string>;

// The three lifeline counts as one value, so that a single expectation covers them all and a
// failure prints the whole triple, for example "3,13,53". The order is skips, removes, hints
// throughout.
struct Counts {
  int skips, removes, hints;
  bool operator==(const Counts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.skips << "," << c.removes << "," << c.hints;
}
// Memory and store are read separately because they can differ: a fresh game holds 10,10,50 in
// memory while the store still has 5,5,5, and the rewards below bring the two together.
Counts inMemory(Game& game) {
  return {game.state().Skips, game.state().Removes, game.state().Hints};
}
// A count absent from the store reads as -1, which none of the expected triples contains, so a
// missing entry fails the comparison instead of passing as zero.
Counts inStore(Game& game) {
  return {game.stored(Lifeline::Skip).value_or(-1), game.stored(Lifeline::Remove).value_or(-1),
          game.stored(Lifeline::Hint).value_or(-1)};
}

// The result of question `level` (all passed), its Next button arrived.
void toResult(Game& game, int level) {
  game.start().toFirstQuestion().passUpTo(level);
}

TEST(AdSetup, EachPlatformInitialisesTheNetworkItsOwnWay) {
  struct Case {
    const char* platform;
    std::string appId;
    bool listener;
  };
  const Case cases[] = {
      {"Android", "com.orvandel.games.zornavelthaven", true},
      {"iOS", AppIdentity{}.appStoreAppId, false},
      {"Linux", AppIdentity{}.appStoreAppId, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    // A new game for each platform, so that no initialisation carries over from the case before.
    Game game({.platform = c.platform});
    game.start();
    auto& ads = game.session().ads();
    EXPECT_TRUE(ads.initialised);
    EXPECT_EQ(ads.provider, "vungle");
    EXPECT_EQ(ads.appId, c.appId);
    EXPECT_EQ(ads.hasListener, c.listener);
    // Initialising must not show an ad by itself.
    EXPECT_EQ(ads.shown, 0);
  }
}

TEST(AdShowPoints, YesShowsAnAdNoDoesNot) {
  // The number is the total shown by the end: the five from the questions, plus one more when the
  // choice is yes.
  for (const auto& [choice, ads] : {std::pair{"yesButton", 6}, std::pair{"noButton", 5}}) {
    SCOPED_TRACE(choice);
    Game game;
    toResult(game, 50);
    EXPECT_EQ(game.session().ads().shown, 5);  // after 8, 16, 24, 32 and 40
    game.tap("nextButton");
    EXPECT_EQ(game.session().ads().shown, 5);
    // The two choices can be tapped only after this delay, counted from the tap on Next.
    game.wait(kFinalButtonsDelay).tap(choice);
    EXPECT_EQ(game.session().ads().shown, ads);
  }
}

// Follows one reward from the event to the replayed question. Each count grows by 3, from 0,10,50
// to 3,13,53, and the new values must be in memory, in the store and on the replayed question's
// labels.
TEST(AdReward, AClickedAdOnAndroidTopsUpSavesAndReplaysTheQuestion) {
  Game game({.platform = "Android"});
  toResult(game, 8);
  game.state().Skips = 0;  // as if all used
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  EXPECT_EQ(inMemory(game), (Counts{3, 13, 53}));
  EXPECT_EQ(inStore(game), (Counts{3, 13, 53}));
  EXPECT_EQ(game.scene(), "sceneRestart");
  EXPECT_EQ(game.text("loadingText"), "Loading...");
  // Both delays have to pass, the loading screen and then the fade, before the question is the
  // current scene.
  game.wait(kLoadingDelay + kFadeBackToQuestion);
  ASSERT_EQ(game.scene(), "ques8");
  EXPECT_EQ(game.text("skipNumberText"), "3");
  EXPECT_EQ(game.text("removeNumberText"), "13");
  EXPECT_EQ(game.text("hintNumberText"), "53");
  // The replayed question must come back unplayed, with all four answers present and no hint
  // showing.
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(game.has("answer" + std::to_string(i)));
  EXPECT_FALSE(game.has("hintLabel"));

  // Passing it again cheers and shows its ad again, but it counts once.
  int cheers = game.session().audio().played["cheers.mp3"];
  // Taken before the second pass, since the first one has already played the sound; the check
  // below compares against this number.
  game.pass();
  EXPECT_EQ(game.state().numberCorrect, 8);
  EXPECT_EQ(game.text("myText"), "8 /50 Correct");
  EXPECT_EQ(game.session().ads().shown, 2);
  game.wait(kCheerDelay);
  EXPECT_EQ(game.session().audio().played["cheers.mp3"], cheers + 1);
  // The rest of the game counts as usual.
  game.next().pass();
  EXPECT_EQ(game.text("myText"), "9 /50 Correct");
}

// Adding 3 to INT_MAX - 1 would overflow an int, so the sum must stop at INT_MAX. A count already
// at the limit stays there, and the hints, starting from 0, still get their full 3, which shows
// that each count is clamped by itself.
TEST(AdReward, TheTopUpSaturatesAtTheLargestStorableCount) {
  Game game({.platform = "Android"});
  toResult(game, 8);
  game.state().Skips = INT_MAX - 1;
  game.state().Removes = INT_MAX;
  game.state().Hints = 0;
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  EXPECT_EQ(inMemory(game), (Counts{INT_MAX, INT_MAX, 3}));
  EXPECT_EQ(inStore(game), (Counts{INT_MAX, INT_MAX, 3}));
}

// Goes through combinations of the event's flags. A grant needs request, end and click set and
// error clear. Request and end together finish the ad even without a grant, while an event lacking
// either one changes nothing and leaves the ad able to reward later.
TEST(AdReward, OnlyTheEndOfAShownAdWithAClickGrants) {
  struct Case {
    AdEvent event;
    bool grants;
    bool endsTheAd;  // whether a clicked end after it still finds the ad in flight
  };
  const Case cases[] = {
      {{.isRequest = true, .isEnd = true, .error = false, .clicked = true}, true, true},
      {{.isRequest = true, .isEnd = true, .error = false, .clicked = false}, false, true},
      {{.isRequest = true, .isEnd = true, .error = true, .clicked = false}, false, true},
      {{.isRequest = true, .isEnd = true, .error = true, .clicked = true}, false, true},
      {{.isRequest = false, .isEnd = true, .error = false, .clicked = true}, false, false},
      {{.isRequest = true, .isEnd = false, .error = false, .clicked = true}, false, false},
      {{.isRequest = false, .isEnd = false, .error = false, .clicked = true}, false, false},
  };
  for (const auto& c : cases) {
    const AdEvent& e = c.event;
    SCOPED_TRACE(testing::Message() << "request=" << e.isRequest << " end=" << e.isEnd
                                    << " error=" << e.error << " clicked=" << e.clicked);
    Game game({.platform = "Android"});
    toResult(game, 8);
    Counts before = inMemory(game);
    game.adEvent(e);
    if (c.grants) {
      EXPECT_EQ(inMemory(game), (Counts{13, 13, 53}));
      EXPECT_EQ(game.scene(), "sceneRestart");
      // Waits until the question is back, so that the snapshot taken below is of a settled scene
      // and a second restart would show as a change.
      game.wait(kLoadingDelay + kFadeBackToQuestion);
    } else {
      EXPECT_EQ(inMemory(game), before);
      EXPECT_EQ(inStore(game), (Counts{5, 5, 5}));
      EXPECT_EQ(game.scene(), "next");
      EXPECT_TRUE(game.has("nextButton"));
    }
    // A second end for the same ad is ignored; an event that was not its end left it in flight.
    Counts now = inMemory(game);
    std::string scene = game.scene();
    // Probes whether the ad is still in flight. This event would grant if it were, so unchanged
    // counts and scene prove that the ad is over, and 13,13,53 proves that the earlier event did
    // not finish it.
    game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
    if (c.endsTheAd) {
      EXPECT_EQ(inMemory(game), now);
      EXPECT_EQ(game.scene(), scene);
    } else {
      EXPECT_EQ(inMemory(game), (Counts{13, 13, 53}));
      EXPECT_EQ(game.scene(), "sceneRestart");
    }
  }
}

TEST(AdReward, AnEndWithNoAdInFlightIsIgnored) {
  Game game({.platform = "Android"});
  game.start();
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  EXPECT_EQ(game.scene(), "start");
  EXPECT_EQ(inMemory(game), (Counts{10, 10, 50}));
  EXPECT_EQ(inStore(game), (Counts{5, 5, 5}));
  // Question 7 shows no ad: its result ignores ends too.
  game.toFirstQuestion();
  // Passes questions 1 to 6 and moves on from each; the seventh is passed below without leaving
  // its result, where the event then arrives.
  for (int n = 1; n < 7; ++n) game.pass().next();
  game.pass().adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  EXPECT_EQ(game.scene(), "next");
  EXPECT_EQ(game.session().ads().shown, 0);
  EXPECT_EQ(inMemory(game), (Counts{10, 10, 50}));
}

TEST(AdReward, AnAdStillInFlightWhenANewGameBeginsNeverRewardsOnTheStartScreen) {
  Game game({.platform = "Android"});
  toResult(game, 50);
  // Unclicked ends grant nothing, so the run reaches the last screen with its counts untouched.
  // The ad shown by the yes button further down is then the one still in flight.
  for (int i = 0; i < 5; ++i)
    game.adEvent(
        {.isRequest = true, .isEnd = true, .error = false, .clicked = false});  // ads 8 to 40 ended
  game.tap("nextButton")
      .wait(kFinalButtonsDelay)
      .tap("yesButton")
      .tap("reviewNoButton")
      .wait(kFadeToStart);
  ASSERT_EQ(game.scene(), "start");
  // The wait gives a wrongly started restart time to change the scene before the checks.
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true}).wait(1000);
  EXPECT_EQ(game.scene(), "start");
  EXPECT_EQ(inMemory(game), (Counts{10, 10, 50}));
}

// The second event comes 100 ms after the first, while the replay is still being prepared. If each
// event built the question, its named objects would appear twice in the scene.
TEST(AdReward, TwoRewardsInARowShowTheQuestionOnce) {
  Game game({.platform = "Android"});
  toResult(game, 16);  // the ad after 8 never ended: two in flight
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true})
      .wait(100)
      .adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true})
      .wait(1000);
  ASSERT_EQ(game.scene(), "ques16");
  std::map<std::string, int> names;
  for (const auto& child : game.engine().scenes().current()->view().children()) {
    // Unnamed children are left out, since several of them may rightly share the empty name.
    if (!child->name.empty()) ++names[child->name];
  }
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
  // Compared with the state and not with fixed numbers, because this test is about the labels
  // agreeing with the counts, however many rewards were given.
  EXPECT_EQ(game.text("skipNumberText"), std::to_string(game.state().Skips));
  EXPECT_EQ(game.text("hintNumberText"), std::to_string(game.state().Hints));
}

TEST(AdReward, OnlyTheLatestAdShownCanEndAndReward) {
  Game game({.platform = "Android"});
  toResult(game, 16);  // the ad after 8 never reported its end; the one after 16 is showing
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true})
      .adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true})
      .wait(1000);
  // One top-up of 3 and not two, which would have made 16,16,56: the first end uses up the ad
  // after 16, and the older ad cannot be ended in its place.
  EXPECT_EQ(inMemory(game), (Counts{13, 13, 53}));
  EXPECT_EQ(game.scene(), "ques16");
}

TEST(AdReward, NoEventReachesTheGameOffAndroid) {
  for (const char* platform : {"iOS", "Linux"}) {
    SCOPED_TRACE(platform);
    Game game({.platform = platform});
    toResult(game, 8);
    EXPECT_EQ(game.session().ads().shown, 1);
    // Without a listener there is nobody to deliver to, which the false result reports.
    EXPECT_FALSE(game.session().ads().deliver(
        {.isRequest = true, .isEnd = true, .error = false, .clicked = true}));
    game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true})
        .adEvent({.isRequest = true, .isEnd = true, .error = true, .clicked = false})
        .wait(1000);
    EXPECT_EQ(game.scene(), "next");
    EXPECT_EQ(inMemory(game), (Counts{10, 10, 50}));
    EXPECT_EQ(inStore(game), (Counts{5, 5, 5}));
    // Even an end handed to the callback itself grants nothing there.
    game.session().app().ads().callback(
        {.isRequest = true, .isEnd = true, .error = false, .clicked = true});
    game.wait(1000);
    EXPECT_EQ(game.scene(), "next");
    EXPECT_EQ(inMemory(game), (Counts{10, 10, 50}));
  }
}

// ---- The desktop's simulated network --------------------------------------------------------

struct SimulatedAd {
  // The callback captures this object's address, so the fixture must stay where it was built and
  // must not be copied or moved while the network can still call back.
  explicit SimulatedAd(AdOutcome outcome = AdOutcome::Viewer) : network(engine, audio, outcome) {
    engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, false));
    network.init("vungle", "1", [this](const AdEvent& e) { events.push_back(e); });
  }
  // Runs the posted work before returning, so a test can look for the ad's objects straight away.
  void show() {
    engine.dispatch([this] { network.show(); });
    engine.runPosted();
  }
  void wait(Ms ms) {
    engine.advanceBy(ms);
    engine.runPosted();
  }
  DisplayObject* find(const std::string& name) { return engine.stage().overlayLayer().find(name); }
  // A null object ends only this helper, not the calling test, so the test carries on after the
  // recorded failure. The centre is worked out before the touches because the press may remove the
  // object.
  void tap(DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    Point p = object->globalCentre();
    engine.touchDown(p);
    engine.touchUp(p);
    engine.runPosted();
  }
  // Writes each event as four flags and a space, in the order request, end, error, click: "RE-C "
  // is an ended ad that was clicked. The trailing space lets the text for two ads be compared with
  // one text joined to itself.
  std::string ends() const {
    std::string out;
    for (const auto& e : events) {
      out += std::string(e.isRequest ? "R" : "-") + (e.isEnd ? "E" : "-") + (e.error ? "X" : "-") +
             (e.clicked ? "C" : "-") + " ";
    }
    return out;
  }

  // The network is constructed from the engine and the audio, and members are constructed in the
  // order they are declared, so both must stay above it.
  Engine engine;
  RecordingAudio audio;
  SimulatedAdNetwork network;
  std::vector<AdEvent> events;
};

// A button under the ad stands for the game's own controls. It must get no touch while the ad is
// up and must work again afterwards, which also proves that the blocked tap was aimed at something
// that can be pressed.
TEST(SimulatedAdNetwork, ShowsAboveEverythingAndClosesOnlyAfterItsCountdown) {
  SimulatedAd ad;
  bool underneathTouched = false;
  Button& underneath =
      ad.engine.stage().overlayLayer().addButton("template.png", 400, 600, 800, 1200);
  underneath.onPress = [&] { underneathTouched = true; };
  ad.show();
  ASSERT_NE(ad.find("adGroup"), nullptr);
  EXPECT_EQ(ad.audio.calls, (Lines{"pause 0"}));
  auto* close = dynamic_cast<Button*>(ad.find("adCloseButton"));
  ASSERT_NE(close, nullptr);
  ad.tap(close);
  ad.tap(&underneath);
  EXPECT_FALSE(underneathTouched);
  // Stops one millisecond short of the end, so that together with the wait of 1 below it pins the
  // exact moment the button is enabled.
  ad.wait(SimulatedAdNetwork::kCountdownSeconds * 1000 - 1);
  EXPECT_FALSE(close->enabled);
  ad.tap(close);
  EXPECT_TRUE(ad.events.empty());
  ad.wait(1);
  EXPECT_TRUE(close->enabled);
  ad.tap(close);
  EXPECT_EQ(ad.ends(), "RE-- ");
  EXPECT_EQ(ad.find("adGroup"), nullptr);
  EXPECT_EQ(ad.audio.calls, (Lines{"pause 0", "resume 0"}));
  ad.tap(&underneath);
  EXPECT_TRUE(underneathTouched);
}

// The action button works while the countdown is still running, unlike the close button. The long
// wait afterwards would expose a leftover timer by a second event.
TEST(SimulatedAdNetwork, TheCallToActionEndsTheAdWithItsClick) {
  SimulatedAd ad;
  ad.show();
  ad.wait(1000);
  ad.tap(ad.find("adActionButton"));
  EXPECT_EQ(ad.ends(), "RE-C ");
  EXPECT_EQ(ad.find("adGroup"), nullptr);
  ad.wait(10000);  // its countdown died with it
  EXPECT_EQ(ad.events.size(), 1u);
}

TEST(SimulatedAdNetwork, AForcedOutcomeEndsEachAdByItself) {
  struct Case {
    AdOutcome outcome;
    Ms after;
    std::string ends;
    bool showsAnything;
  };
  const Case cases[] = {
      {AdOutcome::Clean, SimulatedAdNetwork::kCountdownSeconds * 1000, "RE-- ", true},
      {AdOutcome::Click, SimulatedAdNetwork::kCountdownSeconds * 1000, "RE-C ", true},
      {AdOutcome::Error, 0, "REX- ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ends);
    SimulatedAd ad(c.outcome);
    ad.show();
    EXPECT_EQ(ad.find("adGroup") != nullptr, c.showsAnything);
    // The error case ends at once, so there is no moment before its end to check, and 0 - 1 would
    // ask for a negative wait.
    if (c.after > 0) {
      ad.wait(c.after - 1);
      EXPECT_TRUE(ad.events.empty());
    }
    ad.wait(1);
    EXPECT_EQ(ad.ends(), c.ends);
    EXPECT_EQ(ad.find("adGroup"), nullptr);
    // Sound paused for a shown ad comes back; a failed one never paused it.
    const Lines sound = c.showsAnything ? Lines{"pause 0", "resume 0"} : Lines{};
    EXPECT_EQ(ad.audio.calls, sound);
    // The next ad is shown as the first was.
    ad.show();
    ad.wait(SimulatedAdNetwork::kCountdownSeconds * 1000);
    // Two ads give the same text twice, for example "RE-C RE-C ", so the first left nothing behind
    // that stops or alters the second.
    EXPECT_EQ(ad.ends(), c.ends + c.ends);
  }
}

// The close control must read in every state of its countdown: its label is drawn over the
// button's face, in a colour that stands out from it. Hiding the label must change what the
// button's area shows, and by a clear difference in brightness.
using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Converts to one fixed 32-bit layout, which the shifts in luminance and the pixel pointers in
// compareInside rely on. A failed load or conversion gives an empty pointer, which the caller must
// check; otherwise the caller owns the surface.
Surface loadArgb(const std::string& path) {
  Surface raw(IMG_Load(path.c_str()), SDL_FreeSurface);
  if (!raw) return Surface(nullptr, SDL_FreeSurface);
  return Surface(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
}

// The weights add up to 1000, so the result stays within 0 to 255: white gives 255 and pure green
// 587 * 255 / 1000 = 149. Alpha is ignored.
int luminance(std::uint32_t argb) {
  int r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
  return (299 * r + 587 * g + 114 * b) / 1000;
}

// The shift is averaged over the changed pixels only, so a small label is not diluted by the
// unchanged face around it. It stays 0 when nothing changed.
struct LabelContrast {
  int changedPixels = 0;
  double meanLuminanceShift = 0;
};

// How the pixels inside `area` (content units) differ between two frames.
LabelContrast compareInside(const SDL_Surface& with, const SDL_Surface& without,
                            const DisplayObject& area, Size content) {
  // Turns the object's box from content units into pixels. With a scale of 0.8 and no offset, a
  // centre at x 400 and a width of 100 give the columns from 280 up to 360. Both frames must have
  // the same size, since the scale and the limits are taken from the first alone.
  Letterbox box = letterbox({with.w, with.h}, content);
  Point c = area.globalCentre();
  int x0 = static_cast<int>(box.offsetX + (c.x - area.width / 2) * box.scale);
  int x1 = static_cast<int>(box.offsetX + (c.x + area.width / 2) * box.scale);
  int y0 = static_cast<int>(box.offsetY + (c.y - area.height / 2) * box.scale);
  int y1 = static_cast<int>(box.offsetY + (c.y + area.height / 2) * box.scale);
  LabelContrast out;
  long long shift = 0;
  // Clipped to the frame, so an area that reaches past the edge never reads outside the pixels.
  for (int y = std::max(0, y0); y < std::min(with.h, y1); ++y) {
    // The pitch counts bytes and may include padding, so the row is found by byte arithmetic
    // before the pointer is read as 32-bit pixels.
    auto row = [y](const SDL_Surface& s) {
      return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s.pixels) +
                                                    static_cast<std::ptrdiff_t>(y) * s.pitch);
    };
    for (int x = std::max(0, x0); x < std::min(with.w, x1); ++x) {
      std::uint32_t a = row(with)[x], b = row(without)[x];
      if (a == b) continue;
      ++out.changedPixels;
      // A pixel that changes colour but not brightness still counts as changed and adds nothing
      // here, so it pulls the mean down.
      shift += std::abs(luminance(a) - luminance(b));
    }
  }
  if (out.changedPixels > 0)
    out.meanLuminanceShift = static_cast<double>(shift) / out.changedPixels;
  return out;
}

TEST(SimulatedAdNetwork, TheCloseControlReadsInEveryStateAtBothScales) {
  for (Size screen : {Size{640, 960}, Size{1080, 1920}}) {
    SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
    Game game(Game::Options{"Linux", screen, 7});
    game.start();
    // A second network on the game's own engine and audio, so its ad is drawn over the real start
    // screen and the game's screenshots include it.
    SimulatedAdNetwork network(game.engine(), game.session().audio());
    network.init("vungle", "1", {});
    game.engine().dispatch([&] { network.show(); });
    TempDir shots;
    // Includes both ends: the first pass looks at the full count before any time has gone by, the
    // last at the "X" that replaces it.
    for (int second = 0; second <= SimulatedAdNetwork::kCountdownSeconds; ++second) {
      SCOPED_TRACE("after " + std::to_string(second) + " s");
      if (second > 0) game.wait(1000);
      // Looked up again on each pass, so no pointer is kept across a wait in which the ad's
      // objects may change.
      auto* label = dynamic_cast<Text*>(game.engine().stage().overlayLayer().find("adCountdown"));
      DisplayObject* close = game.engine().stage().overlayLayer().find("adCloseButton");
      ASSERT_NE(label, nullptr);
      ASSERT_NE(close, nullptr);
      EXPECT_EQ(label->text(), second < SimulatedAdNetwork::kCountdownSeconds
                                   ? std::to_string(SimulatedAdNetwork::kCountdownSeconds - second)
                                   : "X");
      ASSERT_TRUE(game.session().screenshot(shots.file("with.png")));
      // No time passes between the two screenshots, so the label is the only thing that differs
      // between them. It is made visible again before the next second is examined.
      label->visible = false;
      ASSERT_TRUE(game.session().screenshot(shots.file("without.png")));
      label->visible = true;
      Surface with = loadArgb(shots.file("with.png")),
              without = loadArgb(shots.file("without.png"));
      ASSERT_TRUE(with && without);
      LabelContrast contrast = compareInside(*with, *without, *close, game.engine().content());
      double unitsToPixels = letterbox({with->w, with->h}, game.engine().content()).scale;
      // A digit or an "X" at this size covers well over 30 square units.
      EXPECT_GT(contrast.changedPixels, 30 * unitsToPixels * unitsToPixels);
      // Dark ink on the light face moves the pixels it covers by far more than this; a thin "3"
      // set on whole pixels averages just under 50 with its soft edge pixels counted in.
      EXPECT_GT(contrast.meanLuminanceShift, 45);
    }
  }
}

}  // namespace
}  // namespace zq
