#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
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

// The same decoding and scaling a target line at a time (see LineScaler), so several pictures
// can be laid together a few lines at a time and no whole picture is ever held on the way.
// `bytes` must outlive it.
class JpegLines {
 public:
  // Null where decodeJpegInto would decline (not a JPEG, a header that cannot be read, a
  // scaling that needs more than one pass, a target outside the scaled picture).
  static std::unique_ptr<JpegLines> open(const std::string& bytes, const ScalePlacement& place,
                                         Size target);
  ~JpegLines();
  JpegLines(const JpegLines&) = delete;
  JpegLines& operator=(const JpegLines&) = delete;
  // The next target line into `out`. False when the data fails or every line was given.
  bool next(std::uint32_t* out);
  // Ends the decoding, checking the rest of the data once every line was given.
  bool finish();

 private:
  struct Decoding;
  explicit JpegLines(std::unique_ptr<Decoding> decoding);
  std::unique_ptr<Decoding> decoding_;
};

}  // namespace zq
