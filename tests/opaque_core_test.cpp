#include "platform/sdl/opaque_core.h"

#include <SDL.h>

#include <functional>
#include <string>

#include "harness.h"
#include "platform/sdl/sdl_pixels.h"

namespace zq {
namespace {

// A w x h ARGB picture whose pixel (x, y) is opaque where `opaque` says, else transparent or,
// for `faint`, nearly opaque (alpha 254), which must count as not opaque.
UniqueSurface picture(int w, int h, const std::function<bool(int, int)>& opaque,
                      bool faint = false) {
  UniqueSurface s = newSurface(w, h, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) row[x] = opaque(x, y) ? 0xffffffff : faint ? 0xfeffffff : 0;
  }
  return s;
}

bool allOpaque(const SDL_Surface& s, const SDL_Rect& r) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s.pixels) + y * s.pitch);
    for (int x = r.x; x < r.x + r.w; ++x) {
      if ((row[x] >> 24) != 0xff) return false;
    }
  }
  return true;
}

TEST(OpaqueCore, IsTheLargestOpaqueRectangleThroughTheMiddleOrNoneWhenItDoesNotPay) {
  struct Case {
    const char* name;
    int w, h;
    std::function<bool(int, int)> opaque;
    SDL_Rect expected;
    bool faint = false;
  };
  auto inDisc = [](int x, int y) { return (x - 50) * (x - 50) + (y - 50) * (y - 50) < 50 * 50; };
  const Case cases[] = {
      {"opaque everywhere", 40, 20, [](int, int) { return true; }, {0, 0, 40, 20}},
      // A button face: a 2-pixel transparent margin, and its corners cut at 10 pixels.
      {"a button face",
       100,
       40,
       [](int x, int y) {
         const bool inside = x >= 2 && x < 98 && y >= 2 && y < 38;
         const bool corner = (x < 12 || x >= 88) && (y < 12 || y >= 28);
         return inside && !corner;
       },
       {12, 2, 76, 36}},
      // A hole off the middle row is kept out; the taller part below it wins.
      {"a hole above the middle",
       60,
       60,
       [](int x, int y) { return !(y >= 10 && y < 14 && x >= 20 && x < 40); },
       {0, 14, 60, 46}},
      {"a disc", 100, 100, inDisc, {0, 0, 0, 0}},  // checked below: inside it, and most of it
      {"a ring: the middle is transparent",
       60,
       60,
       [](int x, int y) { return x < 10 || x >= 50 || y < 10 || y >= 50; },
       {0, 0, 0, 0}},
      {"a thin bar: too little of the picture",
       100,
       100,
       [](int, int y) { return y >= 48 && y < 56; },
       {0, 0, 0, 0}},
      {"too small to split", 6, 6, [](int, int) { return true; }, {0, 0, 0, 0}},
      {"nearly opaque is not opaque",
       40,
       20,
       [](int x, int) { return x < 20; },
       {0, 0, 0, 0},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueSurface s = picture(c.w, c.h, c.opaque, c.faint);
    const SDL_Rect core = opaqueCore(*s);
    if (std::string(c.name) == "a disc") {
      ASSERT_FALSE(SDL_RectEmpty(&core));
      EXPECT_TRUE(allOpaque(*s, core));
      // The largest rectangle in a disc is a square of half its bounding box's area.
      EXPECT_GE(core.w * core.h, 4500);
      continue;
    }
    EXPECT_TRUE(SDL_RectEquals(&core, &c.expected))
        << core.x << "," << core.y << " " << core.w << "x" << core.h;
    if (!SDL_RectEmpty(&core)) {
      EXPECT_TRUE(allOpaque(*s, core));
    }
  }
}

TEST(OpaqueCore, ThePiecesAroundItAndItCoverThePictureOnce) {
  for (const SDL_Rect core : {SDL_Rect{2, 12, 96, 16}, SDL_Rect{0, 0, 100, 40},
                              SDL_Rect{0, 14, 100, 26}, SDL_Rect{30, 0, 40, 40}}) {
    SDL_Rect around[4];
    const int count = piecesAround(100, 40, core, around);
    int covered[40][100] = {};
    for (int y = core.y; y < core.y + core.h; ++y) {
      for (int x = core.x; x < core.x + core.w; ++x) ++covered[y][x];
    }
    for (int i = 0; i < count; ++i) {
      EXPECT_FALSE(SDL_RectEmpty(&around[i]));
      for (int y = around[i].y; y < around[i].y + around[i].h; ++y) {
        for (int x = around[i].x; x < around[i].x + around[i].w; ++x) ++covered[y][x];
      }
    }
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 100; ++x) ASSERT_EQ(covered[y][x], 1) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace zq
