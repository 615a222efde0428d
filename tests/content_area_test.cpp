/*
 * Checks the screen geometry as pure arithmetic, with no window opened. A screen's pixels give a
 * content area in content units, that area and the pixels decide between base and high-resolution
 * images, and a letterbox fits the area into a window by one scale and two offsets. Pointer
 * positions go the other way, from the window back into content units. The tests are tables of
 * worked cases, many placed on or just beside a rounding or threshold boundary.
 */
#include <gtest/gtest.h>

#include "platform/content_area.h"

namespace zq {
namespace {

struct AreaCase {
  Size pixels;
  // Expected area in content units, at least 800 x 1200: a tall screen keeps the width and gains
  // height, a squat one keeps the height and gains width. For 1440 x 2960, 800 * 2960 / 1440 =
  // 1644.4, rounded up to 1645.
  Size content;
  bool hiRes;
};

TEST(ContentArea, ScreensGiveTheirDocumentedAreaAndImageScale) {
  const AreaCase cases[] = {
      {{640, 960}, {800, 1200}, false},   // exactly 2:3, 0.8 pixels a unit: base images
      {{1080, 1920}, {800, 1423}, true},  // 9:16 rounds up; 1.35 pixels a unit
      {{800, 1280}, {800, 1280}, false},
      {{768, 1024}, {900, 1200}, false},  // 3:4 tablet
      {{1440, 2960}, {800, 1645}, true},
      {{1080, 2376}, {800, 1760}, true},   // the ratio in floating point gives 1761
      {{1040, 1560}, {800, 1200}, true},   // exactly 1.3 pixels a unit
      {{1039, 1560}, {800, 1202}, false},  // just under
      {{1536, 2048}, {900, 1200}, true},
      {{960, 640}, {800, 1200}, false},  // held upright
      {{1920, 1080}, {800, 1423}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels.w) + "x" + std::to_string(c.pixels.h));
    Size area = contentArea(c.pixels);
    EXPECT_EQ(area, c.content);
    // Takes the area just computed, not the expected one, so a wrong area can fail this check too.
    EXPECT_EQ(useHiResImages(c.pixels, area), c.hiRes);
  }
}

TEST(ContentArea, LetterboxCentresTheScaledArea) {
  // Height limits the scale here: min(1000 / 800, 1200 / 1200) = 1, leaving 200 spare pixels
  // across, half on each side.
  Letterbox box = letterbox({1000, 1200}, {800, 1200});
  EXPECT_DOUBLE_EQ(box.scale, 1.0);
  EXPECT_DOUBLE_EQ(box.offsetX, 100);
  EXPECT_DOUBLE_EQ(box.offsetY, 0);
  // Now width limits it: 400 / 800 = 0.5 makes the content 600 high, and half of the other 600
  // goes above.
  box = letterbox({400, 1200}, {800, 1200});
  EXPECT_DOUBLE_EQ(box.scale, 0.5);
  EXPECT_DOUBLE_EQ(box.offsetY, 300);
}

// Mouse and finger positions through the letterbox into content units. A window of 400 x 600
// points showing 800 x 1200 content: the corners and the centre of the content land where they
// should in every shape of window, at real pixels and scaled.
TEST(ContentArea, PointersMapThroughTheLetterboxAtAnyPixelDensity) {
  struct Case {
    const char* what;
    // In window points, or as a fraction of the window from 0 to 1 when the units are Normalised.
    Point at;
    PointerUnits units;
    // Window is in points and drawable in real pixels; their ratio is the pixel density.
    Size window, drawable, content;
    Point expected;
  };
  const Size content{800, 1200};
  const Case cases[] = {
      {"plain, top left", {0, 0}, PointerUnits::Window, {400, 600}, {400, 600}, content, {0, 0}},
      {"plain, centre",
       {200, 300},
       PointerUnits::Window,
       {400, 600},
       {400, 600},
       content,
       {400, 600}},
      {"bars at the sides",
       {100, 0},
       PointerUnits::Window,
       {600, 600},
       {600, 600},
       content,
       {0, 0}},
      {"bars at the sides, beyond the content",
       {50, 300},
       PointerUnits::Window,
       {600, 600},
       {600, 600},
       content,
       {-100, 600}},
      {"bars above and below",
       {400, 350},
       PointerUnits::Window,
       {400, 1300},
       {400, 1300},
       content,
       {800, 0}},
      {"twice the pixels",
       {200, 300},
       PointerUnits::Window,
       {400, 600},
       {800, 1200},
       content,
       {400, 600}},
      {"twice the pixels, letterboxed",
       {100, 0},
       PointerUnits::Window,
       {600, 600},
       {1200, 1200},
       content,
       {0, 0}},
      {"one and a half times, bottom right",
       {400, 600},
       PointerUnits::Window,
       {400, 600},
       {600, 900},
       content,
       {800, 1200}},
      {"a finger, centre",
       {0.5, 0.5},
       PointerUnits::Normalised,
       {600, 600},
       {1200, 1200},
       content,
       {400, 600}},
      {"a finger, left edge of the content",
       {1.0 / 6, 1},
       PointerUnits::Normalised,
       {600, 600},
       {600, 600},
       content,
       {0, 1200}},
      {"after a resize to a wide window",
       {500, 100},
       PointerUnits::Window,
       {1000, 200},
       {1000, 200},
       content,
       {400, 600}},
      {"a wider content area",
       {450, 600},
       PointerUnits::Window,
       {900, 1200},
       {900, 1200},
       {900, 1200},
       {450, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // For "twice the pixels, letterboxed", x = 100 points is pixel 200; the scale is 1 and the
    // left bar 200 pixels, so x becomes 0. Positions over a bar are not clamped: (50 - 100) / 0.5
    // = -100.
    Point p = pointerToContent(c.at, c.units, c.window, c.drawable, c.content);
    // A tolerance is needed because scales and positions such as 1/6 have no exact binary form.
    EXPECT_NEAR(p.x, c.expected.x, 1e-9);
    EXPECT_NEAR(p.y, c.expected.y, 1e-9);
  }
}

}  // namespace
}  // namespace zq
