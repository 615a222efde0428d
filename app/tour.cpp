#include "app/tour.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "ads/simulated_network.h"
#include "app/player.h"

namespace zq {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kTourSeed = 1;

// The game's log lines are not part of the tour. A base, so it is built before the player.
struct QuietConsole {
  std::ostringstream console;
};

// One headless game played by the tour, in a scratch data directory of its own. A step that
// fails leaves one stderr line saying why, and the steps after it do nothing.
class TourGame : private QuietConsole, public Player {
 public:
  TourGame(const std::string& dir, Size screen, const std::string& platformName,
           const std::string& assetDir, const AppIdentity& identity)
      : Player({platformName, screen, {}, assetDir, kTourSeed, identity}, console,
               [](const std::string& why) { std::cerr << "zorna-quiz: tour: " << why << "\n"; }),
        dir_(dir) {
    start();
  }
  void shot(const std::string& name) {
    if (failed()) return;
    // The screenshot says on stderr itself why it could not be written.
    if (!session().screenshot((fs::path(dir_) / name).string())) fail("no screenshot " + name);
  }
  // The desktop's simulated ad, drawn over whatever is on screen.
  void showSimulatedAd() {
    if (failed()) return;
    network_ = std::make_unique<SimulatedAdNetwork>(session().engine(), session().audio());
    network_->show();
  }

 private:
  std::string dir_;
  // Draws into the session's engine; as a member it goes before the player's session.
  std::unique_ptr<SimulatedAdNetwork> network_;
};

// Every state a player meets on the chosen platform, in the order of a game.
bool desktopTour(const std::string& dir, Size screen, const std::string& platformName,
                 const std::string& assetDir, const AppIdentity& identity) {
  TourGame game(dir, screen, platformName, assetDir, identity);
  game.shot("01-start.png");

  game.toFirstQuestion();
  game.shot("03-question.png");

  std::string wrong = game.wrongAnswer();
  game.down(wrong);
  game.up(wrong);
  game.shot("04-question-wrong-answer.png");

  game.tap("hint");  // also frees the locked answers
  game.shot("05-question-hint.png");

  game.tap("remove");
  game.shot("06-question-removed-answer.png");

  if (!game.failed()) game.session().state().Skips = 0;
  game.tap("skip");
  game.shot("07-out-of-lifelines-overlay.png");
  game.tap("cancelButton");

  game.tap(game.correctAnswer());
  game.wait(kNextButtonSlide / 3);  // a third of the way in
  game.shot("08-result-sliding.png");
  game.wait(kNextButtonSlide - kNextButtonSlide / 3);
  game.shot("09-result.png");

  game.next();
  game.passUpTo(kQuestionCount);
  game.tap("nextButton");
  game.shot("10-final-score.png");
  game.wait(kFinalButtonsDelay);
  game.shot("11-final-score-buttons.png");

  game.tap("noButton");
  game.shot("12-review-panel.png");

  game.showSimulatedAd();
  game.wait(1000);  // the countdown has begun
  game.shot("14-ad.png");
  return !game.failed();
}

// The Android-only states: the start screen without the share buttons, and the way back to
// the question after an ad's call to action was clicked.
bool androidTour(const std::string& dir, Size screen, const std::string& assetDir,
                 const AppIdentity& identity) {
  TourGame game(dir, screen, kAndroid, assetDir, identity);
  game.shot("02-start-android.png");

  game.toFirstQuestion();
  game.passUpTo(kFirstAdLevel);  // its result screen asks for an ad
  game.adEvent({.isRequest = true, .isEnd = true, .error = false, .clicked = true});
  game.wait(kLoadingDelay / 2);  // "Loading..." is showing
  game.shot("13-loading.png");
  return !game.failed();
}

}  // namespace

int writeTour(const std::string& dir, Size screen, const std::string& platformName,
              const std::string& assetDir, const AppIdentity& identity) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    std::cerr << "zorna-quiz: tour: cannot make the directory " << dir << "\n";
    return 1;
  }
  // One game at a time: each session owns the font library while it lives.
  if (!desktopTour(dir, screen, platformName, assetDir, identity)) return 1;
  if (!androidTour(dir, screen, assetDir, identity)) return 1;
  return 0;
}

}  // namespace zq
