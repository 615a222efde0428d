#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/sdl/fonts.h"

namespace zq {

// Renders the current frame with SDL's software renderer into a PNG of the given size.
bool writeScreenshot(Engine& engine, FontSet& fonts, const std::string& assetDir, Size size,
                     const std::string& path);

}  // namespace zq
