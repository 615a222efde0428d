#pragma once

#include "scenes/scene_context.h"

namespace zq {

// "Loading...": shown after an ad reward, it clears the result screen and every question,
// then shows the current question again, built afresh.
class RestartScene : public Scene {
 public:
  explicit RestartScene(SceneContext& game) : game_(game) {}
  void create() override;
  void willEnter() override;
  void enter() override;

 private:
  void story();
  SceneContext& game_;
};

}  // namespace zq
