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

// Where a pointer is given: in window coordinates (mouse), or as a fraction 0..1 of the window's
// width and height (touch fingers).
enum class PointerUnits { Window, Normalised };

// A pointer position to content units. `window` is the window's size in its own coordinates and
// `drawable` its size in real pixels (larger on a scaled desktop); the content is letterboxed
// into the drawable.
Point pointerToContent(Point at, PointerUnits units, Size window, Size drawable, Size content);

// A length in window coordinates (CSS pixels in a page, points on a scaled desktop) in content
// units, through the same letterbox.
double windowLengthToContent(double length, Size window, Size drawable, Size content);

}  // namespace zq
