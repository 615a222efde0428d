#include "scenes/start.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "scenes/next.h"
#include "scenes/question.h"

namespace zq {

void addStartBackdrop(SceneContext& game, Group& group) {
  addBackdrop(game, group, {{"startPage.png", 0.8}, {"title.png", 1}, {"trevik5.jpg", 0.2}},
              kStartBackdrop);
}

void nameStartBackdropNext(SceneContext& game) {
  nameNextBackdrop(game, {{"startPage.png", 0.8}, {"title.png", 1}, {"trevik5.jpg", 0.2}},
                   NextComes::OverThisScreen, kStartBackdrop);
}

void StartScene::load() {
  game_.state.startNewGame();
  game_.ads.newGame();
}

void StartScene::create() {
  auto& scenes = game_.scenes();
  scenes.discard(kNextScene);
  discardQuestionScenes(scenes);
  scenes.discard(kRewardModule);
  addStartBackdrop(game_, view());
}

void StartScene::enter() {
  // Question 1's photo is known without the questions, which the game reads once this screen's
  // first frame is out.
  nameNextBackdrop(game_, {{"env1.jpg", 1}, {photoFileFor(1), 0.4}});
  // Question 1's pictures are named at once; its texts once the first frame is out, since laying
  // out its prompt opens the text face, which this screen's first frame does not need. With them
  // the texts of the result screen after it, which question 1 lays out as its fade ends: their
  // faces are read and their sizes opened here, while this screen stands still.
  nameQuestionPicturesAhead(game_);
  game_.engine.afterNextFrame(view(), [this] {
    nameQuestionTextsAhead(game_, 1);
    nameResultTextsAhead(game_, 1);
  });
  const double cx = game_.w() / 2, h = game_.h();
  constexpr double kStartW = 360, kStartH = 120, kPressedScale = 1.2;
  // The fade to question 1 starts with Start grown under the finger: its face at that size is
  // made ahead too.
  game_.engine.stage().ahead().addImage("start.png", cx, h * 0.62, kStartW * kPressedScale,
                                        kStartH * kPressedScale, IfMissing::Quiet);
  startButton_ = &view().addButton("start.png", cx, h * 0.62, kStartW, kStartH);
  startButton_->name = "startButton";
  // The buttons' words are drawn into their faces, so a screen reader is told them.
  startButton_->speech.name = "Start";
  startButton_->onPress = [this] {
    game_.playClick();
    startButton_->scale *= kPressedScale;  // grows again with every touch-down
  };
  startButton_->onRelease = [this] { startA(); };

  Button& review = view().addButton("review-button.png", cx, h * 0.62 + 150, 360, 110);
  review.name = "reviewButton";
  review.speech.name = "Rate & Review";
  // Opens the store page as the finger goes down, once per touch.
  review.onPress = [this] { reviewGame(); };

  if (game_.device.platformName() == kAndroid) return;
  Button& email = view().addButton("email.png", cx - 90, h * 0.62 + 290, 110, 110);
  email.name = "emailButton";
  email.speech.name = "E-mail";
  email.onPress = [this] { game_.playClick(); };
  email.onRelease = [this] { onTouchE(); };
  Button& text = view().addButton("text.png", cx + 90, h * 0.62 + 290, 110, 110);
  text.name = "textButton";
  text.speech.name = "Text message";
  text.onPress = [this] { game_.playClick(); };
  text.onRelease = [this] { onTouchText(); };
}

void StartScene::startA() {
  if (!game_.device.allAssetsHere()) {
    game_.scenes().gotoScene(kWaitScene);
    return;
  }
  game_.scenes().gotoScene(questionSceneName(1), Transition::fade(kFadeToFirstQuestion));
}

void StartScene::reviewGame() {
  // Every platform gets the Play Store page; the App Store's review page needs a store id
  // the game does not have.
  game_.device.openUrl(game_.identity.playStoreLink());
}

MailMessage StartScene::shareMail(const AppIdentity& identity, const std::string& documentsDir) {
  MailMessage mail;
  mail.subject = "You think you know Zorna V?";
  mail.body = "You think you Zorna Velthaven?, iTunes- " + identity.appStoreLink +
              " Google Play- " + identity.playStoreLink();
  std::error_code ec;
  auto screenshot = std::filesystem::path(documentsDir) / "Screenshot.png";
  // The game never writes the screenshot itself: attach it only when it is there, as a file
  // of its own (a link there is not followed).
  if (!documentsDir.empty() &&
      std::filesystem::is_regular_file(std::filesystem::symlink_status(screenshot, ec))) {
    mail.attachment = screenshot.string();
  }
  return mail;
}

std::string StartScene::shareText(const AppIdentity& identity) {
  return "You think you know Zorna Velthaven?, iTunes-  " + identity.appStoreLink +
         " Google Play- " + identity.playStoreLink();
}

void StartScene::onTouchE() {
  game_.console.line("email");
  if (!game_.device.composeMail(shareMail(game_.identity, game_.device.documentsDir()))) {
    std::fprintf(stderr, "zorna-quiz: no mail composer available\n");
  }
}

void StartScene::onTouchText() {
  game_.console.line("text");
  if (!game_.device.composeSms(shareText(game_.identity))) {
    std::fprintf(stderr, "zorna-quiz: no text-message composer available\n");
  }
}

}  // namespace zq
