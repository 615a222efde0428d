#pragma once

#include "scenes/game.h"

namespace zq {

// "Loading...": shown after an ad reward, it clears the result screen and every question,
// then shows the current question again, built afresh.
class RestartScene : public Scene {
 public:
  explicit RestartScene(Game& game) : game_(game) {}
  void create() override;
  void willEnter() override;
  void enter() override;

 private:
  void story();
  Game& game_;
};

}  // namespace zq
