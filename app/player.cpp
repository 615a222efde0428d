/*
 * Plays a headless game step by step, keeping its saves in a temporary directory when the caller
 * names none. Touches go through act(), which turns a false from the session into fail(); that
 * sets failed_ for good, and later steps leave the session alone. Longer moves such as passUpTo()
 * chain these steps, so one failure idles the rest.
 */
#include "app/player.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace zq {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& prefix) {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the name it made over the X's in place; on failure path_ stays empty and the
  // destructor removes nothing.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // A test may have taken the write bit away to see the game cope; give it back to clean up.
  fs::permissions(path_, fs::perms::owner_all, ec);
  fs::remove_all(path_, ec);
}

Player::Player(HeadlessOptions options, std::ostream& console, FailureHandler onFailure)
    : onFailure_(std::move(onFailure)) {
  if (options.dataDir.empty()) {
    // Declared before session_, so destroyed after it: the session ends before its directory goes.
    scratch_ = std::make_unique<ScratchDir>("zq-player");
    if (scratch_->path().empty()) {
      fail("cannot make a temporary data directory");
      return;
    }
    options.dataDir = scratch_->path();
  }
  dataDir_ = options.dataDir;
  session_ = std::make_unique<HeadlessSession>(std::move(options), console);
}

void Player::fail(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  if (onFailure_) onFailure_(why);
}

Player& Player::start() {
  if (!failed_) session_->start();
  return *this;
}

Player& Player::act(const std::string& name, bool (HeadlessSession::*touch)(const std::string&)) {
  if (!failed_ && !(session_.get()->*touch)(name)) fail(session_->error());
  return *this;
}

Player& Player::tap(const std::string& name) {
  return act(name, &HeadlessSession::tap);
}

Player& Player::down(const std::string& name) {
  return act(name, &HeadlessSession::down);
}

Player& Player::up(const std::string& name) {
  return act(name, &HeadlessSession::up);
}

Player& Player::wait(Ms ms) {
  if (!failed_) session_->wait(ms);
  return *this;
}

Player& Player::adEvent(const AdEvent& event) {
  if (!failed_) session_->adEvent(event);
  return *this;
}

const QuestionEntry& Player::entry() {
  return session_->app().bank().entry(session_->state().level.value_or(1));
}

std::string Player::correctAnswer() {
  return "answer" + std::to_string(entry().correctAnswer);
}

std::string Player::wrongAnswer() {
  const QuestionEntry& e = entry();
  // The answer after the correct one, 4 wrapping to 1, then one further if Remove takes that:
  // correct 3, removable 4 gives 4, then 1.
  int wrong = e.correctAnswer % 4 + 1;
  if (wrong == e.removableAnswer) wrong = wrong % 4 + 1;
  if (wrong == e.correctAnswer) wrong = wrong % 4 + 1;
  return "answer" + std::to_string(wrong);
}

Player& Player::toFirstQuestion() {
  return tap("startButton").wait(kFadeToFirstQuestion);
}

Player& Player::pass() {
  // correctAnswer() runs before tap() can check failed_, and session_ is null if the constructor
  // failed.
  if (failed_) return *this;
  return tap(correctAnswer()).wait(kNextButtonSlide);
}

Player& Player::next() {
  return tap("nextButton").wait(kFadeToNextQuestion);
}

Player& Player::passUpTo(int question) {
  for (int step = 0; !failed_ && session_->state().level.value_or(1) < question; ++step) {
    // Ends the loop when the level stops rising.
    if (step == kQuestionCount) {
      fail("the questions do not move on");
      return *this;
    }
    pass().next();
  }
  return pass();
}

}  // namespace zq
