#pragma once

#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/scene_manager.h"

namespace zq {

// The engine: clock, display tree, scene manager, tweens and touch routing, all on one thread.
// Every callback into game code (a touch, a timer, a tween's end, a posted task such as an ad
// event) runs through dispatch(), after which queued scene requests are applied and removed
// objects are destroyed.
class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Clock& clock() { return clock_; }
  Stage& stage() { return stage_; }
  SceneManager& scenes() { return scenes_; }
  Ms now() const { return clock_.now(); }

  // Content area, in content units.
  Size content() const { return content_; }
  void setContent(Size content) { content_ = content; }

  void dispatch(const std::function<void()>& fn);

  // A one-shot timer that dies with its owner.
  TimerId after(Ms delay, const DisplayObject& owner, std::function<void()> fn);
  // Moves an object horizontally to `toX` over `duration`; `done` runs when it arrives.
  // Both die with the object.
  void moveX(DisplayObject& object, double toX, Ms duration, std::function<void()> done = {});

  // Runs every timer, tween end and fade end due up to `t`, in order, then moves the clock.
  void advanceTo(Ms t);
  void advanceBy(Ms ms) { advanceTo(now() + ms); }
  // The next moment something is due, if any.
  std::optional<Ms> nextDeadline() const { return clock_.nextDeadline(); }
  // Something moves on screen (a tween or a fade), so frames are wanted.
  bool animating() const { return !tweens_.empty() || scenes_.fading(); }

  // Queues a task to run between handlers (ad events arrive this way).
  void post(std::function<void()> task);
  // Runs the posted tasks; returns whether any ran.
  bool runPosted();

  // Touches, in content coordinates.
  void touchDown(Point p);
  void touchMove(Point p);
  void touchUp(Point p);

  // The topmost visible, enabled button under the point, unless a touch-blocking panel is
  // above it.
  Button* hitTest(Point p) const;

  // What a player sees by that name: the topmost shown object of it in the overlay layer, else
  // in the current scene's view. A hidden namesake above it does not mask it, and the views of
  // other loaded scenes do not count. Null when none shows.
  DisplayObject* findShown(std::string_view name) const;
  // Every object of that name in the overlay layer and the current scene's view, topmost first,
  // shown or not.
  std::vector<DisplayObject*> findAll(std::string_view name) const;

  // Whether anything changed since the last frame was drawn.
  bool needsFrame() const { return dirty_ || animating(); }
  void frameDrawn() { dirty_ = false; }
  void markDirty() { dirty_ = true; }

  // How many handlers have run: what a screen reader can read changes only when this does.
  std::uint64_t handlersRun() const { return handlersRun_; }
  // What the player sees happen, in words, for hosts with a screen reader
  // (platform/accessibility.h).
  Announcer& announcer() { return announcer_; }

 private:
  struct Tween {
    ObjectId target;
    double fromX, toX;
    Ms start, duration;
  };
  void updateTweens();
  void settle();
  void objectDestroyed(ObjectId id);

  Clock clock_;
  Stage stage_;
  SceneManager scenes_;
  Announcer announcer_;
  std::uint64_t handlersRun_ = 0;
  Size content_{800, 1200};
  std::vector<Tween> tweens_;
  std::deque<std::function<void()>> posted_;
  int depth_ = 0;
  bool dirty_ = true;
  ObjectId touchFocus_ = kNoOwner;
  bool touchIgnored_ = false;
};

}  // namespace zq
