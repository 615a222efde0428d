#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/scene_manager.h"

namespace zq {

// Which pointer a touch comes from: a finger's own id, or one of the ids below.
using PointerId = std::int64_t;
inline constexpr PointerId kPrimaryPointer = 0;  // scripts and tests: one finger
inline constexpr PointerId kMousePointer = INT64_MIN;
inline constexpr PointerId kKeyPointer = INT64_MIN + 1;  // a game key pressing its button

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
  const Stage& stage() const { return stage_; }
  SceneManager& scenes() { return scenes_; }
  Ms now() const { return clock_.now(); }

  // Content area, in content units.
  Size content() const { return content_; }
  void setContent(Size content) { content_ = content; }

  void dispatch(const std::function<void()>& fn);

  // A one-shot timer that dies with its owner.
  TimerId after(Ms delay, const DisplayObject& owner, std::function<void()> fn);
  // Runs `fn` once the host has presented a frame drawn after this call, on a later pass than
  // the one that presented it (a page shows a frame only once that pass has returned): for work
  // that must not hold up the frame in hand, such as naming things ahead. It must change nothing
  // drawn, since no frame is asked for after it. Dies with its owner; a host that never
  // presents never runs it.
  void afterNextFrame(const DisplayObject& owner, std::function<void()> fn);
  // Moves an object horizontally to `toX` over `duration`; `done` runs when it arrives.
  // Both die with the object.
  void moveX(DisplayObject& object, double toX, Ms duration, std::function<void()> done = {});

  // Runs every timer, tween end and fade end due up to `t`, in order, then moves the clock.
  void advanceTo(Ms t);
  void advanceBy(Ms ms) { advanceTo(now() + ms); }
  // The next moment something is due, if any.
  std::optional<Ms> nextDeadline() const {
    if (!afterFrameDue_.empty()) return clock_.now();
    return clock_.nextDeadline();
  }
  // Something moves on screen (a tween or a fade), so frames are wanted.
  bool animating() const { return !tweens_.empty() || scenes_.fading(); }

  // Queues a task to run between handlers (ad events arrive this way).
  void post(std::function<void()> task);
  // Runs the posted tasks; returns whether any ran.
  bool runPosted();

  // Touches, in content coordinates. One touch at a time: from its down to its up, every
  // other pointer's down, moves and up do nothing at all.
  void touchDown(Point p, PointerId pointer = kPrimaryPointer);
  void touchMove(Point p, PointerId pointer = kPrimaryPointer);
  void touchUp(Point p, PointerId pointer = kPrimaryPointer);
  // Ends the touch in hand without a release (the host lost it: the page or window hid).
  void cancelTouch();
  // Whether a touch is down now.
  bool touching() const { return touchOwner_.has_value(); }

  // The smallest side of a button's touch area, in content units: the host sets it from its own
  // guideline (CSS pixels, window points) and its current scale. 0: the drawn size.
  void setMinTouchSide(double units) { minTouchSide_ = units; }
  double minTouchSide() const { return minTouchSide_; }
  // Where a button takes touches: its drawn rectangle, grown about its centre to the minimum
  // side within the content area.
  Rect touchArea(const DisplayObject& button) const;

  // The button a touch at the point goes to: the topmost visible, enabled button drawn under
  // it, unless a touch-blocking panel is above it; off every drawn button, the nearest button
  // whose touch area holds the point.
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
  void frameDrawn();
  void markDirty() { dirty_ = true; }
  // Files have arrived in the asset folder (the browser's later package): pictures that were
  // missing are looked for again, and the screen is drawn again when one of them is found.
  void filesArrived() {
    if (stage_.filesArrived()) markDirty();
  }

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
  void runAfterFrame();
  void settle();
  void objectDestroyed(ObjectId id);

  Clock clock_;
  Stage stage_;
  SceneManager scenes_;
  Announcer announcer_;
  std::uint64_t handlersRun_ = 0;
  Size content_{800, 1200};
  std::vector<Tween> tweens_;
  struct AfterFrame {
    ObjectId owner;
    std::function<void()> fn;
  };
  std::vector<AfterFrame> afterFrame_;     // waiting for a frame
  std::vector<AfterFrame> afterFrameDue_;  // a frame is out: run on the next advance
  std::deque<std::function<void()>> posted_;
  int depth_ = 0;
  bool dirty_ = true;
  ObjectId touchFocus_ = kNoOwner;
  bool touchIgnored_ = false;
  std::optional<PointerId> touchOwner_;
  double minTouchSide_ = 0;
};

}  // namespace zq
