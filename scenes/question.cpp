#include "scenes/question.h"

namespace zq {

namespace {
constexpr double kAnswerStep = 120;
// Wide enough for the longest label beside its tick or cross.
constexpr double kAnswerW = 740, kAnswerH = 110;
// The mark sits at the right end of its answer, clear of the centred label.
constexpr double kMarkSize = 60, kMarkInset = 14;
// The answers hang a fixed distance below a quarter of the height, where the hint line is
// measured from, so on a tall screen a hint still stays clear of the first answer.
constexpr double kFirstAnswerBelowQuarter = 220;
double answerY(double h, int i) {
  return h / 4 + kFirstAnswerBelowQuarter + kAnswerStep * (i - 1);
}
constexpr double kLifelineSize = 130;
constexpr double kLifelineGap = 220;
}  // namespace

void QuestionScene::load() {
  game_.state.level = number_;
  reward();  // loads the overlay module if this is the first question since the start screen
  wrongAnswerShown_ = false;
}

void QuestionScene::create() {
  game_.scenes().discard(kRestartScene);
  game_.scenes().discard(kStartScene);
  entry_ = &game_.bank.entry(number_);
  addFullScreenImage(game_, view(), "env1.jpg");
  addFullScreenImage(game_, view(), entry_->photoFile(), 0.4);
  Text& label = view().addText({kMarkerFelt, 30, 0, Align::Left, kWhite},
                               std::to_string(number_) + "/50", 0, 0);
  label.name = "levelText";
  label.x = 16 + label.width / 2;
  label.y = 12 + label.height / 2;
}

void QuestionScene::enter() {
  const double w = game_.w(), h = game_.h();
  Text& prompt =
      addTextTop(view(), {kMarkerFelt, entry_->promptFontSize, 800, Align::Center, kWhite},
                 entry_->prompt, w / 2, 50);
  prompt.name = "questionText";

  for (int i = 1; i <= 4; ++i) {
    double y = answerY(h, i);
    Button& button = view().addButton("template.png", w / 2, y, kAnswerW, kAnswerH);
    button.name = "answer" + std::to_string(i);
    button.onPress = [this, i] {
      game_.playClick();
      answer(i)->tint = i == entry_->correctAnswer ? kGreen : kRed;
      markAnswer(i);
    };
    button.onRelease = [this, i] { answerA(i); };
    answers_[static_cast<std::size_t>(i - 1)] = &button;
  }
  for (int i = 1; i <= 4; ++i) {
    double y = answerY(h, i);
    Text& text =
        view().addText({kMarkerFelt, entry_->answerFontSizes[static_cast<std::size_t>(i - 1)], 0,
                        Align::Center, kBlack},
                       entry_->answers[static_cast<std::size_t>(i - 1)], w / 2, y);
    text.name = "answer" + std::to_string(i) + "Text";
    answerTexts_[static_cast<std::size_t>(i - 1)] = &text;
  }

  shownSkips_ = game_.state.Skips;
  shownRemoves_ = game_.state.Removes;
  shownHints_ = game_.state.Hints;
  const double rowY = h - 175;
  skip_ = &view().addButton("skips.png", w / 2 - kLifelineGap, rowY, kLifelineSize, kLifelineSize);
  skip_->name = "skip";
  skip_->onPress = [this] { skipA(); };
  remove_ = &view().addButton("removes.png", w / 2, rowY, kLifelineSize, kLifelineSize);
  remove_->name = "remove";
  remove_->onPress = [this] { removeA(); };
  hint_ = &view().addButton("hints.png", w / 2 + kLifelineGap, rowY, kLifelineSize, kLifelineSize);
  hint_->name = "hint";
  hint_->onPress = [this] { hintA(); };

  const TextStyle numberStyle{kMarkerFelt, 40, 0, Align::Center, kWhite};
  const double numberY = rowY + kLifelineSize / 2 + 30;
  skipNumberText_ =
      &view().addText(numberStyle, std::to_string(shownSkips_), w / 2 - kLifelineGap, numberY);
  skipNumberText_->name = "skipNumberText";
  removeNumberText_ = &view().addText(numberStyle, std::to_string(shownRemoves_), w / 2, numberY);
  removeNumberText_->name = "removeNumberText";
  hintNumberText_ =
      &view().addText(numberStyle, std::to_string(shownHints_), w / 2 + kLifelineGap, numberY);
  hintNumberText_->name = "hintNumberText";
}

void QuestionScene::exit() {
  // An overlay opened over this question goes with it.
  if (auto* reward = game_.scenes().loadedModule<RewardModule>(kRewardModule);
      reward && reward->isOpenOver(questionSceneName(number_))) {
    reward->close();
  }
}

void QuestionScene::setAnswersEnabled(bool enabled) {
  for (Button* button : answers_) {
    if (button) button->enabled = enabled;
  }
}

void QuestionScene::answerA(int i) {
  if (i == entry_->correctAnswer) {
    game_.scenes().gotoScene(kNextScene);
  } else {
    youLose();
  }
}

void QuestionScene::youLose() {
  const double w = game_.w(), h = game_.h();
  // A second wrong answer (after Cancel) keeps the one panel that is showing.
  if (!shade_) {
    shade_ = &view().addRoundedRect(w / 2, h / 2, w - 40, h - 40, 30, kBlack, 0.7);
    shade_->name = "shade";
    incorrectText_ = &view().addText({kMarkerFelt, 65, 0, Align::Center, kRed}, "Incorrect Answer!",
                                     w / 2, answerY(h, 3) + kAnswerStep / 2);
    incorrectText_->name = "incorrectText";
  }
  wrongAnswerShown_ = true;
  for (Button* lifeline : {skip_, remove_, hint_}) {
    if (lifeline) lifeline->toFront();
  }
  for (Text* number : {skipNumberText_, removeNumberText_, hintNumberText_}) number->toFront();
  setAnswersEnabled(false);
}

void QuestionScene::skipA() {
  game_.playClick();
  GameState& state = game_.state;
  if (state.Skips > 0) {
    state.Skips -= 1;
    game_.scenes().gotoScene(kNextScene);
    // The switch waits for this handler to end, so the rest still runs on live objects.
    game_.boxes.write(Lifeline::Skip, state);
    shownSkips_ -= 1;
    skipNumberText_->setText(std::to_string(shownSkips_));
    removeObject(skip_);
  } else {
    game_.console.line("buy now");
    pay();
  }
}

void QuestionScene::removeA() {
  game_.playClick();
  GameState& state = game_.state;
  if (state.Removes > 0) {
    auto index = static_cast<std::size_t>(entry_->removableAnswer - 1);
    removeObject(answers_[index]);
    removeObject(answerTexts_[index]);
    removeObject(marks_[index]);
    state.Removes -= 1;
    game_.boxes.write(Lifeline::Remove, state);
    removeObject(remove_);
    shownRemoves_ -= 1;
    removeNumberText_->setText(std::to_string(shownRemoves_));
    if (wrongAnswerShown_) recover();
  } else {
    game_.console.line("buy now");
    pay();
  }
}

void QuestionScene::hintA() {
  game_.playClick();
  GameState& state = game_.state;
  if (state.Hints > 0) {
    state.Hints -= 1;
    game_.boxes.write(Lifeline::Hint, state);
    removeObject(hint_);
    shownHints_ -= 1;
    hintNumberText_->setText(std::to_string(shownHints_));
    Text& hintLabel = view().addText({kMarkerFelt, 40, 0, Align::Center, kWhite}, entry_->hintText,
                                     game_.w() / 2, game_.h() / 4 + entry_->hintOffset);
    hintLabel.name = "hintLabel";
    if (wrongAnswerShown_) recover();
  } else {
    pay();
    game_.console.line("buy now");
  }
}

void QuestionScene::recover() {
  removeObject(shade_);
  removeObject(incorrectText_);
  // Answers under an open overlay stay locked until its Cancel.
  if (reward().isOpenOver(questionSceneName(number_))) return;
  setAnswersEnabled(true);
}

void QuestionScene::pay() {
  reward().pay(questionSceneName(number_));
}

void QuestionScene::markAnswer(int i) {
  // A tick or a cross beside the tint, so the answer never rests on colour alone.
  auto index = static_cast<std::size_t>(i - 1);
  if (marks_[index]) return;
  Button* button = answer(i);
  bool right = i == entry_->correctAnswer;
  Image& mark = view().addImage(right ? "tick.png" : "cross.png",
                                button->x + kAnswerW / 2 - kMarkInset - kMarkSize / 2, button->y,
                                kMarkSize, kMarkSize);
  mark.name = "answer" + std::to_string(i) + "Mark";
  marks_[index] = &mark;
}

}  // namespace zq
