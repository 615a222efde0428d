#include "platform/sdl/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_LEAK_CHECKED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define ZQ_LEAK_CHECKED 1
#endif
#if defined(ZQ_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/simulated_network.h"
#include "harness.h"
#include "platform/sdl/image_loader.h"
#include "platform/sdl/jpeg_decoder.h"
#include "platform/sdl/opaque_core.h"
#include "platform/sdl/picture_decoder.h"
#include "platform/sdl/png_lines.h"
#include "platform/sdl/streaming_texture.h"
#include "scenes/scene_context.h"
#include "sdl_memory.h"
#include "state/rules.h"

namespace zq {
namespace {

// A software renderer drawing into a surface of the screen's size.
struct Canvas {
  explicit Canvas(Size size)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_ARGB8888)),
        sdl(SDL_CreateSoftwareRenderer(surface)) {}
  ~Canvas() {
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  Uint32 pixel(int x, int y) const {
    return static_cast<const Uint32*>(surface->pixels)[y * surface->pitch / 4 + x];
  }
  SDL_Surface* surface;
  SDL_Renderer* sdl;
};

TEST(Renderer, ImagesGoWithTheirScreenAndMemoryStaysFlatOverAGame) {
  const Size screen{1080, 1920};
  test::Game game({"Linux", screen, 7});
  game.start();
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.draw(game.engine());
  ASSERT_TRUE(renderer.holdsImage("startBackdrop@2x.jpg"));

  game.toFirstQuestion();
  renderer.draw(game.engine());
  EXPECT_FALSE(renderer.holdsImage("startBackdrop@2x.jpg"));
  EXPECT_TRUE(renderer.holdsImage("env1@2x.jpg"));

  std::size_t afterFirst = 0, most = 0;
  for (int question = 1; question <= 12; ++question) {
    game.pass();
    renderer.draw(game.engine());
    if (question == 1) afterFirst = renderer.imageBytes() + renderer.textBytes();
    most = std::max(most, renderer.imageBytes() + renderer.textBytes());
    game.next();
    renderer.draw(game.engine());
    most = std::max(most, renderer.imageBytes() + renderer.textBytes());
  }
  // Every question shows another photo and other texts, yet what is held stays that of about
  // one screen and the one fading out.
  EXPECT_LE(most, afterFirst + Renderer::kTextBudget + (12u << 20));
  EXPECT_LE(renderer.textBytes(), Renderer::kTextBudget + (2u << 20));
}

// The answer buttons and lifelines come back on every question, the Next button on every result
// screen: once each kind of screen has shown, a later one's frames make no picture again, though
// the screen before was discarded: each screen names what the next one shows first, and only
// that is kept.
TEST(Renderer, AScreensButtonsAreKeptForTheNextScreenThatShowsThem) {
  const Size screen{1080, 1920};
  test::Game game({"Linux", screen, 7});
  game.start();
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.draw(game.engine());
  game.toFirstQuestion();
  renderer.draw(game.engine());
  game.pass();
  renderer.draw(game.engine());
  game.next();
  renderer.draw(game.engine());
  ASSERT_TRUE(renderer.holdsImage("template@2x.png"));
  const std::size_t afterFirstRound = renderer.imagesMade();
  for (int question = 2; question <= 8; ++question) {
    game.pass();
    renderer.draw(game.engine());
    EXPECT_TRUE(renderer.holdsImage("template@2x.png")) << "on the result screen " << question;
    // Nothing of the start screen is kept: no screen shows or names it any more.
    EXPECT_FALSE(renderer.holdsImage("start@2x.png"));
    EXPECT_LE(renderer.imageBytes(), std::size_t{1080} * 1620 * 4 * 2 + (3u << 20));
    game.next();
    renderer.draw(game.engine());
    EXPECT_TRUE(renderer.holdsImage("next1@2x.png")) << "on question " << question + 1;
  }
  EXPECT_EQ(renderer.imagesMade(), afterFirstRound);
}

// A size of a picture that a frame neither draws nor names goes once another size of the same
// picture is drawn (a button's face once it is pressed) or named ahead, and not before: a
// picture hidden for a while keeps its one size, and one named ahead stays beside the drawn one.
TEST(Renderer, ASizeOfAPictureNoLongerDrawnGoesOnceAnotherSizeOfItIsDrawn) {
  const Size screen{1080, 1620};
  FontSet fonts(ZQ_ASSET_DIR);
  struct Screen {
    explicit Screen(Canvas& canvas, FontSet& fonts) : renderer(canvas.sdl, ZQ_ASSET_DIR, fonts) {
      engine.setContent({800, 1200});
      engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, true));
      engine.stage().setMeasurer(&fonts);
      Group& group = engine.stage().sceneLayer().addGroup();
      next = &group.addButton("next1.png", 400, 900, 420, 130);
      face = &group.addButton("template.png", 400, 500, 740, 110);
    }
    Engine engine;
    Renderer renderer;
    Button* next = nullptr;
    Button* face = nullptr;
  };
  Canvas canvas(screen), pressedOnly(screen);
  Screen game(canvas, fonts);
  game.renderer.draw(game.engine);
  const std::size_t both = game.renderer.imageBytes();
  game.face->visible = false;  // not drawn for a while, and no other size of it is
  game.renderer.draw(game.engine);
  EXPECT_EQ(game.renderer.imageBytes(), both);

  game.next->scale *= 1.2;
  game.renderer.draw(game.engine);
  Screen fresh(pressedOnly, fonts);
  fresh.next->scale *= 1.2;
  fresh.renderer.draw(fresh.engine);
  EXPECT_EQ(game.renderer.imageBytes(), fresh.renderer.imageBytes())
      << "the unpressed face went, the hidden one stayed";

  // Named ahead at the size it had, it is made again and kept beside the pressed one.
  const std::size_t pressed = game.renderer.imageBytes();
  for (Screen* each : {&game, &fresh}) {
    each->engine.stage().ahead().addImage("next1.png", 400, 900, 420, 130);
    while (each->renderer.prepareAhead(each->engine)) {
    }
    each->renderer.draw(each->engine);
  }
  EXPECT_GT(game.renderer.imageBytes(), pressed);
  EXPECT_EQ(game.renderer.imageBytes(), fresh.renderer.imageBytes());
}

// The start screen names the first question's answer buttons and lifelines ahead: made while it
// stands still, they are what that question's first frame draws, so it makes no picture.
TEST(Renderer, TheFirstQuestionsButtonsAreMadeWhileTheStartScreenStands) {
  const Size screen{1080, 1920};
  test::Game game({"Linux", screen, 7});
  game.start();
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.draw(game.engine());
  EXPECT_FALSE(renderer.holdsImage("template@2x.png"));
  while (renderer.prepareAhead(game.engine())) {
  }
  EXPECT_FALSE(renderer.aheadPending(game.engine()));
  EXPECT_TRUE(renderer.holdsImage("template@2x.png"));
  EXPECT_TRUE(renderer.holdsImage("hints@2x.png"));
  // Kept, undrawn, through the start screen's frames.
  renderer.draw(game.engine());
  const std::size_t made = renderer.imagesMade();
  game.toFirstQuestion();
  renderer.draw(game.engine());
  EXPECT_EQ(renderer.imagesMade(), made);
  EXPECT_TRUE(renderer.holdsImage("skips@2x.png"));
}

// Every screen names what the next one draws first: made while it stands still (a few frames
// of it drawn meanwhile, past the text budget), the next screen's first frame makes no text and
// no picture, on the questions and on the result screens alike, the ad's over it included.
TEST(Renderer, TheNextScreensTextsAndPicturesAreMadeWhileTheScreenBeforeStands) {
  const Size screen{1080, 1920};
  test::Game game({"Linux", screen, 7});
  game.start();
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  // A host's frame: what waits for a frame to be out runs on the pass after it.
  auto present = [&] {
    renderer.draw(game.engine());
    game.engine().frameDrawn();
    game.wait(0);
  };
  auto standStill = [&] {
    present();
    for (int pass = 0; pass < 100 && renderer.prepareAhead(game.engine()); ++pass) {
    }
    EXPECT_FALSE(renderer.aheadPending(game.engine()));
    // Every text is made: no font size is held open while the screen stands.
    EXPECT_EQ(fonts.openSizes(), 0u);
    for (int frame = 0; frame < 3; ++frame) renderer.draw(game.engine());
  };
  auto firstFrameMakesNothing = [&](const std::string& where) {
    const std::size_t texts = renderer.textsMade(), images = renderer.imagesMade();
    renderer.draw(game.engine());
    EXPECT_EQ(renderer.textsMade(), texts) << where;
    EXPECT_EQ(renderer.imagesMade(), images) << where;
  };
  standStill();
  game.down("startButton");  // Start grows under the finger
  firstFrameMakesNothing("Start pressed");
  game.up("startButton").wait(kFadeToFirstQuestion);
  firstFrameMakesNothing("question 1");
  for (int question = 1; question <= 3; ++question) {
    standStill();
    game.pass();
    firstFrameMakesNothing("the result screen after question " + std::to_string(question));
    standStill();
    game.next();
    firstFrameMakesNothing("question " + std::to_string(question + 1));
  }

  // The ad's panels, texts and buttons, named ahead by the question before it.
  SimulatedAdNetwork ad(game.engine(), game.session().audio());
  ad.nameAhead(game.engine().stage().ahead());
  standStill();
  ad.show();
  firstFrameMakesNothing("the ad");
}

// The last result screen names the final score panel and the review panel after it once Next has
// slid in: their first frames, and the final panel's buttons when they come, make no text and no
// picture.
TEST(Renderer, TheFinalPanelsAreMadeWhileTheLastResultScreenStands) {
  const Size screen{1080, 1920};
  test::Game game({"Linux", screen, 7});
  game.start().toFirstQuestion().passUpTo(kQuestionCount);
  ASSERT_EQ(game.scene(), "next");
  game.wait(400);  // they are named a text a pass once Next has slid in
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.draw(game.engine());
  for (int pass = 0; pass < 200 && renderer.prepareAhead(game.engine()); ++pass) {
  }
  EXPECT_FALSE(renderer.aheadPending(game.engine()));
  for (int frame = 0; frame < 3; ++frame) renderer.draw(game.engine());
  auto firstFrameMakesNothing = [&](const std::string& where) {
    const std::size_t texts = renderer.textsMade(), images = renderer.imagesMade();
    renderer.draw(game.engine());
    EXPECT_EQ(renderer.textsMade(), texts) << where;
    EXPECT_EQ(renderer.imagesMade(), images) << where;
  };
  // Next grows under the finger (a face of its own, made in that frame), and the panel comes as
  // it is let go.
  game.down("nextButton");
  renderer.draw(game.engine());
  game.up("nextButton");
  ASSERT_TRUE(game.has("finalTitle"));
  firstFrameMakesNothing("the final panel");
  game.wait(kFinalButtonsDelay);
  ASSERT_TRUE(game.has("noButton"));
  firstFrameMakesNothing("the final panel's buttons");
  game.tap("noButton");
  ASSERT_TRUE(game.has("reviewText"));
  firstFrameMakesNothing("the review panel");
}

// The page's fonts arrive after its first screen: the texts that screen made ahead with the
// faces it had (the fallback face here) go when the font set reads its faces again, and are
// made again ahead with the arrived ones, so the next screen draws them in its own font.
TEST(Renderer, TextsMadeAheadBeforeTheFontsArriveAreMadeAgainWithThem) {
  const Size screen{1080, 1920};
  test::TempDir assets;
  std::filesystem::copy(ZQ_ASSET_DIR, assets.path(), std::filesystem::copy_options::recursive);
  const std::string font = FontSet::fileFor(kMarkerFelt);
  std::filesystem::rename(assets.file(font), assets.file("later.ttf"));
  testing::internal::CaptureStderr();  // the missing font is said
  test::Game game({"Linux", screen, 7, assets.path()});
  game.start();
  Canvas canvas(screen);
  FontSet fonts(assets.path());
  Renderer renderer(canvas.sdl, assets.path(), fonts);
  auto standStill = [&] {
    renderer.draw(game.engine());
    game.engine().frameDrawn();
    game.wait(0);
    for (int pass = 0; pass < 100 && renderer.prepareAhead(game.engine()); ++pass) {
    }
  };
  standStill();
  testing::internal::GetCapturedStderr();
  const std::size_t before = renderer.textsMade();
  std::filesystem::rename(assets.file("later.ttf"), assets.file(font));
  fonts.forgetFaces();
  EXPECT_TRUE(renderer.aheadPending(game.engine()));
  standStill();
  EXPECT_GT(renderer.textsMade(), before);
  const std::size_t made = renderer.textsMade();
  game.toFirstQuestion();
  renderer.draw(game.engine());
  EXPECT_EQ(renderer.textsMade(), made);
}

// Over a game, each screen names the next one's backdrop and the host lays it while the screen
// stands still: after the start screen no frame lays a backdrop, and no more than two screens
// of backdrops are ever held. The result screen and the next question come in alone, so from
// question 1 on the next one waits packed, three eighths of a screen, and each switch unpacks
// it into the going screen's texture. Its first pictures are named too, and from question 2 on
// no frame makes a picture.
TEST(Renderer, OverAGameEveryScreensBackdropIsLaidBeforeItsFirstFrame) {
  const Size screen{1080, 1920};
  const std::size_t oneScreen = std::size_t{1080} * 1620 * 4;
  test::Game game({"Linux", screen, 7});
  game.start();
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  std::size_t most = 0, mostPastStart = 0;
  bool pastStart = false;
  auto frameThenIdle = [&] {
    renderer.draw(game.engine());
    most = std::max(most, renderer.imageBytes());
    renderer.prepareAhead(game.engine());
    most = std::max(most, renderer.imageBytes());
    if (pastStart) mostPastStart = std::max(mostPastStart, renderer.backdropBytes());
  };
  frameThenIdle();
  const std::size_t laidAtStart = renderer.backdropsLaidInFrames();
  game.toFirstQuestion();
  renderer.draw(game.engine());
  const std::size_t oneBackdrop = renderer.backdropBytes();  // what the screen shows of it
  pastStart = true;
  frameThenIdle();
  // Pictures made in the frames from question 2 on: none, each screen's being kept from the
  // screen of its kind before (the Next button through the fade that empties its screen).
  std::size_t madeInFrames = 0;
  for (int question = 1; question <= 12; ++question) {
    std::size_t made = renderer.imagesMade();
    game.pass();
    frameThenIdle();
    if (question > 1) madeInFrames += renderer.imagesMade() - made;
    renderer.prepareAhead(game.engine());
    // The fade's first frame, then its end, where the question names its result screen.
    game.tap("nextButton");
    made = renderer.imagesMade();
    frameThenIdle();
    game.wait(kFadeToNextQuestion);
    renderer.draw(game.engine());
    madeInFrames += renderer.imagesMade() - made;
    most = std::max(most, renderer.imageBytes());
    renderer.prepareAhead(game.engine());
  }
  EXPECT_EQ(madeInFrames, 0u);
  EXPECT_EQ(renderer.backdropsLaidInFrames(), laidAtStart);
  EXPECT_LE(most, 2 * oneScreen + Renderer::kImageBudget / 4);
  // Beside it the next one waits packed, 1.5 bytes a pixel (and a column of colour more at an odd
  // width).
  EXPECT_GE(mostPastStart, oneBackdrop + oneBackdrop / 8 * 3);
  EXPECT_LE(mostPastStart, oneBackdrop + oneBackdrop / 8 * 3 + 2 * 1920);
}

TEST(Renderer, ATranslucentPanelIsEvenlyTranslucentWithRoundCorners) {
  const Size screen{800, 1200};
  Engine engine;
  engine.setContent(screen);
  engine.stage().overlayLayer().addRoundedRect(400, 600, 600, 400, 40, {255, 255, 255}, 0.5);
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.draw(engine);
  auto red = [&](int x, int y) { return (canvas.pixel(x, y) >> 16) & 0xff; };
  // Panel: x 100..699, y 400..799; corner radius 40.
  const int inside = red(400, 600);
  EXPECT_NEAR(inside, 128, 2);
  // The edge bands and the middle meet without a seam of double blending.
  for (auto [x, y] : {std::pair{400, 400},
                      {400, 439},
                      {400, 440},
                      {100, 600},
                      {120, 440},
                      {699, 700},
                      {400, 799}}) {
    EXPECT_EQ(red(x, y), inside) << x << "," << y;
  }
  // Corners are cut round; the inside of a corner's arc is filled.
  EXPECT_EQ(red(100, 400), 0);
  EXPECT_EQ(red(699, 799), 0);
  EXPECT_EQ(red(115, 415), inside);
  EXPECT_EQ(red(99, 600), 0);
}

TEST(Renderer, AFullScreenPhotoIsScaledOnceToWhatALinearStretchGives) {
  // 1.35 pixels a unit: the "@2x" photo (1600 x 2400) drawn at 1080 x 1620.
  const Size screen{1080, 1620};
  Engine engine;
  engine.setContent({800, 1200});
  engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, true));
  engine.stage().overlayLayer().addImage("env1.jpg", 400, 600, 800, 1200);
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.draw(engine);

  SDL_Surface* decoded = IMG_Load((std::string(ZQ_ASSET_DIR) + "/env1@2x.jpg").c_str());
  ASSERT_NE(decoded, nullptr);
  SDL_Surface* source = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_Surface* expected =
      SDL_CreateRGBSurfaceWithFormat(0, screen.w, screen.h, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_EQ(SDL_SoftStretchLinear(source, nullptr, expected, nullptr), 0);
  long long total = 0;
  int worst = 0;
  for (int y = 0; y < screen.h; ++y) {
    for (int x = 0; x < screen.w; ++x) {
      Uint32 a = canvas.pixel(x, y);
      Uint32 b = static_cast<const Uint32*>(expected->pixels)[y * expected->pitch / 4 + x];
      for (int shift = 0; shift < 24; shift += 8) {
        int d =
            std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff));
        total += d;
        worst = std::max(worst, d);
      }
    }
  }
  // Rounding and where each filter samples differ a little; a shifted, stretched or
  // mis-ordered picture differs by far more.
  EXPECT_LT(static_cast<double>(total) / (3.0 * screen.w * screen.h), 2.0);
  EXPECT_LT(worst, 96);
  SDL_FreeSurface(expected);
  SDL_FreeSurface(source);
  SDL_FreeSurface(decoded);
}

// Mean and worst difference of the colour channels of two canvases of one size.
std::pair<double, int> difference(const Canvas& a, const Canvas& b, Size size) {
  long long total = 0;
  int worst = 0;
  for (int y = 0; y < size.h; ++y) {
    for (int x = 0; x < size.w; ++x) {
      for (int shift = 0; shift < 24; shift += 8) {
        int d = std::abs(static_cast<int>((a.pixel(x, y) >> shift) & 0xff) -
                         static_cast<int>((b.pixel(x, y) >> shift) & 0xff));
        total += d;
        worst = std::max(worst, d);
      }
    }
  }
  return {static_cast<double>(total) / (3.0 * size.w * size.h), worst};
}

// A backdrop that waited packed keeps each pixel's brightness but one colour for each 2 x 2
// block: beside the one laid straight into a texture, over the game's backdrops at 1080 x 1620
// its channels differ by 0.7 at most on average, and by up to 59 on a few sharp colour edges
// (the start screen's title).
void expectAsLaid(const Canvas& laid, const Canvas& unpacked, Size size) {
  const auto [mean, worst] = difference(laid, unpacked, size);
  EXPECT_LT(mean, 1.0);
  EXPECT_LE(worst, 64) << mean;
}

// An opaque picture first in a backdrop that is not laid in line by line (a PNG here; every
// picture in the browser) is scaled into the part of the backdrop shown, as the whole picture
// scaled, placed over black and cut there would be: partly off the sides, or inside with black
// around it.
TEST(Renderer, AnOpaqueFirstPictureIsScaledIntoThePartShown) {
  test::TempDir dir;
  const Size source{400, 600};
  SDL_Surface* art =
      SDL_CreateRGBSurfaceWithFormat(0, source.w, source.h, 24, SDL_PIXELFORMAT_RGB24);
  ASSERT_NE(art, nullptr);
  for (int y = 0; y < source.h; ++y) {
    auto* row = static_cast<Uint8*>(art->pixels) + y * art->pitch;
    for (int x = 0; x < source.w; ++x) {
      row[x * 3] = static_cast<Uint8>(x * 255 / source.w);
      row[x * 3 + 1] = static_cast<Uint8>(y * 255 / source.h);
      row[x * 3 + 2] = static_cast<Uint8>(((x / 40 + y / 40) % 2) * 120 + 60);
    }
  }
  const std::string path = dir.file("art.png");
  ASSERT_EQ(IMG_SavePNG(art, path.c_str()), 0) << IMG_GetError();
  SDL_Surface* wide = SDL_ConvertSurfaceFormat(art, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_FreeSurface(art);
  ASSERT_NE(wide, nullptr);

  const Size screen{440, 800};
  const SDL_Rect shown{0, 0, screen.w, screen.h};
  for (const SDL_Rect rect : {SDL_Rect{-60, -20, 560, 840}, SDL_Rect{40, 30, 280, 420}}) {
    SCOPED_TRACE(std::to_string(rect.x) + "," + std::to_string(rect.y));
    Canvas expected(screen);
    SDL_FillRect(expected.surface, nullptr, 0xff000000);
    SDL_Surface* scaled =
        SDL_CreateRGBSurfaceWithFormat(0, rect.w, rect.h, 32, SDL_PIXELFORMAT_XRGB8888);
    ASSERT_EQ(SDL_SoftStretchLinear(wide, nullptr, scaled, nullptr), 0);
    SDL_Rect to = rect;
    SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(scaled, nullptr, expected.surface, &to);
    SDL_FreeSurface(scaled);
    for (bool direct : {true, false}) {
      SCOPED_TRACE(direct ? "written into the texture" : "from a surface");
      Canvas drawn(screen);
      BackdropCache cache;
      const auto picture =
          cache.picture(drawn.sdl, direct, {{"art.png", path, rect, 1.0}}, shown, 1);
      ASSERT_NE(picture.texture, nullptr) << SDL_GetError();
      SDL_RenderCopy(drawn.sdl, picture.texture, nullptr, &shown);
      SDL_RenderPresent(drawn.sdl);
      const auto [mean, worst] = difference(drawn, expected, screen);
      // Where SDL's filter samples moves by under a pixel when it scales a part, which shows
      // only on the squares' sharp edges; a part cut in the wrong place differs by far more.
      EXPECT_LT(mean, 1.0);
      EXPECT_LE(worst, 96);
    }
  }
  SDL_FreeSurface(wide);
}

// The start screen's layers at 1.35 pixels a unit, larger than the content area so the sides
// are cut off: a JPEG at 0.8 over black, a trimmed PNG, a JPEG at 0.2 over both.
void addStartLayers(Group& group, bool backdrop) {
  for (auto [file, alpha] :
       {std::pair{"startPage.png", 0.8}, {"title.png", 1.0}, {"trevik5.jpg", 0.2}}) {
    Image& image = group.addImage(file, 400, 600, 1000, 1500);
    image.alpha = alpha;
    image.backdrop = backdrop;
  }
}

// A copy of the baked asset folder without the start screen's baked backdrop, as a folder with
// start pictures of its own has.
std::string assetsWithoutBakedBackdrop(const test::TempDir& dir) {
  namespace fs = std::filesystem;
  const std::string copy = dir.file("assets");
  fs::copy(ZQ_ASSET_DIR, copy, fs::copy_options::recursive);
  for (const char* file : {"startBackdrop.jpg", "startBackdrop@2x.jpg"}) {
    fs::remove(fs::path(copy) / file);
  }
  return copy;
}

bool holdsAnyOf(const Renderer& renderer, const std::string& name) {
  for (const char* ending : {".png", ".jpg", "@2x.png", "@2x.jpg"}) {
    if (renderer.holdsImage(name + ending)) return true;
  }
  return false;
}

TEST(Renderer, TheStartScreenDrawsItsBakedBackdropWhenThereAndLaysItTogetherWhenNot) {
  test::TempDir dir;
  const std::string without = assetsWithoutBakedBackdrop(dir);
  struct Case {
    Size screen;
    const char* baked;  // the file drawn where the folder has it
  };
  for (const Case& c :
       {Case{{1080, 1920}, "startBackdrop@2x.jpg"}, Case{{640, 960}, "startBackdrop.jpg"}}) {
    SCOPED_TRACE(c.baked);
    Canvas bakedCanvas(c.screen), laidCanvas(c.screen);
    for (bool baked : {true, false}) {
      test::Game::Options options{"Linux", c.screen, 7, baked ? ZQ_ASSET_DIR : without};
      test::Game game(options);
      game.start();
      FontSet fonts(options.assetDir);
      Renderer renderer((baked ? bakedCanvas : laidCanvas).sdl, options.assetDir, fonts);
      renderer.draw(game.engine());
      EXPECT_EQ(renderer.holdsImage(c.baked), baked);
      for (const char* layer : {"startPage", "title", "trevik5"}) {
        EXPECT_EQ(holdsAnyOf(renderer, layer), !baked) << layer;
      }
    }
    // The JPEG's one more lossy step, and the pictures mixed before they are scaled, set them
    // a little apart; a wrong opacity, order or placement is far more.
    const auto [mean, worst] = difference(bakedCanvas, laidCanvas, c.screen);
    EXPECT_LT(mean, 1.6);
    EXPECT_LE(worst, 100);
  }
}

TEST(Renderer, ABakedBackdropWhosePicturesChangeIsLaidTogetherFromThem) {
  const Size screen{1080, 1920};
  Engine engine;
  engine.setContent({800, 1200});
  engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, true));
  Group& layer = engine.stage().overlayLayer();
  addStartLayers(layer, true);
  for (const auto& child : layer.children()) {
    auto& image = static_cast<Image&>(*child);
    image.baked = Image::Baked{"startBackdrop@2x.jpg", image.alpha, 3};
  }
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.draw(engine);
  ASSERT_TRUE(renderer.holdsImage("startBackdrop@2x.jpg"));
  // Another opacity, and then one picture fewer: neither is what was baked.
  layer.children().back()->alpha = 0.5;
  renderer.draw(engine);
  EXPECT_FALSE(renderer.holdsImage("startBackdrop@2x.jpg"));
  EXPECT_TRUE(renderer.holdsImage("trevik5@2x.jpg"));
  layer.children().back()->alpha = 0.2;
  layer.children().back()->visible = false;
  renderer.draw(engine);
  EXPECT_FALSE(renderer.holdsImage("startBackdrop@2x.jpg"));
  EXPECT_TRUE(holdsAnyOf(renderer, "startPage"));
  layer.children().back()->visible = true;
  renderer.draw(engine);
  EXPECT_TRUE(renderer.holdsImage("startBackdrop@2x.jpg"));
}

// Every frame leaves nothing of what was there before: the letterbox bars are black, and the
// content area is cleared unless an opaque backdrop covers all of it.
TEST(Renderer, AFrameLeavesNothingOfThePreviousOneWhetherOrNotItClears) {
  struct Case {
    const char* name;
    Size canvas;           // 1080 x 1920: no bars; 1200 x 1920: bars at the sides
    double backdropAlpha;  // 0: no backdrop at all
  };
  for (const Case& c :
       {Case{"opaque backdrop", {1080, 1920}, 1.0},
        Case{"opaque backdrop, letterboxed", {1200, 1920}, 1.0},
        Case{"backdrop fading in", {1080, 1920}, 0.5}, Case{"nothing", {1200, 1920}, 0.0}}) {
    SCOPED_TRACE(c.name);
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas stale(c.canvas), fresh(c.canvas);
    for (Canvas* canvas : {&stale, &fresh}) {
      const Uint32 fill = canvas == &stale ? 0xffff0000 : 0xff000000;  // red, or black
      SDL_FillRect(canvas->surface, nullptr, fill);
      Engine engine;
      engine.setContent({800, 1422});
      engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, true));
      if (c.backdropAlpha > 0) {
        Group& group = engine.stage().overlayLayer();
        Image& env = group.addImage("env1.jpg", 400, 711, 949, 1422);
        env.backdrop = true;
        group.alpha = c.backdropAlpha;
      }
      Renderer renderer(canvas->sdl, ZQ_ASSET_DIR, fonts);
      renderer.draw(engine);
    }
    EXPECT_EQ(difference(stale, fresh, c.canvas).second, 0);
  }
}

TEST(Renderer, BackdropLayersDrawnAsOnePictureLookAsTheyDoApartAndHoldOneScreen) {
  const Size screen{1080, 1920};
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas apart(screen), together(screen);
  std::size_t bytesApart = 0, bytesTogether = 0;
  for (bool backdrop : {false, true}) {
    Engine engine;
    engine.setContent({800, 1200});
    engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, true));
    addStartLayers(engine.stage().overlayLayer(), backdrop);
    Canvas& canvas = backdrop ? together : apart;
    Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
    renderer.draw(engine);
    renderer.draw(engine);  // the second frame copies what the first one made
    (backdrop ? bytesTogether : bytesApart) = renderer.imageBytes();
    EXPECT_TRUE(renderer.holdsImage("trevik5@2x.jpg"));
    if (!backdrop) continue;
    // A layer that changes makes the picture again, and the old one goes.
    auto& layers = engine.stage().overlayLayer().children();
    layers.back()->alpha = 0.5;
    renderer.draw(engine);
    EXPECT_EQ(renderer.imageBytes(), bytesTogether);
    EXPECT_GT(difference(apart, together, screen).first, 2.0);
    layers.back()->alpha = 0.2;
    renderer.draw(engine);
  }
  auto [mean, worst] = difference(apart, together, screen);
  EXPECT_LT(mean, 1.0);
  EXPECT_LE(worst, 8);
  // One texture of what the content area shows (1080 x 1620), where apart there are two full
  // pictures and the title.
  EXPECT_EQ(bytesTogether, std::size_t{1080} * 1620 * 4);
  EXPECT_GT(bytesApart, 2 * bytesTogether);
}

// An engine drawing `screen` from the pictures in `assets`, at base scale.
void showIn(Engine& engine, Size screen, const std::string& assets) {
  engine.setContent(screen);
  engine.stage().setImageChooser(ImageChooser(assets, false));
}

// env1 with a photo over it at 0.4, as the question and result screens lay them.
void showOver(Group& group, const char* photo, bool backdrop) {
  group.removeAll();
  for (auto [file, alpha] : {std::pair{"env1.jpg", 1.0}, {photo, 0.4}}) {
    Image& image = group.addImage(file, 400, 600, 800, 1200);
    image.alpha = alpha;
    image.backdrop = backdrop;
  }
}

TEST(Renderer, TheNextScreensBackdropIsLaidAheadAndItsFirstFrameCopiesIt) {
  // Whether the next screen is drawn over this one as it goes or comes in alone, its backdrop
  // waits packed, 1.5 bytes a pixel. Where the renderer draws planar textures, one drawn over
  // this screen waits as one, which its first frames draw as it is; once it has been drawn alone
  // and nothing moves, it is made a plain texture.
  for (auto [alone, planar] :
       {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::string(alone ? "comes in alone" : "drawn over the screen before") +
                 (planar ? ", planar" : ""));
    const std::size_t waiting = std::size_t{800} * 1200 * 3 / 2;
    test::TempDir assets;
    for (const char* file : {"env1.jpg", "trevik1.jpg", "trevik2.jpg"}) {
      std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
    }
    const Size screen{800, 1200};
    const std::size_t oneScreen = std::size_t{800} * 1200 * 4;
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas canvas(screen), apart(screen);
    Engine engine;
    showIn(engine, screen, assets.path());
    Renderer renderer(canvas.sdl, assets.path(), fonts);
    renderer.layBackdropsAheadPlanar(planar);
    showOver(engine.stage().overlayLayer(), "trevik1.jpg", true);
    showOver(engine.stage().ahead(), "trevik2.jpg", true);
    engine.stage().setAheadComesAlone(alone);
    renderer.draw(engine);
    // The screen's own backdrop alone: nothing of it is kept for the next one.
    EXPECT_EQ(renderer.imageBytes(), oneScreen);
    EXPECT_EQ(renderer.backdropsLaidInFrames(), 1u);
    ASSERT_TRUE(renderer.aheadPending(engine));
    EXPECT_TRUE(renderer.prepareAhead(engine));
    EXPECT_FALSE(renderer.aheadPending(engine));
    EXPECT_FALSE(renderer.prepareAhead(engine));
    EXPECT_EQ(renderer.imageBytes(), oneScreen + waiting);
    // It stays through the frames before the switch, never drawn.
    renderer.draw(engine);
    renderer.draw(engine);
    EXPECT_EQ(renderer.imageBytes(), oneScreen + waiting);

    // The next screen: its pictures can no longer be read, yet its first frame shows them, and
    // nothing of the screen before is left.
    std::filesystem::remove(assets.file("env1.jpg"));
    std::filesystem::remove(assets.file("trevik2.jpg"));
    showOver(engine.stage().overlayLayer(), "trevik2.jpg", true);
    testing::internal::CaptureStderr();
    renderer.draw(engine);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(renderer.backdropsLaidInFrames(), 1u);
    if (planar && !alone) {
      EXPECT_EQ(renderer.imageBytes(), waiting);
      ASSERT_TRUE(renderer.aheadPending(engine));
      EXPECT_TRUE(renderer.prepareAhead(engine));
      EXPECT_FALSE(renderer.aheadPending(engine));
      renderer.draw(engine);
    }
    EXPECT_EQ(renderer.imageBytes(), oneScreen);

    for (const char* file : {"env1.jpg", "trevik2.jpg"}) {
      std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
    }
    Engine separate;
    showIn(separate, screen, assets.path());
    showOver(separate.stage().overlayLayer(), "trevik2.jpg", false);
    Renderer apartRenderer(apart.sdl, assets.path(), fonts);
    apartRenderer.draw(separate);
    expectAsLaid(apart, canvas, screen);
    // As the picture a frame lays itself.
    Engine inFrame;
    showIn(inFrame, screen, assets.path());
    showOver(inFrame.stage().overlayLayer(), "trevik2.jpg", true);
    Canvas laidInFrame(screen);
    Renderer inFrameRenderer(laidInFrame.sdl, assets.path(), fonts);
    inFrameRenderer.draw(inFrame);
    expectAsLaid(laidInFrame, canvas, screen);

    // Named no more, it goes with the next frame.
    engine.stage().ahead().removeAll();
    showOver(engine.stage().overlayLayer(), "trevik1.jpg", true);
    showOver(engine.stage().ahead(), "trevik1.jpg", true);
    renderer.draw(engine);
    EXPECT_FALSE(renderer.prepareAhead(engine));  // the screen's own, held already
    engine.stage().ahead().removeAll();
    renderer.draw(engine);
    EXPECT_EQ(renderer.imageBytes(), oneScreen);
  }
}

// A line named ahead is made in slices: its glyphs a few a pass, then the line from them, so a
// large line on a slow CPU never holds one pass for long. One glyph a pass here: seven glyphs,
// then the line; the screen that shows it then draws it without making it again.
TEST(Renderer, ALineNamedAheadIsMadeAGlyphAtATimeThenWhole) {
  const Size screen{800, 1200};
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas canvas(screen);
  Engine engine;
  engine.stage().setMeasurer(&fonts);
  showIn(engine, screen, ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.setAheadSlice(0);
  const TextStyle style{kChalkduster, 85, 0, Align::Center, {255, 214, 64}};
  engine.stage().ahead().addText(style, "Encore!", 400, 300);
  renderer.draw(engine);
  const std::size_t before = renderer.textsMade();
  int passes = 0;
  while (renderer.aheadPending(engine) && passes < 20) {
    EXPECT_EQ(renderer.textsMade(), before) << "after pass " << passes;
    EXPECT_TRUE(renderer.prepareAhead(engine));
    ++passes;
  }
  EXPECT_EQ(passes, 8);
  EXPECT_EQ(renderer.textsMade(), before + 1);
  engine.stage().overlayLayer().addText(style, "Encore!", 400, 300);
  renderer.draw(engine);
  EXPECT_EQ(renderer.textsMade(), before + 1);
}

// A line's texture keeps only the pixels its glyphs touch, not the clear rows and columns of
// its box (from the font's highest ascent to its lowest descent): it is drawn exactly as the
// whole box blended at its place, in every alignment, and takes less memory than the box.
TEST(Renderer, ALineKeepsOnlyThePixelsItsGlyphsTouch) {
  const Size screen{800, 400};
  FontSet fonts(ZQ_ASSET_DIR);
  struct Case {
    const char* line;
    TextStyle style;
  };
  for (const Case& c : {Case{"ace", {kArial, 90, 0, Align::Center, {255, 255, 255}}},
                        Case{"Typography", {kChalkduster, 70, 0, Align::Left, {255, 214, 64}}},
                        Case{"Right, gap!", {kMarkerFelt, 60, 0, Align::Right, {40, 200, 90}}}}) {
    SCOPED_TRACE(c.line);
    Engine engine;
    engine.stage().setMeasurer(&fonts);
    showIn(engine, screen, ZQ_ASSET_DIR);
    const Text& text = engine.stage().overlayLayer().addText(c.style, c.line, 400, 200);
    Canvas drawn(screen), whole(screen);
    Renderer renderer(drawn.sdl, ZQ_ASSET_DIR, fonts);
    renderer.draw(engine);
    SDL_RenderFlush(drawn.sdl);

    // The whole box, placed as the laid-out text places it, over the same black.
    const int size = c.style.size;
    UniqueSurface box(
        TTF_RenderUTF8_Blended(fonts.forText(c.style.font, size, c.line), c.line,
                               {c.style.color.r, c.style.color.g, c.style.color.b, 255}));
    ASSERT_TRUE(box);
    const double boxLeft = 400 - text.width / 2, boxTop = 200 - text.height / 2;
    double left = boxLeft;
    if (c.style.align == Align::Center) left = boxLeft + (text.width - box->w) / 2;
    if (c.style.align == Align::Right) left = boxLeft + text.width - box->w;
    const SDL_Rect at{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(boxTop)),
                      box->w, box->h};
    SDL_SetRenderDrawColor(whole.sdl, 0, 0, 0, 255);
    SDL_RenderClear(whole.sdl);
    UniqueTexture texture(SDL_CreateTextureFromSurface(whole.sdl, box.get()));
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(whole.sdl, texture.get(), nullptr, &at);
    SDL_RenderFlush(whole.sdl);

    EXPECT_EQ(difference(drawn, whole, screen).second, 0);
    EXPECT_LT(renderer.textBytes(), pixelBytes(box->w, box->h) * 9 / 10);
  }
}

// A picture named ahead again after it went (the ad's buttons, each ad, trimmed after the one
// before) is made ahead again, not left to the screen's first frame.
TEST(Renderer, APictureNamedAheadAgainAfterItWentIsMadeAheadAgain) {
  const Size screen{800, 1200};
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas canvas(screen);
  Engine engine;
  showIn(engine, screen, ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  // Over a megabyte of pixels: it goes as soon as nothing shows it or names it.
  auto name = [&] { engine.stage().ahead().addImage("template.png", 400, 600, 800, 400); };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    name();
    renderer.draw(engine);
    ASSERT_TRUE(renderer.aheadPending(engine));
    EXPECT_TRUE(renderer.prepareAhead(engine));
    EXPECT_TRUE(renderer.holdsImage("template.png"));
    engine.stage().ahead().removeAll();
    renderer.draw(engine);
    EXPECT_FALSE(renderer.holdsImage("template.png"));
  }
}

// Where a backdrop over an opaque picture is drawn as its pictures (the browser build), the
// next screen's pictures are made ahead at the size that screen draws them, kept undrawn until
// it shows, and its first frame draws them without reading a file.
// A screen fading in over the one before it, its backdrop laid ahead and waiting packed, looks
// in every frame of the fade as it does with both backdrops made as textures in the frame, while
// only one screen of texture is held beside the packed pixels; the first frame without the going
// screen takes over its texture.
TEST(Renderer, ABackdropFadingInOverTheGoingOneIsDrawnFromItsPackedPixels) {
  test::TempDir assets;
  for (const char* file : {"env1.jpg", "trevik1.jpg", "trevik2.jpg"}) {
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
  }
  const Size screen{800, 1200};
  const std::size_t oneScreen = std::size_t{800} * 1200 * 4;
  const std::size_t packed = oneScreen / 8 * 3;
  FontSet fonts(ZQ_ASSET_DIR);
  struct Screens {
    Engine engine;
    Group* going = nullptr;
    Group* coming = nullptr;
    void set(double progress) {
      going->alpha = 1 - progress;
      coming->alpha = progress;
      going->visible = progress < 1;
      coming->visible = progress > 0;
    }
  };
  auto screensIn = [&](Screens& screens) {
    showIn(screens.engine, screen, assets.path());
    screens.going = &screens.engine.stage().overlayLayer().addGroup();
    screens.coming = &screens.engine.stage().overlayLayer().addGroup();
    showOver(*screens.going, "trevik1.jpg", true);
    showOver(*screens.coming, "trevik2.jpg", true);
    screens.set(0);
  };
  Screens fading;
  screensIn(fading);
  showOver(fading.engine.stage().ahead(), "trevik2.jpg", true);
  Canvas canvas(screen);
  Renderer renderer(canvas.sdl, assets.path(), fonts);
  renderer.draw(fading.engine);
  while (renderer.prepareAhead(fading.engine)) {
  }
  EXPECT_EQ(renderer.imageBytes(), oneScreen + packed);

  for (double progress : {0.2, 0.6, 1.0}) {
    SCOPED_TRACE(progress);
    fading.set(progress);
    renderer.draw(fading.engine);
    Screens laidInFrame;
    screensIn(laidInFrame);
    laidInFrame.set(progress);
    Canvas expected(screen);
    Renderer expectedRenderer(expected.sdl, assets.path(), fonts);
    expectedRenderer.draw(laidInFrame.engine);
    expectAsLaid(expected, canvas, screen);
    if (progress < 1) {
      EXPECT_GT(renderer.imageBytes(), oneScreen + packed);
      EXPECT_LT(renderer.imageBytes(), oneScreen + packed + oneScreen / 16);
    } else {
      EXPECT_EQ(renderer.imageBytes(), oneScreen);
    }
  }
  EXPECT_EQ(renderer.backdropsLaidInFrames(), 1u);
}

TEST(Renderer, TheNextScreensPicturesAreMadeAheadWhereBackdropsAreDrawnApart) {
  test::TempDir assets;
  for (const char* file : {"env1.jpg", "trevik1.jpg", "trevik2.jpg"}) {
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
  }
  const Size screen{800, 1200};
  const std::size_t oneScreen = std::size_t{800} * 1200 * 4;
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas canvas(screen), fresh(screen);
  Engine engine;
  showIn(engine, screen, assets.path());
  Renderer renderer(canvas.sdl, assets.path(), fonts);
  renderer.drawBackdropsOverOpaqueAsPictures(true);
  showOver(engine.stage().overlayLayer(), "trevik1.jpg", true);
  showOver(engine.stage().ahead(), "trevik2.jpg", true);
  renderer.draw(engine);
  EXPECT_EQ(renderer.imageBytes(), 2 * oneScreen);  // env1 and trevik1, each a picture
  EXPECT_FALSE(renderer.holdsImage("trevik2.jpg"));
  ASSERT_TRUE(renderer.aheadPending(engine));
  EXPECT_TRUE(renderer.prepareAhead(engine));
  EXPECT_FALSE(renderer.aheadPending(engine));
  EXPECT_FALSE(renderer.prepareAhead(engine));
  // env1 is shared: only trevik2 is new, and it stays through the frames before the switch.
  renderer.draw(engine);
  renderer.draw(engine);
  EXPECT_TRUE(renderer.holdsImage("trevik2.jpg"));
  EXPECT_EQ(renderer.imageBytes(), 3 * oneScreen);

  // The next screen: its files can no longer be read, yet its first frame shows them, as a
  // renderer that reads them draws them.
  std::filesystem::remove(assets.file("env1.jpg"));
  std::filesystem::remove(assets.file("trevik2.jpg"));
  engine.stage().ahead().removeAll();
  showOver(engine.stage().overlayLayer(), "trevik2.jpg", true);
  testing::internal::CaptureStderr();
  renderer.draw(engine);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(renderer.imageBytes(), 2 * oneScreen);  // trevik1 went with its screen
  for (const char* file : {"env1.jpg", "trevik2.jpg"}) {
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
  }
  Engine other;
  showIn(other, screen, assets.path());
  showOver(other.stage().overlayLayer(), "trevik2.jpg", true);
  Renderer freshRenderer(fresh.sdl, assets.path(), fonts);
  freshRenderer.drawBackdropsOverOpaqueAsPictures(true);
  freshRenderer.draw(other);
  auto [mean, worst] = difference(fresh, canvas, screen);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(worst, 0);
}

// Where a backdrop is drawn as its pictures (the page), its opaque first picture covering the
// content is the frame's clear: no whole screen is cleared under it. At full opacity the screen
// is the one the laid backdrop draws; fading in over nothing, the first picture is copied
// darkened, the pixels it would give blended over the clear's black. A picture that covers only
// part of the content is still drawn over black: the canvas starts red, so a missed clear shows.
TEST(Renderer, ABackdropDrawnAsItsPicturesIsItsOwnClear) {
  test::TempDir assets;
  for (const char* file : {"env1.jpg", "trevik1.jpg"}) {
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
  }
  const Size screen{400, 600};
  const std::uint64_t onePicture = std::uint64_t{400} * 600;
  FontSet fonts(ZQ_ASSET_DIR);
  struct Case {
    const char* what;
    double width, height, opacity;
    std::uint64_t filled;  // the pixels the frame writes
  };
  const Case cases[] = {
      {"covering the content", 400, 600, 1.0, 2 * onePicture},
      {"inside the content", 200, 300, 1.0, onePicture + 2 * onePicture / 4},
      {"fading in over nothing", 400, 600, 0.5, 2 * onePicture},
      {"fading in, inside the content", 200, 300, 0.5, onePicture + 2 * onePicture / 4},
  };
  // The backdrop's pictures in the overlay, and with `blackFirst` a black panel over all of the
  // content before them, which the backdrop then blends over.
  auto scene = [&](Engine& engine, const Case& c, bool blackFirst) {
    showIn(engine, screen, assets.path());
    Group& overlay = engine.stage().overlayLayer();
    if (blackFirst) overlay.addRoundedRect(200, 300, 400, 600, 0, Color{0, 0, 0}, 1.0);
    for (auto [file, alpha] : {std::pair{"env1.jpg", 1.0}, {"trevik1.jpg", 0.4}}) {
      Image& image = overlay.addImage(file, 200, 300, c.width, c.height);
      image.alpha = alpha;
      image.backdrop = true;
    }
    overlay.alpha = c.opacity;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas drawn(screen), reference(screen);
    for (Canvas* canvas : {&drawn, &reference}) {
      SDL_SetRenderDrawColor(canvas->sdl, 255, 0, 0, 255);
      SDL_RenderClear(canvas->sdl);
    }
    Engine engine;
    scene(engine, c, false);
    Renderer renderer(drawn.sdl, assets.path(), fonts);
    renderer.drawBackdropsOverOpaqueAsPictures(true);
    renderer.leaveOutWhatPanelsCover(false);
    renderer.draw(engine);
    EXPECT_EQ(renderer.filledPixels(), c.filled);
    const Uint32 corner = drawn.pixel(0, 0) & 0xffffff;
    if (c.width < 400) {
      EXPECT_EQ(corner, 0u);  // black around the picture
    }
    EXPECT_NE(corner, 0xff0000u);
    // At full opacity, as the laid backdrop; faded, as its pictures blended over black.
    Engine other;
    scene(other, c, c.opacity < 1);
    Renderer referenceRenderer(reference.sdl, assets.path(), fonts);
    referenceRenderer.drawBackdropsOverOpaqueAsPictures(c.opacity < 1);
    referenceRenderer.leaveOutWhatPanelsCover(false);
    referenceRenderer.draw(other);
    const auto [mean, worst] = difference(drawn, reference, screen);
    EXPECT_LT(mean, 0.5);
    EXPECT_LE(worst, 2);
  }
}

// Where a backdrop is drawn as its pictures on a renderer that renders into textures (the page),
// once nothing moves the current screen's pictures, and the next screen's once they are made
// ahead, are drawn into one texture each: every frame after, the next screen's first ones too,
// copies one screen for the backdrop instead of copying one picture and blending another over it,
// the dark panel over it being that copy darkened, and shows the same pixels. The pictures go
// once composed, so the screens are held as one texture each, not as three pictures.
TEST(Renderer, ABackdropDrawnAsItsPicturesIsComposedIntoOneTextureBetweenFrames) {
  test::TempDir assets;
  for (const char* file : {"env1.jpg", "trevik1.jpg", "trevik2.jpg"}) {
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
  }
  const Size screen{800, 1200};
  const std::uint64_t onePicture = std::uint64_t{800} * 1200;
  const std::size_t oneScreen = std::size_t{800} * 1200 * 4;
  const SDL_Rect panel{40, 100, 720, 1000};
  const std::uint64_t panelPixels = std::uint64_t{720} * 1000;
  FontSet fonts(ZQ_ASSET_DIR);
  // The photo's backdrop with a square dark panel over it, as the result screen lays them.
  auto show = [&](Engine& engine, const char* photo) {
    Group& overlay = engine.stage().overlayLayer();
    showOver(overlay, photo, true);
    overlay.addRoundedRect(panel.x + panel.w / 2.0, panel.y + panel.h / 2.0, panel.w, panel.h, 0,
                           Color{0, 0, 0}, 0.5);
  };
  // The same screen drawn by a renderer that draws the pictures every frame.
  auto apart = [&](const char* photo, Canvas& canvas) {
    Engine engine;
    showIn(engine, screen, assets.path());
    show(engine, photo);
    Renderer renderer(canvas.sdl, assets.path(), fonts);
    renderer.drawBackdropsOverOpaqueAsPictures(true);
    renderer.leaveOutWhatPanelsCover(false);
    renderer.draw(engine);
    EXPECT_EQ(renderer.filledPixels(), 2 * onePicture + panelPixels);
  };

  Canvas canvas(screen);
  // The frame just drawn shows the same pixels as the photo's screen drawn apart.
  auto expectAsDrawnApart = [&](const char* photo) {
    Canvas reference(screen);
    apart(photo, reference);
    const auto [mean, worst] = difference(canvas, reference, screen);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(worst, 0);
  };
  Engine engine;
  showIn(engine, screen, assets.path());
  show(engine, "trevik1.jpg");
  showOver(engine.stage().ahead(), "trevik2.jpg", true);
  Renderer renderer(canvas.sdl, assets.path(), fonts);
  renderer.drawBackdropsOverOpaqueAsPictures(true);
  renderer.composeBackdropPictures(true);
  renderer.leaveOutWhatPanelsCover(false);
  renderer.draw(engine);
  EXPECT_EQ(renderer.filledPixels(), 2 * onePicture + panelPixels);  // drawn apart at first
  for (int pass = 0; pass < 8 && renderer.aheadPending(engine); ++pass) {
    renderer.prepareAhead(engine);
  }
  EXPECT_FALSE(renderer.aheadPending(engine));
  EXPECT_EQ(renderer.imageBytes(), 2 * oneScreen);  // this screen's and the next one's, composed
  EXPECT_EQ(renderer.backdropBytes(), 2 * oneScreen);
  const std::size_t picturesMade = renderer.imagesMade();

  renderer.draw(engine);
  EXPECT_EQ(renderer.filledPixels(), onePicture);
  expectAsDrawnApart("trevik1.jpg");

  // The next screen comes in alone: its first frame copies its composed backdrop, and the one
  // before goes with its screen.
  engine.stage().ahead().removeAll();
  show(engine, "trevik2.jpg");
  renderer.draw(engine);
  EXPECT_EQ(renderer.filledPixels(), onePicture);
  EXPECT_EQ(renderer.imagesMade(), picturesMade);
  EXPECT_EQ(renderer.backdropsLaidInFrames(), 0u);
  EXPECT_EQ(renderer.imageBytes(), oneScreen);
  expectAsDrawnApart("trevik2.jpg");

  // A backdrop that went with its screen is composed again when a later screen shows it (the
  // result screen's, the same after every question).
  showOver(engine.stage().ahead(), "trevik1.jpg", true);
  for (int pass = 0; pass < 8 && renderer.aheadPending(engine); ++pass) {
    renderer.prepareAhead(engine);
  }
  engine.stage().ahead().removeAll();
  show(engine, "trevik1.jpg");
  renderer.draw(engine);
  EXPECT_EQ(renderer.filledPixels(), onePicture);
  EXPECT_EQ(renderer.backdropsLaidInFrames(), 0u);
}

// On a screen large enough that the current screen's pictures and the next one's are over the
// image budget (a phone's 1170 x 2532 canvas in the browser), the pictures made ahead are kept
// through the frames before the switch all the same.
TEST(Renderer, PicturesMadeAheadOutlastFramesOverTheImageBudget) {
  test::TempDir assets;
  for (const char* file : {"env1.jpg", "trevik1.jpg", "trevik2.jpg"}) {
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
  }
  const Size screen{1800, 2700};
  ASSERT_GT(3 * std::size_t{1800} * 2700 * 4, Renderer::kImageBudget);
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas canvas(screen);
  Engine engine;
  showIn(engine, screen, assets.path());
  Renderer renderer(canvas.sdl, assets.path(), fonts);
  renderer.drawBackdropsOverOpaqueAsPictures(true);
  Group& overlay = engine.stage().overlayLayer();
  showOver(overlay, "trevik1.jpg", true);
  showOver(engine.stage().ahead(), "trevik2.jpg", true);
  // Drawn at 800 x 1200 content units, scaled to the screen.
  engine.setContent({800, 1200});
  renderer.draw(engine);
  renderer.prepareAhead(engine);
  ASSERT_TRUE(renderer.holdsImage("trevik2.jpg"));
  for (int frame = 0; frame < 3; ++frame) renderer.draw(engine);
  EXPECT_TRUE(renderer.holdsImage("trevik2.jpg"));
  EXPECT_FALSE(renderer.aheadPending(engine));
}

// A question whose photo is missing is said once over a game, though the screen before it names
// its backdrop ahead and its own screen then draws it, at either density.
TEST(Renderer, AMissingPhotoIsSaidOnceThoughItsBackdropIsNamedAhead) {
  for (const Size screen : {Size{800, 1200}, Size{1080, 1920}}) {
    SCOPED_TRACE(screen.w);
    test::TempDir assets;
    std::filesystem::copy(ZQ_ASSET_DIR, assets.path(), std::filesystem::copy_options::recursive);
    test::Game probe;
    probe.start().toFirstQuestion().pass().next();
    const std::string photo = probe.entry().photoFile();
    std::filesystem::remove(assets.file(photo));
    std::filesystem::remove(assets.file(hiResName(photo)));

    testing::internal::CaptureStderr();
    test::Game game({"Linux", screen, 7, assets.path()});
    game.start();
    Canvas canvas(screen);
    FontSet fonts(assets.path());
    Renderer renderer(canvas.sdl, assets.path(), fonts);
    auto frameThenIdle = [&] {
      renderer.draw(game.engine());
      renderer.prepareAhead(game.engine());
      renderer.draw(game.engine());
    };
    frameThenIdle();
    game.toFirstQuestion();
    frameThenIdle();
    for (int question = 1; question <= 3; ++question) {
      game.pass();
      frameThenIdle();
      game.next();
      frameThenIdle();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    int times = 0;
    for (auto at = said.find(photo); at != std::string::npos; at = said.find(photo, at + 1)) {
      ++times;
    }
    EXPECT_EQ(times, 1) << said;
  }
}

// A decoder that works elsewhere, as the browser's does: it decodes as the renderer would, says
// it is still decoding for the first `looks` looks, then puts what it keeps into its texture
// `bandRows` rows a fill. It can fail while decoding, or while filling.
class SlowDecoder : public PictureDecoder {
 public:
  enum class Fails { Never, Decoding, Filling };
  struct Log {
    std::vector<std::string> begun;  // file names
    int w = 0, h = 0;
    SDL_Rect keep{};
    int fills = 0;
  };
  SlowDecoder(Log& log, int looks, int bandRows, Fails fails = Fails::Never)
      : log_(log), looks_(looks), bandRows_(bandRows), fails_(fails) {}

  void begin(const std::string& path, int w, int h, const SDL_Rect& keep) override {
    cancel();
    log_.begun.push_back(std::filesystem::path(path).filename().string());
    log_.w = w;
    log_.h = h;
    log_.keep = keep;
    keep_ = keep;
    waits_ = looks_;
    state_ = State::Decoding;
    const auto bytes = readImageFile(path);
    if (!bytes || fails_ == Fails::Decoding) return;
    pixels_ = newSurface(w, h, SDL_PIXELFORMAT_XRGB8888);
    if (!laysJpegsStraightIn() || !decodeJpegInto(*bytes, *pixels_, {{w, h}})) {
      pixels_ = std::move(decodeScaled(*bytes, path, w, h).pixels);
    }
  }
  State state() override {
    if (state_ == State::Decoding && waits_-- <= 0) {
      state_ = pixels_ ? State::Decoded : State::Failed;
    }
    return state_;
  }
  void fill(SDL_Renderer* renderer) override {
    ++log_.fills;
    if (fails_ == Fails::Filling) {
      state_ = State::Failed;
      return;
    }
    if (!texture_) {
      texture_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC,
                                       keep_.w, keep_.h));
    }
    const int rows = std::min(bandRows_, keep_.h - filled_);
    const SDL_Rect band{0, filled_, keep_.w, rows};
    const auto* from = static_cast<const Uint8*>(pixels_->pixels) +
                       (keep_.y + filled_) * pixels_->pitch + keep_.x * 4;
    SDL_UpdateTexture(texture_.get(), &band, from, pixels_->pitch);
    filled_ += rows;
    if (filled_ == keep_.h) state_ = State::Done;
  }
  UniqueTexture take() override {
    UniqueTexture whole = std::move(texture_);
    cancel();
    return whole;
  }
  void cancel() override {
    state_ = State::Idle;
    texture_.reset();
    pixels_.reset();
    filled_ = 0;
  }

 private:
  Log& log_;
  int looks_, bandRows_;
  Fails fails_;
  State state_ = State::Idle;
  int waits_ = 0, filled_ = 0;
  SDL_Rect keep_{};
  UniqueSurface pixels_;
  UniqueTexture texture_;
};

// Made ahead by a decoder that works elsewhere (the browser's), the next screen's photo is
// handed over, looked for while it decodes and put into its texture a band a pass: no pass
// makes more than a band of it, and the switch then draws it without reading the file, as a
// renderer that made it itself draws it. Of a photo wider than the screen only the columns the
// screen shows are kept.
TEST(Renderer, ADecoderElsewhereMakesTheNextPhotoABandAPass) {
  struct Case {
    const char* name;
    Size screen;
    SDL_Rect keep;
  };
  for (const Case& c :
       {Case{"the photo fits the screen", {800, 1200}, {0, 0, 800, 1200}},
        Case{"the photo is wider than the screen", {600, 1200}, {0, 0, 600, 1200}}}) {
    SCOPED_TRACE(c.name);
    test::TempDir assets;
    for (const char* file : {"env1.jpg", "trevik1.jpg", "trevik2.jpg"}) {
      std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
    }
    const Size screen = c.screen;
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas canvas(screen), fresh(screen);
    Engine engine;
    showIn(engine, screen, assets.path());
    Renderer renderer(canvas.sdl, assets.path(), fonts);
    renderer.drawBackdropsOverOpaqueAsPictures(true);
    SlowDecoder::Log log;
    renderer.decodeAheadWith(std::make_unique<SlowDecoder>(log, 2, 500));
    showOver(engine.stage().overlayLayer(), "trevik1.jpg", true);
    showOver(engine.stage().ahead(), "trevik2.jpg", true);
    renderer.draw(engine);
    const std::size_t heldBefore = renderer.imageBytes();
    int passes = 0;
    while (renderer.aheadPending(engine) && passes < 20) {
      const int fillsBefore = log.fills;
      renderer.prepareAhead(engine);
      ++passes;
      EXPECT_LE(log.fills - fillsBefore, 1);
      // Not there until its last band is in.
      if (log.fills < 3) {
        EXPECT_FALSE(renderer.holdsImage("trevik2.jpg"));
      }
    }
    // env1 is held already: only the photo goes, at the size it is drawn.
    EXPECT_EQ(log.begun, std::vector<std::string>{"trevik2.jpg"});
    EXPECT_EQ(log.w, 800);
    EXPECT_EQ(log.h, 1200);
    EXPECT_TRUE(SDL_RectEquals(&log.keep, &c.keep));
    EXPECT_EQ(log.fills, 3);
    EXPECT_GE(passes, 3 + 2);
    EXPECT_TRUE(renderer.holdsImage("trevik2.jpg"));
    EXPECT_EQ(renderer.imageBytes() - heldBefore,
              static_cast<std::size_t>(c.keep.w) * c.keep.h * 4);
    EXPECT_FALSE(renderer.prepareAhead(engine));

    std::filesystem::remove(assets.file("trevik2.jpg"));
    engine.stage().ahead().removeAll();
    showOver(engine.stage().overlayLayer(), "trevik2.jpg", true);
    testing::internal::CaptureStderr();
    renderer.draw(engine);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/trevik2.jpg",
                               assets.file("trevik2.jpg"));
    Engine other;
    showIn(other, screen, assets.path());
    showOver(other.stage().overlayLayer(), "trevik2.jpg", true);
    Renderer freshRenderer(fresh.sdl, assets.path(), fonts);
    freshRenderer.drawBackdropsOverOpaqueAsPictures(true);
    freshRenderer.draw(other);
    auto [mean, worst] = difference(fresh, canvas, screen);
    EXPECT_EQ(worst, 0) << mean;
  }
}

// A picture the decoder elsewhere cannot make is made the ordinary way, once, and the same
// file is not handed to it again; one a frame needed first is made by that frame, and the
// decoder's late copy goes.
TEST(Renderer, WhatTheDecoderElsewhereCannotMakeOrMakesLateIsMadeHere) {
  struct Case {
    const char* name;
    SlowDecoder::Fails fails;
    bool frameFirst;  // the screen shows before the decoder is done
  };
  for (const Case& c : {Case{"fails decoding", SlowDecoder::Fails::Decoding, false},
                        Case{"fails filling", SlowDecoder::Fails::Filling, false},
                        Case{"a frame needs it first", SlowDecoder::Fails::Never, true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir assets;
    for (const char* file : {"env1.jpg", "trevik1.jpg", "trevik2.jpg"}) {
      std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
    }
    const Size screen{800, 1200};
    const std::size_t oneScreen = std::size_t{800} * 1200 * 4;
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas canvas(screen);
    Engine engine;
    showIn(engine, screen, assets.path());
    Renderer renderer(canvas.sdl, assets.path(), fonts);
    renderer.drawBackdropsOverOpaqueAsPictures(true);
    SlowDecoder::Log log;
    renderer.decodeAheadWith(std::make_unique<SlowDecoder>(log, 1, 400, c.fails));
    showOver(engine.stage().overlayLayer(), "trevik1.jpg", true);
    showOver(engine.stage().ahead(), "trevik2.jpg", true);
    renderer.draw(engine);
    testing::internal::CaptureStderr();
    renderer.prepareAhead(engine);
    if (c.frameFirst) {
      engine.stage().ahead().removeAll();
      showOver(engine.stage().overlayLayer(), "trevik2.jpg", true);
      renderer.draw(engine);
      EXPECT_EQ(renderer.imageBytes(), 2 * oneScreen);
    }
    for (int pass = 0; pass < 20; ++pass) renderer.prepareAhead(engine);
    renderer.draw(engine);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(renderer.holdsImage("trevik2.jpg"));
    EXPECT_EQ(renderer.imageBytes(), (c.frameFirst ? 2 : 3) * oneScreen);
    EXPECT_EQ(log.begun, std::vector<std::string>{"trevik2.jpg"});
    // Named again (the next screen's again), a file it declined goes the ordinary way.
    if (c.fails != SlowDecoder::Fails::Never) {
      showOver(engine.stage().overlayLayer(), "trevik1.jpg", true);
      renderer.draw(engine);
      showOver(engine.stage().ahead(), "trevik2.jpg", true);
      for (int pass = 0; pass < 5; ++pass) renderer.prepareAhead(engine);
      EXPECT_EQ(log.begun.size(), 1u);
    }
  }
}

// A backdrop of one opaque picture (the start screen's, baked at build time) made by the
// decoder elsewhere: it is given the picture at the size it is drawn and keeps what the screen
// shows of it, and the screen's first frame lays nothing.
TEST(Renderer, ADecoderElsewhereMakesAOnePictureBackdropCutToTheScreen) {
  test::TempDir assets;
  for (const char* file : {"env1.jpg", "trevik2.jpg"}) {
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
  }
  const Size screen{800, 1200};
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas canvas(screen), fresh(screen);
  auto layOne = [](Group& group, const char* file) {
    group.removeAll();
    Image& image = group.addImage(file, 400, 600, 900, 1300);  // past every edge
    image.backdrop = true;
  };
  Engine engine;
  showIn(engine, screen, assets.path());
  Renderer renderer(canvas.sdl, assets.path(), fonts);
  SlowDecoder::Log log;
  renderer.decodeAheadWith(std::make_unique<SlowDecoder>(log, 1, 512));
  layOne(engine.stage().overlayLayer(), "env1.jpg");
  layOne(engine.stage().ahead(), "trevik2.jpg");
  renderer.draw(engine);
  const std::size_t laid = renderer.backdropsLaidInFrames();
  for (int pass = 0; pass < 20 && renderer.aheadPending(engine); ++pass) {
    renderer.prepareAhead(engine);
  }
  EXPECT_FALSE(renderer.aheadPending(engine));
  EXPECT_EQ(log.begun, std::vector<std::string>{"trevik2.jpg"});
  EXPECT_EQ(log.w, 900);
  EXPECT_EQ(log.h, 1300);
  const SDL_Rect shown{50, 50, 800, 1200};
  EXPECT_TRUE(SDL_RectEquals(&log.keep, &shown));
  EXPECT_EQ(log.fills, 3);

  engine.stage().ahead().removeAll();
  layOne(engine.stage().overlayLayer(), "trevik2.jpg");
  renderer.draw(engine);
  EXPECT_EQ(renderer.backdropsLaidInFrames(), laid);
  Engine other;
  showIn(other, screen, assets.path());
  layOne(other.stage().overlayLayer(), "trevik2.jpg");
  Renderer freshRenderer(fresh.sdl, assets.path(), fonts);
  freshRenderer.draw(other);
  auto [mean, worst] = difference(fresh, canvas, screen);
  EXPECT_LT(mean, 1.0);
  EXPECT_LE(worst, 8);
}

// A decoder elsewhere that began a picture before the game asked for one (the page's start
// backdrop, decoded while the code compiles): it is asked once, for the picture at the size it is
// drawn and the part the screen shows, and hands it over when it has that one.
class EarlyDecoder : public PictureDecoder {
 public:
  struct Log {
    int asks = 0;
    std::string file;
    int w = 0, h = 0;
    SDL_Rect keep{};
  };
  EarlyDecoder(Log& log, bool has) : log_(log), has_(has) {}
  void begin(const std::string&, int, int, const SDL_Rect&) override {}
  State state() override { return State::Idle; }
  void fill(SDL_Renderer*) override {}
  UniqueTexture take() override { return nullptr; }
  void cancel() override {}
  bool earlyComing() override { return log_.asks == 0; }
  UniqueTexture takeEarly(SDL_Renderer* renderer, const std::string& path, int w, int h,
                          const SDL_Rect& keep) override {
    ++log_.asks;
    log_.file = std::filesystem::path(path).filename().string();
    log_.w = w;
    log_.h = h;
    log_.keep = keep;
    if (!has_) return nullptr;
    const auto bytes = readImageFile(path);
    if (!bytes) return nullptr;
    UniqueSurface pixels = newSurface(w, h, SDL_PIXELFORMAT_XRGB8888);
    if (!laysJpegsStraightIn() || !decodeJpegInto(*bytes, *pixels, {{w, h}})) {
      pixels = std::move(decodeScaled(*bytes, path, w, h).pixels);
    }
    UniqueTexture texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888,
                                            SDL_TEXTUREACCESS_STATIC, keep.w, keep.h));
    const auto* from =
        static_cast<const Uint8*>(pixels->pixels) + keep.y * pixels->pitch + keep.x * 4;
    SDL_UpdateTexture(texture.get(), nullptr, from, pixels->pitch);
    return texture;
  }

 private:
  Log& log_;
  bool has_;
};

// The first one-picture backdrop a frame lays is the early picture when the decoder has it: that
// frame lays nothing and draws what laying it would have drawn. Without it the frame lays it as
// before. Either way the decoder is asked once, and a later backdrop is laid here.
TEST(Renderer, TheFirstBackdropIsTheDecodersEarlyPictureWhenItHasIt) {
  for (const bool has : {true, false}) {
    SCOPED_TRACE(has ? "has it" : "has none");
    test::TempDir assets;
    for (const char* file : {"env1.jpg", "trevik2.jpg"}) {
      std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/" + file, assets.file(file));
    }
    const Size screen{800, 1200};
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas canvas(screen), fresh(screen);
    auto layOne = [](Group& group, const char* file) {
      group.removeAll();
      Image& image = group.addImage(file, 400, 600, 900, 1300);  // past every edge
      image.backdrop = true;
    };
    Engine engine;
    showIn(engine, screen, assets.path());
    Renderer renderer(canvas.sdl, assets.path(), fonts);
    EarlyDecoder::Log log;
    renderer.decodeAheadWith(std::make_unique<EarlyDecoder>(log, has));
    EXPECT_TRUE(renderer.earlyBackdropComing());
    layOne(engine.stage().overlayLayer(), "env1.jpg");
    renderer.draw(engine);
    EXPECT_EQ(log.asks, 1);
    EXPECT_EQ(log.file, "env1.jpg");
    EXPECT_EQ(log.w, 900);
    EXPECT_EQ(log.h, 1300);
    const SDL_Rect shown{50, 50, 800, 1200};
    EXPECT_TRUE(SDL_RectEquals(&log.keep, &shown));
    EXPECT_EQ(renderer.backdropsLaidInFrames(), has ? 0u : 1u);
    EXPECT_FALSE(renderer.earlyBackdropComing());

    Engine other;
    showIn(other, screen, assets.path());
    layOne(other.stage().overlayLayer(), "env1.jpg");
    Renderer freshRenderer(fresh.sdl, assets.path(), fonts);
    freshRenderer.draw(other);
    auto [mean, worst] = difference(fresh, canvas, screen);
    EXPECT_LT(mean, 1.0);
    EXPECT_LE(worst, 8);

    layOne(engine.stage().overlayLayer(), "trevik2.jpg");
    renderer.draw(engine);
    EXPECT_EQ(log.asks, 1);
    EXPECT_EQ(renderer.backdropsLaidInFrames(), has ? 1u : 2u);
  }
}

// The review panel names the start screen's backdrop, as the start screen draws it (its picture
// baked at build time), and the final panel before it does not, with its large texts held: the
// fade back to the start screen lays nothing in its frames.
TEST(Renderer, TheWayBackToTheStartScreenStartsFromABackdropLaidAhead) {
  const Size screen{800, 1200};
  test::Game game({"Linux", screen, 7});
  game.start().toFirstQuestion().passUpTo(kQuestionCount);
  ASSERT_EQ(game.scene(), "next");
  Canvas canvas(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  auto standStill = [&] {
    renderer.draw(game.engine());
    for (int pass = 0; pass < 200 && renderer.prepareAhead(game.engine()); ++pass) {
    }
    EXPECT_FALSE(renderer.aheadPending(game.engine()));
  };
  // The final panels' texts and faces, a slice a pass; the start screen's backdrop waits for
  // the review panel, where the final panel's texts have gone.
  standStill();
  game.tap("nextButton").wait(kFinalButtonsDelay);
  standStill();
  EXPECT_FALSE(renderer.holdsImage("startBackdrop.jpg")) << "under the final panel";
  game.tap("noButton");
  standStill();
  EXPECT_TRUE(renderer.holdsImage("startBackdrop.jpg")) << "under the review panel";
  const std::size_t laid = renderer.backdropsLaidInFrames();
  game.tap("reviewNoButton");
  ASSERT_TRUE(game.engine().scenes().fading());
  renderer.draw(game.engine());
  game.wait(kFadeToStart);
  ASSERT_EQ(game.scene(), "start");
  renderer.draw(game.engine());
  EXPECT_EQ(renderer.backdropsLaidInFrames(), laid);
  EXPECT_TRUE(renderer.holdsImage("startBackdrop.jpg"));
}

// A next backdrop that cannot be laid is tried once and left to its screen, which draws it as
// any other: nothing waits on it for ever, and it is said once.
TEST(Renderer, ANextBackdropThatCannotBeLaidIsTriedOnceAndLeftToItsScreen) {
  struct Case {
    const char* name;
    bool present;  // the photo's file is there, though broken
    int saidTimes;
  };
  for (const Case& c : {Case{"missing photo", false, 0}, Case{"broken photo", true, 1}}) {
    SCOPED_TRACE(c.name);
    test::TempDir assets;
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/env1.jpg", assets.file("env1.jpg"));
    std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/trevik1.jpg",
                               assets.file("trevik1.jpg"));
    if (c.present) assets.write("photo.jpg", std::string("\xFF\xD8\xFF") + std::string(64, 'x'));
    const Size screen{800, 1200};
    Engine engine;
    showIn(engine, screen, assets.path());
    Canvas canvas(screen);
    FontSet fonts(ZQ_ASSET_DIR);
    Renderer renderer(canvas.sdl, assets.path(), fonts);
    testing::internal::CaptureStderr();
    showOver(engine.stage().overlayLayer(), "trevik1.jpg", true);
    showOver(engine.stage().ahead(), "photo.jpg", true);
    renderer.draw(engine);
    renderer.prepareAhead(engine);
    EXPECT_FALSE(renderer.aheadPending(engine));
    EXPECT_FALSE(renderer.prepareAhead(engine));
    renderer.draw(engine);
    showOver(engine.stage().overlayLayer(), "photo.jpg", true);
    renderer.draw(engine);
    renderer.draw(engine);
    const std::string said = testing::internal::GetCapturedStderr();
    int times = 0;
    for (auto at = said.find("cannot load image"); at != std::string::npos;
         at = said.find("cannot load image", at + 1)) {
      ++times;
    }
    EXPECT_EQ(times, c.saidTimes) << said;
    EXPECT_EQ(renderer.imageBytes(), std::size_t{800} * 1200 * 4);
  }
}

// Where textures are not plain memory (an accelerated renderer), a backdrop of JPEGs is laid
// line by line, every layer's decoder beside the others', and sent a band of lines at a time:
// one whole screen of pixels is made, the texture's, where a surface laid first would be a
// second. It is the same picture, to the bit, as one laid straight into a texture's memory;
// layers that cannot be laid that way (a PNG) are laid the ordinary way.
TEST(Backdrop, OneSentABandAtATimeHoldsNoSecondScreenAndIsTheSamePicture) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> layers;
    int wholePictures;  // allocations of a screen or more while it is laid
  };
  const SDL_Rect shown{0, 0, 800, 1200};
  const std::size_t oneScreen = std::size_t{800} * 1200 * 4;
  for (const Case& c : {Case{"two photos", {{"env1.jpg", 1}, {"trevik1.jpg", 0.4}}, 1},
                        Case{"a drawing with clear parts over a picture",
                             {{"startPage.png", 0.8}, {"title.png", 1}},
                             2}}) {
    SCOPED_TRACE(c.name);
    std::vector<Layer> layers;
    for (auto [file, alpha] : c.layers) {
      // Larger than the screen and off its left edge, as a backdrop covering a tall screen is.
      layers.push_back(
          {file, std::string(ZQ_ASSET_DIR) + "/" + file, {-50, -20, 900, 1350}, alpha});
    }
    Canvas direct({800, 1200}), banded({800, 1200});
    BackdropCache directCache, bandedCache;
    const BackdropCache::Picture straight = directCache.picture(direct.sdl, true, layers, shown, 1);
    ASSERT_NE(straight.texture, nullptr);
    BackdropCache::Picture sent;
    {
      test::LargeSdlAllocationsCounted large(oneScreen);
      sent = bandedCache.picture(banded.sdl, false, layers, shown, 1);
      EXPECT_EQ(large.count(), c.wholePictures);
    }
    ASSERT_NE(sent.texture, nullptr);
    EXPECT_EQ(bandedCache.bytes(), oneScreen);
    SDL_RenderCopy(direct.sdl, straight.texture, nullptr, &shown);
    SDL_RenderCopy(banded.sdl, sent.texture, nullptr, &shown);
    const auto [mean, worst] = difference(direct, banded, {800, 1200});
    EXPECT_EQ(worst, 0) << mean;
  }
}

// The GL driver's own allocations (its option strings, its compiler's tables) are never freed,
// and it is unloaded before the leak check at exit, which then cannot name it: what is allocated
// while a GL renderer lives is left out of the check. The same paths of the game's own code are
// leak-checked in the tests that draw them with SDL's software renderer.
struct DriverAllocationsUnchecked {
#if defined(ZQ_LEAK_CHECKED)
  DriverAllocationsUnchecked() {
    __lsan_disable();
  }
  ~DriverAllocationsUnchecked() {
    __lsan_enable();
  }
#endif
};

// A GL renderer in a hidden window of SDL's offscreen video driver (no display needed), where
// the system has one; `error` says why not.
struct GlRenderer {
  GlRenderer() {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "opengl", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return;
    }
    videoUp = true;
    window = SDL_CreateWindow("gl", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!sdl) error = SDL_GetError();
  }
  ~GlRenderer() {
    if (sdl) SDL_DestroyRenderer(sdl);
    if (window) SDL_DestroyWindow(window);
    if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  }
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;
  DriverAllocationsUnchecked unchecked;  // first made, last gone
  SDL_Window* window = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::string error;
  bool videoUp = false;
};

// A GL renderer keeps the textures a draw used bound, and so alive after they are destroyed,
// until a later draw binds others. A planar backdrop is flattened while its screen stands
// still, when nothing is drawn until the next frame: its planes go at once all the same.
TEST(Backdrop, AFlattenedPlanarBackdropsPlanesGoAtOnceOnAGlRenderer) {
#if defined(__GLIBC__)
  GlRenderer gl;
  if (!gl.sdl) GTEST_SKIP() << "no GL renderer here: " << gl.error;
  auto inUse = [] {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long long>(heap.uordblks + heap.hblkhd);
  };
  const SDL_Rect shown{0, 0, 1080, 1620};
  const std::vector<Layer> layers = {
      {"env1@2x.jpg", std::string(ZQ_ASSET_DIR) + "/env1@2x.jpg", shown, 1.0}};
  BackdropCache cache;
  ASSERT_TRUE(cache.layPlanar(gl.sdl, layers, shown, 1));
  // Its screen's frame draws it alone.
  const BackdropCache::Picture planar = cache.picture(gl.sdl, false, layers, shown, 2);
  ASSERT_NE(planar.texture, nullptr);
  SDL_RenderCopy(gl.sdl, planar.texture, nullptr, &shown);
  SDL_RenderPresent(gl.sdl);
  // The frame is out: a window's present waits for the driver to draw it, an offscreen one's
  // not, so a pixel is read back. Until then the frame itself holds the planes.
  Uint32 pixel = 0;
  const SDL_Rect onePixel{0, 0, 1, 1};
  ASSERT_EQ(SDL_RenderReadPixels(gl.sdl, &onePixel, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0);
  cache.endFrame(2);
  ASSERT_TRUE(cache.flattenPending(2));

  const long long before = inUse();
  ASSERT_TRUE(cache.flatten(gl.sdl, 2));
  const long long grew = inUse() - before;
  const auto plain = static_cast<long long>(pixelBytes(shown.w, shown.h));
  const auto planes = static_cast<long long>(PackedPixels::bytesFor(shown.w, shown.h));
  EXPECT_EQ(cache.bytes(), static_cast<std::size_t>(plain));
  // The plain texture came and the planes went: not both held.
  EXPECT_LT(grew, plain - planes / 2);
#else
  GTEST_SKIP() << "measured with glibc's heap figures";
#endif
}

// Packed, a picture keeps each pixel's brightness and each 2 x 2 block's colour, in its place:
// blocks of one colour each (saturated ones beside each other, an odd last row and column) come
// back within rounding, and greys to the bit, however bright each pixel.
TEST(Backdrop, PackedPixelsKeepEachBlocksColourInItsPlace) {
  constexpr int kW = 13, kH = 9;
  const std::uint32_t colours[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF00, 0xFF00FF,
                                   0x00FFFF, 0x1E1E1E, 0xFAFAFA, 0x804020};
  struct Case {
    const char* name;
    std::function<std::uint32_t(int x, int y)> pixel;
    int tolerance;
  };
  const std::vector<Case> cases{
      {"a colour a block",
       [&](int x, int y) { return colours[(x / 2 * 5 + y / 2 * 3) % std::size(colours)]; }, 2},
      {"greys, each pixel its own",
       [](int x, int y) {
         const auto v = static_cast<std::uint32_t>((x * 37 + y * 91) % 256);
         return v << 16 | v << 8 | v;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) picture[static_cast<std::size_t>(y) * kW + x] = c.pixel(x, y);
    }
    PackedPixels packed(kW, kH);
    EXPECT_EQ(packed.bytes.size(), std::size_t{kW * kH + 2 * 7 * 5});
    for (int y = 0; y < kH; y += 2) {
      const std::uint32_t* first = &picture[static_cast<std::size_t>(y) * kW];
      packed.pack(y / 2, first, y + 1 < kH ? first + kW : first);
    }
    PackedPixels::LineScratch scratch(kW);
    std::vector<std::uint32_t> row(kW);
    int worst = 0;
    for (int y = 0; y < kH; ++y) {
      packed.unpack(y, scratch, row.data());
      for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(row[x] >> 24, 0xFFu);
        for (int shift = 0; shift < 24; shift += 8) {
          const int was =
              static_cast<int>(picture[static_cast<std::size_t>(y) * kW + x] >> shift & 0xFF);
          worst = std::max(worst, std::abs(static_cast<int>(row[x] >> shift & 0xFF) - was));
        }
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

// A backdrop laid ahead waits packed, 1.5 bytes a pixel, and the frame that first draws it alone
// unpacks it into the texture of the backdrop going in that frame: no second screen of pixels is
// made. While the going one is still drawn (a cross-fade) it is drawn from its packed pixels a
// band at a time where textures are plain memory, and the first frame without the going one
// unpacks it into that one's texture; on a GPU's textures it gets a texture of its own.
// Every way it is the picture laid straight into a texture, within what packing loses (its
// colour per 2 x 2 block), on either kind of texture; layers that cannot be laid line by line (a
// PNG) are not packed.
TEST(Backdrop, OneWaitingPackedIsUnpackedIntoTheGoingTextureAsTheSamePicture) {
  const SDL_Rect shown{0, 0, 800, 1200};
  const std::size_t oneScreen = std::size_t{800} * 1200 * 4;
  const std::size_t packed = oneScreen / 8 * 3;
  auto layersOf = [](std::vector<std::pair<const char*, double>> files) {
    std::vector<Layer> layers;
    for (auto [file, alpha] : files) {
      layers.push_back(
          {file, std::string(ZQ_ASSET_DIR) + "/" + file, {-50, -20, 900, 1350}, alpha});
    }
    return layers;
  };
  const std::vector<Layer> going = layersOf({{"env1.jpg", 1}, {"trevik1.jpg", 0.4}});
  const std::vector<Layer> coming = layersOf({{"env1.jpg", 1}, {"trevik2.jpg", 0.4}});
  Canvas reference({800, 1200});
  BackdropCache referenceCache;
  SDL_Texture* laid = referenceCache.picture(reference.sdl, true, coming, shown, 1).texture;
  ASSERT_NE(laid, nullptr);
  SDL_RenderCopy(reference.sdl, laid, nullptr, &shown);

  for (bool direct : {true, false}) {
    for (bool goingDrawn : {false, true}) {
      SCOPED_TRACE(std::string(direct ? "streaming" : "static") +
                   (goingDrawn ? ", the going one still drawn" : ", the going one gone"));
      Canvas canvas({800, 1200});
      BackdropCache cache;
      SDL_Texture* before = cache.picture(canvas.sdl, direct, going, shown, 1).texture;
      ASSERT_NE(before, nullptr);
      ASSERT_TRUE(cache.layPacked(coming, shown, 1));
      EXPECT_EQ(cache.bytes(), oneScreen + packed);
      EXPECT_TRUE(cache.holds(coming, shown));
      EXPECT_TRUE(cache.holds("trevik2.jpg"));
      // Kept, undrawn, through a frame.
      cache.keep(going, shown, 2);
      cache.keep(coming, shown, 2, BackdropCache::Use::Ahead);
      cache.endFrame(2);
      EXPECT_EQ(cache.bytes(), oneScreen + packed);

      std::uint64_t frame = 3;
      if (goingDrawn && !direct) {
        // A GPU's texture is not sent again while a frame draws from it: the coming one gets a
        // texture of its own.
        cache.keep(coming, shown, frame);
        cache.keep(going, shown, frame);
        cache.dropUndrawn(frame);
        test::LargeSdlAllocationsCounted large(oneScreen);
        const BackdropCache::Picture own = cache.picture(canvas.sdl, direct, coming, shown, frame);
        EXPECT_EQ(large.count(), 1);
        ASSERT_NE(own.texture, nullptr);
        SDL_RenderCopy(canvas.sdl, before, nullptr, &shown);
        SDL_RenderCopy(canvas.sdl, own.texture, nullptr, &shown);
        cache.endFrame(frame);
        EXPECT_EQ(cache.bytes(), 2 * oneScreen);
        expectAsLaid(reference, canvas, {800, 1200});
        continue;
      }
      if (goingDrawn) {
        // A frame of the fade, the coming one drawn over the going one: in bands.
        cache.keep(coming, shown, frame);
        cache.keep(going, shown, frame);
        cache.dropUndrawn(frame);
        test::LargeSdlAllocationsCounted large(oneScreen / 8);
        const BackdropCache::Picture inBands = cache.picture(canvas.sdl, direct, coming, shown, 3);
        EXPECT_EQ(inBands.texture, nullptr);
        ASSERT_TRUE(inBands.inBands);
        SDL_RenderCopy(canvas.sdl, before, nullptr, &shown);
        ASSERT_TRUE(cache.drawInBands(canvas.sdl, direct, coming, shown,
                                      [&](SDL_Texture* band, const SDL_Rect& rows) {
                                        const SDL_Rect from{0, 0, rows.w, rows.h};
                                        SDL_RenderCopy(canvas.sdl, band, &from, &rows);
                                      }));
        EXPECT_EQ(large.count(), 0);
        cache.endFrame(frame);
        EXPECT_GT(cache.bytes(), oneScreen + packed);
        EXPECT_LT(cache.bytes(), oneScreen + packed + oneScreen / 16);
        expectAsLaid(reference, canvas, {800, 1200});
        ++frame;
      }

      // The first frame that draws it alone.
      cache.keep(coming, shown, frame);
      cache.dropUndrawn(frame);
      BackdropCache::Picture shownNow;
      {
        test::LargeSdlAllocationsCounted large(oneScreen);
        shownNow = cache.picture(canvas.sdl, direct, coming, shown, frame);
        EXPECT_EQ(large.count(), 0);
      }
      ASSERT_NE(shownNow.texture, nullptr);
      EXPECT_EQ(shownNow.texture, before);
      SDL_SetRenderDrawColor(canvas.sdl, 255, 0, 255, 255);
      SDL_RenderClear(canvas.sdl);
      SDL_RenderCopy(canvas.sdl, shownNow.texture, nullptr, &shown);
      cache.endFrame(frame);
      EXPECT_EQ(cache.bytes(), oneScreen);
      expectAsLaid(reference, canvas, {800, 1200});
      // Drawn again, it is the texture held.
      EXPECT_EQ(cache.picture(canvas.sdl, direct, coming, shown, frame + 1).texture,
                shownNow.texture);
    }
  }

  BackdropCache cache;
  EXPECT_FALSE(cache.layPacked(layersOf({{"startPage.png", 0.8}, {"title.png", 1}}), shown, 1));
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(cache.made(), 0u);
}

// A layer that cannot be decoded is said as the one that failed, however it was to be laid.
TEST(Backdrop, ALayerThatCannotBeDecodedIsTheOneThatFailed) {
  test::TempDir assets;
  assets.write("broken.jpg", std::string("\xFF\xD8\xFF") + std::string(64, 'x'));
  std::vector<Layer> layers{
      {"env1.jpg", std::string(ZQ_ASSET_DIR) + "/env1.jpg", {0, 0, 800, 1200}, 1},
      {"broken.jpg", assets.file("broken.jpg"), {0, 0, 800, 1200}, 0.4}};
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "straight into the texture" : "a band at a time");
    Canvas canvas({800, 1200});
    BackdropCache cache;
    const BackdropCache::Picture picture =
        cache.picture(canvas.sdl, direct, layers, {0, 0, 800, 1200}, 1);
    EXPECT_EQ(picture.texture, nullptr);
    EXPECT_EQ(picture.failedLayer, std::optional<std::size_t>(1));
    EXPECT_EQ(cache.bytes(), 0u);
  }
}

TEST(Renderer, ABackdropPictureThatCannotBeReadIsAPlaceholderOverTheRest) {
  test::TempDir assets;
  std::filesystem::copy_file(std::string(ZQ_ASSET_DIR) + "/env1.jpg", assets.file("env1.jpg"));
  assets.write("broken.jpg", std::string("\xFF\xD8\xFF") + std::string(64, 'x'));
  const Size screen{800, 1200};
  Engine engine;
  showIn(engine, screen, assets.path());
  for (const char* file : {"env1.jpg", "broken.jpg"}) {
    engine.stage().overlayLayer().addImage(file, 400, 600, 800, 1200).backdrop = true;
  }
  Canvas canvas(screen), plain(screen);
  FontSet fonts(ZQ_ASSET_DIR);
  Renderer renderer(canvas.sdl, assets.path(), fonts);
  testing::internal::CaptureStderr();
  renderer.draw(engine);
  renderer.draw(engine);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot load image"), std::string::npos) << said;
  EXPECT_EQ(said.find("cannot load image", said.find("cannot load image") + 1), std::string::npos)
      << "said once: " << said;
  EXPECT_TRUE(renderer.holdsImage("env1.jpg"));
  // The picture still shows under the placeholder's magenta.
  Engine env1Only;
  showIn(env1Only, screen, assets.path());
  env1Only.stage().overlayLayer().addImage("env1.jpg", 400, 600, 800, 1200);
  Renderer plainRenderer(plain.sdl, assets.path(), fonts);
  plainRenderer.draw(env1Only);
  auto channel = [](Uint32 p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
  const Uint32 seen = canvas.pixel(300, 300), under = plain.pixel(300, 300);  // off the cross
  // The placeholder is magenta at 200/255 over the picture: green is what is left of it.
  EXPECT_NEAR(channel(seen, 8), channel(under, 8) * 55 / 255, 2);
  EXPECT_GT(channel(seen, 16), 150);
}

// An image file's pixels at the size the renderer draws them (`part` of w x h), made the way it
// makes them: laid a line at a time where that can be done, else decoded whole and scaled.
ScaledPixels faceAsDrawn(const std::string& bytes, const std::string& path, int w, int h) {
  ScaledPixels out;
  if (auto lined = LinedPicture::open(bytes, path, w, h)) {
    out.part = lined->part();
    out.opaque = lined->opaque();
    out.pixels = newSurface(out.part.w, out.part.h,
                            out.opaque ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_ARGB8888);
    if (out.pixels && !lined->drawInto(*out.pixels)) out.pixels.reset();
    return out;
  }
  out = decodeScaled(bytes, path, w, h);
  if (out.pixels) out.pixels = stretched(*out.pixels, out.part.w, out.part.h);
  return out;
}

// A button face at full opacity is copied as its opaque middle and the blended pixels around
// it: the pixels come out exactly as one blended copy of the whole face gives, tinted or not,
// at both densities, over a photo.
TEST(Renderer, AButtonFaceDrawnInPiecesLooksAsItDoesDrawnWhole) {
  struct Case {
    const char* name;
    Size screen;
    bool hiRes;
    std::optional<Color> tint;
  };
  for (const Case& c : {Case{"1 pixel a unit", {800, 1200}, false, std::nullopt},
                        Case{"1 pixel a unit, tinted", {800, 1200}, false, Color{0, 255, 0}},
                        Case{"1.35 pixels a unit", {1080, 1620}, true, std::nullopt},
                        Case{"1.35 pixels a unit, tinted", {1080, 1620}, true, Color{255, 0, 0}}}) {
    SCOPED_TRACE(c.name);
    Engine engine;
    engine.setContent({800, 1200});
    engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, c.hiRes));
    Group& group = engine.stage().overlayLayer();
    group.addImage("env1.jpg", 400, 600, 800, 1200).backdrop = true;
    FontSet fonts(ZQ_ASSET_DIR);
    // The photo alone, then the face over it as one blended copy.
    Canvas whole(c.screen), pieces(c.screen);
    Renderer photoOnly(whole.sdl, ZQ_ASSET_DIR, fonts);
    photoOnly.draw(engine);
    Image& face = group.addImage("template.png", 400, 500, 740, 110);
    face.tint = c.tint;
    const double scale = c.screen.w / 800.0;
    const SDL_Rect at{static_cast<int>(std::lround(30 * scale)),
                      static_cast<int>(std::lround(445 * scale)), 0, 0};
    const int w = static_cast<int>(std::lround(770 * scale)) - at.x;
    const int h = static_cast<int>(std::lround(555 * scale)) - at.y;
    const std::string path = std::string(ZQ_ASSET_DIR) + "/" + face.loadedFile();
    auto bytes = readImageFile(path);
    ASSERT_TRUE(bytes);
    // The face's pixels as the renderer makes them.
    const ScaledPixels loaded = faceAsDrawn(*bytes, path, w, h);
    ASSERT_TRUE(loaded.pixels);
    ASSERT_FALSE(loaded.opaque);
    const SDL_Rect core = opaqueCore(*loaded.pixels);
    ASSERT_GT(core.w * core.h, loaded.part.w * loaded.part.h / 2) << "most of a face is opaque";
    WrittenTexture texture =
        textureOfPixels(whole.sdl, false, *loaded.pixels, loaded.part.w, loaded.part.h);
    ASSERT_TRUE(texture.texture);
    const Color tint = c.tint.value_or(Color{255, 255, 255});
    SDL_SetTextureColorMod(texture.texture.get(), tint.r, tint.g, tint.b);
    SDL_SetTextureBlendMode(texture.texture.get(), SDL_BLENDMODE_BLEND);
    const SDL_Rect to{at.x + loaded.part.x, at.y + loaded.part.y, loaded.part.w, loaded.part.h};
    const int middleX = at.x + w / 2, middleY = at.y + h / 2;
    const Uint32 photo = whole.pixel(middleX, middleY);
    SDL_RenderCopy(whole.sdl, texture.texture.get(), nullptr, &to);
    SDL_RenderFlush(whole.sdl);

    Renderer renderer(pieces.sdl, ZQ_ASSET_DIR, fonts);
    renderer.draw(engine);
    SDL_RenderFlush(pieces.sdl);
    EXPECT_EQ(difference(whole, pieces, c.screen).second, 0);
    EXPECT_NE(pieces.pixel(middleX, middleY), photo) << "the face is drawn";
  }
}

// A picture with transparent pixels comes out of its decoder with its channels in another
// order: it becomes the ARGB pixels it is kept in where it lies, never held twice on the way,
// and is the same picture as the decoder's converted the ordinary way.
TEST(Images, APictureWithClearPartsIsMadeArgbWhereItLies) {
  test::TempDir dir;
  const Size fixture{61, 37};  // an odd width: the rows are padded in neither form
  UniqueSurface art(
      SDL_CreateRGBSurfaceWithFormat(0, fixture.w, fixture.h, 32, SDL_PIXELFORMAT_RGBA32));
  ASSERT_TRUE(art);
  for (int y = 0; y < fixture.h; ++y) {
    auto* row = static_cast<Uint8*>(art->pixels) + y * art->pitch;
    for (int x = 0; x < fixture.w; ++x) {
      // Red, green, blue and alpha each their own ramp, so a channel in another's place shows.
      row[x * 4] = static_cast<Uint8>(x * 4);
      row[x * 4 + 1] = static_cast<Uint8>(y * 6);
      row[x * 4 + 2] = static_cast<Uint8>(255 - x * 3);
      row[x * 4 + 3] = static_cast<Uint8>(96 + (x + y) % 160);
    }
  }
  const std::string fixturePath = dir.file("ramps.png");
  ASSERT_EQ(IMG_SavePNG(art.get(), fixturePath.c_str()), 0) << IMG_GetError();
  // A shipped face too: a palette with clear entries, which the decoder widens to RGBA.
  for (const std::string& path : {fixturePath, std::string(ZQ_ASSET_DIR) + "/template@2x.png"}) {
    SCOPED_TRACE(path);
    UniqueSurface decoded(IMG_Load(path.c_str()));
    ASSERT_TRUE(decoded);
    UniqueSurface expected(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    ASSERT_TRUE(expected);
    const int w = decoded->w, h = decoded->h;
    decoded.reset();
    auto bytes = readImageFile(path);
    ASSERT_TRUE(bytes);
    ScaledPixels loaded;
    {
      test::LargeSdlAllocationsCounted large(pixelBytes(w, h));
      loaded = decodeScaled(*bytes, path, w, h);
      EXPECT_EQ(large.count(), 1) << "one picture's memory";
    }
    ASSERT_TRUE(loaded.pixels);
    EXPECT_FALSE(loaded.opaque);
    ASSERT_EQ(loaded.pixels->format->format, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(loaded.pixels->w, w);
    ASSERT_EQ(loaded.pixels->h, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      const auto* got = reinterpret_cast<const Uint32*>(
          static_cast<const Uint8*>(loaded.pixels->pixels) + y * loaded.pixels->pitch);
      const auto* want = reinterpret_cast<const Uint32*>(
          static_cast<const Uint8*>(expected->pixels) + y * expected->pitch);
      for (int x = 0; x < w; ++x) {
        if (got[x] != want[x] && wrong++ == 0) {
          ADD_FAILURE() << "first at " << x << "," << y << ": " << std::hex << got[x] << " for "
                        << want[x];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A PNG is decoded a line at a time and scaled into the pixels it is kept in, so it is never
// held at its stored size on the way: the same part, kind and pixels as decoding it whole and
// scaling it give (to within the scaler's rounding), for every kind of file and placement, and
// the renderer makes its texture with no picture-sized buffer beside it.
TEST(Images, APngIsLaidALineAtATimeNeverHeldWhole) {
  if (!PngLines::available()) GTEST_SKIP() << "built without libpng";
  test::TempDir dir;
  // Fixtures: channels each their own ramp, so a channel in another's place shows.
  auto ramps = [](Size size, Uint32 format, SDL_Rect visible) {
    UniqueSurface art(SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, format));
    for (int y = 0; y < size.h; ++y) {
      auto* row = static_cast<Uint8*>(art->pixels) + y * art->pitch;
      for (int x = 0; x < size.w; ++x) {
        const SDL_Point at{x, y};
        const bool shown = SDL_PointInRect(&at, &visible);
        row[x * 4] = static_cast<Uint8>(x * 4);
        row[x * 4 + 1] = static_cast<Uint8>(y * 6);
        row[x * 4 + 2] = static_cast<Uint8>(255 - x * 3);
        row[x * 4 + 3] = shown ? static_cast<Uint8>(96 + (x + y) % 160) : 0;
      }
    }
    return art;
  };
  auto save = [&](const std::string& name, SDL_Surface* art) {
    EXPECT_EQ(IMG_SavePNG(art, dir.file(name).c_str()), 0) << IMG_GetError();
    return dir.file(name);
  };
  UniqueSurface alpha = ramps({61, 37}, SDL_PIXELFORMAT_RGBA32, {0, 0, 61, 37});
  UniqueSurface margins = ramps({60, 48}, SDL_PIXELFORMAT_RGBA32, {20, 14, 13, 11});
  UniqueSurface opaque(SDL_CreateRGBSurfaceWithFormat(0, 61, 37, 24, SDL_PIXELFORMAT_RGB24));
  SDL_SetSurfaceBlendMode(alpha.get(), SDL_BLENDMODE_NONE);
  SDL_BlitSurface(alpha.get(), nullptr, opaque.get(), nullptr);
  const std::string assets = ZQ_ASSET_DIR;
  struct Case {
    std::string name, path;
    Size drawn;
    bool opaque;
  };
  for (const Case& c : {
           Case{"clear parts, shrunk", save("alpha.png", alpha.get()), {45, 30}, false},
           Case{"clear parts, stretched", save("alpha2.png", alpha.get()), {80, 51}, false},
           Case{"clear margins trimmed", save("margins.png", margins.get()), {44, 36}, false},
           Case{"opaque", save("opaque.png", opaque.get()), {45, 30}, true},
           Case{"a shipped face (a palette with clear entries)",
                assets + "/template@2x.png",
                {999, 149},
                false},
           Case{"a shipped trimmed file with its place recorded",
                assets + "/title@2x.png",
                {1080, 1920},
                false},
       }) {
    SCOPED_TRACE(c.name);
    auto bytes = readImageFile(c.path);
    ASSERT_TRUE(bytes);
    ScaledPixels whole = decodeScaled(*bytes, c.path, c.drawn.w, c.drawn.h);
    ASSERT_TRUE(whole.pixels);
    const Size stored = PngLines::open(*bytes)->size();
    UniqueSurface expected = stretched(*whole.pixels, whole.part.w, whole.part.h);
    ASSERT_TRUE(expected);
    whole.pixels.reset();

    auto lined = LinedPicture::open(*bytes, c.path, c.drawn.w, c.drawn.h);
    ASSERT_TRUE(lined);
    EXPECT_EQ(lined->opaque(), c.opaque);
    EXPECT_EQ(lined->opaque(), whole.opaque);
    ASSERT_TRUE(SDL_RectEquals(&lined->part(), &whole.part))
        << lined->part().x << "," << lined->part().y << " " << lined->part().w << "x"
        << lined->part().h;
    UniqueSurface got = newSurface(whole.part.w, whole.part.h, expected->format->format);
    ASSERT_TRUE(lined->drawInto(*got));
    // Opaque pixels keep no alpha: their fourth byte is not compared.
    const Uint32 mask = c.opaque ? 0x00FFFFFFu : 0xFFFFFFFFu;
    int worst = 0;
    long long total = 0, bytesCompared = 0;
    for (int y = 0; y < got->h; ++y) {
      const auto* a =
          reinterpret_cast<const Uint8*>(static_cast<const Uint8*>(got->pixels) + y * got->pitch);
      const auto* b = reinterpret_cast<const Uint8*>(static_cast<const Uint8*>(expected->pixels) +
                                                     y * expected->pitch);
      for (int i = 0; i < got->w * 4; ++i) {
        if (((mask >> (8 * (i % 4))) & 0xFF) == 0) continue;
        worst = std::max(worst, std::abs(a[i] - b[i]));
        total += std::abs(a[i] - b[i]);
        ++bytesCompared;
      }
    }
    // The scaler's weights are 256ths: where an edge mixes neighbours far apart, a byte may come
    // out a few levels off SDL's filter; on average the two are the same picture.
    EXPECT_LE(worst, 8);
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(bytesCompared), 0.25);

    // The renderer's texture of it, made with no buffer of the stored picture's size.
    Engine engine;
    showIn(engine, c.drawn, dir.path());
    std::filesystem::copy_file(c.path, dir.file("drawn.png"),
                               std::filesystem::copy_options::overwrite_existing);
    engine.stage().overlayLayer().addImage("drawn.png", c.drawn.w / 2.0, c.drawn.h / 2.0, c.drawn.w,
                                           c.drawn.h);
    Canvas canvas(c.drawn);
    FontSet fonts(ZQ_ASSET_DIR);
    Renderer renderer(canvas.sdl, dir.path(), fonts);
    {
      // The texture alone, where it is the larger.
      const std::size_t storedBytes = pixelBytes(stored.w, stored.h);
      test::LargeSdlAllocationsCounted large(storedBytes);
      renderer.draw(engine);
      EXPECT_EQ(large.count(), pixelBytes(whole.part.w, whole.part.h) >= storedBytes ? 1 : 0)
          << "no buffer of the stored " << stored.w << "x" << stored.h;
    }
    EXPECT_TRUE(renderer.holdsImage("drawn.png"));
  }
}

// A black translucent panel straight over an opaque backdrop is drawn as the backdrop
// darkened under it; it looks as the panel blended over the backdrop does: round corners,
// edges and all, at both densities and under a group at any opacity.
TEST(Renderer, ADarkPanelOverTheBackdropLooksAsItDoesBlendedOverIt) {
  struct Case {
    const char* name;
    Size screen;
    double panelAlpha, groupAlpha;
  };
  for (const Case& c :
       {Case{"a result screen's panel", {800, 1200}, 0.5, 1.0},
        Case{"1.35 pixels a unit", {1080, 1620}, 0.5, 1.0},
        Case{"a darker panel", {1080, 1620}, 0.7, 1.0}, Case{"fading in", {800, 1200}, 0.5, 0.4}}) {
    SCOPED_TRACE(c.name);
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas darkened(c.screen), blended(c.screen);
    for (Canvas* canvas : {&darkened, &blended}) {
      SDL_FillRect(canvas->surface, nullptr, 0xffff0000);  // red: what a piece left undrawn shows
      Engine engine;
      engine.setContent({800, 1200});
      engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, c.screen.w > 800));
      Group& group = engine.stage().overlayLayer();
      group.alpha = c.groupAlpha;
      group.addImage("env1.jpg", 400, 600, 800, 1200).backdrop = true;
      // Anything between them, an empty group here, makes the panel one drawn on its own.
      if (canvas == &blended) group.addGroup();
      group.addRoundedRect(400, 600, 740, 1120, 40, {0, 0, 0}, c.panelAlpha);
      Renderer renderer(canvas->sdl, ZQ_ASSET_DIR, fonts);
      renderer.draw(engine);
    }
    EXPECT_LE(difference(darkened, blended, c.screen).second, 1);
  }
}

// A fading backdrop drawn first is copied darkened to its opacity instead of being blended
// over a cleared screen: it looks the same, the picture at that opacity over black.
TEST(Renderer, AFadingBackdropLooksAsItDoesBlendedOverBlack) {
  for (const double alpha : {0.1, 0.5, 0.9}) {
    SCOPED_TRACE(alpha);
    const Size screen{800, 1200};
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas opaque(screen), fading(screen);
    for (Canvas* canvas : {&opaque, &fading}) {
      SDL_FillRect(canvas->surface, nullptr, 0xffff0000);
      Engine engine;
      engine.setContent(screen);
      engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, false));
      Group& group = engine.stage().overlayLayer();
      group.alpha = canvas == &fading ? alpha : 1.0;
      group.addImage("env1.jpg", 400, 600, 800, 1200).backdrop = true;
      Renderer renderer(canvas->sdl, ZQ_ASSET_DIR, fonts);
      renderer.draw(engine);
    }
    const auto a = static_cast<int>(alphaOf(alpha));
    int worst = 0;
    for (int y = 0; y < screen.h; y += 7) {
      for (int x = 0; x < screen.w; x += 5) {
        for (int shift = 0; shift < 24; shift += 8) {
          const int picture = static_cast<int>((opaque.pixel(x, y) >> shift) & 0xff);
          const int seen = static_cast<int>((fading.pixel(x, y) >> shift) & 0xff);
          worst = std::max(worst, std::abs(seen - picture * a / 255));
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
}

// A screen at no opacity (the coming one in a fade's first frame, the going one at its end)
// changes no pixel, so it is not drawn: the frame is the other screen alone, to the bit and in
// the pixels written, not that and a whole backdrop blended at 0 over it.
TEST(Renderer, AScreenAtNoOpacityInAFadeIsNotDrawn) {
  struct Case {
    const char* name;
    double progress;
  };
  for (const Case& c : {Case{"the fade's first frame", 0.0},
                        Case{"an opacity that rounds to none", 0.001}, Case{"its end", 1.0}}) {
    SCOPED_TRACE(c.name);
    const Size screen{800, 1200};
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas fading(screen), alone(screen);
    std::uint64_t filled[2] = {};
    for (Canvas* canvas : {&fading, &alone}) {
      SDL_FillRect(canvas->surface, nullptr, 0xffff0000);
      Engine engine;
      showIn(engine, screen, ZQ_ASSET_DIR);
      const bool comingShows = c.progress > 0.5;
      for (bool coming : {false, true}) {
        if (canvas == &alone && coming != comingShows) continue;
        Group& view = engine.stage().sceneLayer().addGroup();
        view.alpha = coming ? c.progress : 1 - c.progress;
        showOver(view, coming ? "trevik2.jpg" : "trevik1.jpg", true);
        view.addRoundedRect(400, 900, 600, 120, 30, {255, 255, 255}, 0.9);
      }
      Renderer renderer(canvas->sdl, ZQ_ASSET_DIR, fonts);
      renderer.draw(engine);
      filled[canvas == &fading ? 0 : 1] = renderer.filledPixels();
    }
    EXPECT_EQ(difference(fading, alone, screen).second, 0);
    EXPECT_EQ(filled[0], filled[1]);
  }
}

// Not drawn is not left unmade: a screen coming in alone at no opacity (the next question over
// a result screen already emptied) unpacks its waiting backdrop into the going one's texture in
// that first frame, as a drawn one does, so no frame holds a fresh whole texture beside it.
TEST(Renderer, AScreenComingInAloneAtNoOpacityTakesOverTheGoingTexture) {
  const Size screen{800, 1200};
  const std::size_t oneScreen = std::size_t{800} * 1200 * 4;
  const std::size_t packed = oneScreen / 8 * 3;
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas canvas(screen);
  Engine engine;
  showIn(engine, screen, ZQ_ASSET_DIR);
  Group& going = engine.stage().sceneLayer().addGroup();
  showOver(going, "trevik1.jpg", true);
  showOver(engine.stage().ahead(), "trevik2.jpg", true);
  engine.stage().setAheadComesAlone(true);
  Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
  renderer.draw(engine);
  while (renderer.prepareAhead(engine)) {
  }
  ASSERT_EQ(renderer.imageBytes(), oneScreen + packed);

  going.removeAll();
  engine.stage().ahead().removeAll();
  Group& coming = engine.stage().sceneLayer().addGroup();
  coming.alpha = 0;
  showOver(coming, "trevik2.jpg", true);
  renderer.draw(engine);
  EXPECT_EQ(renderer.imageBytes(), oneScreen);
  coming.alpha = 0.5;
  renderer.draw(engine);
  EXPECT_EQ(renderer.imageBytes(), oneScreen);
  EXPECT_EQ(renderer.backdropsLaidInFrames(), 1u);
}

TEST(Renderer, WritingATextureTellsTheTexturesFailureFromTheDrawings) {
  Canvas canvas({64, 64});
  struct Case {
    const char* name;
    bool direct;
    bool memory;  // whether SDL has memory for the texture
    bool draws;   // whether the drawing succeeds
  };
  const Case cases[] = {
      {"into the texture", true, true, true},
      {"into a surface", false, true, true},
      {"into the texture, drawing fails", true, true, false},
      {"into a surface, drawing fails", false, true, false},
      {"into the texture, no memory", true, false, true},
      {"into a surface, no memory", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int drawings = 0;
    std::optional<test::LargeSdlAllocationsFail> noMemory;
    if (!c.memory) noMemory.emplace(32 * 32 * 4);
    WrittenTexture written =
        writeTexture(canvas.sdl, c.direct, SDL_PIXELFORMAT_XRGB8888, 32, 32, [&](SDL_Surface& s) {
          ++drawings;
          SDL_FillRect(&s, nullptr, 0xFF336699u);
          return c.draws;
        });
    noMemory.reset();
    EXPECT_EQ(written.texture != nullptr, c.memory && c.draws);
    EXPECT_EQ(written.drawFailed, c.memory && !c.draws);
    EXPECT_EQ(drawings, c.memory ? 1 : 0);
    if (!written.texture) continue;
    // What was drawn is what the texture shows.
    SDL_RenderCopy(canvas.sdl, written.texture.get(), nullptr, nullptr);
    EXPECT_EQ(canvas.pixel(10, 20) & 0xFFFFFFu, 0x336699u);
  }
}

TEST(Renderer, ATextureThatCannotBeMadeIsSaidAsSuchAndTriedAgainInTheNextFrame) {
  const Size screen{800, 1200};
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> pictures;  // file and opacity
    bool backdrop;
    Size drawnAt;
    std::size_t failingBytes;  // SDL cannot allocate this much
    const char* said;
  };
  const Case cases[] = {
      {"a JPEG",
       {{"env1.jpg", 1.0}},
       false,
       {800, 1200},
       800 * 1200 * 4,
       "cannot make a 800x1200 texture of env1.jpg: "},
      // Its decoded pixels take a quarter of the texture, and SDL has memory for them.
      {"a picture drawn larger than stored",
       {{"start.png", 1.0}},
       false,
       {720, 240},
       2 * 360 * 120 * 4,
       "texture of start.png: "},
      {"a backdrop",
       {{"env1.jpg", 1.0}, {"trevik1.jpg", 0.4}},
       true,
       {800, 1200},
       800 * 1200 * 4,
       "cannot make a 800x1200 texture of env1.jpg, trevik1.jpg: "},
  };
  FontSet fonts(ZQ_ASSET_DIR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine, alone;
    for (Engine* e : {&engine, &alone}) {
      e->setContent(screen);
      e->stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, false));
      for (auto [file, alpha] : c.pictures) {
        Image& image = e->stage().overlayLayer().addImage(file, 400, 600, c.drawnAt.w, c.drawnAt.h);
        image.alpha = alpha;
        image.backdrop = c.backdrop;
      }
    }
    Canvas canvas(screen), expected(screen);
    Renderer renderer(canvas.sdl, ZQ_ASSET_DIR, fonts);
    testing::internal::CaptureStderr();
    {
      test::LargeSdlAllocationsFail noMemory(c.failingBytes);
      renderer.draw(engine);
      renderer.draw(engine);
    }
    EXPECT_TRUE(renderer.missedTextures());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("cannot load image"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once: " << said;
    // Meanwhile a placeholder shows where the picture goes: magenta, with no green.
    const Uint32 centre = canvas.pixel(400, 500);
    EXPECT_GT((centre >> 16) & 0xff, 150u);
    EXPECT_EQ((centre >> 8) & 0xff, 0u);

    // Once SDL has the memory again, the next frame draws the picture, and says nothing.
    testing::internal::CaptureStderr();
    renderer.draw(engine);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(renderer.missedTextures());
    for (const auto& [file, alpha] : c.pictures) EXPECT_TRUE(renderer.holdsImage(file)) << file;
    Renderer plain(expected.sdl, ZQ_ASSET_DIR, fonts);
    plain.draw(alone);
    EXPECT_EQ(difference(canvas, expected, screen).second, 0);
  }
}

// A screen under a cover: the backdrop and its dark panel, a text and a button, then a curtain over
// all of the content (as an ad draws) with a line over it.
struct CoveredScreen {
  CoveredScreen(Canvas& canvas, FontSet& fonts, bool under)
      : renderer(canvas.sdl, ZQ_ASSET_DIR, fonts) {
    engine.setContent({800, 1200});
    engine.stage().setImageChooser(ImageChooser(ZQ_ASSET_DIR, true));
    engine.stage().setMeasurer(&fonts);
    Group& screen = engine.stage().sceneLayer().addGroup();
    if (under) {
      screen.addImage("env1.jpg", 400, 600, 800, 1200).backdrop = true;
      // A result screen's panel: drawn with the backdrop, darkening it in pieces.
      screen.addRoundedRect(400, 600, 740, 1120, 40, {0, 0, 0}, 0.5);
      screen.addText({"arial", 60, 0, Align::Center, {255, 255, 255}}, "under the curtain", 400,
                     300);
      screen.addButton("template.png", 400, 900, 740, 110);
    }
    Group& ad = engine.stage().overlayLayer().addGroup();
    curtain = &ad.addRoundedRect(400, 600, 800, 1200, 0, {12, 12, 30});
    ad.addText({"arial", 60, 0, Align::Center, {255, 255, 255}}, "sponsored video", 400, 400);
  }
  Engine engine;
  Renderer renderer;
  RoundedRect* curtain = nullptr;
};

// What an opaque panel drawn later covers is left out: the same picture to the bit, fewer
// pixels written. Anything short of replacing pixels (translucent, fading) leaves all drawn.
TEST(Renderer, WhatAnOpaquePanelCoversIsNotDrawnAndTheFrameIsTheSame) {
  struct Case {
    const char* name;
    Size screen;
    double alpha, radius, width, height, groupAlpha;
    bool leavesOut;
    bool curtain = true;  // without it, the button's middle over the backdrop, once it is made
  };
  for (const Case& c : {
           Case{"an ad's curtain, letterboxed", {1080, 1920}, 1, 0, 800, 1200, 1, true},
           Case{"the final panels", {1080, 1620}, 1, 40, 760, 1160, 1, true},
           Case{"a unit short of the width", {800, 1200}, 1, 0, 799, 1200, 1, true},
           Case{"a panel in the middle", {800, 1200}, 1, 30, 500, 600, 1, true},
           Case{"translucent", {800, 1200}, 0.99, 0, 800, 1200, 1, false},
           Case{"in a fading group", {800, 1200}, 1, 0, 800, 1200, 0.5, false},
           Case{"too small to pay", {800, 1200}, 1, 0, 100, 100, 1, false},
           Case{"a button's opaque middle", {1080, 1620}, 1, 0, 740, 110, 1, true, false},
       }) {
    SCOPED_TRACE(c.name);
    FontSet fonts(ZQ_ASSET_DIR);
    Canvas leftOut(c.screen), all(c.screen);
    std::uint64_t filled[2] = {};
    for (Canvas* canvas : {&leftOut, &all}) {
      SDL_FillRect(canvas->surface, nullptr, 0xffff0000);
      CoveredScreen screen(*canvas, fonts, true);
      screen.curtain->alpha = c.alpha;
      screen.curtain->radius = c.radius;
      screen.curtain->width = c.width;
      screen.curtain->height = c.height;
      screen.curtain->parent()->alpha = c.groupAlpha;
      screen.curtain->parent()->visible = c.curtain;
      screen.renderer.leaveOutWhatPanelsCover(canvas == &leftOut);
      screen.renderer.draw(screen.engine);
      if (!c.curtain) screen.renderer.draw(screen.engine);
      filled[canvas == &leftOut ? 0 : 1] = screen.renderer.filledPixels();
    }
    EXPECT_EQ(difference(leftOut, all, c.screen).second, 0);
    if (c.leavesOut) {
      // At least half of what the panel covers is not drawn under it.
      const auto covered = static_cast<std::uint64_t>(c.width * c.height * c.screen.w / 800.0 *
                                                      c.screen.w / 800.0 * 0.5);
      EXPECT_LE(filled[0] + covered, filled[1]);
    } else {
      EXPECT_EQ(filled[0], filled[1]);
    }
  }
}

// Under a curtain over all of the content, only the bars, the curtain and what is over it.
TEST(Renderer, UnderACurtainOverEverythingNothingIsDrawn) {
  const Size screen{1080, 1920};
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas covered(screen), alone(screen);
  CoveredScreen over(covered, fonts, true);
  over.renderer.draw(over.engine);
  CoveredScreen nothingUnder(alone, fonts, false);
  nothingUnder.renderer.draw(nothingUnder.engine);
  EXPECT_EQ(difference(covered, alone, screen).second, 0);
  EXPECT_EQ(over.renderer.filledPixels(), nothingUnder.renderer.filledPixels());
  EXPECT_LT(over.renderer.filledPixels(), 1080u * 1920u + 1080u * 200u);
}

// The pictures and texts under a cover are made and kept as if drawn, so the frame after it
// goes makes nothing and shows them as a frame that always showed them would.
TEST(Renderer, WhatACoverHidesIsReadyWhenItGoes) {
  const Size screen{1080, 1920};
  FontSet fonts(ZQ_ASSET_DIR);
  Canvas canvas(screen), uncovered(screen);
  CoveredScreen over(canvas, fonts, true);
  over.renderer.draw(over.engine);
  const std::size_t images = over.renderer.imagesMade();
  const std::size_t texts = over.renderer.textsMade();
  EXPECT_GT(images, 0u);
  over.curtain->parent()->visible = false;
  over.renderer.draw(over.engine);
  EXPECT_EQ(over.renderer.imagesMade(), images);
  EXPECT_EQ(over.renderer.textsMade(), texts);
  CoveredScreen never(uncovered, fonts, true);
  never.curtain->parent()->visible = false;
  never.renderer.draw(never.engine);
  EXPECT_EQ(difference(canvas, uncovered, screen).second, 0);
}

}  // namespace
}  // namespace zq
