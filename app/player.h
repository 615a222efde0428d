#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/headless_session.h"

namespace zq {

// A fresh directory under the system's temp dir, removed with everything in it at the end.
// path() is empty when none could be made.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "zq");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Plays the real game headless the way a person would: touches by object name through hit
// testing, waits on the game's clock, and the steps of a game (into the first question, pass
// a question, on to the next). The tests and the tour both play through it.
//
// The first step that fails (an object not on screen) is reported once to the failure
// handler; the steps after it do nothing, since they would act on a screen the player never
// reached.
class Player {
 public:
  using FailureHandler = std::function<void(const std::string& why)>;

  // `options.dataDir` holds the save boxes; empty gives the player a scratch directory of its
  // own, so a run neither reads nor changes anyone's counters.
  Player(HeadlessOptions options, std::ostream& console, FailureHandler onFailure);

  bool failed() const { return failed_; }
  // Reports a failure of the caller's own, with the same effect as a failed step.
  void fail(const std::string& why);

  Player& start();
  Player& tap(const std::string& name);
  Player& down(const std::string& name);
  Player& up(const std::string& name);
  // Waits on the game's clock, e.g. wait(kFadeToNextQuestion).
  Player& wait(Ms ms);
  Player& adEvent(const AdEvent& event);

  // The entry of the question on screen (question 1 before the first one loads).
  const QuestionEntry& entry();
  std::string correctAnswer();
  // A wrong answer that Remove does not take away.
  std::string wrongAnswer();

  // From the start screen into question 1, its fade done.
  Player& toFirstQuestion();
  // Passes the question on screen and lets the Next button arrive.
  Player& pass();
  // From the result screen on to the next question, its fade done.
  Player& next();
  // Plays on with right answers until the result screen of `question` is showing.
  Player& passUpTo(int question);

  HeadlessSession& session() { return *session_; }
  const std::string& dataDir() const { return dataDir_; }

 private:
  Player& act(const std::string& name, bool (HeadlessSession::*touch)(const std::string&));

  std::unique_ptr<ScratchDir> scratch_;
  std::string dataDir_;
  FailureHandler onFailure_;
  std::unique_ptr<HeadlessSession> session_;
  bool failed_ = false;
};

}  // namespace zq
