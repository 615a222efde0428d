#include "app/tour.h"

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "ads/simulated_network.h"
#include "app/headless_session.h"

namespace zq {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kTourSeed = 1;

// A save-box directory of its own, so the tour neither reads nor changes a player's counters.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "zq-tour-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One headless game played by the tour. Every step either works or leaves `failed` set with
// one stderr line saying why; later steps then do nothing.
class TourGame {
 public:
  TourGame(const std::string& dir, Size screen, const std::string& platformName,
           const std::string& assetDir, const AppIdentity& identity)
      : dir_(dir) {
    if (data_.path().empty()) {
      fail("cannot make a temporary data directory");
      return;
    }
    HeadlessOptions options{platformName, screen, data_.path(), assetDir, kTourSeed, identity};
    session_ = std::make_unique<HeadlessSession>(options, console_);
    session_->start();
  }
  ~TourGame() {
    // The ad network draws into the session's engine, so it goes first.
    network_.reset();
    session_.reset();
  }

  bool failed() const { return failed_; }
  HeadlessSession& session() { return *session_; }

  void shot(const std::string& name) {
    if (failed_) return;
    std::string path = (fs::path(dir_) / name).string();
    // The screenshot says on stderr itself why it could not be written.
    if (!session_->screenshot(path)) failed_ = true;
  }
  void tap(const std::string& name) { act(name, &HeadlessSession::tap); }
  void down(const std::string& name) { act(name, &HeadlessSession::down); }
  void up(const std::string& name) { act(name, &HeadlessSession::up); }
  void wait(Ms ms) {
    if (!failed_) session_->wait(ms);
  }

  int level() { return session_ ? session_->state().level.value_or(1) : 1; }
  std::string correctAnswer() {
    if (failed_) return {};
    return "answer" + std::to_string(entry().correctAnswer);
  }
  // A wrong answer that Remove will not take away, so the red one stays in view.
  std::string wrongAnswer() {
    if (failed_) return {};
    const QuestionEntry& e = entry();
    for (int i = 1; i <= 4; ++i) {
      if (i != e.correctAnswer && i != e.removableAnswer) return "answer" + std::to_string(i);
    }
    return "answer" + std::to_string(e.removableAnswer);
  }

  void startGame() {
    tap("startButton");
    wait(200);  // the fade into question 1
  }
  // Passes the question on screen and waits until the Next button has arrived.
  void pass() {
    tap(correctAnswer());
    wait(1000);
  }
  void next() {
    tap("nextButton");
    wait(500);
  }
  // Plays on with right answers until the result screen of `question` is showing.
  void passUpTo(int question) {
    for (int step = 0; !failed_ && level() < question; ++step) {
      if (step == kQuestionCount) {
        fail("the questions do not move on");
        return;
      }
      pass();
      next();
    }
    pass();
  }

  void adEvent(const AdEvent& event) {
    if (!failed_) session_->adEvent(event);
  }
  // The desktop's simulated ad, drawn over whatever is on screen.
  void showSimulatedAd() {
    if (failed_) return;
    network_ = std::make_unique<SimulatedAdNetwork>(session_->engine(), session_->audio());
    network_->show();
  }

 private:
  void act(const std::string& name, bool (HeadlessSession::*touch)(const std::string&)) {
    if (failed_) return;
    if (!(session_.get()->*touch)(name)) fail(session_->error());
  }
  void fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    std::cerr << "zorna-quiz: tour: " << why << "\n";
  }

  const QuestionEntry& entry() { return session_->app().bank().entry(level()); }

  std::string dir_;
  ScratchDir data_;
  std::ostringstream console_;  // the game's log lines are not part of the tour
  std::unique_ptr<HeadlessSession> session_;
  std::unique_ptr<SimulatedAdNetwork> network_;
  bool failed_ = false;
};

// Every state a player meets on the chosen platform, in the order of a game.
bool desktopTour(const std::string& dir, Size screen, const std::string& platformName,
                 const std::string& assetDir, const AppIdentity& identity) {
  TourGame game(dir, screen, platformName, assetDir, identity);
  game.shot("01-start.png");

  game.startGame();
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
  game.wait(300);
  game.shot("08-result-sliding.png");
  game.wait(700);
  game.shot("09-result.png");

  game.next();
  game.passUpTo(50);
  game.tap("nextButton");
  game.wait(500);
  game.shot("10-final-score.png");
  game.wait(4000);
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
  TourGame game(dir, screen, "Android", assetDir, identity);
  game.shot("02-start-android.png");

  game.startGame();
  game.passUpTo(8);  // the result screen of question 8 asks for an ad
  game.adEvent({true, true, false, true});
  game.wait(100);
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
