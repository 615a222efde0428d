#pragma once

#include "platform/types.h"

namespace zq {

// The game's time on a host whose real clock keeps running while the game is in the background.
// Time spent paused is left out, so on resuming the game goes on exactly where it stopped: no
// timer falls due for the time away, and none fires late in a burst.
class PauseClock {
 public:
  // The game's time at real time `real`; frozen while paused.
  Ms gameTime(Ms real) const { return (paused_ ? pausedAt_ : real) - away_; }
  bool paused() const { return paused_; }
  void pause(Ms real) {
    if (paused_) return;
    paused_ = true;
    pausedAt_ = real;
  }
  void resume(Ms real) {
    if (!paused_) return;
    paused_ = false;
    if (real > pausedAt_) away_ += real - pausedAt_;
  }

 private:
  bool paused_ = false;
  Ms pausedAt_ = 0;
  Ms away_ = 0;
};

}  // namespace zq
