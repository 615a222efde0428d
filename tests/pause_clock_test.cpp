// A game sent to the background stops its clock, and goes on where it was when it comes back.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/pause_clock.h"
#include "platform/window_visibility.h"

namespace zq {
namespace {

TEST(PauseClock, TimeAwayIsLeftOutSoTimersNeitherJumpNorBurst) {
  Engine engine;
  Group& owner = engine.stage().sceneLayer().addGroup();
  std::vector<Ms> fired;
  for (Ms due : {500, 1000, 1500}) {
    engine.after(due, owner, [&] { fired.push_back(engine.now()); });
  }
  PauseClock clock;
  auto at = [&](Ms real) { engine.advanceTo(clock.gameTime(real)); };
  at(400);
  clock.pause(400);
  at(60'000);  // a minute minimised: nothing falls due
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(engine.now(), 400);
  clock.pause(70'000);  // a second pause while paused changes nothing
  clock.resume(100'000);
  at(100'000);
  EXPECT_TRUE(fired.empty());
  at(100'100);
  EXPECT_EQ(fired, (std::vector<Ms>{500}));
  clock.resume(100'200);  // resuming while running changes nothing
  at(101'100);
  EXPECT_EQ(fired, (std::vector<Ms>{500, 1000, 1500}));
  EXPECT_EQ(clock.gameTime(101'100), 1500);
}

TEST(PauseClock, APausedTweenStaysWhereItWas) {
  Engine engine;
  RoundedRect& image = engine.stage().sceneLayer().addRoundedRect(0, 0, 10, 10, 0, {});
  engine.moveX(image, 1000, 1000);
  PauseClock clock;
  engine.advanceTo(clock.gameTime(250));
  clock.pause(250);
  engine.advanceTo(clock.gameTime(5000));
  EXPECT_DOUBLE_EQ(image.x, 250);
  clock.resume(5000);
  engine.advanceTo(clock.gameTime(5250));
  EXPECT_DOUBLE_EQ(image.x, 500);
}

// Each desktop reports the way back in its own words; losing the focus is not going away.
TEST(WindowVisibility, AwayWhenMinimisedOrHiddenBackOnAnySignOfBeingShown) {
  using C = WindowChange;
  struct Case {
    const char* what;
    std::vector<C> changes;
    bool away;
  };
  const Case cases[] = {
      {"nothing yet", {}, false},
      {"focus lost", {C::FocusLost}, false},
      {"minimised", {C::Minimised}, true},
      {"minimised, then focus lost", {C::Minimised, C::FocusLost}, true},
      {"minimised and restored", {C::Minimised, C::Restored}, false},
      {"minimised, back maximised", {C::Minimised, C::Maximised}, false},
      {"minimised, back only exposed", {C::Minimised, C::Exposed}, false},
      {"hidden", {C::Hidden}, true},
      {"hidden, restored but still unmapped", {C::Hidden, C::Restored}, true},
      {"hidden and shown", {C::Hidden, C::Shown}, false},
      {"iconified: minimised and hidden, then shown", {C::Minimised, C::Hidden, C::Shown}, false},
      {"iconified, restored first", {C::Hidden, C::Minimised, C::Restored}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WindowVisibility visibility;
    for (C change : c.changes) visibility.apply(change);
    EXPECT_EQ(visibility.away(), c.away);
  }
}

}  // namespace
}  // namespace zq
