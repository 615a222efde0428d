#include "scenes/next.h"

#include "scenes/question.h"
#include "scenes/start.h"

namespace zq {

const std::array<CheerLine, kCheerLineCount> cheerLines = {{
    {"You Are Awesome!", 65},
    {"Way Cool!", 75},
    {"Bodacious!", 85},
    {"You Rock it!", 65},
    {"Raise The Roof!", 65},
    {"Great Job!", 75},
    {"Eggcellent!", 75},
    {"To infinity and beyond!", 50},
    {"Most triumphant!", 70},
    {"A winner is you!", 65},
    {"Storm that castle!", 65},
    {"Even grumpy cat approves!", 40},
    {"We have liftoff!", 65},
    {"You make this look easy!", 45},
    {"You're heating up!", 65},
    {"Encore!", 85},
    {"Your powers combined!", 50},
    {"Over the top!", 65},
    {"Tomorrow, the world!", 55},
    {"You're on fire!", 65},
    {"Party on, Wayne!", 65},
    {"The world rejoices!", 65},
    {"There is no spoon!", 65},
    {"We\u2019ve underestimated you...", 40},
    {"Legen-wait for it-dary!", 45},
    {"Off the charts!", 70},
    {"Happy, happy, joy, joy!", 50},
    {"It's alive. It's alive!", 50},
    {"Boom-shakalaka!", 65},
    {"The crowd goes wild!", 55},
    {"Off the hook!", 70},
    {"Cranked it up to 11!", 55},
    {"You're a shooting star!", 50},
    {"Even honeybadger cares!", 50},
    {"I also live dangerously.", 50},
    {"Even sad panda smiles!", 50},
    {"Shiver me timbers!", 65},
    {"You're outta sight!", 65},
    {"Down the rabbit hole we go!", 40},
    {"Nuclear launch detected.", 45},
    {"Get to the choppa!", 65},
    {"Kool Aid Man says oh yeah!", 40},
    {"They're in another castle.", 45},
}};

const std::array<const char*, kConsolationLineCount> consolationLines = {
    "If I agreed with you,\nwe'd both be wrong.",
    "Don't blame yourself.\nLet me do it!",
    "You almost got\nthe correct answer!",
    "If at first you don't succeed\ntry, try again!",
    "The fact that no\none understands you\ndoesn't mean you're\nan artist.",
    "So close...\nyet so far.",
    "Are we playing\nthe same game?",
};

const char* verdictFor(int numberCorrect) {
  if (numberCorrect >= kQuestionCount) {
    return "Thank you for playing, you are a real #1 fan, you knew all the questions!!!\n  The "
           "others are just faking it!!!";
  }
  if (numberCorrect >= 40) return "Wonderful job, only got a few wrong, one of the best!";
  if (numberCorrect >= 30) return "Great Job, you did very well!";
  return "Not bad, Give it another try!!!";
}

namespace {
constexpr double kTight = 0.8;
constexpr Color kCheerGold{255, 214, 64};
constexpr int kCheerChannel = 16;
constexpr double kCheerVolume = 0.2;
constexpr Ms kCheerLength = 4000, kCheerFade = 4000;
constexpr double kNextW = 420, kNextH = 130;
// The Next button starts with its left edge 400 units left of the screen.
constexpr double kNextStartX = -400 + kNextW / 2, kNextFromBottom = 200;
constexpr double kNextPressedScale = 1.2;
constexpr Ms kFinalPanelsNamedAfterSlide = 100, kFinalPanelsNamingGap = 20;
// The final panel's buttons stack up from its bottom edge; the texts fill the space above.
constexpr double kYesW = 460, kYesH = 100, kNoW = 320, kNoH = 76;
constexpr double kBottomMargin = 40, kButtonGap = 12, kTextGap = 16;
double noButtonY(double h) {
  return h - kBottomMargin - kNoH / 2;
}
double yesButtonY(double h) {
  return noButtonY(h) - kNoH / 2 - kButtonGap - kYesH / 2;
}
// The review panel's buttons, below its middle.
double reviewButtonY(double h) {
  return h / 2 + 60;
}
double reviewNoButtonY(double h) {
  return h / 2 + 220;
}
}  // namespace

void nameResultPicturesAhead(SceneContext& game) {
  // Quiet: a picture missing here is said by the screen that draws it.
  game.engine.stage().ahead().addImage("next1.png", kNextStartX, game.h() - kNextFromBottom, kNextW,
                                       kNextH, IfMissing::Quiet);
}

namespace {
// The result screen's texts, laid by the screen and named ahead by the question before it alike.
const TextStyle kScoreStyle{kArial, 65, 0, Align::Center, kWhite};
std::string scoreLine(int numberCorrect) {
  return std::to_string(numberCorrect) + " /" + std::to_string(kQuestionCount) + " Correct";
}
TextStyle cheerStyle(const CheerLine& line) {
  return {kChalkduster, line.size, 0, Align::Center, kCheerGold};
}
const CheerLine& pickCheerLine(Random& random) {
  return cheerLines[static_cast<std::size_t>(random.between(1, kCheerLineCount) - 1)];
}
constexpr double kPanelRadius = 40;

// The final and review panels: laid by showFinalPanels, named ahead by the last result screen.
constexpr double kFinalPanelInset = 40, kFinalPanelRadius = 40;
const TextStyle kFinalTitleStyle{kMarkerFelt, 95, 0, Align::Center, kWhite};
const TextStyle kFinalScoreStyle{kMarkerFelt, 85, 0, Align::Center, kWhite};
// The long texts of the final panel are set a little tighter than the font's own spacing, so the
// longest verdict and the sponsor request fit above the buttons on a 1200-high screen.
const TextStyle kVerdictStyle{kMarkerFelt, 62, 650, Align::Center, kWhite, kTight};
const TextStyle kSponsorStyle{kMarkerFelt, 50, 650, Align::Center, kWhite, kTight};
const TextStyle kReviewAskStyle{kMarkerFelt, 60, 650, Align::Center, kWhite};
constexpr const char* kSponsorRequest =
    "Thank you for playing. If you enjoyed my trivia game, can you please help out by "
    "downloading and playing a free game from our sponsor pool. It really makes a difference!";
constexpr const char* kReviewRequest =
    "Thank you for playing. If you enjoyed my trivia game, please leave a nice review in the "
    "Google Play store.";
constexpr double kReviewW = 360, kReviewH = 110, kReviewNoW = 240, kReviewNoH = 70;
constexpr int kYesLabelSize = 65, kNoLabelSize = 55, kReviewNoLabelSize = 35;

// What a labelled button makes: its face, where it stands (a face's pixel size may differ by one
// from place to place), and its label.
void nameLabelledButtonAhead(Group& ahead, const std::string& label, double x, double y,
                             double width, double height, int fontSize, Color labelColor) {
  ahead.addImage("template.png", x, y, width, height, IfMissing::Quiet);
  ahead.addText({kMarkerFelt, fontSize, 0, Align::Center, labelColor}, label, x, y);
}

// The final score panel and the review panel after it, named ahead by the last result screen
// (after the start screen's backdrop): their first frames then draw made texts and pictures.
// Where the texts stand does not matter to what is made of them: their styles and lines do.
NamingSteps finalPanelNamingSteps(SceneContext& game, int numberCorrect) {
  const double w = game.w(), h = game.h();
  Group& ahead = game.engine.stage().ahead();
  NamingSteps steps;
  steps.emplace_back([&ahead, w, h] {
    ahead.addRoundedRect(w / 2, h / 2, w - kFinalPanelInset, h - kFinalPanelInset,
                         kFinalPanelRadius, kBlack);
    ahead.addText(kFinalTitleStyle, "Final Score", w / 2, h / 2);
  });
  steps.emplace_back([&ahead, w, h, numberCorrect] {
    ahead.addText(kFinalScoreStyle, scoreLine(numberCorrect), w / 2, h / 2);
  });
  steps.emplace_back([&ahead, w, h, numberCorrect] {
    ahead.addText(kVerdictStyle, verdictFor(numberCorrect), w / 2, h / 2);
  });
  steps.emplace_back(
      [&ahead, w, h] { ahead.addText(kSponsorStyle, kSponsorRequest, w / 2, h / 2); });
  steps.emplace_back([&ahead, w, h] {
    nameLabelledButtonAhead(ahead, "yes", w / 2, yesButtonY(h), kYesW, kYesH, kYesLabelSize,
                            kLabelInk);
    nameLabelledButtonAhead(ahead, "no", w / 2, noButtonY(h), kNoW, kNoH, kNoLabelSize, kRed);
  });
  steps.emplace_back(
      [&ahead, w, h] { ahead.addText(kReviewAskStyle, kReviewRequest, w / 2, h / 2); });
  steps.emplace_back([&ahead, w, h] {
    ahead.addImage("review-button.png", w / 2, reviewButtonY(h), kReviewW, kReviewH,
                   IfMissing::Quiet);
    nameLabelledButtonAhead(ahead, "No", w / 2, reviewNoButtonY(h), kReviewNoW, kReviewNoH,
                            kReviewNoLabelSize, kRed);
  });
  return steps;
}
}  // namespace

void nameResultTextsAhead(SceneContext& game, int question) {
  const double w = game.w(), h = game.h();
  Group& ahead = game.engine.stage().ahead();
  // As the screen comes after a right answer: the line it will pick (nothing else draws from
  // the game's random numbers before it does) and the score one higher.
  Random next = game.random;
  const CheerLine& line = pickCheerLine(next);
  ahead.addText(cheerStyle(line), line.text, w / 2, h * 0.28);
  GameState passed = game.state;
  passed.countPassed(question);
  ahead.addText(kScoreStyle, scoreLine(passed.numberCorrect), w / 2, h / 2 - 90);
}

void nameResultAhead(SceneContext& game) {
  const double w = game.w(), h = game.h();
  Group& ahead = game.engine.stage().ahead();
  // Its texts, the Next button and the panel; and the ad, when one shows over it.
  nameResultTextsAhead(game, game.state.level.value_or(0));
  nameResultPicturesAhead(game);
  ahead.addRoundedRect(w / 2, h / 2, w - 60, h - 80, kPanelRadius, kBlack, 0.5);
  if (game.state.level && isAdLevel(*game.state.level)) game.ads.nameAhead(ahead);
}

void NextScene::load() {
  game_.device.setSystemBars("immersiveSticky");
}

void NextScene::enter() {
  const double w = game_.w(), h = game_.h();
  GameState& state = game_.state;
  discardQuestionScenes(game_.scenes());
  if (state.level && isAdLevel(*state.level)) game_.ads.show();

  addBackdrop(game_, view(), {{"env1.jpg", 1}, {"trevik5.jpg", 0.4}});
  const int level = state.level.value_or(0);
  if (level >= 1 && level < kQuestionCount) {
    // This view is emptied as the next question fades in (exit), so it fades in alone.
    nameNextBackdrop(game_, {{"env1.jpg", 1}, {game_.bank.entry(level + 1).photoFile(), 0.4}},
                     NextComes::Alone);
    nameQuestionPicturesAhead(game_);
    // Its texts one at a time between the frames of Next's slide: laid out as this screen comes
    // in, they held the slide's first frame on a slow phone, and nothing is made ahead while
    // Next moves anyway.
    nameBetweenFrames(game_.engine, view(), kNextButtonSlide,
                      questionTextNamingSteps(game_, level + 1));
  } else {
    // After the last question the final panels come next over this screen, then the review
    // panel, then the start screen, whose backdrop the review panel names: held from here, it
    // would wait beside the final panel's texts, where a whole game's memory would peak.
    nameNextBackdrop(game_, {});
  }
  view().addRoundedRect(w / 2, h / 2, w - 60, h - 80, kPanelRadius, kBlack, 0.5);

  if (state.isCorrect) {
    state.countPassed(state.level.value_or(0));
    cheer();
  } else {
    consolation();
  }
  state.isCorrect = true;
  if (level == kQuestionCount) {
    // Named once Next has slid in, a text a pass: their long texts took a pass of 0.2-0.4 s when
    // laid out in one on a slow phone, and the slide's first frame would wait for them.
    nameInSteps(game_.engine, view(), kNextButtonSlide + kFinalPanelsNamedAfterSlide,
                kFinalPanelsNamingGap, finalPanelNamingSteps(game_, game_.state.numberCorrect));
  }

  Text& score = view().addText(kScoreStyle, scoreLine(state.numberCorrect), w / 2, h / 2 - 90);
  score.name = "myText";
  score.speech.live = true;
  buildNextButton();
}

void NextScene::cheer() {
  game_.engine.after(kCheerDelay, view(), [this] {
    game_.audio.setVolume(kCheerChannel, kCheerVolume);
    game_.audio.play(game_.cheers, kCheerChannel, kCheerLength);
    game_.audio.fadeOut(kCheerChannel, kCheerFade);
  });
  const CheerLine& line = pickCheerLine(game_.random);
  Text& text = view().addText(cheerStyle(line), line.text, game_.w() / 2, game_.h() * 0.28);
  text.name = "text1";
  text.speech.live = true;
}

void NextScene::consolation() {
  const char* line = consolationLines[static_cast<std::size_t>(
      game_.random.between(1, kConsolationLineCount) - 1)];
  // A little higher than a cheer line: the longest consolation has four lines.
  Text& text = view().addText({kArial, 60, 650, Align::Center, kWhite}, line, game_.w() / 2,
                              game_.h() * 0.26);
  text.name = "text1";
  text.speech.live = true;
}

void NextScene::buildNextButton() {
  // Starts with its left edge 400 units left of the screen, so only its right-most 20 units
  // show, and slides in until centred; usable only once it has arrived.
  nextButton_ =
      &view().addButton("next1.png", kNextStartX, game_.h() - kNextFromBottom, kNextW, kNextH);
  nextButton_->name = "nextButton";
  nextButton_->speech.name = "Next";
  nextButton_->enabled = false;
  nextButton_->onPress = [this] {
    game_.playClick();
    nextButton_->scale *= kNextPressedScale;
  };
  nextButton_->onRelease = [this] { answer1A(); };
  game_.engine.moveX(*nextButton_, game_.w() / 2, kNextButtonSlide,
                     [this] { nextButton_->enabled = true; });
}

void NextScene::answer1A() {
  nextButton_->enabled = false;
  int level = game_.state.level.value_or(0);
  if (level >= 1 && level < kQuestionCount) {
    game_.scenes().gotoScene(questionSceneName(level + 1), Transition::fade(kFadeToNextQuestion));
  } else if (level == kQuestionCount) {
    showFinalPanels();
  }
}

void NextScene::exit() {
  game_.audio.rewind(kCheerChannel);
  game_.audio.stop(kCheerChannel);
  view().removeAll();
  nextButton_ = nullptr;
  removePanels();
}

void NextScene::showFinalPanels() {
  if (resultGroup_ || rewardGroup_) return;
  const double w = game_.w(), h = game_.h();
  Group& overlay = game_.engine.stage().overlayLayer();
  const int score = game_.state.numberCorrect;

  resultGroup_ = &overlay.addGroup();
  resultGroup_->name = "result_group";
  resultGroup_
      ->addRoundedRect(w / 2, h / 2, w - kFinalPanelInset, h - kFinalPanelInset, kFinalPanelRadius,
                       kBlack)
      .blocksTouches = true;
  Text& title = addTextTop(*resultGroup_, kFinalTitleStyle, "Final Score", w / 2, 40);
  title.name = "finalTitle";
  title.speech.heading = true;
  Text& scoreText = addTextTop(*resultGroup_, kFinalScoreStyle, scoreLine(score), w / 2,
                               title.y + title.height / 2 + 4);
  scoreText.name = "finalScore";
  scoreText.speech.live = true;
  Text& verdict = addTextTop(*resultGroup_, kVerdictStyle, verdictFor(score), w / 2,
                             scoreText.y + scoreText.height / 2 + 14);
  verdict.name = "verdictText";
  verdict.speech.live = true;
  Text& sponsor = addTextTop(*resultGroup_, kSponsorStyle, kSponsorRequest, w / 2, 0);
  sponsor.name = "sponsorText";
  // From the middle down, lifted as far as needed to clear the buttons still to come, but
  // never into the verdict.
  const double yesTop = yesButtonY(h) - kYesH / 2;
  const double sponsorTop = std::max(verdict.y + verdict.height / 2 + kTextGap,
                                     std::min(h / 2, yesTop - kTextGap - sponsor.height));
  sponsor.y = sponsorTop + sponsor.height / 2;

  // The choice comes only after the score has been seen for a while.
  game_.engine.after(kFinalButtonsDelay, *resultGroup_, [this] {
    const double cw = game_.w(), ch = game_.h();
    Button& yes = addLabelledButton(*resultGroup_, "yesButton", "yes", cw / 2, yesButtonY(ch),
                                    kYesW, kYesH, kYesLabelSize, kLabelInk);
    yes.onRelease = [this] { group_hide(); };
    Button& no = addLabelledButton(*resultGroup_, "noButton", "no", cw / 2, noButtonY(ch), kNoW,
                                   kNoH, kNoLabelSize, kRed);
    no.onRelease = [this] { group_hide_1(); };
  });

  rewardGroup_ = &overlay.addGroup();
  rewardGroup_->name = "reward_group";
  rewardGroup_->visible = false;
  rewardGroup_
      ->addRoundedRect(w / 2, h / 2, w - kFinalPanelInset, h - kFinalPanelInset, kFinalPanelRadius,
                       kBlack)
      .blocksTouches = true;
  Text& ask = addTextTop(*rewardGroup_, kReviewAskStyle, kReviewRequest, w / 2, h * 0.12);
  ask.name = "reviewText";
  Button& review =
      rewardGroup_->addButton("review-button.png", w / 2, reviewButtonY(h), kReviewW, kReviewH);
  review.name = "reviewButton";
  review.speech.name = "Rate & Review";
  // Opens the store page as the finger goes down, once per touch.
  review.onPress = [this] { game_.device.openUrl(game_.identity.playStoreLink()); };
  Button& no = addLabelledButton(*rewardGroup_, "reviewNoButton", "No", w / 2, reviewNoButtonY(h),
                                 kReviewNoW, kReviewNoH, kReviewNoLabelSize, kRed);
  no.onRelease = [this] { restart_game(); };
}

void NextScene::showReviewPanel() {
  if (rewardGroup_) rewardGroup_->visible = true;
  removeObject(resultGroup_);
  nameStartBackdropNext(game_);
}

void NextScene::group_hide() {
  showReviewPanel();
  game_.ads.show();
}

void NextScene::group_hide_1() {
  showReviewPanel();
}

void NextScene::restart_game() {
  game_.scenes().gotoScene(kStartScene, Transition::fade(kFadeToStart));
  removeObject(rewardGroup_);
}

void NextScene::removePanels() {
  removeObject(resultGroup_);
  removeObject(rewardGroup_);
}

}  // namespace zq
