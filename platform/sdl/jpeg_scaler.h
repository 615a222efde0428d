#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace zq {

// Rows of 32-bit pixels, `pitch` bytes from the start of one row to the next.
struct PixelRows {
  std::uint32_t* pixels = nullptr;
  int w = 0, h = 0;
  std::ptrdiff_t pitch = 0;

  std::uint32_t* row(int y) const {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(pixels) + y * pitch);
  }
};

// Where a scaled picture goes in a target: scaled to `size`, the part of it under the target
// (whose top-left corner sits at `x`, `y` within the scaled picture) replaces the target's
// pixels, or, with a `weight` below 256, is mixed by that weight over them (`overTarget`) or
// over black.
struct ScalePlacement {
  Size size;
  int x = 0, y = 0;
  int weight = 256;
  bool overTarget = false;
};

// Gives the source's next line, top to bottom, into a row of the source's width. False when
// the source fails.
using LineReader = std::function<bool(std::uint32_t* into)>;

// Whether one pass of bilinear scaling takes a picture of `source` pixels to `size`: shrinking
// by half or more would skip source pixels, so the decoder (or a halving) must come first.
bool scalesInOnePass(Size source, Size size);

// The one-pass scaler that a JPEG decoder feeds, line by line, so a picture at its stored size
// is never held whole: each source line is read once, in order, and at most two are kept.
//
// Each target pixel is the bilinear mix of the four source pixels around its centre mapped
// into the source ((x + 0.5) * source / size - 0.5, clamped to the edges), with weights in
// 256ths, every mix rounded down; the same filter as SDL_SoftStretchLinear, to within that
// rounding. The bytes of a pixel are mixed each on its own, so any 32-bit layout works, and an
// unused byte that is 0xFF in every source pixel stays 0xFF. A source of the target's size that
// replaces it is copied straight into the target's rows. False, with the target partly written,
// when the source fails, the scaling needs more than one pass, or the target does not lie
// wholly inside the scaled picture.
bool scaleLines(Size source, const ScalePlacement& place, const PixelRows& target,
                const LineReader& readLine);

// The same scaling a target line at a time, top to bottom, for a caller that lays several
// pictures together line by line: each next() gives the next line of a target of `target`
// pixels, exactly as scaleLines would write it.
class LineScaler {
 public:
  LineScaler(Size source, const ScalePlacement& place, Size target, LineReader readLine);
  ~LineScaler();
  LineScaler(const LineScaler&) = delete;
  LineScaler& operator=(const LineScaler&) = delete;

  // False when the scaling needs more than one pass or the target does not lie wholly inside
  // the scaled picture: next() then always fails.
  bool valid() const { return valid_; }
  // The next target line into `out` (target.w pixels; mixed over what is there when the
  // placement says so). False when the source fails or every line has been given.
  bool next(std::uint32_t* out);

 private:
  struct Across;
  Size source_;
  ScalePlacement place_;
  Size target_;
  LineReader readLine_;
  bool valid_ = false, copies_ = false, acrossFirst_ = false;
  int weight_ = 256;
  int y_ = 0, nextLine_ = 0;
  std::vector<std::uint32_t> read_, down_, scaled_, kept_[2], black_;
  std::unique_ptr<Across> across_;
};

}  // namespace zq
