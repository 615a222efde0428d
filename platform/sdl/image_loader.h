#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "platform/sdl/sdl_pixels.h"

namespace zq {

// Image files turned into pixels ready for their last scaling to the size they are drawn at.
//
// What comes out always covers the drawn rectangle exactly as the whole picture would: opaque
// pictures keep no alpha channel (so they are copied without blending); a picture whose
// transparent margins are most of it keeps only its visible part (plus one pixel of margin for
// the filtered edge), and `part` says where that goes; a trimmed file's recorded place on its
// canvas is honoured the same way. Pictures far larger than drawn are halved step by step, so
// the last scaling averages all their pixels instead of sampling a few.

// An image file read once, as a regular file of reasonable size (never a FIFO or a device), to
// be decoded from memory. On failure says why through SDL_GetError(), for the caller to report.
std::optional<std::string> readImageFile(const std::string& path);

struct ScaledPixels {
  UniqueSurface pixels;  // 32-bit, XRGB when opaque, else ARGB; null when undecodable
  SDL_Rect part{};       // where they go within the drawn rectangle, once scaled to its size
  bool opaque = false;
};

// The pixels of an image file's bytes (read from `path`) drawn at w x h.
ScaledPixels decodeScaled(const std::string& bytes, const std::string& path, int w, int h);

// `pixels` scaled to w x h by SDL's bilinear filter; null when SDL cannot.
UniqueSurface stretched(SDL_Surface& pixels, int w, int h);

}  // namespace zq
