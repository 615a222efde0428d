/*
 * Runs game callbacks on behalf of timers, posted tasks and touches, and tidies up after them.
 * advanceTo, runPosted and the touch methods hand their callbacks to dispatch; when the outermost
 * one returns, settle processes the scenes, flushes removed objects, marks the screen dirty and
 * tells the announcer. Tweens, timers and the touch focus hold object ids, not pointers, so they
 * are looked up again at use and dropped when the stage reports an object destroyed.
 */
#include "platform/engine.h"

#include <algorithm>

namespace zq {

Engine::Engine() : scenes_(stage_, clock_) {
  stage_.onDestroyed = [this](ObjectId id) { objectDestroyed(id); };
}

Engine::~Engine() {
  // The hook captures this engine, and the tween and after-frame lists are declared after stage_,
  // so they are gone before it is destroyed. Clearing the hook keeps stage_ from calling into
  // them.
  stage_.onDestroyed = nullptr;
}

void Engine::objectDestroyed(ObjectId id) {
  clock_.cancelOwnedBy(id);
  std::erase_if(tweens_, [id](const Tween& t) { return t.target == id; });
  std::erase_if(afterFrame_, [id](const AfterFrame& a) { return a.owner == id; });
  std::erase_if(afterFrameDue_, [id](const AfterFrame& a) { return a.owner == id; });
  // Only the focus is cleared. The pointer still owns the touch until its lift, which then finds
  // no button and does nothing.
  if (touchFocus_ == id) touchFocus_ = kNoOwner;
}

void Engine::dispatch(const std::function<void()>& fn) {
  ++depth_;
  fn();
  --depth_;
  // A dispatch made inside a handler ends at depth 1 or more and leaves settling to the outermost
  // one, so removed objects are not flushed under a handler still running.
  if (depth_ == 0) settle();
}

void Engine::settle() {
  // The raised depth keeps a dispatch made during scene processing from starting a second settle
  // inside this one.
  ++depth_;
  scenes_.process();
  --depth_;
  stage_.flushGraveyard();
  dirty_ = true;
  ++handlersRun_;
  announcer_.notice(*this);
}

TimerId Engine::after(Ms delay, const DisplayObject& owner, std::function<void()> fn) {
  return clock_.schedule(delay, owner.id(), std::move(fn));
}

void Engine::afterNextFrame(const DisplayObject& owner, std::function<void()> fn) {
  afterFrame_.push_back({owner.id(), std::move(fn)});
}

void Engine::frameDrawn() {
  dirty_ = false;
  for (AfterFrame& a : afterFrame_) afterFrameDue_.push_back(std::move(a));
  afterFrame_.clear();
}

void Engine::runAfterFrame() {
  while (!afterFrameDue_.empty()) {
    // The entry leaves the list before it runs, because its handler may destroy objects and
    // objectDestroyed then erases from this same list. Reading the front afresh each time avoids a
    // stale iterator.
    AfterFrame next = std::move(afterFrameDue_.front());
    afterFrameDue_.erase(afterFrameDue_.begin());
    // What runs here changes nothing drawn, so a still screen stays still.
    const bool wasDirty = dirty_;
    dispatch(next.fn);
    dirty_ = wasDirty;
  }
}

void Engine::moveX(DisplayObject& object, double toX, Ms duration, std::function<void()> done) {
  ObjectId id = object.id();
  std::erase_if(tweens_, [id](const Tween& t) { return t.target == id; });
  tweens_.push_back({id, object.x, toX, clock_.now(), duration});
  clock_.schedule(duration, id, [this, id, toX, done = std::move(done)] {
    std::erase_if(tweens_, [id](const Tween& t) { return t.target == id; });
    if (DisplayObject* o = stage_.find(id)) o->x = toX;
    if (done) done();
  });
}

void Engine::updateTweens() {
  for (const Tween& t : tweens_) {
    DisplayObject* o = stage_.find(t.target);
    if (!o) continue;
    // Moving from 100 to 300 over 400 ms, at 100 ms in p is 0.25 and x is 150. A zero duration
    // counts as finished and avoids dividing by zero.
    double p = t.duration <= 0 ? 1.0
                               : std::clamp(static_cast<double>(clock_.now() - t.start) /
                                                static_cast<double>(t.duration),
                                            0.0, 1.0);
    o->x = t.fromX + (t.toX - t.fromX) * p;
  }
}

void Engine::advanceTo(Ms t) {
  while (auto callback = clock_.popDue(t)) {
    // Tweens are brought up to the clock first, so the callback reads current positions.
    updateTweens();
    dispatch(*callback);
  }
  // The clock is never set back: a `t` already past leaves it alone.
  if (t > clock_.now()) clock_.setNow(t);
  updateTweens();
  runAfterFrame();
}

void Engine::post(std::function<void()> task) {
  posted_.push_back(std::move(task));
}

bool Engine::runPosted() {
  bool ran = false;
  while (!posted_.empty()) {
    // Taken off the queue before it runs, so a task may post another; that one runs in this same
    // call.
    auto task = std::move(posted_.front());
    posted_.pop_front();
    dispatch(task);
    ran = true;
  }
  return ran;
}

namespace {

// Walks a subtree top to bottom. Returns true to stop the walk.
template <class Visit>
bool topDown(const Group& group, const Visit& visit) {
  if (!group.visible) return false;
  const auto& children = group.children();
  // Later children lie in front of earlier ones, hence the reverse order.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const DisplayObject& child = **it;
    if (!child.visible) continue;
    if (child.kind() == Kind::Group) {
      if (topDown(static_cast<const Group&>(child), visit)) return true;
    } else if (visit(child)) {
      return true;
    }
  }
  return false;
}

}  // namespace

Rect Engine::touchArea(const DisplayObject& button) const {
  Rect drawn = button.bounds();
  Point c = button.globalCentre();
  // With a minimum side of 60, a button drawn from x 5 to 45 has centre 25 and half width 30: -5
  // to 55, cut to 0 to 55.
  double halfW = std::max(drawn.right - drawn.left, minTouchSide_) / 2;
  double halfH = std::max(drawn.bottom - drawn.top, minTouchSide_) / 2;
  // The margin stops at the content area's edges: past them lie the letterbox and the screen's
  // notches and corners.
  Rect grown{std::max(c.x - halfW, 0.0), std::max(c.y - halfH, 0.0),
             std::min(c.x + halfW, static_cast<double>(content_.w)),
             std::min(c.y + halfH, static_cast<double>(content_.h))};
  // A button far enough outside the content area gives an inverted rectangle after clamping; it
  // keeps its drawn bounds.
  if (grown.left > grown.right || grown.top > grown.bottom) return drawn;
  // The union gives back any drawn part that the clamping cut off.
  return {std::min(drawn.left, grown.left), std::min(drawn.top, grown.top),
          std::max(drawn.right, grown.right), std::max(drawn.bottom, grown.bottom)};
}

Button* Engine::hitTest(Point p) const {
  Button* hit = nullptr;
  // Off every drawn button, the margins around the small ones: the nearest button wins, so two
  // margins that meet split the space between them. A point on any drawn button, a disabled one
  // too, belongs to no other button's margin.
  Button* nearest = nullptr;
  double nearestDistance = 0;
  bool onAFace = false;
  topDown(stage_.root(), [&](const DisplayObject& o) {
    if (o.kind() == Kind::Button) {
      auto& button = const_cast<Button&>(static_cast<const Button&>(o));
      if (o.contains(p)) {
        onAFace = true;
        // The walk goes on past a disabled button, so an enabled one drawn beneath it can still be
        // hit.
        if (!button.enabled) return false;
        hit = &button;
        return true;
      }
      if (button.enabled && touchArea(o).contains(p)) {
        double distance = o.bounds().distanceSquared(p);
        // The strict comparison leaves a tie with the button met first, the one in front.
        if (!nearest || distance < nearestDistance) {
          nearest = &button;
          nearestDistance = distance;
        }
      }
      return false;
    }
    // A blocking panel ends the walk, so nothing behind it is hit or offers a margin; a nearest
    // button already found in front of it still counts.
    return o.kind() == Kind::Rect && static_cast<const RoundedRect&>(o).blocksTouches &&
           o.contains(p);
  });
  if (hit) return hit;
  return onAFace ? nullptr : nearest;
}

std::vector<DisplayObject*> Engine::findAll(std::string_view name) const {
  std::vector<DisplayObject*> found;
  // The overlay layer is in front of the scene.
  stage_.overlayLayer().findAll(name, found);
  if (Scene* scene = scenes_.current()) scene->view().findAll(name, found);
  return found;
}

DisplayObject* Engine::findShown(std::string_view name) const {
  for (DisplayObject* candidate : findAll(name)) {
    if (candidate->effectivelyVisible()) return candidate;
  }
  return nullptr;
}

void Engine::touchDown(Point p, PointerId pointer) {
  // One touch at a time: a second finger while one is down does nothing at all.
  if (touchOwner_) return;
  touchOwner_ = pointer;
  touchFocus_ = kNoOwner;
  // While a cross-fade runs, the whole touch is ignored, down to its lift.
  touchIgnored_ = scenes_.fading();
  if (touchIgnored_) return;
  Button* button = hitTest(p);
  if (!button) return;
  touchFocus_ = button->id();
  ObjectId id = touchFocus_;
  dispatch([&] {
    if (button->onEvent) button->onEvent(TouchPhase::Began);
    // The event handler may have removed or disabled the button.
    if (auto* b = dynamic_cast<Button*>(stage_.find(id)); b && b->onPress) b->onPress();
  });
}

void Engine::touchMove(Point, PointerId pointer) {
  // With no touch down, touchOwner_ is empty and differs from every pointer, so stray moves stop
  // here.
  if (touchOwner_ != pointer || touchIgnored_ || touchFocus_ == kNoOwner) return;
  ObjectId id = touchFocus_;
  dispatch([&] {
    if (auto* b = dynamic_cast<Button*>(stage_.find(id)); b && b->onEvent) {
      b->onEvent(TouchPhase::Moved);
    }
  });
}

void Engine::touchUp(Point p, PointerId pointer) {
  if (touchOwner_ != pointer) return;
  touchOwner_.reset();
  ObjectId id = touchFocus_;
  // Owner and focus are cleared before any handler runs, so a handler sees the touch as over.
  touchFocus_ = kNoOwner;
  if (touchIgnored_ || id == kNoOwner) return;
  auto* button = dynamic_cast<Button*>(stage_.find(id));
  if (!button || !button->parent()) return;
  // Decided before onEvent runs, with the same grown area hitTest uses, so a lift in the margin
  // still counts as a release.
  bool inside = button->enabled && button->effectivelyVisible() && touchArea(*button).contains(p);
  dispatch([&] {
    if (button->onEvent) button->onEvent(inside ? TouchPhase::Ended : TouchPhase::Cancelled);
    if (!inside) return;
    // onEvent may have detached the button, so it is found again and must still have a parent
    // before its release runs.
    if (auto* b = dynamic_cast<Button*>(stage_.find(id)); b && b->parent() && b->onRelease) {
      b->onRelease();
    }
  });
}

void Engine::cancelTouch() {
  if (!touchOwner_) return;
  touchOwner_.reset();
  ObjectId id = touchFocus_;
  touchFocus_ = kNoOwner;
  if (touchIgnored_ || id == kNoOwner) return;
  // The button hears Cancelled but gets no onRelease, so an interrupted touch does not trigger its
  // action.
  dispatch([&] {
    if (auto* b = dynamic_cast<Button*>(stage_.find(id)); b && b->onEvent) {
      b->onEvent(TouchPhase::Cancelled);
    }
  });
}

}  // namespace zq
