#include "platform/sdl/opaque_core.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zq {

namespace {

// Below this share of the picture the extra copies cost more than the blending they save.
constexpr int kLeastShareDenominator = 4;  // a quarter
constexpr int kLeastSide = 8;

struct Run {
  int left = 0, right = -1;  // opaque columns left..right of a row; right < left when none
};

}  // namespace

SDL_Rect opaqueCore(const SDL_Surface& pixels) {
  const SDL_Rect none{0, 0, 0, 0};
  const int w = pixels.w, h = pixels.h;
  if (w < kLeastSide || h < kLeastSide || !pixels.format || pixels.format->BytesPerPixel != 4 ||
      pixels.format->Amask == 0) {
    return none;
  }
  const std::uint32_t amask = pixels.format->Amask;
  const int middle = w / 2;
  // Each row's run of opaque pixels through the middle column.
  std::vector<Run> runs(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        static_cast<const Uint8*>(pixels.pixels) + static_cast<std::ptrdiff_t>(y) * pixels.pitch);
    auto opaque = [&](int x) { return (row[x] & amask) == amask; };
    if (!opaque(middle)) continue;
    Run& run = runs[static_cast<std::size_t>(y)];
    run.left = run.right = middle;
    while (run.left > 0 && opaque(run.left - 1)) --run.left;
    while (run.right + 1 < w && opaque(run.right + 1)) ++run.right;
  }
  // Every run holds the middle column, so any block of rows with runs has a rectangle: from
  // the block's rightmost left end to its leftmost right end. Each start row grows its block
  // downwards while the rectangle can still beat the best.
  long best = 0;
  SDL_Rect core = none;
  int end = 0;  // the end of the block of rows with runs that `top` is in
  for (int top = 0; top < h; ++top) {
    if (end <= top) {
      end = top;
      while (end < h && runs[static_cast<std::size_t>(end)].right >= 0) ++end;
    }
    int left = 0, right = w - 1;
    for (int bottom = top; bottom < end; ++bottom) {
      const Run& run = runs[static_cast<std::size_t>(bottom)];
      left = std::max(left, run.left);
      right = std::min(right, run.right);
      const long width = right - left + 1;
      if (width * (end - top) <= best) break;
      const long area = width * (bottom - top + 1);
      if (area > best) {
        best = area;
        core = {left, top, static_cast<int>(width), bottom - top + 1};
      }
    }
  }
  const bool pays = core.w >= kLeastSide && core.h >= kLeastSide &&
                    best * kLeastShareDenominator >= static_cast<long>(w) * h;
  return pays ? core : none;
}

int piecesAround(int w, int h, const SDL_Rect& core, SDL_Rect (&around)[4]) {
  int count = 0;
  auto add = [&](SDL_Rect piece) {
    if (piece.w > 0 && piece.h > 0) around[count++] = piece;
  };
  add({0, 0, w, core.y});
  add({0, core.y + core.h, w, h - core.y - core.h});
  add({0, core.y, core.x, core.h});
  add({core.x + core.w, core.y, w - core.x - core.w, core.h});
  return count;
}

}  // namespace zq
