#pragma once

#include <string>

#include "platform/engine.h"

namespace zq {

// Draws frames without a window, with the renderer the window uses, onto a surface in memory.
// The text it lays out is measured with the fonts it draws with, so a picture shows what a
// window would.
class OffscreenRenderer {
 public:
  virtual ~OffscreenRenderer() = default;

  virtual TextMeasurer& measurer() = 0;
  // Draws the current frame at `size` pixels and writes it as a PNG; false, with a line on
  // stderr, when it cannot.
  virtual bool writePng(Engine& engine, Size size, const std::string& path) = 0;
};

}  // namespace zq
