#include "platform/accessibility.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace zq {

const char* roleName(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::Text:
      return "text";
    case AccessibleRole::Heading:
      return "heading";
    case AccessibleRole::Button:
      return "button";
  }
  return "text";
}

namespace {

// Below this an object is not seen; at or above the other, a panel hides what lies under it.
constexpr double kUnseenAlpha = 0.01;
constexpr double kOpaqueAlpha = 0.999;

struct Bounds {
  double left = 0, top = 0, width = 0, height = 0;
  double centreX() const { return left + width / 2; }
  double centreY() const { return top + height / 2; }
};

Bounds boundsOf(const DisplayObject& o) {
  const Point c = o.globalCentre();
  const double w = o.width * o.scale, h = o.height * o.scale;
  return {c.x - w / 2, c.y - h / 2, w, h};
}

// Every shown object of a subtree in the order it is drawn, bottom first.
void collectDrawn(const Group& group, std::vector<const DisplayObject*>& out) {
  for (const auto& child : group.children()) {
    if (!child->visible) continue;
    if (child->kind() == Kind::Group) {
      collectDrawn(static_cast<const Group&>(*child), out);
    } else {
      out.push_back(child.get());
    }
  }
}

// What the player can see of the current scene and the overlays above it, bottom first.
std::vector<const DisplayObject*> seenObjects(Engine& engine) {
  std::vector<const DisplayObject*> drawn;
  if (Scene* scene = engine.scenes().current(); scene && scene->view().effectivelyVisible()) {
    collectDrawn(scene->view(), drawn);
  }
  if (const Group& overlays = engine.stage().overlayLayer(); overlays.effectivelyVisible()) {
    collectDrawn(overlays, drawn);
  }
  const Size content = engine.content();
  std::vector<const DisplayObject*> seen;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const DisplayObject& o = *drawn[i];
    if (o.alpha < kUnseenAlpha) continue;
    const Bounds b = boundsOf(o);
    if (b.left + b.width <= 0 || b.top + b.height <= 0 || b.left >= content.w ||
        b.top >= content.h) {
      continue;
    }
    const Point centre{b.centreX(), b.centreY()};
    const bool covered = std::any_of(drawn.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                     drawn.end(), [&](const DisplayObject* above) {
                                       return above->kind() == Kind::Rect &&
                                              above->alpha >= kOpaqueAlpha &&
                                              above->contains(centre);
                                     });
    if (!covered) seen.push_back(&o);
  }
  return seen;
}

// The object's own words for a reader: its spoken name, else a text's text.
std::string wordsOf(const DisplayObject& o) {
  if (!o.speech.name.empty()) return o.speech.name;
  if (const auto* text = dynamic_cast<const Text*>(&o)) return text->text();
  return {};
}

bool inside(const Bounds& b, double x, double y) {
  return x >= b.left && x <= b.left + b.width && y >= b.top && y <= b.top + b.height;
}

// Top to bottom; items side by side (each one's middle within the other's height) left to
// right.
void sortForReading(std::vector<AccessibleItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const AccessibleItem& a, const AccessibleItem& b) { return a.top < b.top; });
  auto middle = [](const AccessibleItem& i) { return i.top + i.height / 2; };
  auto within = [&](const AccessibleItem& a, const AccessibleItem& b) {
    return middle(a) >= b.top && middle(a) <= b.top + b.height;
  };
  for (std::size_t first = 0; first < items.size();) {
    std::size_t end = first + 1;
    while (end < items.size() && within(items[end], items[first]) &&
           within(items[first], items[end])) {
      ++end;
    }
    std::stable_sort(
        items.begin() + static_cast<std::ptrdiff_t>(first),
        items.begin() + static_cast<std::ptrdiff_t>(end),
        [](const AccessibleItem& a, const AccessibleItem& b) { return a.left < b.left; });
    first = end;
  }
}

AccessibleItem itemFor(const DisplayObject& o, AccessibleRole role, std::string name) {
  const Bounds b = boundsOf(o);
  AccessibleItem item;
  item.role = role;
  item.name = std::move(name);
  item.key = o.name;
  item.id = o.id();
  item.left = b.left;
  item.top = b.top;
  item.width = b.width;
  item.height = b.height;
  return item;
}

}  // namespace

AccessibleScreen readScreen(Engine& engine) {
  AccessibleScreen screen;
  screen.scene = engine.scenes().currentName();
  const std::vector<const DisplayObject*> seen = seenObjects(engine);
  const bool fading = engine.scenes().fading();
  screen.fading = fading;

  // Which button, if any, each object is drawn over: the topmost one below it in the drawing
  // order whose area holds its middle.
  std::vector<std::ptrdiff_t> overButton(seen.size(), -1);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i]->kind() == Kind::Button || seen[i]->kind() == Kind::Rect) continue;
    const Bounds b = boundsOf(*seen[i]);
    for (std::size_t j = i; j-- > 0;) {
      if (seen[j]->kind() == Kind::Button && inside(boundsOf(*seen[j]), b.centreX(), b.centreY())) {
        overButton[i] = static_cast<std::ptrdiff_t>(j);
        break;
      }
    }
  }

  for (std::size_t i = 0; i < seen.size(); ++i) {
    const DisplayObject& o = *seen[i];
    if (o.speech.hidden || overButton[i] >= 0) continue;
    if (o.kind() == Kind::Button) {
      // A label names it word by word, and a mark drawn on it follows after a comma.
      std::vector<AccessibleItem> labels, marks;
      for (std::size_t k = i + 1; k < seen.size(); ++k) {
        if (overButton[k] != static_cast<std::ptrdiff_t>(i) || seen[k]->speech.hidden) continue;
        std::string words = wordsOf(*seen[k]);
        if (words.empty()) continue;
        auto& into = seen[k]->kind() == Kind::Text && seen[k]->speech.name.empty() ? labels : marks;
        into.push_back(itemFor(*seen[k], AccessibleRole::Text, std::move(words)));
      }
      sortForReading(labels);
      sortForReading(marks);
      // A spoken name says it all; what its face shows is not read again.
      std::string name = o.speech.name;
      if (name.empty()) {
        for (const AccessibleItem& label : labels) name += (name.empty() ? "" : " ") + label.name;
        for (const AccessibleItem& mark : marks) name += (name.empty() ? "" : ", ") + mark.name;
      }
      // A button no one named keeps its object name rather than going unheard.
      if (name.empty()) name = o.name;
      AccessibleItem item = itemFor(o, AccessibleRole::Button, std::move(name));
      const auto& button = static_cast<const Button&>(o);
      const Bounds b = boundsOf(o);
      item.enabled =
          button.enabled && !fading && engine.hitTest({b.centreX(), b.centreY()}) == &button;
      screen.items.push_back(std::move(item));
      continue;
    }
    std::string words = wordsOf(o);
    if (words.empty()) continue;
    screen.items.push_back(itemFor(
        o, o.speech.heading ? AccessibleRole::Heading : AccessibleRole::Text, std::move(words)));
  }
  sortForReading(screen.items);
  return screen;
}

std::optional<Point> pressPoint(Engine& engine, ObjectId id) {
  const auto* button = dynamic_cast<const Button*>(engine.stage().find(id));
  if (!button || engine.scenes().fading()) return std::nullopt;
  // Only what the reader could find on screen can be pressed through it.
  const std::vector<const DisplayObject*> seen = seenObjects(engine);
  if (std::find(seen.begin(), seen.end(), button) == seen.end()) return std::nullopt;
  const Bounds b = boundsOf(*button);
  const Point centre{b.centreX(), b.centreY()};
  if (engine.hitTest(centre) != button) return std::nullopt;
  return centre;
}

void Announcer::notice(Engine& engine) {
  if (!listening_) return;
  std::vector<AccessibleItem> changed;
  for (const DisplayObject* o : seenObjects(engine)) {
    if (!o->speech.live || o->speech.hidden) continue;
    std::string words = wordsOf(*o);
    auto heard = heard_.find(o->id());
    if (words.empty() || (heard != heard_.end() && heard->second == words)) continue;
    heard_[o->id()] = words;
    changed.push_back(itemFor(*o, AccessibleRole::Text, std::move(words)));
  }
  sortForReading(changed);
  for (AccessibleItem& item : changed) pending_.push_back(std::move(item.name));
  if (pending_.size() > kKept) {
    pending_.erase(pending_.begin(),
                   pending_.begin() + static_cast<std::ptrdiff_t>(pending_.size() - kKept));
  }
  // Forget the objects that are gone; one that is only covered is not announced again.
  std::erase_if(heard_, [&](const auto& entry) { return !engine.stage().alive(entry.first); });
}

std::vector<std::string> Announcer::take() {
  std::vector<std::string> out;
  out.swap(pending_);
  return out;
}

nlohmann::ordered_json toJson(const AccessibleScreen& screen,
                              const std::vector<std::string>& announcements) {
  using json = nlohmann::ordered_json;
  json items = json::array();
  for (const AccessibleItem& item : screen.items) {
    json j = {{"role", roleName(item.role)},
              {"name", item.name},
              {"key", item.key.empty() ? json() : json(item.key)},
              {"id", item.id},
              {"left", item.left},
              {"top", item.top},
              {"width", item.width},
              {"height", item.height}};
    if (item.role == AccessibleRole::Button) j["enabled"] = item.enabled;
    items.push_back(std::move(j));
  }
  return {{"scene", screen.scene.empty() ? json() : json(screen.scene)},
          {"fading", screen.fading},
          {"items", std::move(items)},
          {"announcements", announcements}};
}

}  // namespace zq
