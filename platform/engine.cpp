#include "platform/engine.h"

#include <algorithm>

namespace zq {

Engine::Engine() : scenes_(stage_, clock_) {
  stage_.onDestroyed = [this](ObjectId id) { objectDestroyed(id); };
}

Engine::~Engine() {
  stage_.onDestroyed = nullptr;
}

void Engine::objectDestroyed(ObjectId id) {
  clock_.cancelOwnedBy(id);
  std::erase_if(tweens_, [id](const Tween& t) { return t.target == id; });
  if (touchFocus_ == id) touchFocus_ = kNoOwner;
}

void Engine::dispatch(const std::function<void()>& fn) {
  ++depth_;
  fn();
  --depth_;
  if (depth_ == 0) settle();
}

void Engine::settle() {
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
    double p = t.duration <= 0 ? 1.0
                               : std::clamp(static_cast<double>(clock_.now() - t.start) /
                                                static_cast<double>(t.duration),
                                            0.0, 1.0);
    o->x = t.fromX + (t.toX - t.fromX) * p;
  }
}

void Engine::advanceTo(Ms t) {
  while (auto callback = clock_.popDue(t)) {
    updateTweens();
    dispatch(*callback);
  }
  if (t > clock_.now()) clock_.setNow(t);
  updateTweens();
}

void Engine::post(std::function<void()> task) {
  posted_.push_back(std::move(task));
}

bool Engine::runPosted() {
  bool ran = false;
  while (!posted_.empty()) {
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

Button* Engine::hitTest(Point p) const {
  Button* hit = nullptr;
  topDown(stage_.root(), [&](const DisplayObject& o) {
    if (!o.contains(p)) return false;
    if (o.kind() == Kind::Button) {
      auto& button = const_cast<Button&>(static_cast<const Button&>(o));
      if (!button.enabled) return false;
      hit = &button;
      return true;
    }
    return o.kind() == Kind::Rect && static_cast<const RoundedRect&>(o).blocksTouches;
  });
  return hit;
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

void Engine::touchDown(Point p) {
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

void Engine::touchMove(Point) {
  if (touchIgnored_ || touchFocus_ == kNoOwner) return;
  ObjectId id = touchFocus_;
  dispatch([&] {
    if (auto* b = dynamic_cast<Button*>(stage_.find(id)); b && b->onEvent) {
      b->onEvent(TouchPhase::Moved);
    }
  });
}

void Engine::touchUp(Point p) {
  ObjectId id = touchFocus_;
  touchFocus_ = kNoOwner;
  if (touchIgnored_ || id == kNoOwner) return;
  auto* button = dynamic_cast<Button*>(stage_.find(id));
  if (!button || !button->parent()) return;
  bool inside = button->enabled && button->effectivelyVisible() && button->contains(p);
  dispatch([&] {
    if (button->onEvent) button->onEvent(inside ? TouchPhase::Ended : TouchPhase::Cancelled);
    if (!inside) return;
    if (auto* b = dynamic_cast<Button*>(stage_.find(id)); b && b->parent() && b->onRelease) {
      b->onRelease();
    }
  });
}

}  // namespace zq
