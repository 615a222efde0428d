#include "platform/sdl/jpeg_scaler.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/sdl/sdl_pixels.h"

namespace zq {
namespace {

// A picture with smooth gradients, hard edges and noise, its unused byte 0xFF throughout.
UniqueSurface testPicture(Size size, unsigned seed) {
  UniqueSurface picture = newSurface(size.w, size.h, SDL_PIXELFORMAT_XRGB8888);
  std::mt19937 random(seed);
  const PixelRows rows = rowsOf(*picture);
  for (int y = 0; y < size.h; ++y) {
    for (int x = 0; x < size.w; ++x) {
      const std::uint32_t r = 255u * static_cast<std::uint32_t>(x) / size.w;
      const std::uint32_t g = ((x / 5 + y / 3) % 2) ? 230 : 20;
      const std::uint32_t b = random() & 0xFFu;
      rows.row(y)[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return picture;
}

// Feeds the scaler the lines of `source`, counting them.
struct LinesOf {
  explicit LinesOf(SDL_Surface& source) : rows(rowsOf(source)) {}
  LineReader reader() {
    return [this](std::uint32_t* into) {
      if (read >= rows.h) return false;  // past the last line: the decoder would fail
      std::copy(rows.row(read), rows.row(read) + rows.w, into);
      ++read;
      return true;
    };
  }
  PixelRows rows;
  int read = 0;
};

int channel(std::uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFF);
}

TEST(JpegScaler, ScalesAsSdlsLinearStretchDoesToWithinItsRounding) {
  struct Case {
    const char* name;
    Size source, size;
    SDL_Rect target;  // where the target lies within the scaled picture
    int weight;
    bool overTarget;
    int tolerance;  // of any channel, in levels
  };
  // SDL weighs neighbours in 128ths and rounds once; the scaler weighs them in 256ths and rounds
  // each mix down (down, across, and over what is under). Where neighbouring pixels differ by
  // the whole range, as in the noise and the edges of the test picture, the weights alone may
  // differ by up to 2 levels a direction and the roundings by up to 2 more; they partly cancel,
  // and this picture is at most 3 levels off anywhere. At the same size every weight is 0 and
  // both are exact. A filter that samples another place, mixes the wrong neighbours or loses the
  // origin is off by tens.
  const int kRounding = 4;
  const Case cases[] = {
      {"shrink", {64, 48}, {45, 34}, {0, 0, 45, 34}, 256, false, kRounding},
      {"stretch", {30, 20}, {77, 51}, {0, 0, 77, 51}, 256, false, kRounding},
      {"narrower and taller", {40, 30}, {27, 50}, {0, 0, 27, 50}, 256, false, kRounding},
      {"wider and shorter", {30, 50}, {47, 33}, {0, 0, 47, 33}, 256, false, kRounding},
      {"same size", {40, 30}, {40, 30}, {0, 0, 40, 30}, 256, false, 0},
      {"same size, offset origin", {40, 30}, {40, 30}, {7, 5, 20, 10}, 256, false, 0},
      {"shrink, offset origin", {64, 48}, {45, 34}, {11, 9, 20, 15}, 256, false, kRounding},
      {"stretch, offset origin", {30, 20}, {77, 51}, {40, 25, 30, 20}, 256, false, kRounding},
      {"mixed over a picture", {64, 48}, {45, 34}, {3, 4, 40, 28}, 100, true, kRounding},
      {"mixed over black", {30, 20}, {77, 51}, {9, 2, 60, 40}, 77, false, kRounding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueSurface source = testPicture(c.source, 1);
    // What SDL makes of the whole picture, and what was in the target before.
    UniqueSurface reference = newSurface(c.size.w, c.size.h, SDL_PIXELFORMAT_XRGB8888);
    ASSERT_EQ(SDL_SoftStretchLinear(source.get(), nullptr, reference.get(), nullptr), 0);
    UniqueSurface target = testPicture({c.target.w, c.target.h}, 2);
    UniqueSurface before = testPicture({c.target.w, c.target.h}, 2);

    LinesOf lines(*source);
    const ScalePlacement place{c.size, c.target.x, c.target.y, c.weight, c.overTarget};
    ASSERT_TRUE(scaleLines(c.source, place, rowsOf(*target), lines.reader()));
    EXPECT_LE(lines.read, c.source.h);

    const double a = c.weight / 256.0;
    const PixelRows got = rowsOf(*target), was = rowsOf(*before), want = rowsOf(*reference);
    double total = 0;
    int worst = 0, unusedNotFull = 0;
    for (int y = 0; y < c.target.h; ++y) {
      for (int x = 0; x < c.target.w; ++x) {
        const std::uint32_t pixel = got.row(y)[x];
        const std::uint32_t scaled = want.row(c.target.y + y)[c.target.x + x];
        const std::uint32_t under = c.overTarget ? was.row(y)[x] : 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const double expected = channel(under, shift) * (1 - a) + channel(scaled, shift) * a;
          const double d = std::abs(channel(pixel, shift) - expected);
          total += d;
          worst = std::max(worst, static_cast<int>(std::ceil(d)));
        }
        if (channel(pixel, 24) != 0xFF) ++unusedNotFull;
      }
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_LT(total / (3.0 * c.target.w * c.target.h), 1.0);
    EXPECT_EQ(unusedNotFull, 0);
  }
}

TEST(JpegScaler, RefusesWhatOnePassCannotDoAndStopsWhenTheSourceFails) {
  struct Case {
    const char* name;
    Size source;
    ScalePlacement place;
    Size target;
    int linesGiven;  // the source fails after this many
  };
  const Case cases[] = {
      {"shrinks by half", {64, 48}, {{32, 40}}, {32, 40}, 48},
      {"shrinks by half in height", {64, 48}, {{60, 24}}, {60, 24}, 48},
      {"target wider than the picture", {40, 30}, {{45, 34}, 2, 0}, {45, 34}, 30},
      {"target below the picture", {40, 30}, {{45, 34}, 0, 10}, {45, 30}, 30},
      {"negative origin", {40, 30}, {{45, 34}, -1, 0}, {20, 20}, 30},
      {"empty source", {0, 0}, {{45, 34}}, {45, 34}, 0},
      {"source fails while stretching", {30, 20}, {{77, 51}}, {77, 51}, 7},
      {"source fails while copying", {40, 30}, {{40, 30}}, {40, 30}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueSurface source = testPicture({std::max(1, c.source.w), std::max(1, c.source.h)}, 4);
    UniqueSurface target = newSurface(c.target.w, c.target.h, SDL_PIXELFORMAT_XRGB8888);
    LinesOf lines(*source);
    lines.rows.h = c.linesGiven;
    EXPECT_FALSE(scaleLines(c.source, c.place, rowsOf(*target), lines.reader()));
    EXPECT_LE(lines.read, c.linesGiven);
  }
}

}  // namespace
}  // namespace zq
