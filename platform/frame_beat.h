#pragma once

#include <algorithm>

#include "platform/types.h"

namespace zq {

// The display's beat of 30 frames a second. While frames run back to back, frame k after the
// beat started is due k thirtieths of a second after it (to the millisecond above), so every
// second holds 30 of them, not the 30.3 a beat of 33 ms would give. A late frame takes the beat
// it fell in and never makes the next one come early; after more than two beats without a frame
// (nothing moved, or the game was away) the beat starts again from the next frame.
//
// A pass of the loop that comes a little before a frame is due draws it, counted on the beat it
// was due for: a host whose passes come at the display's rate (every 16.7 ms at 60 a second)
// would otherwise find the frame due at 34 ms not yet due at 33 ms and draw it at 50 ms, one
// display frame late, every time.
class FrameBeat {
 public:
  static constexpr Ms kPerSecond = 30;
  static constexpr Ms kEarly = 4;

  // When the next frame is due.
  Ms due() const { return started_ ? start_ + (beat_ + 1) * 1000 / kPerSecond + carry() : 0; }
  // Whether a pass at `now` draws the next frame.
  bool drawsAt(Ms now) const { return now + kEarly >= due(); }

  void drawn(Ms now) {
    now = std::max(now, due());  // an early frame is the one that was due
    const Ms fallen = started_ ? (now - start_) * kPerSecond / 1000 : 0;  // the beat `now` is in
    if (!started_ || fallen - beat_ > 2) {
      started_ = true;
      start_ = now;
      beat_ = 0;
    } else {
      beat_ = fallen;
    }
  }

 private:
  // Rounds a beat's time up to the next whole millisecond.
  Ms carry() const { return ((beat_ + 1) * 1000) % kPerSecond != 0 ? 1 : 0; }

  bool started_ = false;
  Ms start_ = 0;
  Ms beat_ = 0;
};

}  // namespace zq
