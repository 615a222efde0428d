#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

namespace zq {

// Where a trimmed picture sits on the canvas it was drawn on. Art whose transparent margins
// are most of it is stored as its visible part only, with the canvas size (a "vpAg" chunk)
// and the part's offset on it (an "oFFs" chunk, in pixels), as image editors' trim does.
struct ImagePlacement {
  Size canvas;
  int x = 0, y = 0;
};

// The placement recorded in a PNG file, or nothing when it records none (or is no PNG).
std::optional<ImagePlacement> readPngPlacement(const std::string& path);

}  // namespace zq
