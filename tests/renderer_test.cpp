#include "platform/sdl/renderer.h"

#include <SDL.h>

#include "harness.h"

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
  ASSERT_TRUE(renderer.holdsImage("startPage@2x.png") || renderer.holdsImage("startPage@2x.jpg"));

  game.toFirstQuestion();
  renderer.draw(game.engine());
  EXPECT_FALSE(renderer.holdsImage("startPage@2x.png") || renderer.holdsImage("startPage@2x.jpg"));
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

}  // namespace
}  // namespace zq
