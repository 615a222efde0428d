// The host core both real hosts drive: its passes, its keys and its time away, on a window of
// SDL's dummy video driver.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "app/game_host.h"
#include "harness.h"
#include "platform/file_store.h"
#include "platform/headless/recording.h"
#include "platform/sdl/renderer.h"
#include "sdl_memory.h"
#include "state/rules.h"

namespace zq {
namespace {

using test::TempDir;

class DummyWindow {
 public:
  DummyWindow() {
    // Kept when the test runner chose a driver already.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ready_ = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    if (ready_) window_ = SDL_CreateWindow("test", 0, 0, 640, 960, 0);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  ~DummyWindow() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  bool ready_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

class HostedGame {
 public:
  HostedGame() {
    HostSetup setup;
    setup.window = window_.window();
    setup.renderer = window_.renderer();
    setup.assetDir = ZQ_ASSET_DIR;
    setup.store = std::make_unique<FileStore>(data_.path());
    setup.device = std::make_unique<RecordingDevice>("Linux", data_.path());
    setup.options.seed = 3;
    host_ = std::make_unique<GameHost>(std::move(setup), Console(console_));
  }
  GameHost& host() { return *host_; }
  HostLoop& loop() { return host_->loop(); }
  Engine& engine() { return host_->engine(); }
  std::string scene() { return engine().scenes().currentName(); }
  Button* button(const std::string& name) {
    return dynamic_cast<Button*>(engine().findShown(name));
  }

 private:
  DummyWindow window_;
  TempDir data_;
  std::ostringstream console_;
  std::unique_ptr<GameHost> host_;
};

void pushKey(SDL_Keycode key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST(GameHost, APassRunsWhatFellDueTakesTheKeysAndDrawsOnTheBeat) {
  HostedGame game;
  ASSERT_NE(game.loop().window(), nullptr) << SDL_GetError();
  int firstFrames = 0;
  game.loop().setFirstFrameShown([&] { ++firstFrames; });
  ASSERT_TRUE(game.host().pass(0));
  EXPECT_EQ(firstFrames, 1);
  EXPECT_EQ(game.scene(), kStartScene);

  // The next frame is due a thirtieth of a second after the first; a pass a little before it
  // draws it, one well before does not, and nothing is drawn while nothing changed.
  EXPECT_FALSE(game.host().pass(40));
  game.engine().markDirty();
  EXPECT_EQ(game.loop().untilDue(20), 34 - 20);
  EXPECT_FALSE(game.host().pass(20));
  auto early = game.host().pass(31);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->at, 31);
  EXPECT_EQ(firstFrames, 1);

  // Enter is the start screen's Start, through the same touch as a finger's.
  pushKey(SDLK_RETURN, true);
  pushKey(SDLK_RETURN, false);
  game.host().pass(100);
  EXPECT_TRUE(game.loop().untilDue(100).has_value());
  game.host().pass(100 + kFadeToFirstQuestion);
  EXPECT_EQ(game.scene(), questionSceneName(1));

  // The host's own keys go no further; once it lets them by, 1 holds the first answer down.
  game.loop().setHostEvents(
      [](const SDL_Event& e) { return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP; });
  pushKey(SDLK_1, true);
  game.host().pass(400);
  ASSERT_NE(game.button("answer1"), nullptr);
  EXPECT_FALSE(game.button("answer1")->tint.has_value());
  pushKey(SDLK_1, false);
  game.loop().setHostEvents(nullptr);
  pushKey(SDLK_1, true);
  game.host().pass(500);
  EXPECT_TRUE(game.button("answer1")->tint.has_value());
}

// The first frame's pass returns before the sound device opens (a page paints the frame only
// then); the loop is due at once, and the next pass opens it, before it reads the touches.
TEST(GameHost, TheSoundDeviceOpensOnThePassAfterTheFirstFrame) {
  HostedGame game;
  ASSERT_NE(game.loop().window(), nullptr) << SDL_GetError();
  bool openAtFirstFrame = true;
  game.loop().setFirstFrameShown([&] { openAtFirstFrame = game.loop().audio().deviceOpen(); });
  ASSERT_TRUE(game.host().pass(0));
  EXPECT_FALSE(openAtFirstFrame);
  EXPECT_FALSE(game.loop().audio().deviceOpen());
  EXPECT_EQ(game.loop().untilDue(5), 0);
  game.host().pass(5);
  if (!game.loop().audio().deviceOpen()) GTEST_SKIP() << "no sound driver here";
  // Then the next screen's backdrop and first things are made ahead, a slice a pass.
  Ms t = 10;
  for (; t < 60 && !game.loop().settled(); ++t) game.host().pass(t);
  EXPECT_NE(game.loop().untilDue(t), 0);
}

// Laying out a text opens its face, which the start screen's first frame does not draw: that
// screen names question 1's pictures ahead at once and its texts on the pass after the frame.
TEST(GameHost, TheStartScreenNamesTheFirstQuestionsTextsOnceItsFirstFrameIsOut) {
  HostedGame game;
  ASSERT_NE(game.loop().window(), nullptr) << SDL_GetError();
  auto named = [&](Kind kind) {
    const auto& ahead = game.engine().stage().ahead().children();
    return std::count_if(ahead.begin(), ahead.end(),
                         [kind](const auto& child) { return child->kind() == kind; });
  };
  std::ptrdiff_t textsAtFirstFrame = -1, picturesAtFirstFrame = -1;
  game.loop().setFirstFrameShown([&] {
    textsAtFirstFrame = named(Kind::Text);
    picturesAtFirstFrame = named(Kind::Image);
  });
  ASSERT_TRUE(game.host().pass(0));
  EXPECT_EQ(textsAtFirstFrame, 0);
  EXPECT_GT(picturesAtFirstFrame, 0);
  // Due at once, and naming draws nothing.
  EXPECT_EQ(game.loop().untilDue(1), 0);
  EXPECT_FALSE(game.host().pass(1));
  EXPECT_GE(named(Kind::Text), 6);  // "1/50", the prompt, four answers and the lifelines' counts
  EXPECT_FALSE(game.engine().needsFrame());
}

// Question 1 lays out its texts as its fade ends, and names the result screen's with them; a face
// read there (whole, and checked) or a size opened held that frame for a beat and more on a
// phone's CPU. The start screen names the texts of both screens, so where the sizes stay open
// (the page keeps sixteen) its still passes open every one of them, and the switch none.
TEST(GameHost, TheFirstQuestionsSwitchOpensNoFontSizeTheStartScreenCouldHaveOpened) {
  HostedGame game;
  ASSERT_NE(game.loop().window(), nullptr) << SDL_GetError();
  game.host().fonts().keepOpen(16);
  ASSERT_TRUE(game.host().pass(0));
  Ms t = 1;
  for (; t < 200 && !game.loop().settled(); ++t) game.host().pass(t);
  ASSERT_TRUE(game.loop().settled());
  const std::size_t opened = game.host().fonts().opened();

  pushKey(SDLK_RETURN, true);
  pushKey(SDLK_RETURN, false);
  for (t += 30; t <= 100 + kFadeToFirstQuestion + 34; t += 34) game.host().pass(t);
  ASSERT_EQ(game.scene(), questionSceneName(1));
  EXPECT_FALSE(game.engine().scenes().fading());
  EXPECT_EQ(game.host().fonts().opened(), opened)
      << "the switch opened a size of a text the start screen did not name";
}

// Reading the questions would hold up the first frame: they are read on the pass after it, which
// draws nothing.
TEST(GameHost, TheQuestionsAreReadOnceTheFirstFrameIsOut) {
  HostedGame game;
  ASSERT_NE(game.loop().window(), nullptr) << SDL_GetError();
  bool readAtFirstFrame = true;
  game.loop().setFirstFrameShown([&] { readAtFirstFrame = game.host().app().bankRead(); });
  ASSERT_TRUE(game.host().pass(0));
  EXPECT_FALSE(readAtFirstFrame);
  EXPECT_FALSE(game.host().pass(1));
  EXPECT_TRUE(game.host().app().bankRead());
  EXPECT_FALSE(game.engine().needsFrame());
}

// A still screen lays the next screen's backdrop in a pass of its own, after its frame is out;
// until then the game is not settled (a scripted tap waits) and the loop is due at once.
TEST(GameHost, AStillScreenLaysTheNextBackdropBetweenFramesAndTheSwitchFindsItReady) {
  HostedGame game;
  ASSERT_NE(game.loop().window(), nullptr) << SDL_GetError();
  ASSERT_TRUE(game.host().pass(0));
  const std::size_t laid = game.loop().renderer().backdropsLaidInFrames();
  EXPECT_FALSE(game.loop().settled());
  EXPECT_EQ(game.loop().untilDue(10), 0);
  // The backdrop is laid in one pass and the first question's buttons and texts made in the
  // passes after it, a slice each (how many depends on the machine's speed), so a touch between
  // them waits for one of them only; nothing is drawn.
  EXPECT_FALSE(game.host().pass(10));
  EXPECT_FALSE(game.loop().settled());
  Ms t = 11;
  for (; t < 60 && !game.loop().settled(); ++t) EXPECT_FALSE(game.host().pass(t));
  EXPECT_TRUE(game.loop().settled());
  EXPECT_NE(game.loop().untilDue(t), 0);

  pushKey(SDLK_RETURN, true);
  pushKey(SDLK_RETURN, false);
  for (t += 30; t <= 100 + kFadeToFirstQuestion; t += 34) game.host().pass(t);
  ASSERT_EQ(game.scene(), questionSceneName(1));
  EXPECT_EQ(game.loop().renderer().backdropsLaidInFrames(), laid);
}

TEST(GameHost, AStillScreenWhoseTextureCouldNotBeMadeIsDrawnAgainOnTheNextBeat) {
  HostedGame game;
  ASSERT_NE(game.loop().window(), nullptr) << SDL_GetError();
  // SDL has no memory for the start screen's backdrop (640 x 960) in the first frame.
  testing::internal::CaptureStderr();
  {
    test::LargeSdlAllocationsFail noMemory(640 * 960 * 4);
    ASSERT_TRUE(game.host().pass(0));
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot make a 640x960 texture"),
            std::string::npos);
  // The start screen stands still, yet the next beat draws it again, and then it is whole.
  EXPECT_TRUE(game.engine().needsFrame());
  EXPECT_FALSE(game.host().pass(20));
  EXPECT_TRUE(game.host().pass(40));
  EXPECT_FALSE(game.engine().needsFrame());
  EXPECT_FALSE(game.host().pass(80));
}

TEST(GameHost, AwayTheGameStandsStillAndBackItGoesOnWhereItStopped) {
  HostedGame game;
  ASSERT_NE(game.loop().window(), nullptr) << SDL_GetError();
  ASSERT_TRUE(game.host().pass(0));
  pushKey(SDLK_RETURN, true);
  pushKey(SDLK_RETURN, false);
  game.host().pass(1000);
  ASSERT_TRUE(game.engine().scenes().fading());

  // A minute away: the fade that started before does not end, and nothing is drawn.
  game.host().setBackground(true, 1050);
  EXPECT_TRUE(game.loop().inBackground());
  EXPECT_FALSE(game.loop().untilDue(30'000).has_value());
  EXPECT_FALSE(game.host().pass(61'000));
  EXPECT_EQ(game.engine().now(), 1050);
  EXPECT_TRUE(game.engine().scenes().fading());

  // Back: the screen is drawn at once, and the fade ends its 200 ms after it began, on the
  // game's clock.
  game.host().setBackground(false, 61'000);
  auto frame = game.host().pass(61'000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->at, 1050);
  game.host().pass(61'000 + kFadeToFirstQuestion - 51);
  EXPECT_TRUE(game.engine().scenes().fading());
  game.host().pass(61'000 + kFadeToFirstQuestion - 50);
  EXPECT_FALSE(game.engine().scenes().fading());
  EXPECT_EQ(game.scene(), questionSceneName(1));
}

}  // namespace
}  // namespace zq
