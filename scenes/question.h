#pragma once

#include <array>

#include "scenes/reward.h"
#include "scenes/scene_context.h"

namespace zq {

// One question of the bank with its four answers and the three lifelines. Scene "ques" N
// shows entry N.
class QuestionScene : public Scene, public AnswerLock {
 public:
  QuestionScene(SceneContext& game, int number) : game_(game), number_(number) {}
  void load() override;
  void create() override;
  void enter() override;
  void exit() override;

  void setAnswersEnabled(bool enabled) override;

 private:
  void answerA(int i);
  void youLose();
  void skipA();
  void removeA();
  void hintA();
  void recover();
  void pay();
  void buildLifeline(Lifeline which, int index);

  Button* answer(int i) const { return answers_[static_cast<std::size_t>(i - 1)]; }
  RewardModule& reward() { return game_.scenes().module<RewardModule>(kRewardModule); }
  void markAnswer(int i);

  SceneContext& game_;
  const int number_;
  const QuestionEntry* entry_ = nullptr;
  bool wrongAnswerShown_ = false;
  int shownSkips_ = 0, shownRemoves_ = 0, shownHints_ = 0;

  std::array<Button*, 4> answers_{};
  std::array<Text*, 4> answerTexts_{};
  std::array<Image*, 4> marks_{};
  Button* skip_ = nullptr;
  Button* remove_ = nullptr;
  Button* hint_ = nullptr;
  Text* skipNumberText_ = nullptr;
  Text* removeNumberText_ = nullptr;
  Text* hintNumberText_ = nullptr;
  RoundedRect* shade_ = nullptr;
  Text* incorrectText_ = nullptr;
};

}  // namespace zq
