#pragma once

#include <string>

#include "scenes/scene_context.h"

namespace zq {

// What the overlay needs of the question under it: to lock and free its answers.
class AnswerLock {
 public:
  virtual ~AnswerLock() = default;
  // Enables or disables every answer button still present.
  virtual void setAnswersEnabled(bool enabled) = 0;
};

// The out-of-lifelines overlay: offered when a lifeline is touched at 0, it starts a new game
// with fresh lifelines (Play) or goes back to the question (Cancel). Not a scene: the question
// scenes load it and the start screen discards it.
class RewardModule : public Module {
 public:
  explicit RewardModule(SceneContext& game) : game_(game) {}
  ~RewardModule() override;

  // Opens the overlay over the question scene of that name; ignored while one is open.
  void pay(const std::string& questionScene);
  bool isOpenOver(const std::string& questionScene) const {
    return overlayGroup_ && owner_ == questionScene;
  }
  // Closes the overlay without touching the answers (its question is going away).
  void close();

 private:
  void player();
  void cancel();
  // The answers of the question that opened the overlay, if it is still the current scene.
  AnswerLock* ownerAnswers();

  SceneContext& game_;
  Group* overlayGroup_ = nullptr;
  std::string owner_;
};

}  // namespace zq
