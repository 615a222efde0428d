/*
 * Shows "Loading..." while the current question is rebuilt: willEnter() drops the old scenes,
 * enter() names the question's backdrop and starts the delay, and story() then fades to the
 * question.
 */
#include "scenes/scene_restart.h"

namespace zq {

void RestartScene::create() {
  const double w = game_.w(), h = game_.h();
  addBackdrop(game_, view(), {{"env1.jpg", 1}, {"trevik5.jpg", 0.2}});
  view().addRoundedRect(w / 2, h / 2 - 80, 520, 170, 30, kBlack, 0.5);
  Text& loading =
      view().addText({kChalkduster, 70, 0, Align::Center, kWhite}, "Loading...", w / 2, h / 2 - 80);
  loading.name = "loadingText";
}

void RestartScene::willEnter() {
  discardQuestionScenes(game_.scenes());
  game_.scenes().discard(kNextScene);
}

void RestartScene::enter() {
  const auto& level = game_.state.level;
  // The level may be unset, so it is tested before it is read, and the bank is asked only for an
  // entry from 1 to kQuestionCount.
  if (level && *level >= 1 && *level <= kQuestionCount) {
    nameNextBackdrop(game_, {{"env1.jpg", 1}, {game_.bank.entry(*level).photoFile(), 0.4}});
  }
  game_.engine.after(kLoadingDelay, view(), [this] { story(); });
}

void RestartScene::story() {
  game_.console.line("restart");
  const auto& level = game_.state.level;
  if (level && *level >= 1 && *level <= kQuestionCount) {
    game_.scenes().gotoScene(questionSceneName(*level), Transition::fade(kFadeBackToQuestion));
  }
}

}  // namespace zq
