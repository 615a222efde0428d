#include <functional>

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

// Every host (scripts, keys, the window's taps, the page's probe) asks the engine the same
// question: what shows by that name? Overlays come first, a hidden namesake masks nothing, and
// only the current scene's view counts.
TEST(Automation, TheEngineFindsWhatShowsByThatNameForEveryHost) {
  struct Case {
    const char* what;
    std::function<DisplayObject*(Game&)> plant;  // returns the object that should be found
  };
  const char* kName = "probeTarget";
  auto inScene = [](Game& game) -> Group& { return game.engine().scenes().current()->view(); };
  auto overlay = [](Game& game) -> Group& { return game.engine().stage().overlayLayer(); };
  auto add = [&](Group& group, bool visible = true) -> DisplayObject& {
    DisplayObject& object = group.addRoundedRect(100, 100, 10, 10, 0, {});
    object.name = kName;
    object.visible = visible;
    return object;
  };
  const Case cases[] = {
      {"nothing of that name", [](Game&) -> DisplayObject* { return nullptr; }},
      {"a hidden namesake above the shown one",
       [&](Game& game) {
         DisplayObject* shown = &add(inScene(game));
         add(inScene(game), false);
         return shown;
       }},
      {"the overlay above the scene, whichever came first",
       [&](Game& game) {
         DisplayObject* front = &add(overlay(game));
         add(inScene(game));
         return front;
       }},
      {"a hidden overlay namesake leaves the scene's",
       [&](Game& game) {
         add(overlay(game), false);
         return &add(inScene(game));
       }},
      {"only inside a hidden group",
       [&](Game& game) -> DisplayObject* {
         Group& hidden = inScene(game).addGroup();
         hidden.visible = false;
         add(hidden);
         return nullptr;
       }},
      {"only in the view of a scene that is not current",
       [&](Game& game) -> DisplayObject* {
         add(game.engine().stage().sceneLayer().addGroup());
         return nullptr;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    game.start();
    DisplayObject* expected = c.plant(game);
    EXPECT_EQ(game.engine().findShown(kName), expected);
  }
}

}  // namespace
}  // namespace zq
