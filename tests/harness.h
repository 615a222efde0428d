#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/player.h"

namespace zq::test {

// Whether the tests run under CI (CI set and not empty), where every tool they use is installed.
inline bool underCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci;
}

// For a test that needs an outside tool (a virtual X server, say): without it the test skips on
// a developer's machine, but fails under CI, where a missing tool is a broken set-up and must not
// pass as green. Ends the test unless `available`; `why` is streamed into the message.
#define ZQ_NEED_TOOL(available, why)                                                            \
  do {                                                                                          \
    if (!(available)) {                                                                         \
      if (::zq::test::underCi()) GTEST_FAIL() << why << " (under CI every tool must be there)"; \
      GTEST_SKIP() << why;                                                                      \
    }                                                                                           \
  } while (false)

// A fresh directory under the system's temp dir, removed at the end of the test.
class TempDir : public ScratchDir {
 public:
  TempDir() : ScratchDir("zq-test") {}
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
};

// The real game, headless, in-process: a player's session in code. A step that fails (an
// object not on screen) fails the test with the objects on screen.
class Game {
 public:
  struct Options {
    std::string platform = "Linux";
    Size screen{640, 960};
    std::uint32_t seed = 7;
    std::string assetDir = ZQ_ASSET_DIR;
  };
  Game() : Game(Options{}) {}
  explicit Game(Options options, const TempDir* data = nullptr)
      : ownData_(data ? nullptr : std::make_unique<TempDir>()),
        data_(data ? data : ownData_.get()),
        player_(
            {options.platform, options.screen, data_->path(), options.assetDir, options.seed, {}},
            console_, [this](const std::string& why) { reportFailure(why); }),
        session_(&player_.session()) {}

  Game& start() { return step(player_.start()); }
  Game& tap(const std::string& name) { return step(player_.tap(name)); }
  Game& down(const std::string& name) { return step(player_.down(name)); }
  Game& up(const std::string& name) { return step(player_.up(name)); }
  Game& wait(Ms ms) { return step(player_.wait(ms)); }
  Game& adEvent(const AdEvent& event) { return step(player_.adEvent(event)); }
  Game& toFirstQuestion() { return step(player_.toFirstQuestion()); }
  Game& pass() { return step(player_.pass()); }
  Game& next() { return step(player_.next()); }
  Game& passUpTo(int question) { return step(player_.passUpTo(question)); }

  // The entry of the question on screen.
  const QuestionEntry& entry() { return player_.entry(); }
  std::string correctAnswer() { return player_.correctAnswer(); }
  std::string wrongAnswer() { return player_.wrongAnswer(); }

  DisplayObject* find(const std::string& name) const { return session_->find(name); }
  bool has(const std::string& name) const { return find(name) != nullptr; }
  std::string text(const std::string& name) const {
    auto* t = dynamic_cast<Text*>(find(name));
    return t ? t->text() : "<no text " + name + ">";
  }
  Button* button(const std::string& name) const { return dynamic_cast<Button*>(find(name)); }

  std::string scene() const { return session_->engine().scenes().currentName(); }
  GameState& state() { return session_->state(); }
  HeadlessSession& session() { return *session_; }
  Engine& engine() { return session_->engine(); }
  const TempDir& data() const { return *data_; }

  std::vector<std::string> consoleLines() const {
    std::vector<std::string> lines;
    std::istringstream in(console_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void clearConsole() { console_.str(""); }

  // How many objects of that name the scene and the overlay layer hold.
  int count(const std::string& name) const {
    const auto dump = session_->dump();
    int n = 0;
    for (const auto& o : dump["objects"]) n += o["name"] == name;
    return n;
  }

  std::string onScreen() const {
    std::string out = "on screen:";
    const auto dump = session_->dump();
    for (const auto& o : dump["objects"]) {
      if (!o["name"].is_null()) out += " " + o["name"].get<std::string>();
    }
    return out;
  }

  // The URLs the game asked the device to open, in order.
  const std::vector<std::string>& urlsOpened() const { return session_->device().urls; }
  // The stored value of a save box, or nothing.
  std::optional<int> stored(Lifeline which) { return session_->app().boxes().stored(which); }

 private:
  Game& step(Player&) { return *this; }
  void reportFailure(const std::string& why) const { ADD_FAILURE() << why << "\n" << onScreen(); }

  std::unique_ptr<TempDir> ownData_;
  const TempDir* data_;
  std::ostringstream console_;
  Player player_;
  HeadlessSession* session_;
};

}  // namespace zq::test
