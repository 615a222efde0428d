#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace zq {

// The largest picture side decoded, in pixels: the art's largest side is 2400 ("@2x"), so this
// leaves room for sharper replacements while a picture costs at most 64 MiB of pixels.
inline constexpr int kMaxPictureSide = 4096;

// A PNG's or JPEG's size in pixels as its header gives it, read from the bytes without decoding
// them; nothing for other bytes or a header cut short.
std::optional<Size> pictureSize(std::string_view bytes);

// Whether the bytes are a PNG or JPEG of at most kMaxPictureSide a side; if not, `why` says so
// ("16000 x 16000 pixels, more than 4096 a side").
bool pictureWithinBounds(std::string_view bytes, std::string& why);

}  // namespace zq
