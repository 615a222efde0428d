#include "scenes/question.h"

#include "scenes/next.h"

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
// What a screen reader calls each lifeline, in the table's order: the word on its face.
constexpr const char* kLifelineWords[] = {"Skip", "Remove", "Hint"};
constexpr double kLifelineGap = 220;
double lifelineX(double w, std::size_t i) {
  return w / 2 + kLifelineGap * (static_cast<double>(i) - 1);
}
double lifelineRowY(double h) {
  return h - 175;
}
double lifelineNumberY(double h) {
  return lifelineRowY(h) + kLifelineSize / 2 + 30;
}

// The question's texts, laid by the screen and named ahead by the one before it alike.
const TextStyle kLevelStyle{kMarkerFelt, 30, 0, Align::Left, kWhite};
const TextStyle kLifelineNumberStyle{kMarkerFelt, 40, 0, Align::Center, kWhite};
std::string levelLabel(int number) {
  return std::to_string(number) + "/" + std::to_string(kQuestionCount);
}
TextStyle promptStyle(const QuestionEntry& entry) {
  return {kMarkerFelt, entry.promptFontSize, 800, Align::Center, kWhite};
}
TextStyle answerStyle(const QuestionEntry& entry, int i) {
  return {kMarkerFelt, entry.answerFontSizes[static_cast<std::size_t>(i - 1)], 0, Align::Center,
          kBlack};
}
}  // namespace

void nameQuestionPicturesAhead(SceneContext& game) {
  const double w = game.w(), h = game.h();
  Group& ahead = game.engine.stage().ahead();
  // Quiet: a picture missing here is said by the screen that draws it.
  for (int i = 1; i <= 4; ++i) {
    ahead.addImage("template.png", w / 2, answerY(h, i), kAnswerW, kAnswerH, IfMissing::Quiet);
  }
  for (std::size_t i = 0; i < kLifelines.size(); ++i) {
    ahead.addImage(kLifelines[i].buttonImage, lifelineX(w, i), lifelineRowY(h), kLifelineSize,
                   kLifelineSize, IfMissing::Quiet);
  }
}

NamingSteps questionTextNamingSteps(SceneContext& game, int number) {
  const double w = game.w(), h = game.h();
  Group& ahead = game.engine.stage().ahead();
  // Where they stand does not matter to what is made of them: their styles and lines do.
  const QuestionEntry& entry = game.bank.entry(number);
  NamingSteps steps;
  steps.emplace_back(
      [&ahead, w, h, number] { ahead.addText(kLevelStyle, levelLabel(number), w / 2, h / 2); });
  steps.emplace_back(
      [&ahead, &entry, w] { addTextTop(ahead, promptStyle(entry), entry.prompt, w / 2, 50); });
  for (int i = 1; i <= 4; ++i) {
    steps.emplace_back([&ahead, &entry, w, h, i] {
      ahead.addText(answerStyle(entry, i), entry.answers[static_cast<std::size_t>(i - 1)], w / 2,
                    answerY(h, i));
    });
  }
  // The counts as they stand when named.
  steps.emplace_back([&game, &ahead, w, h] {
    for (std::size_t i = 0; i < kLifelines.size(); ++i) {
      ahead.addText(kLifelineNumberStyle, std::to_string(game.state.*kLifelines[i].counter),
                    lifelineX(w, i), lifelineNumberY(h));
    }
  });
  return steps;
}

void nameQuestionTextsAhead(SceneContext& game, int number) {
  for (const auto& step : questionTextNamingSteps(game, number)) step();
}

void nameQuestionAhead(SceneContext& game, int number) {
  nameQuestionPicturesAhead(game);
  nameQuestionTextsAhead(game, number);
}

void QuestionScene::load() {
  game_.state.level = number_;
  reward();  // loads the overlay module if this is the first question since the start screen
  wrongAnswerShown_ = false;
}

void QuestionScene::create() {
  game_.scenes().discard(kRestartScene);
  game_.scenes().discard(kStartScene);
  entry_ = &game_.bank.entry(number_);
  // Beside what the screen before named: the Next button of the result screen that goes as this
  // one fades in is kept through the fade, before this screen's enter names its own next ones.
  nameResultPicturesAhead(game_);
  addBackdrop(game_, view(), {{"env1.jpg", 1}, {entry_->photoFile(), 0.4}});
  Text& label = view().addText(kLevelStyle, levelLabel(number_), 0, 0);
  label.name = "levelText";
  label.x = 16 + label.width / 2;
  label.y = 12 + label.height / 2;
}

void QuestionScene::enter() {
  const double w = game_.w(), h = game_.h();
  // The result screen replaces this one at once.
  nameNextBackdrop(game_, {{"env1.jpg", 1}, {"trevik5.jpg", 0.4}}, NextComes::Alone);
  nameResultAhead(game_);
  Text& prompt = addTextTop(view(), promptStyle(*entry_), entry_->prompt, w / 2, 50);
  prompt.name = "questionText";
  prompt.speech.heading = true;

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
    Text& text = view().addText(answerStyle(*entry_, i),
                                entry_->answers[static_cast<std::size_t>(i - 1)], w / 2, y);
    text.name = "answer" + std::to_string(i) + "Text";
    answerTexts_[static_cast<std::size_t>(i - 1)] = &text;
  }

  // The lifelines in a row near the bottom, left to right, each with its count under it.
  const double rowY = lifelineRowY(h);
  const double numberY = lifelineNumberY(h);
  for (std::size_t i = 0; i < kLifelines.size(); ++i) {
    const LifelineRow& row = kLifelines[i];
    const double x = lifelineX(w, i);
    LifelineControls& c = lifelines_[i];
    c.shown = game_.state.*row.counter;
    c.button = &view().addButton(row.buttonImage, x, rowY, kLifelineSize, kLifelineSize);
    c.button->name = row.buttonName;
    // The count under it is part of its name; the button goes once used, so the name holds.
    c.button->speech.name =
        std::string(kLifelineWords[i]) + ", " + std::to_string(c.shown) + " left";
    c.button->onPress = [this, which = row.which] { lifelineA(which); };
  }
  for (std::size_t i = 0; i < kLifelines.size(); ++i) {
    LifelineControls& c = lifelines_[i];
    c.numberText =
        &view().addText(kLifelineNumberStyle, std::to_string(c.shown), c.button->x, numberY);
    c.numberText->name = kLifelines[i].numberTextName;
    c.numberText->speech.hidden = true;
  }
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
    incorrectText_->speech.live = true;
  }
  wrongAnswerShown_ = true;
  for (LifelineControls& c : lifelines_) {
    if (c.button) c.button->toFront();
  }
  for (LifelineControls& c : lifelines_) c.numberText->toFront();
  setAnswersEnabled(false);
}

void QuestionScene::lifelineA(Lifeline which) {
  switch (which) {
    case Lifeline::Skip:
      skipA();
      return;
    case Lifeline::Remove:
      removeA();
      return;
    case Lifeline::Hint:
      hintA();
      return;
  }
}

void QuestionScene::skipA() {
  if (!spend(Lifeline::Skip)) return;
  // The switch waits for this handler to end, so the scene's objects are still live here.
  game_.scenes().gotoScene(kNextScene);
}

void QuestionScene::removeA() {
  if (!spend(Lifeline::Remove)) return;
  auto index = static_cast<std::size_t>(entry_->removableAnswer - 1);
  removeObject(answers_[index]);
  removeObject(answerTexts_[index]);
  removeObject(marks_[index]);
  if (wrongAnswerShown_) recover();
}

void QuestionScene::hintA() {
  if (!spend(Lifeline::Hint)) return;
  Text& hintLabel = view().addText({kMarkerFelt, 40, 0, Align::Center, kWhite}, entry_->hintText,
                                   game_.w() / 2, game_.h() / 4 + entry_->hintOffset);
  hintLabel.name = "hintLabel";
  hintLabel.speech.live = true;
  if (wrongAnswerShown_) recover();
}

bool QuestionScene::spend(Lifeline which) {
  game_.playClick();
  const LifelineRow& row = lifelineRow(which);
  int& count = game_.state.*row.counter;
  if (count <= 0) {
    if (!row.logsBuyNowAfterPaying) game_.console.line("buy now");
    pay();
    if (row.logsBuyNowAfterPaying) game_.console.line("buy now");
    return false;
  }
  count -= 1;
  game_.boxes.write(which, game_.state);
  // Each lifeline can be used once per visit: its button goes, its count shows one less.
  LifelineControls& c = controls(which);
  c.shown -= 1;
  c.numberText->setText(std::to_string(c.shown));
  removeObject(c.button);
  return true;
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
  mark.speech = {.name = right ? "right" : "wrong", .live = true};
  marks_[index] = &mark;
}

}  // namespace zq
