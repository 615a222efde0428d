#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_session.h"

namespace zq::test {

// A fresh directory under the system's temp dir, removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    auto base = std::filesystem::temp_directory_path() / "zq-test-XXXXXX";
    std::string pattern = base.string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? made : pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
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

 private:
  std::string path_;
};

// The real game, headless, in-process: a player's session in code.
class Game {
 public:
  struct Options {
    std::string platform = "Linux";
    Size screen{640, 960};
    std::uint32_t seed = 7;
  };
  Game() : Game(Options{}) {}
  explicit Game(Options options, const TempDir* data = nullptr) {
    if (!data) {
      ownData_ = std::make_unique<TempDir>();
      data = ownData_.get();
    }
    data_ = data;
    HeadlessOptions o;
    o.platformName = options.platform;
    o.screen = options.screen;
    o.dataDir = data->path();
    o.assetDir = ZQ_ASSET_DIR;
    o.seed = options.seed;
    session_ = std::make_unique<HeadlessSession>(o, console_);
  }

  Game& start() {
    session_->start();
    return *this;
  }

  // Touches by object name; a missing object fails the test with the objects on screen.
  Game& tap(const std::string& name) {
    EXPECT_TRUE(session_->tap(name)) << session_->error() << "\n" << onScreen();
    return *this;
  }
  Game& down(const std::string& name) {
    EXPECT_TRUE(session_->down(name)) << session_->error() << "\n" << onScreen();
    return *this;
  }
  Game& up(const std::string& name) {
    EXPECT_TRUE(session_->up(name)) << session_->error() << "\n" << onScreen();
    return *this;
  }
  Game& wait(Ms ms) {
    session_->wait(ms);
    return *this;
  }
  Game& adEvent(bool request, bool end, bool error, bool clicked) {
    session_->adEvent({request, end, error, clicked});
    return *this;
  }

  // The entry of the question on screen.
  const QuestionEntry& entry() { return session_->app().bank().entry(state().level.value_or(1)); }
  std::string correctAnswer() { return "answer" + std::to_string(entry().correctAnswer); }
  std::string wrongAnswer() {
    int wrong = entry().correctAnswer % 4 + 1;
    if (wrong == entry().removableAnswer) wrong = wrong % 4 + 1;
    if (wrong == entry().correctAnswer) wrong = wrong % 4 + 1;
    return "answer" + std::to_string(wrong);
  }
  // From the start screen into question 1, with its fade done.
  Game& toFirstQuestion() {
    tap("startButton");
    return wait(200);
  }
  // Passes the question on screen and lets the Next button arrive.
  Game& pass() {
    tap(correctAnswer());
    return wait(1000);
  }
  // From the result screen on to the next question, fade done.
  Game& next() {
    tap("nextButton");
    return wait(500);
  }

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
  std::unique_ptr<TempDir> ownData_;
  const TempDir* data_ = nullptr;
  std::ostringstream console_;
  std::unique_ptr<HeadlessSession> session_;
};

}  // namespace zq::test
