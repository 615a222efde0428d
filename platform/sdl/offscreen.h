#pragma once

#include <memory>
#include <string>

#include "platform/offscreen_renderer.h"

namespace zq {

// SDL's software renderer over the game's fonts in `assetDir`.
std::unique_ptr<OffscreenRenderer> makeSoftwareRenderer(const std::string& assetDir);

}  // namespace zq
