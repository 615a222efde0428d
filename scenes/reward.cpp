/*
 * Draws the panel shown when a lifeline is used with none left, and locks the question's answers
 * while it is up. The question calls in with its scene name, which is kept to find that scene
 * again. Play refills the lifelines and returns to the start screen; Cancel just gives the answers
 * back.
 */
#include "scenes/reward.h"

namespace zq {

RewardModule::~RewardModule() {
  close();
}

void RewardModule::pay(const std::string& questionScene) {
  if (overlayGroup_) return;  // one overlay at a time; the open one can still be closed
  owner_ = questionScene;
  const double w = game_.w(), h = game_.h();
  overlayGroup_ = &game_.engine.stage().overlayLayer().addGroup();
  overlayGroup_->name = "overlayGroup";
  overlayGroup_->addRoundedRect(w / 2, h / 2, w - 120, h - 60, 40, kBlack);

  // Needs owner_ set above, since the lookup compares it with the current scene's name.
  if (AnswerLock* answers = ownerAnswers()) answers->setAnswersEnabled(false);

  Text& text = addTextTop(*overlayGroup_, {kMarkerFelt, 62, 550, Align::Center, kWhite},
                          "You are down to Zero!  Start Again?...", w / 2, h * 0.16);
  text.name = "overlayText";
  text.speech.live = true;  // it comes up over the question the player was reading

  Button& play = addLabelledButton(*overlayGroup_, "playButton", "Play", w / 2, h / 2 + 90, 460,
                                   120, 75, kLabelInk);
  play.onPress = [this] { game_.playClick(); };
  play.onRelease = [this] { player(); };
  Button& cancelButton = addLabelledButton(*overlayGroup_, "cancelButton", "Cancel", w / 2,
                                           h / 2 + 260, 460, 120, 75, kRed);
  cancelButton.onPress = [this] { game_.playClick(); };
  cancelButton.onRelease = [this] { cancel(); };
}

// Leaves the answers locked; callers that want them back unlock them themselves.
void RewardModule::close() {
  if (!overlayGroup_) return;
  overlayGroup_->removeSelf();
  overlayGroup_ = nullptr;
}

AnswerLock* RewardModule::ownerAnswers() {
  auto& scenes = game_.scenes();
  if (scenes.currentName() != owner_) return nullptr;
  // Null too if the current scene has no AnswerLock.
  return dynamic_cast<AnswerLock*>(scenes.current());
}

void RewardModule::player() {
  AnswerLock* answers = ownerAnswers();
  close();
  if (answers) answers->setAnswersEnabled(true);
  GameState& state = game_.state;
  for (const LifelineRow& row : kLifelines) state.*row.counter = kOverlayResetCount;
  game_.boxes.writeAll(state);
  game_.scenes().gotoScene(kStartScene);
}

void RewardModule::cancel() {
  AnswerLock* answers = ownerAnswers();
  close();
  // After a wrong answer the question's shade stays up, yet its answers can be pressed again.
  if (answers) answers->setAnswersEnabled(true);
}

}  // namespace zq
