#include <gtest/gtest.h>

#include "platform/content_area.h"

namespace zq {
namespace {

struct AreaCase {
  Size pixels;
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
    EXPECT_EQ(useHiResImages(c.pixels, area), c.hiRes);
  }
}

TEST(ContentArea, LetterboxCentresTheScaledArea) {
  Letterbox box = letterbox({1000, 1200}, {800, 1200});
  EXPECT_DOUBLE_EQ(box.scale, 1.0);
  EXPECT_DOUBLE_EQ(box.offsetX, 100);
  EXPECT_DOUBLE_EQ(box.offsetY, 0);
  box = letterbox({400, 1200}, {800, 1200});
  EXPECT_DOUBLE_EQ(box.scale, 0.5);
  EXPECT_DOUBLE_EQ(box.offsetY, 300);
}

}  // namespace
}  // namespace zq
