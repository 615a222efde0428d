// One touch at a time and each button's touch area: through the engine's touch routing, from the
// headless game, and from SDL's finger and mouse events in a window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "ads/simulated_network.h"
#include "app/game_host.h"
#include "app/keyboard.h"
#include "harness.h"
#include "platform/content_area.h"
#include "platform/engine.h"
#include "platform/file_store.h"
#include "platform/headless/recording.h"
#include "platform/sdl/touch_input.h"

namespace zq {
namespace {

using test::Game;
using Log = std::vector<std::string>;

// Two buttons that log what reaches them, on an 800 x 1200 content area.
class Pointers : public testing::Test {
 protected:
  Pointers() {
    for (auto [name, x] : {std::pair{"left", 200.0}, {"right", 600.0}}) {
      Button& b = engine.stage().overlayLayer().addButton("b.png", x, 600, 200, 100);
      b.name = name;
      b.onPress = [this, n = std::string(name)] { log.push_back(n + " press"); };
      b.onRelease = [this, n = std::string(name)] { log.push_back(n + " release"); };
      b.onEvent = [this, n = std::string(name)](TouchPhase phase) {
        if (phase == TouchPhase::Cancelled) log.push_back(n + " cancelled");
      };
    }
  }
  Engine engine;
  Log log;
  const Point left{200, 600}, right{600, 600};
};

TEST_F(Pointers, ASecondPointerWhileOneIsDownDoesNothingAtAll) {
  struct Step {
    char what;  // d(own), m(ove), u(p)
    PointerId pointer;
    Point at;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Log expected;
  };
  const Point nowhere{400, 100};
  const std::vector<Case> cases = {
      {"both lifted, the second first",
       {{'d', 1, left}, {'d', 2, right}, {'u', 2, right}, {'u', 1, left}},
       {"left press", "left release"}},
      {"both lifted, the first first: the second's lift is no touch of its own",
       {{'d', 1, left}, {'d', 2, right}, {'u', 1, left}, {'u', 2, right}},
       {"left press", "left release"}},
      {"a first finger on nothing still holds the one touch",
       {{'d', 1, nowhere}, {'d', 2, right}, {'u', 2, right}, {'u', 1, nowhere}},
       {}},
      {"the second finger's moves and lift away leave the first touch alone",
       {{'d', 1, left}, {'d', 2, right}, {'m', 2, nowhere}, {'u', 2, nowhere}, {'u', 1, left}},
       {"left press", "left release"}},
      {"after the lift a new touch is taken",
       {{'d', 1, left}, {'u', 1, left}, {'d', 2, right}, {'u', 2, right}},
       {"left press", "left release", "right press", "right release"}},
      {"the mouse and a key are pointers like any finger",
       {{'d', kMousePointer, left},
        {'d', kKeyPointer, right},
        {'u', kKeyPointer, right},
        {'u', kMousePointer, left}},
       {"left press", "left release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    for (const Step& s : c.steps) {
      if (s.what == 'd') engine.touchDown(s.at, s.pointer);
      if (s.what == 'm') engine.touchMove(s.at, s.pointer);
      if (s.what == 'u') engine.touchUp(s.at, s.pointer);
    }
    EXPECT_EQ(log, c.expected);
    EXPECT_FALSE(engine.touching());
  }
}

TEST_F(Pointers, ALostTouchIsCancelledAndFreesTheNextOne) {
  engine.touchDown(left, 1);
  engine.cancelTouch();
  engine.touchUp(left, 1);  // its lift, if it still comes, is nobody's
  engine.touchDown(right, 2);
  engine.touchUp(right, 2);
  EXPECT_EQ(log, (Log{"left press", "left cancelled", "right press", "right release"}));
}

// Two fingers on a question: one on a wrong answer, then one on the right answer. Only the first
// touch counts: the right answer never tints, and the wrong one is judged when it lifts.
TEST(OneTouch, TwoFingersOnTheAnswersShowNothingOfTheRightOne) {
  for (bool firstLiftsFirst : {true, false}) {
    SCOPED_TRACE(firstLiftsFirst ? "the wrong answer's finger lifts first" : "the other first");
    Game game;
    game.start().toFirstQuestion();
    const std::string wrong = game.wrongAnswer(), right = game.correctAnswer();
    Engine& engine = game.engine();
    const Point atWrong = game.find(wrong)->globalCentre(),
                atRight = game.find(right)->globalCentre();
    engine.touchDown(atWrong, 11);
    engine.touchDown(atRight, 12);
    EXPECT_FALSE(game.button(right)->tint.has_value());
    if (firstLiftsFirst) {
      engine.touchUp(atWrong, 11);
      engine.touchUp(atRight, 12);
    } else {
      engine.touchUp(atRight, 12);
      engine.touchUp(atWrong, 11);
    }
    game.engine().runPosted();
    EXPECT_FALSE(game.button(right)->tint.has_value());
    EXPECT_EQ(game.scene(), "ques1");
    EXPECT_TRUE(game.has("incorrectText")) << "the wrong answer was not judged";
  }
}

TEST(OneTouch, AKeyWhileAFingerIsDownPressesNothing) {
  Game game;
  game.start().toFirstQuestion();
  KeyboardInput keys(game.engine());
  const std::string wrong = game.wrongAnswer(), right = game.correctAnswer();
  game.engine().touchDown(game.find(wrong)->globalCentre(), 5);
  const GameKey rightKey =
      static_cast<GameKey>(static_cast<int>(GameKey::Answer1) + game.entry().correctAnswer - 1);
  keys.keyDown(rightKey);
  EXPECT_FALSE(keys.holding());
  keys.keyUp(rightKey);
  EXPECT_FALSE(game.button(right)->tint.has_value());
  EXPECT_EQ(game.scene(), "ques1");
}

// A small button's touch area grows about its centre to the host's minimum, where the space
// around it allows: not over another button's face, not past the content area, not through a
// panel above it; two margins that meet split the space between them.
TEST(TouchArea, ASmallButtonTakesTouchesOverTheMinimumWhereTheSpaceAllows) {
  Engine engine;  // 800 x 1200
  Group& layer = engine.stage().overlayLayer();
  auto add = [&](const char* name, double x, double y, double w, double h) -> Button& {
    Button& b = layer.addButton("b.png", x, y, w, h);
    b.name = name;
    return b;
  };
  add("close", 730, 40, 100, 50);        // in the top right corner
  add("no", 400, 600, 240, 60);          // a wide, short button
  add("yes", 400, 700, 240, 60);         // 40 units below it: the margins meet halfway
  add("face", 120, 600, 150, 150);       // big enough already
  add("under", 400, 1000, 100, 40);      // under a panel that blocks touches
  add("offCentre", 400, 1100, 100, 40);  // beside the panel only
  Button& disabled = add("disabled", 600, 950, 100, 100);
  disabled.enabled = false;
  add("nextToDisabled", 600, 1015, 100, 20);
  layer.addRoundedRect(400, 980, 160, 30, 0, {}).blocksTouches = true;
  engine.setMinTouchSide(110);

  struct Case {
    Point at;
    const char* expected;  // nullptr: no button
  };
  const Case cases[] = {
      {{730, 40}, "close"},        // the face
      {{730, 90}, "close"},        // 25 below the face, inside the 110 square
      {{730, 96}, nullptr},        // past it
      {{730, 0}, "close"},         // the margin stops at the content's top edge...
      {{730, -5}, nullptr},        // ...and takes nothing past it
      {{400, 560}, "no"},          // 10 above the face
      {{400, 545}, "no"},          // 55 above the centre: the edge of the square
      {{400, 544}, nullptr},       // outside it
      {{400, 645}, "no"},          // between the two: nearer "no"...
      {{400, 655}, "yes"},         // ...nearer "yes"
      {{520 + 1, 600}, nullptr},   // beside a wide button: it is wide enough already
      {{120, 678}, nullptr},       // a big button keeps its face only
      {{400, 985}, nullptr},       // on its face, under the panel
      {{400, 1040}, "under"},      // below the panel, in its margin
      {{400, 1085}, "offCentre"},  // in its margin, clear of the panel
      {{600, 1000}, nullptr},      // a disabled button's face is nobody's margin
      {{600, 1030}, "nextToDisabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    Button* hit = engine.hitTest(c.at);
    EXPECT_EQ(hit ? hit->name : "(none)", c.expected ? c.expected : "(none)");
  }
  // At 0 the drawn size is the touch area, as before any host sets a minimum.
  engine.setMinTouchSide(0);
  EXPECT_EQ(engine.hitTest({730, 90}), nullptr);
  EXPECT_EQ(engine.hitTest({400, 560}), nullptr);
}

TEST(TouchArea, ATouchInTheMarginPressesAndItsLiftReleases) {
  Engine engine;
  Button& b = engine.stage().overlayLayer().addButton("b.png", 400, 600, 100, 40);
  Log log;
  b.onPress = [&] { log.push_back("press"); };
  b.onRelease = [&] { log.push_back("release"); };
  engine.setMinTouchSide(100);
  engine.touchDown({400, 645});
  engine.touchUp({400, 648});  // lifted a little lower, still in the area
  engine.touchDown({400, 645});
  engine.touchUp({400, 660});  // slid out of it: no release
  EXPECT_EQ(log, (Log{"press", "release", "press"}));
}

TEST(TouchArea, WindowLengthsBecomeContentUnitsThroughTheLetterbox) {
  struct Case {
    Size window, drawable, content;
    double expected;  // 48 window units in content units
  };
  const Case cases[] = {
      {{390, 844}, {1170, 2532}, {800, 1731}, 48 * 800.0 / 390},   // a phone page at ratio 3
      {{360, 740}, {720, 1480}, {800, 1644}, 48 * 800.0 / 360},    // ratio 2
      {{844, 390}, {2532, 1170}, {800, 1731}, 48 * 1731.0 / 390},  // turned: the height fits
      {{400, 600}, {800, 1200}, {800, 1200}, 96},                  // a desktop scaled to 200 %
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(windowLengthToContent(48, c.window, c.drawable, c.content), c.expected, 1e-9);
  }
}

// The window's own events: SDL fingers and the mouse through the input class both hosts use.
class WindowFingers : public testing::Test {
 protected:
  void SetUp() override {
    // Kept when the test runner chose a driver already.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("touches", 0, 0, 400, 600, 0);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  static SDL_Event finger(Uint32 type, SDL_FingerID id, double x, double y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = static_cast<float>(x);
    e.tfinger.y = static_cast<float>(y);
    return e;
  }
  static SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(WindowFingers, ASecondFingerOrTheMouseWhileOneIsDownDoesNothing) {
  Game game;
  game.start().toFirstQuestion();
  TouchInput input(game.engine(), window_, renderer_, {}, 48);
  const std::string wrong = game.wrongAnswer(), right = game.correctAnswer();
  // Content units to the window's fraction: 800 x 1200 content in a 400 x 600 window.
  auto at = [&](const std::string& name) {
    Point c = game.find(name)->globalCentre();
    return Point{c.x / 800, c.y / 1200};
  };
  const Point w = at(wrong), r = at(right);
  input.handle(finger(SDL_FINGERDOWN, 1, w.x, w.y));
  input.handle(finger(SDL_FINGERDOWN, 2, r.x, r.y));
  input.handle(
      mouse(SDL_MOUSEBUTTONDOWN, static_cast<int>(r.x * 400), static_cast<int>(r.y * 600)));
  EXPECT_FALSE(game.button(right)->tint.has_value());
  input.handle(mouse(SDL_MOUSEBUTTONUP, static_cast<int>(r.x * 400), static_cast<int>(r.y * 600)));
  input.handle(finger(SDL_FINGERUP, 2, r.x, r.y));
  input.handle(finger(SDL_FINGERUP, 1, w.x, w.y));
  game.engine().runPosted();
  EXPECT_FALSE(game.button(right)->tint.has_value());
  EXPECT_TRUE(game.has("incorrectText"));
}

// The ad's close button is 100 x 70 units: 50 x 35 window points here. A finger 22 points below
// its centre is off its face but inside the 48-point square, and closes it.
TEST_F(WindowFingers, TheAdsCloseButtonTakesAFingerOverTheMinimumSide) {
  for (double minimum : {0.0, 48.0}) {
    SCOPED_TRACE(minimum);
    Game game(Game::Options{"Linux", {800, 1200}, 7});
    game.start();
    SimulatedAdNetwork network(game.engine(), game.session().audio());
    network.init("vungle", "1", {});
    game.engine().dispatch([&] { network.show(); });
    game.wait(1000 * (SimulatedAdNetwork::kCountdownSeconds + 1));
    Group& overlay = game.engine().stage().overlayLayer();
    ASSERT_NE(overlay.find("adCloseButton"), nullptr);
    TouchInput input(game.engine(), window_, renderer_, {}, minimum);
    Point c = overlay.find("adCloseButton")->globalCentre();
    const double x = c.x / 800, y = (c.y / 2 + 22) / 600;
    input.handle(finger(SDL_FINGERDOWN, 3, x, y));
    input.handle(finger(SDL_FINGERUP, 3, x, y));
    game.engine().runPosted();
    EXPECT_EQ(overlay.find("adGroup") != nullptr, minimum == 0);
  }
}

// A finger down as the window goes away may never lift where the game hears it: going away
// cancels it, so the next touch is taken.
TEST_F(WindowFingers, GoingAwayCancelsTheTouchInHand) {
  test::TempDir data;
  std::ostringstream console;
  HostSetup setup;
  setup.window = window_;
  setup.renderer = renderer_;
  setup.assetDir = ZQ_ASSET_DIR;
  setup.store = std::make_unique<FileStore>(data.path());
  setup.device = std::make_unique<RecordingDevice>("Linux", data.path());
  GameHost host(std::move(setup), Console(console));
  Engine& engine = host.engine();
  auto* start = dynamic_cast<Button*>(engine.findShown("startButton"));
  ASSERT_NE(start, nullptr);
  const Point at = start->globalCentre();
  engine.touchDown(at, 1);
  host.setBackground(true, 100);
  EXPECT_FALSE(engine.touching());
  host.setBackground(false, 200);
  engine.touchUp(at, 1);  // the lost lift, if it comes, starts nothing
  engine.touchDown(at, 2);
  EXPECT_TRUE(engine.touching());
  engine.touchUp(at, 2);
  host.pass(host.loop().realNow() + 1000);
  EXPECT_NE(engine.scenes().currentName(), "start") << "the second touch did not press Start";
}

}  // namespace
}  // namespace zq
