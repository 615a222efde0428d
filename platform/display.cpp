/*
 * Builds and takes apart the tree of display objects. Groups own their children through
 * unique_ptr, the last child being the topmost, while the stage maps ids to plain pointers that
 * each object enters and clears in its constructor and destructor. Removed objects pass from their
 * group to the stage's graveyard and live on, still findable by id, until flushGraveyard destroys
 * them. Each destruction reports the id through onDestroyed, if it is set.
 */
#include "platform/display.h"

#include <algorithm>

namespace zq {

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Group:
      return "group";
    case Kind::Image:
      return "image";
    case Kind::Text:
      return "text";
    case Kind::Rect:
      return "rect";
    case Kind::Button:
      return "button";
  }
  return "object";
}

// Registration happens while only the base part exists, so the stage must do no more here than
// store the pointer.
DisplayObject::DisplayObject(Stage& stage, Kind kind)
    : stage_(stage), kind_(kind), id_(stage.registerObject(this)) {}

DisplayObject::~DisplayObject() {
  stage_.unregisterObject(id_);
}

void DisplayObject::toFront() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto& child) { return child.get() == this; });
  if (it == siblings.end()) return;
  // Shifts the later siblings down one and puts this one last, keeping their order: in A B C D,
  // moving B gives A C D B.
  std::rotate(it, it + 1, siblings.end());
}

void DisplayObject::removeSelf() {
  if (!parent_) return;
  // The graveyard takes over ownership, so `this` stays valid after the call; parent() is already
  // null.
  stage_.bury(parent_->detach(*this));
}

// Adds up positions only; an enclosing group's scale has no effect. An object at (10, 20) in a
// group at (400, 600) is at (410, 620).
Point DisplayObject::globalCentre() const {
  Point p{x, y};
  for (const Group* g = parent_; g; g = g->parent()) {
    p.x += g->x;
    p.y += g->y;
  }
  return p;
}

bool DisplayObject::effectivelyVisible() const {
  for (const DisplayObject* o = this; o; o = o->parent()) {
    if (!o->visible) return false;
  }
  return true;
}

// Scale grows the box about its centre: width 100 at scale 1.5 centred on x = 200 spans 125 to
// 275.
Rect DisplayObject::bounds() const {
  Point c = globalCentre();
  double halfW = width * scale / 2, halfH = height * scale / 2;
  return {c.x - halfW, c.y - halfH, c.x + halfW, c.y + halfH};
}

Image::Image(Stage& stage, std::string file, Kind kind, IfMissing ifMissing)
    : DisplayObject(stage, kind),
      file_(std::move(file)),
      loadedFile_(ifMissing == IfMissing::Say ? stage.images().choose(file_)
                                              : stage.images().chooseIfPresent(file_)) {}

bool Image::findMissingFile() {
  // An image that already has its file answers false, so true marks only the change from missing
  // to found.
  if (!loadedFile_.empty()) return false;
  // Quietly: a missing file was said when the image was made, unless it was never to be drawn.
  loadedFile_ = stage().images().chooseIfPresent(file_);
  return !loadedFile_.empty();
}

Button::Button(Stage& stage, std::string face) : Image(stage, std::move(face), Kind::Button) {}

Text::Text(Stage& stage, TextStyle style, std::string text)
    : DisplayObject(stage, Kind::Text), style_(std::move(style)), text_(std::move(text)) {
  layout();
}

void Text::setText(std::string text) {
  text_ = std::move(text);
  layout();
}

// Must run after every change of text, since the lines and the box are stored, not worked out on
// demand. With a wrap width the box keeps that width however short the words; without one it fits
// the widest line. Text with no lines still gets one line of height.
void Text::layout() {
  TextMeasurer& m = stage().measurer();
  lines_ = wrapText(m, style_.font, style_.size, text_, style_.wrapWidth);
  lineHeight_ = m.lineHeight(style_.font, style_.size) * style_.lineSpacing;
  double widest = 0;
  for (const auto& line : lines_)
    widest = std::max(widest, m.width(style_.font, style_.size, line));
  width = style_.wrapWidth > 0 ? style_.wrapWidth : widest;
  height = lineHeight_ * static_cast<double>(std::max<std::size_t>(lines_.size(), 1));
}

RoundedRect::RoundedRect(Stage& stage, double r, Color f)
    : DisplayObject(stage, Kind::Rect), radius(r), fill(f) {}

Group::Group(Stage& stage) : DisplayObject(stage, Kind::Group) {}

Group::~Group() {
  // Children first, top to bottom, while this group is still whole.
  while (!children_.empty()) children_.pop_back();
}

template <class T>
T& Group::adopt(std::unique_ptr<T> child) {
  // Taken before the move empties `child`. The object itself stays put on the heap when the vector
  // grows, so references handed out by the add methods hold until it is destroyed.
  T& ref = *child;
  child->parent_ = this;
  children_.push_back(std::move(child));
  return ref;
}

Group& Group::addGroup() {
  return adopt(std::make_unique<Group>(stage()));
}

Image& Group::addImage(std::string file, double px, double py, double w, double h,
                       IfMissing ifMissing) {
  auto image = std::make_unique<Image>(stage(), std::move(file), Kind::Image, ifMissing);
  image->x = px;
  image->y = py;
  image->width = w;
  image->height = h;
  return adopt(std::move(image));
}

Button& Group::addButton(std::string face, double px, double py, double w, double h) {
  auto button = std::make_unique<Button>(stage(), std::move(face));
  button->x = px;
  button->y = py;
  button->width = w;
  button->height = h;
  return adopt(std::move(button));
}

Text& Group::addText(TextStyle style, std::string text, double px, double py) {
  auto label = std::make_unique<Text>(stage(), std::move(style), std::move(text));
  label->x = px;
  label->y = py;
  return adopt(std::move(label));
}

RoundedRect& Group::addRoundedRect(double px, double py, double w, double h, double radius,
                                   Color fill, double opacity) {
  auto rect = std::make_unique<RoundedRect>(stage(), radius, fill);
  rect->x = px;
  rect->y = py;
  rect->width = w;
  rect->height = h;
  rect->alpha = opacity;
  return adopt(std::move(rect));
}

// The children leave the tree at once but are destroyed only when the graveyard is flushed, so a
// button's handler may clear the group that holds it.
void Group::removeAll() {
  while (!children_.empty()) {
    auto child = std::move(children_.back());
    children_.pop_back();
    child->parent_ = nullptr;
    stage().bury(std::move(child));
  }
  // The group itself lives on; reporting its id here is what drops the timers and tweens it owns.
  if (stage().onDestroyed) stage().onDestroyed(id());
}

// Walks from the topmost child down and looks inside a group before testing the group's own name,
// as its children are drawn over it. This group's own name is not tested.
DisplayObject* Group::find(std::string_view wanted) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    DisplayObject* child = it->get();
    if (child->kind() == Kind::Group) {
      if (auto* hit = static_cast<Group*>(child)->find(wanted)) return hit;
    }
    if (child->name == wanted) return child;
  }
  return nullptr;
}

void Group::findAll(std::string_view wanted, std::vector<DisplayObject*>& out) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    DisplayObject* child = it->get();
    if (child->kind() == Kind::Group) static_cast<Group*>(child)->findAll(wanted, out);
    if (child->name == wanted) out.push_back(child);
  }
}

// Hands ownership to the caller, who must keep or bury the result; null when `child` is not
// directly in this group.
std::unique_ptr<DisplayObject> Group::detach(DisplayObject& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return nullptr;
  auto owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  return owned;
}

Stage::Stage() {
  root_ = std::make_unique<Group>(*this);
  sceneLayer_ = &root_->addGroup();
  // Added after the scene layer, and so above it. The `ahead_` group stays outside the root, so
  // walks of the tree miss it, though its objects are registered like the rest.
  overlayLayer_ = &root_->addGroup();
  ahead_ = std::make_unique<Group>(*this);
}

Stage::~Stage() {
  // Cleared first, so that tearing down the trees calls nothing outside. The trees then go while
  // `live_` still exists, because every object erases its id from it.
  onDestroyed = nullptr;
  ahead_.reset();
  root_.reset();
  graveyard_.clear();
}

ObjectId Stage::registerObject(DisplayObject* object) {
  ObjectId id = nextId_++;
  live_.emplace(id, object);
  return id;
}

void Stage::unregisterObject(ObjectId id) {
  // Erased before the callback, so find(id) already gives null inside it.
  live_.erase(id);
  if (onDestroyed) onDestroyed(id);
}

DisplayObject* Stage::find(ObjectId id) const {
  auto it = live_.find(id);
  return it == live_.end() ? nullptr : it->second;
}

bool Stage::filesArrived() {
  images_.forgetMissing();
  bool found = false;
  for (const auto& [id, object] : live_) {
    if (object->kind() != Kind::Image && object->kind() != Kind::Button) continue;
    // The call stands before `|| found` on purpose: the other way round, the first hit would
    // short-circuit and the remaining images would never look. The cast holds because buttons are
    // images too.
    found = static_cast<Image*>(object)->findMissingFile() || found;
  }
  return found;
}

void Stage::bury(std::unique_ptr<DisplayObject> object) {
  if (object) graveyard_.push_back(std::move(object));
}

void Stage::flushGraveyard() {
  // Destroying a group may bury nothing new, but loop in case a destructor removes more.
  while (!graveyard_.empty()) {
    // Moved to a local first, so a destructor that buries another object adds to `graveyard_` and
    // not to the vector being cleared; the loop then picks it up. Call this only when no handler
    // of a buried object is still running.
    auto dead = std::move(graveyard_);
    graveyard_.clear();
    dead.clear();
  }
}

}  // namespace zq
