#pragma once

#include "scenes/scene_context.h"

namespace zq {

// "Loading...": shown when the player starts a game before the assets of the question screens
// have arrived (the browser's page brings them after the start screen), until they are here;
// then the first question fades in as it does from the start screen.
class WaitScene : public Scene {
 public:
  explicit WaitScene(SceneContext& game) : game_(game) {}
  void create() override;
  void enter() override;

 private:
  void lookAgain();
  SceneContext& game_;
};

}  // namespace zq
