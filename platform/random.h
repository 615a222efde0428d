#pragma once

#include <cstdint>
#include <random>

namespace zq {

// A uniform integer source with a portable algorithm, so a seed gives the same picks on every
// standard library.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // Uniform in [lo, hi].
  int between(int lo, int hi) {
    if (hi <= lo) return lo;
    std::uint64_t range = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
    std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % range);
    std::uint64_t draw = 0;
    do {
      draw = engine_();
    } while (draw >= limit);
    return lo + static_cast<int>(draw % range);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace zq
