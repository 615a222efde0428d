#pragma once

#include <array>

#include "scenes/reward.h"
#include "scenes/scene_context.h"

namespace zq {

// Names ahead what question `number`'s screen shows first, where it shows it (its answer
// buttons and lifelines, its prompt, answers, counter and lifeline counts), after the next
// screen's backdrop (nameNextBackdrop): the screen before it lets the host make them while it
// stands still, so that question's first frame only copies them.
void nameQuestionAhead(SceneContext& game, int number);
// Its two halves: the pictures (the same for every question) and question `number`'s texts.
void nameQuestionPicturesAhead(SceneContext& game);
void nameQuestionTextsAhead(SceneContext& game, int number);
// The same, a text (the lifelines' counts together) a step.
NamingSteps questionTextNamingSteps(SceneContext& game, int number);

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
  // The lifeline handlers, on touch-down; lifelineA calls the one of its row's lifeline.
  void lifelineA(Lifeline which);
  void skipA();
  void removeA();
  void hintA();
  // Uses one of that lifeline (its counter written, its button gone, its count one less), or
  // opens the out-of-lifelines overlay when none is left. Returns whether one was used.
  bool spend(Lifeline which);
  void recover();
  void pay();

  Button* answer(int i) const { return answers_[static_cast<std::size_t>(i - 1)]; }
  RewardModule& reward() { return game_.scenes().module<RewardModule>(kRewardModule); }
  void markAnswer(int i);

  SceneContext& game_;
  const int number_;
  const QuestionEntry* entry_ = nullptr;
  bool wrongAnswerShown_ = false;

  std::array<Button*, 4> answers_{};
  std::array<Text*, 4> answerTexts_{};
  std::array<Image*, 4> marks_{};
  // One per row of the lifeline table: the button, the count under it (shownSkips and so on)
  // and its text.
  struct LifelineControls {
    Button* button = nullptr;
    int shown = 0;
    Text* numberText = nullptr;
  };
  std::array<LifelineControls, kLifelines.size()> lifelines_{};
  LifelineControls& controls(Lifeline which) { return lifelines_[static_cast<std::size_t>(which)]; }
  RoundedRect* shade_ = nullptr;
  Text* incorrectText_ = nullptr;
};

}  // namespace zq
