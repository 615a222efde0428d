#pragma once

#include <SDL.h>

#include <string>

#include "platform/sdl/jpeg_scaler.h"
#include "platform/sdl/sdl_pixels.h"

namespace zq {

// JPEGs decoded by libjpeg into 32-bit XRGB pixels, shrunk by the decoder in halves as far as
// the drawing allows (never below the size drawn): fewer pixels to decode, and no 24-bit copy
// to convert. Without libjpeg (or one that cannot give 32-bit pixels, as in the browser build)
// every function here declines, and the callers decode the ordinary way.
//
// Bad data never ends the program and never leaks: libjpeg's errors come back as a false or
// null result from the call that met them.

// Whether this build lays JPEGs straight into the pictures they are drawn in.
bool laysJpegsStraightIn();

// Whether the bytes start as a JPEG does.
bool isJpeg(const std::string& bytes);

// A JPEG decoded to XRGB pixels covering at least w x h. Null when the bytes are no JPEG or
// cannot be decoded.
UniqueSurface decodeJpeg(const std::string& bytes, int w, int h);

// A JPEG decoded and scaled into `target` (XRGB) in one pass (see scaleLines): the decoder
// shrinks by halves as far as it may (its halving steps run fastest; the eighths between them
// decode slower than the whole picture), then each decoded line is scaled as it comes. False
// when the bytes are no JPEG, cannot be decoded, or would need shrinking by half or more after
// the decoder.
bool decodeJpegInto(const std::string& bytes, SDL_Surface& target, const ScalePlacement& place);

}  // namespace zq
