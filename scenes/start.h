#pragma once

#include "scenes/scene_context.h"

namespace zq {

// The start screen's backdrop baked into one picture at build time (assets/CMakeLists.txt).
inline constexpr const char* kStartBackdrop = "startBackdrop.jpg";

// The start screen's backdrop laid in `group` (the start screen's own, or "Loading..."'s).
void addStartBackdrop(SceneContext& game, Group& group);
// The start screen's backdrop named as the next screen's (from the last result screen).
void nameStartBackdropNext(SceneContext& game);

// The first screen, and the one every finished or abandoned game returns to. Loading it
// begins a new game.
class StartScene : public Scene {
 public:
  explicit StartScene(SceneContext& game) : game_(game) {}
  void load() override;
  void create() override;
  void enter() override;

  // The share texts, with the store links.
  static MailMessage shareMail(const AppIdentity& identity, const std::string& documentsDir);
  static std::string shareText(const AppIdentity& identity);

 private:
  void startA();
  void reviewGame();
  void onTouchE();
  void onTouchText();

  SceneContext& game_;
  Button* startButton_ = nullptr;
};

}  // namespace zq
