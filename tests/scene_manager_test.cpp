/*
 * Checks the order in which the engine switches scenes, runs timers and tweens, and delivers
 * touches. Scenes append each step to one shared log; a test registers them, requests switches
 * inside a dispatched handler, then compares the log with the expected sequence. Tests move time
 * by hand, so a fade or tween can be inspected part way. The later tests do the same with timers
 * and with buttons on the overlay layer, logging callbacks instead of scene steps.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"

namespace zq {
namespace {

using Log = std::vector<std::string>;

// A scene that logs its steps and can be told to make requests from any step.
class LoggingScene : public Scene {
 public:
  LoggingScene(std::string name, Log& log, std::function<void(const std::string&)> onStep)
      : name_(std::move(name)), log_(log), onStep_(std::move(onStep)) {}
  ~LoggingScene() override { log_.push_back(name_ + ".destroyed"); }
  void load() override { record("load"); }
  // The image goes in before the step is recorded, so an action hooked on create finds a view that
  // already has content.
  void create() override {
    view().addImage("x.png", 0, 0, 10, 10).name = name_ + "Image";
    record("create");
  }
  void willEnter() override { record("willEnter"); }
  void enter() override { record("enter"); }
  void exit() override { record("exit"); }

 private:
  // Logs first and calls the hook second, so whatever the hook sets off appears after the step
  // that caused it.
  void record(const std::string& step) {
    log_.push_back(name_ + "." + step);
    if (onStep_) onStep_(name_ + "." + step);
  }
  std::string name_;
  Log& log_;
  std::function<void(const std::string&)> onStep_;
};

class SceneFlow : public testing::Test {
 protected:
  void add(const std::string& name) {
    // The factory runs at the first visit and again after a discard, long after add has returned,
    // hence the copy of name.
    engine.scenes().add(name, [this, name] {
      return std::make_unique<LoggingScene>(name, log, [this](const std::string& s) {
        // Looked up at every step, so a test may set an action after registering the scene, or
        // even after the scene has been built.
        if (auto it = actions.find(s); it != actions.end()) it->second();
      });
    });
  }
  // A switch is requested from inside a handler and carried out before dispatch returns, so the
  // log can be read straight after go. With a fade, only the enter step is still to come.
  void go(const std::string& name, Transition t = Transition::instant()) {
    engine.dispatch([&] { engine.scenes().gotoScene(name, t); });
  }
  // Empties the log as it returns it, so each expectation covers just the steps since the previous
  // take.
  Log take() { return std::exchange(log, {}); }

  // The log outlives the engine: scenes write to it as they are destroyed.
  Log log;
  std::map<std::string, std::function<void()>> actions;
  // Declared last and so destroyed first, while the actions that its scenes' hooks look up still
  // exist.
  Engine engine;
};

TEST_F(SceneFlow, InstantSwitchRunsTheStepsInOrder) {
  add("a");
  add("b");
  go("a");
  EXPECT_EQ(take(), (Log{"a.load", "a.create", "a.willEnter", "a.enter"}));
  go("b");
  EXPECT_EQ(take(), (Log{"b.load", "b.create", "a.exit", "b.willEnter", "b.enter"}));
  // Still loaded: neither load nor create again.
  go("a");
  EXPECT_EQ(take(), (Log{"b.exit", "a.willEnter", "a.enter"}));
}

TEST_F(SceneFlow, FadeEntersWhenDoneAndDiscardsTheSceneLeftOnlyThen) {
  add("start");
  add("ques1");
  go("start");
  take();
  // Like a question's create step: discard the scene being left, mid-switch.
  actions["ques1.create"] = [&] { engine.scenes().discard("start"); };
  go("ques1", Transition::fade(200));
  EXPECT_EQ(take(), (Log{"ques1.load", "ques1.create", "start.exit", "ques1.willEnter"}));
  EXPECT_TRUE(engine.scenes().fading());
  // The new scene counts as current from the start of the fade, not from its enter step.
  EXPECT_EQ(engine.scenes().currentName(), "ques1");
  engine.advanceBy(100);
  // Half way: the old view still fades out on screen.
  ASSERT_NE(engine.scenes().loaded("start"), nullptr);
  // 100 of the fade's 200 have passed, so the old view is at 1 - 100/200 = 0.5.
  EXPECT_DOUBLE_EQ(
      engine.scenes().viewOpacity(engine.scenes().loaded("start")->view(), engine.now()), 0.5);
  EXPECT_TRUE(take().empty());
  engine.advanceBy(100);
  // The discard requested back in ques1.create is held until the fade ends, then runs ahead of
  // enter. On an instant switch the old scene is destroyed after enter instead.
  EXPECT_EQ(take(), (Log{"start.destroyed", "ques1.enter"}));
  EXPECT_FALSE(engine.scenes().fading());
  EXPECT_FALSE(engine.scenes().isLoaded("start"));
  // The discarded scene loads afresh on the next visit.
  go("start");
  EXPECT_EQ(take(),
            (Log{"start.load", "start.create", "ques1.exit", "start.willEnter", "start.enter"}));
}

TEST_F(SceneFlow, WillEnterMayDiscardTheSceneLeftOnAnInstantSwitch) {
  add("next");
  add("sceneRestart");
  go("next");
  take();
  actions["sceneRestart.willEnter"] = [&] {
    engine.scenes().discard("next");
    engine.scenes().discard("never-loaded");  // harmless
  };
  go("sceneRestart");
  EXPECT_EQ(take(), (Log{"sceneRestart.load", "sceneRestart.create", "next.exit",
                         "sceneRestart.willEnter", "sceneRestart.enter", "next.destroyed"}));
  EXPECT_EQ(engine.scenes().currentName(), "sceneRestart");
}

TEST_F(SceneFlow, RequestsWaitForTheRunningHandlerAndApplyInOrder) {
  add("a");
  add("b");
  add("c");
  go("a");
  take();
  // Both switches and the discard are queued. Each then runs to its end before the next, so b is
  // entered in full before c loads, and is no longer current when its discard comes up.
  engine.dispatch([&] {
    engine.scenes().gotoScene("b");
    log.push_back("handler goes on");
    engine.scenes().gotoScene("c");
    engine.scenes().discard("b");
  });
  EXPECT_EQ(take(),
            (Log{"handler goes on", "b.load", "b.create", "a.exit", "b.willEnter", "b.enter",
                 "c.load", "c.create", "b.exit", "c.willEnter", "c.enter", "b.destroyed"}));
}

TEST_F(SceneFlow, ASwitchToTheSceneOnScreenIsIgnored) {
  add("a");
  add("b");
  go("a");
  go("b", Transition::fade(100));
  take();
  // b is already current here, so the request neither cuts the fade short nor causes a second
  // enter.
  go("b");  // while fading in
  engine.advanceBy(100);
  go("b");  // once there
  EXPECT_EQ(take(), (Log{"b.enter"}));
}

TEST_F(SceneFlow, ASwitchDuringAFadeLandsTheFadeFirst) {
  add("a");
  add("b");
  add("c");
  go("a");
  go("b", Transition::fade(500));
  take();
  engine.advanceBy(100);
  // Only 100 of 500 have passed. The fade is completed at once so that b gets its enter before its
  // exit.
  go("c");
  EXPECT_EQ(take(), (Log{"b.enter", "c.load", "c.create", "b.exit", "c.willEnter", "c.enter"}));
  EXPECT_FALSE(engine.scenes().fading());
}

TEST_F(SceneFlow, ModulesLoadOnceAndDiscardLikeScenes) {
  struct Counter : Module {
    explicit Counter(int& n) : n_(n) { ++n_; }
    int& n_;
  };
  int made = 0;
  engine.scenes().addModule("reward", [&] { return std::make_unique<Counter>(made); });
  engine.dispatch([&] { engine.scenes().discard("reward"); });  // never loaded: harmless
  engine.scenes().module<Counter>("reward");
  engine.scenes().module<Counter>("reward");
  EXPECT_EQ(made, 1);
  engine.dispatch([&] { engine.scenes().discard("reward"); });
  // loadedModule only looks and builds nothing, which is why the count reaches 2 through the
  // module call below.
  EXPECT_EQ(engine.scenes().loadedModule<Counter>("reward"), nullptr);
  engine.scenes().module<Counter>("reward");
  EXPECT_EQ(made, 2);
}

TEST_F(SceneFlow, TimersAndTweensDieWithTheirView) {
  add("a");
  add("b");
  go("a");
  int fired = 0;
  Group& view = engine.scenes().loaded("a")->view();
  Image& image = view.addImage("x.png", 0, 0, 10, 10);
  engine.after(100, view, [&] { ++fired; });
  engine.moveX(image, 500, 1000, [&] { ++fired; });
  engine.advanceBy(50);
  EXPECT_TRUE(engine.animating());
  go("b");
  engine.dispatch([&] { engine.scenes().discard("a"); });
  // Runs well past both deadlines, 100 for the timer and 1000 for the tween; neither callback may
  // fire once the view is gone.
  engine.advanceBy(2000);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(engine.animating());
}

TEST(Engine, TimersRunInDeadlineOrderAndTweensMoveOnTheWay) {
  Engine engine;
  Group& group = engine.stage().overlayLayer().addGroup();
  Image& image = group.addImage("x.png", 0, 0, 10, 10);
  std::vector<std::string> order;
  // The tween covers 1000 in 1000, so x is 300 at time 300. Although the test advances in one jump
  // to 2000, tweens are brought up to each timer's deadline before it runs.
  engine.after(300, group,
               [&] { order.push_back("300 at x=" + std::to_string(static_cast<int>(image.x))); });
  engine.after(100, group, [&] { order.push_back("100"); });
  engine.moveX(image, 1000, 1000, [&] { order.push_back("arrived"); });
  // Same deadline as the earlier timer; ties run in the order they were added.
  engine.after(100, group, [&] { order.push_back("100 again"); });
  engine.advanceTo(2000);
  EXPECT_EQ(order, (std::vector<std::string>{"100", "100 again", "300 at x=300", "arrived"}));
  EXPECT_DOUBLE_EQ(image.x, 1000);
  EXPECT_EQ(engine.now(), 2000);
}

class Touches : public testing::Test {
 protected:
  Touches() {
    Group& g = engine.stage().overlayLayer();
    button = &g.addButton("b.png", 100, 100, 100, 100);
    button->onPress = [this] { log.push_back("press"); };
    button->onRelease = [this] { log.push_back("release"); };
    button->onEvent = [this](TouchPhase p) {
      // Logs the phase as a number: 0 on touching down, 2 on lifting inside, 3 when the touch ends
      // without a release.
      log.push_back("event" + std::to_string(static_cast<int>(p)));
    };
    other = &g.addButton("b.png", 400, 100, 100, 100);
    other->onRelease = [this] { log.push_back("other release"); };
  }
  Engine engine;
  Button* button;
  Button* other;
  std::vector<std::string> log;
};

TEST_F(Touches, ReleaseFiresOnlyOnTheButtonTouchedAndOnlyInsideIt) {
  engine.touchDown({100, 100});
  engine.touchUp({110, 120});
  EXPECT_EQ(log, (std::vector<std::string>{"event0", "press", "event2", "release"}));
  log.clear();
  // Down on one button, lifted over another: neither releases.
  engine.touchDown({100, 100});
  engine.touchUp({400, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"event0", "press", "event3"}));
  log.clear();
  // Down on nothing, lifted on a button: nothing.
  engine.touchDown({250, 400});
  engine.touchUp({100, 100});
  EXPECT_TRUE(log.empty());
}

TEST_F(Touches, DisabledCoveredAndRemovedButtonsBehaveAsForAFinger) {
  button->enabled = false;
  engine.touchDown({100, 100});
  engine.touchUp({100, 100});
  EXPECT_TRUE(log.empty());
  button->enabled = true;
  // Disabled between down and up: no release.
  engine.touchDown({100, 100});
  button->enabled = false;
  engine.touchUp({100, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"event0", "press", "event3"}));
  log.clear();
  button->enabled = true;
  // A touch-blocking panel above swallows the touch; a plain one lets it through.
  RoundedRect& panel = engine.stage().overlayLayer().addRoundedRect(100, 100, 300, 300, 0, {});
  engine.touchDown({100, 100});
  engine.touchUp({100, 100});
  EXPECT_EQ(log.size(), 4u);
  log.clear();
  panel.blocksTouches = true;
  engine.touchDown({100, 100});
  engine.touchUp({100, 100});
  EXPECT_TRUE(log.empty());
  panel.removeSelf();
  // Removal takes effect once a handler has finished, so an empty one is run to apply it.
  engine.dispatch([] {});
  // A button that removes itself on press still finishes its handler, then is gone.
  button->onPress = [this] {
    button->removeSelf();
    // Reads the button after its removal was requested, which relies on it living until the
    // handler returns. Its name is empty, hence the trailing space in the expected text.
    log.push_back("pressed " + button->name);
  };
  engine.touchDown({100, 100});
  engine.touchUp({100, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"event0", "pressed "}));
  EXPECT_EQ(engine.hitTest({100, 100}), nullptr);
}

TEST_F(Touches, TouchesDuringACrossFadeAreIgnored) {
  engine.scenes().add("a", [] { return std::make_unique<Scene>(); });
  engine.scenes().add("b", [] { return std::make_unique<Scene>(); });
  engine.dispatch([&] { engine.scenes().gotoScene("a"); });
  engine.dispatch([&] { engine.scenes().gotoScene("b", Transition::fade(500)); });
  engine.touchDown({100, 100});
  engine.advanceBy(600);  // the finger lifts after the fade: still the same ignored touch
  // A touch is judged by its start: this lift is dropped along with its touch down, so no button
  // sees half a touch.
  engine.touchUp({100, 100});
  EXPECT_TRUE(log.empty());
  engine.touchDown({100, 100});
  engine.touchUp({100, 100});
  // Event, press, event, release: the same button responds again once a touch begins after the
  // fade.
  EXPECT_EQ(log.size(), 4u);
}

}  // namespace
}  // namespace zq
