#pragma once

#include <SDL.h>

#include <memory>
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

// An image file's pixels laid straight into the pixels they are kept in, a line at a time,
// where its decoder allows it (a PNG that is not interlaced, with libpng): the picture is never
// held at its stored size, only a line or two of it, where decodeScaled holds it whole and then
// scales it. What comes out covers the drawn rectangle as decodeScaled's pixels scaled to
// `part` do: the same part and kind, the same pixels to within the scaler's rounding. A picture
// without a recorded place whose transparent margins may be most of it is read twice: once to
// find its visible part, once to lay it.
class LinedPicture {
 public:
  // Null where decodeScaled is to be used instead: the bytes are not such a PNG, cannot be read,
  // or are drawn at half their size or less (that takes halving steps first). `bytes` must
  // outlive it.
  static std::unique_ptr<LinedPicture> open(const std::string& bytes, const std::string& path,
                                            int w, int h);
  const SDL_Rect& part() const { return part_; }
  bool opaque() const { return opaque_; }
  // The pixels into `target`, part().w x part().h 32-bit ones (XRGB when opaque, else ARGB).
  // False, with the target partly written, when the data fails.
  bool drawInto(SDL_Surface& target) const;

 private:
  LinedPicture(const std::string& bytes, const SDL_Rect& kept, const SDL_Rect& part, bool opaque)
      : bytes_(bytes), kept_(kept), part_(part), opaque_(opaque) {}
  const std::string& bytes_;
  SDL_Rect kept_;  // the pixels of the file that are kept
  SDL_Rect part_;
  bool opaque_;
};

// The smallest rectangle of 32-bit ARGB pixels holding every pixel that is not fully
// transparent; empty (0 x 0) when there is none.
SDL_Rect visiblePart(const SDL_Surface& argb);

// `pixels` scaled to w x h by SDL's bilinear filter; null when SDL cannot.
UniqueSurface stretched(SDL_Surface& pixels, int w, int h);

}  // namespace zq
