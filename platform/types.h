#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace zq {

// Time is whole milliseconds on the game's clock (real time on a device, virtual in tests).
using Ms = std::int64_t;

// Every display object has an id; timers and tweens name their owner by it.
using ObjectId = std::uint64_t;
inline constexpr ObjectId kNoOwner = 0;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};

std::string toHex(Color c);  // "#rrggbb"

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  double x = 0, y = 0;
};

// An upright rectangle, edges included.
struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool contains(Point p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
  // How far the point lies outside the rectangle (0 inside), squared.
  double distanceSquared(Point p) const {
    double dx = std::max({left - p.x, 0.0, p.x - right});
    double dy = std::max({top - p.y, 0.0, p.y - bottom});
    return dx * dx + dy * dy;
  }
};

}  // namespace zq
