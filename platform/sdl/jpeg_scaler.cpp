#include "platform/sdl/jpeg_scaler.h"

#include <algorithm>
#include <vector>

namespace zq {

namespace {

using Pixel = std::uint32_t;

// Lines of pixels a and b weighed (256 - f) : f into `out`, each byte rounded down: byte by byte
// in 16-bit sums, so the compiler runs it many bytes at a time.
void mixPixels(const Pixel* a, const Pixel* b, Pixel* out, int pixels, int f) {
  const auto g = static_cast<std::uint16_t>(f), k = static_cast<std::uint16_t>(256 - f);
  const auto* under = reinterpret_cast<const std::uint8_t*>(a);
  const auto* from = reinterpret_cast<const std::uint8_t*>(b);
  auto* to = reinterpret_cast<std::uint8_t*>(out);
  const std::size_t n = 4 * static_cast<std::size_t>(pixels);
  // Mixing into `a` itself gets its own loop: the compiler checks that the lines do not overlap
  // before it runs the wide version, and a line over itself would fail that check.
  if (under == to) {
    for (std::size_t i = 0; i < n; ++i) {
      to[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(to[i] * k + from[i] * g) >> 8);
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    to[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(under[i] * k + from[i] * g) >> 8);
  }
}

// The mix across a line: for each target column, its left and right source pixels and the
// right one's weight, known once for the whole picture.
class AcrossMix {
 public:
  AcrossMix(int sourceW, int scaledW, int originX, int targetW)
      : lefts_(targetW),
        rights_(targetW),
        byteWeights_(4 * static_cast<std::size_t>(targetW)),
        picked_{std::vector<Pixel>(targetW), std::vector<Pixel>(targetW)} {
    for (int x = 0; x < targetW; ++x) {
      double at = std::max(0.0, (originX + x + 0.5) * sourceW / scaledW - 0.5);
      int left = std::min(static_cast<int>(at), sourceW - 1);
      lefts_[x] = left;
      rights_[x] = std::min(left + 1, sourceW - 1);
      const int weight = left + 1 < sourceW ? static_cast<int>((at - left) * 256) : 0;
      for (int byte = 0; byte < 4; ++byte) byteWeights_[4 * x + byte] = weight;
    }
  }

  // In two loops: the pixels each column mixes are picked first, one by one; then they are
  // mixed byte by byte, by each byte's own weight, many bytes at a time.
  void operator()(const Pixel* from, Pixel* to) {
    const std::size_t w = lefts_.size();
    Pixel* left = picked_[0].data();
    Pixel* right = picked_[1].data();
    for (std::size_t x = 0; x < w; ++x) {
      left[x] = from[lefts_[x]];
      right[x] = from[rights_[x]];
    }
    const auto* l = reinterpret_cast<const std::uint8_t*>(left);
    const auto* r = reinterpret_cast<const std::uint8_t*>(right);
    const std::uint16_t* weights = byteWeights_.data();
    auto* o = reinterpret_cast<std::uint8_t*>(to);
    for (std::size_t i = 0; i < 4 * w; ++i) {
      const std::uint16_t g = weights[i];
      o[i] =
          static_cast<std::uint8_t>(static_cast<std::uint16_t>(l[i] * (256 - g) + r[i] * g) >> 8);
    }
  }

 private:
  std::vector<int> lefts_, rights_;
  std::vector<std::uint16_t> byteWeights_;
  std::vector<Pixel> picked_[2];
};

}  // namespace

bool scalesInOnePass(Size source, Size size) {
  return source.w > 0 && source.h > 0 && size.w > 0 && size.h > 0 && source.w < 2 * size.w &&
         source.h < 2 * size.h;
}

struct LineScaler::Across : AcrossMix {
  using AcrossMix::AcrossMix;
};

LineScaler::LineScaler(Size source, const ScalePlacement& place, Size target, LineReader readLine)
    : source_(source), place_(place), target_(target), readLine_(std::move(readLine)) {
  const int w = place.size.w, h = place.size.h;
  valid_ = scalesInOnePass(source, place.size) && target.w > 0 && target.h > 0 && place.x >= 0 &&
           place.y >= 0 && place.x + target.w <= w && place.y + target.h <= h;
  if (!valid_) return;
  weight_ = std::clamp(place.weight, 0, 256);
  copies_ = source.w == w && source.h == h && weight_ == 256 && place.x == 0 && target.w == w;
  const std::size_t lineWidth = static_cast<std::size_t>(std::max(source.w, target.w));
  read_.resize(lineWidth);
  if (copies_) return;
  // Two lines are mixed down in a loop the compiler runs several pixels at a time; the mix
  // across picks its pixels column by column and costs more, so it runs on whichever side has
  // fewer lines: on each source line once when the picture is stretched taller, on each target
  // line when it is shrunk.
  acrossFirst_ = source.h < h;
  down_.resize(lineWidth);
  scaled_.resize(lineWidth);
  kept_[0].resize(lineWidth);
  kept_[1].resize(lineWidth);
  black_.assign(static_cast<std::size_t>(target.w), 0xFF000000u);
  across_ = std::make_unique<Across>(source.w, w, place.x, target.w);
}

LineScaler::~LineScaler() = default;

bool LineScaler::next(Pixel* out) {
  if (!valid_ || y_ >= target_.h) return false;
  const int y = y_++;
  if (copies_) {
    // Whole lines at their own size, replacing the target's: read straight into its rows; the
    // lines above it into scratch.
    for (; nextLine_ < place_.y; ++nextLine_) {
      if (!readLine_(read_.data())) return false;
    }
    ++nextLine_;
    return readLine_(out);
  }
  const int sh = source_.h, h = place_.size.h, tw = target_.w;
  double at = std::max(0.0, (place_.y + y + 0.5) * sh / h - 0.5);
  int top = std::min(static_cast<int>(at), sh - 1);
  int bottom = std::min(top + 1, sh - 1);
  int lineWeight = bottom > top ? static_cast<int>((at - top) * 256) : 0;
  // Kept by source line, odd or even; lines above `top` are never drawn from again: they are
  // only read past.
  while (nextLine_ <= bottom) {
    Pixel* keep = kept_[nextLine_ & 1].data();
    const bool mixed = acrossFirst_ && nextLine_ >= top;
    if (!readLine_(mixed ? read_.data() : keep)) return false;
    if (mixed) (*across_)(read_.data(), keep);
    ++nextLine_;
  }
  const Pixel* upper = kept_[top & 1].data();
  const Pixel* lower = kept_[bottom & 1].data();
  // The target line is written straight into the target when it replaces what is there.
  Pixel* line = weight_ == 256 ? out : scaled_.data();
  if (acrossFirst_) {
    mixPixels(upper, lower, line, tw, lineWeight);
  } else {
    mixPixels(upper, lower, down_.data(), source_.w, lineWeight);
    (*across_)(down_.data(), line);
  }
  if (weight_ < 256) mixPixels(place_.overTarget ? out : black_.data(), line, out, tw, weight_);
  return true;
}

bool scaleLines(Size source, const ScalePlacement& place, const PixelRows& target,
                const LineReader& readLine) {
  LineScaler scaler(source, place, {target.w, target.h}, readLine);
  if (!scaler.valid()) return false;
  for (int y = 0; y < target.h; ++y) {
    if (!scaler.next(target.row(y))) return false;
  }
  return true;
}

}  // namespace zq
