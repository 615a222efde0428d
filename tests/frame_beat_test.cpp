// The window's frames keep a beat of exactly 30 a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/frame_beat.h"

namespace zq {
namespace {

// Frames drawn as soon as each is due, over `ms` from `from`, with the first at `from`.
std::vector<Ms> backToBack(FrameBeat& beat, Ms from, Ms ms) {
  std::vector<Ms> times;
  for (Ms t = from; t < from + ms; ++t) {
    if (t < beat.due()) continue;
    beat.drawn(t);
    times.push_back(t);
  }
  return times;
}

TEST(FrameBeat, EverySecondHoldsThirtyFramesAndALateOneKeepsTheBeat) {
  FrameBeat beat;
  auto times = backToBack(beat, 100, 3000);
  ASSERT_EQ(times.size(), 90u);
  for (std::size_t i = 0; i + 30 < times.size(); ++i) EXPECT_EQ(times[i + 30] - times[i], 1000);
  // Any whole second holds 30.
  std::size_t inSecond = 0;
  for (Ms t : times) inSecond += (t >= 1234 && t < 2234) ? 1 : 0;
  EXPECT_EQ(inSecond, 30u);

  // A frame 50 ms late takes the beat it fell in: the one after comes on the old beat.
  const Ms next = beat.due();
  beat.drawn(next + 50);
  EXPECT_EQ(beat.due() - next, 67);
  // After a second without frames the beat starts again from the frame that ends it.
  const Ms resumed = beat.due() + 1000;
  beat.drawn(resumed);
  EXPECT_EQ(beat.due(), resumed + 34);
}

// Passes that come at a display's own rate (the page's animation frames, on the millisecond
// clock the page reads) still draw exactly 30 frames a second, never two on one beat.
TEST(FrameBeat, PassesAtTheDisplaysRateDrawThirtyASecond) {
  for (int hertz : {60, 75, 90, 120, 144, 240, 1000}) {
    SCOPED_TRACE(std::to_string(hertz) + " passes a second");
    FrameBeat beat;
    std::vector<Ms> drawn;
    for (int pass = 0; pass < 3 * hertz; ++pass) {
      const Ms now = static_cast<Ms>(pass) * 1000 / hertz;
      if (!beat.drawsAt(now)) continue;
      beat.drawn(now);
      drawn.push_back(now);
    }
    // Every whole second after the first frame (the one frame drawn on time, not early).
    for (Ms from : {1, 500, 1234, 1999}) {
      EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(),
                              [&](Ms t) { return t >= from && t < from + 1000; }),
                30)
          << "from " << from;
    }
    for (std::size_t i = 1; i < drawn.size(); ++i) {
      EXPECT_GE(drawn[i] - drawn[i - 1], 1000 / FrameBeat::kPerSecond - 2 * FrameBeat::kEarly);
    }
  }
}

}  // namespace
}  // namespace zq
