#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zq {

class Engine;

enum class AccessibleRole { Text, Heading, Button };
const char* roleName(AccessibleRole role);

// One thing on screen that a person can perceive, or press.
struct AccessibleItem {
  AccessibleRole role = AccessibleRole::Text;
  std::string name;  // what a screen reader says
  std::string key;   // the object's name in the display tree ("answer2"); may be empty
  ObjectId id = kNoOwner;
  // Where it is drawn, in content units.
  double left = 0, top = 0, width = 0, height = 0;
  // A button only: a touch at its centre would press it now (shown, enabled, not covered, and
  // no screen fading in).
  bool enabled = false;
};

struct AccessibleScreen {
  std::string scene;
  bool fading = false;  // the screen is still fading in; nothing can be pressed until it is in
  std::vector<AccessibleItem> items;  // in reading order: top to bottom, then left to right
};

// What the current screen and the overlays above it show and offer, as a screen reader reads
// it. Objects that are hidden, fully transparent, outside the content area or under an opaque
// panel are left out; texts and marks drawn over a button are part of the button's name.
AccessibleScreen readScreen(Engine& engine);

// Where a finger would touch to press that button: its centre, when a touch there would press
// it now. Nothing when it is gone, hidden, disabled or covered, or a screen is fading in.
std::optional<Point> pressPoint(Engine& engine, ObjectId button);

// The things a sighted player sees happen, in words: every `live` object when it comes into
// view, and again whenever its words change. Deaf to everything until it listens, so a host
// with no reader pays nothing.
class Announcer {
 public:
  void listen() { listening_ = true; }
  bool listening() const { return listening_; }
  // Called by the engine after every handler.
  void notice(Engine& engine);
  // The announcements made since the last call, oldest first: the latest kKept of them, so a
  // host that seldom asks (a long script) keeps no more than a screenful.
  std::vector<std::string> take();
  static constexpr std::size_t kKept = 64;

 private:
  bool listening_ = false;
  std::map<ObjectId, std::string> heard_;  // each live object's words when last announced
  std::vector<std::string> pending_;
};

// {"scene", "fading", "items": [{"role", "name", "key", "id", "left", "top", "width", "height"
// [, "enabled"]}], "announcements": [...]}
nlohmann::ordered_json toJson(const AccessibleScreen& screen,
                              const std::vector<std::string>& announcements);

}  // namespace zq
