#include "scenes/scene_wait.h"

#include "scenes/start.h"

namespace zq {

// The start screen's own backdrop: the question screens' pictures may not be here yet.
void WaitScene::create() {
  const double w = game_.w(), h = game_.h();
  addStartBackdrop(game_, view());
  view().addRoundedRect(w / 2, h / 2 - 80, 520, 170, 30, kBlack, 0.5);
  Text& loading =
      view().addText({kChalkduster, 70, 0, Align::Center, kWhite}, "Loading...", w / 2, h / 2 - 80);
  loading.name = "loadingText";
}

void WaitScene::enter() {
  lookAgain();
}

void WaitScene::lookAgain() {
  if (game_.device.allAssetsHere()) {
    game_.scenes().gotoScene(questionSceneName(1), Transition::fade(kFadeToFirstQuestion));
    return;
  }
  game_.engine.after(kAssetsRecheck, view(), [this] { lookAgain(); });
}

}  // namespace zq
