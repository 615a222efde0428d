#pragma once

#include "platform/types.h"

namespace zq {

// The logical content area for a physical screen held upright: 800 wide on screens taller
// than 2:3, 1200 high on wider ones, the other side rounded up. Exact integer arithmetic.
Size contentArea(Size pixels);

// Whether the screen shows at least 1.3 pixels per content unit, so "@2x" images are used.
bool useHiResImages(Size pixels, Size content);

// How content units map to window pixels: uniform scale, centred, bars on the sides left over.
struct Letterbox {
  double scale = 1;
  double offsetX = 0, offsetY = 0;
};
Letterbox letterbox(Size window, Size content);

}  // namespace zq
