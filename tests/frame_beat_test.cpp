// The window's frames keep a beat of exactly 30 a second.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zq
