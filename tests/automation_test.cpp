#include "harness.h"

namespace zq {
namespace {

using test::Game;

// Touches by name reach the topmost visible object of that name, the way a finger would find
// the one it can see; a name with nothing visible says what it found instead.
TEST(Automation, FindsTheTopmostVisibleNamesakeAndExplainsAMiss) {
  Game game;
  game.start();
  Group& view = game.engine().scenes().current()->view();
  Button* start = game.button("startButton");
  ASSERT_NE(start, nullptr);
  // A hidden namesake in front of the real button, and another inside a hidden group.
  Image& cover = view.addImage("template.png", start->x, start->y, 10, 10);
  cover.name = "startButton";
  cover.visible = false;
  Group& hiddenGroup = view.addGroup();
  hiddenGroup.visible = false;
  Button& buried = hiddenGroup.addButton("template.png", 0, 0, 10, 10);
  buried.name = "startButton";
  buried.enabled = false;

  EXPECT_EQ(game.find("startButton"), start);

  start->visible = false;
  HeadlessSession& session = game.session();
  EXPECT_FALSE(session.tap("startButton"));
  EXPECT_EQ(session.error(),
            "no visible object named \"startButton\" on screen; of that name: button (in a "
            "hidden group, disabled), image (hidden), button (hidden, enabled)");
  EXPECT_FALSE(session.tap("nothingHere"));
  EXPECT_EQ(session.error(),
            "no visible object named \"nothingHere\" on screen (nothing of that name)");

  start->visible = true;
  game.tap("startButton").wait(kFadeToFirstQuestion);
  EXPECT_EQ(game.scene(), questionSceneName(1));
}

}  // namespace
}  // namespace zq
