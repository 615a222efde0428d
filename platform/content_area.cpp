/*
 * Works out the logical content size for a screen and converts pointers and lengths into its
 * units. Both conversions go from window coordinates to drawable pixels first, then undo the
 * letterbox that fits the content into the drawable.
 */
#include "platform/content_area.h"

#include <algorithm>
#include <cstdint>

namespace zq {

namespace {
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
  // Rounds up for a >= 0 and b > 0: 7 / 2 gives 8 / 2 = 4.
  return (a + b - 1) / b;
}
}  // namespace

Size contentArea(Size pixels) {
  std::int64_t pw = std::min(pixels.w, pixels.h), ph = std::max(pixels.w, pixels.h);
  // An empty size gets the 2:3 area, which also keeps zero out of the divisions below.
  if (pw <= 0) return {800, 1200};
  // r = ph / pw, compared with 3/2 without division.
  bool taller = 2 * ph > 3 * pw;
  bool wider = 2 * ph < 3 * pw;
  int w = taller ? 800 : static_cast<int>(ceilDiv(1200 * pw, ph));
  // At 1080 x 1920, 3840 > 3240 is taller, so h = 800 * 1920 / 1080 rounded up, 1423. Exactly 2:3
  // is neither and gives 800 x 1200.
  int h = wider ? 1200 : static_cast<int>(ceilDiv(800 * ph, pw));
  return {w, h};
}

bool useHiResImages(Size pixels, Size content) {
  std::int64_t pw = std::min(pixels.w, pixels.h), ph = std::max(pixels.w, pixels.h);
  // min(pw / w, ph / h) >= 13 / 10
  return 10 * pw >= 13 * std::int64_t{content.w} && 10 * ph >= 13 * std::int64_t{content.h};
}

Letterbox letterbox(Size window, Size content) {
  Letterbox box;
  if (content.w <= 0 || content.h <= 0) return box;
  box.scale = std::min(static_cast<double>(window.w) / content.w,
                       static_cast<double>(window.h) / content.h);
  // Half the leftover goes on each side: 800 x 1200 content in a 1000 x 1200 window has scale 1
  // and offsetX 100.
  box.offsetX = (window.w - content.w * box.scale) / 2;
  box.offsetY = (window.h - content.h * box.scale) / 2;
  return box;
}

Point pointerToContent(Point at, PointerUnits units, Size window, Size drawable, Size content) {
  const double winW = std::max(1, window.w), winH = std::max(1, window.h);
  if (units == PointerUnits::Normalised) at = {at.x * winW, at.y * winH};
  const double px = at.x * drawable.w / winW, py = at.y * drawable.h / winH;
  Letterbox box = letterbox(drawable, content);
  if (box.scale <= 0) return {0, 0};
  return {(px - box.offsetX) / box.scale, (py - box.offsetY) / box.scale};
}

double windowLengthToContent(double length, Size window, Size drawable, Size content) {
  Letterbox box = letterbox(drawable, content);
  if (box.scale <= 0) return 0;
  // A length has no position, so the bars' offsets play no part.
  return length * drawable.w / std::max(1, window.w) / box.scale;
}

}  // namespace zq
