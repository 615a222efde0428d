#pragma once

#include <memory>
#include <string>

#include "ads/ads.h"
#include "platform/console.h"
#include "platform/engine.h"
#include "platform/random.h"
#include "platform/services.h"
#include "scenes/scene_context.h"
#include "state/game_state.h"
#include "state/identity.h"
#include "state/question_bank.h"

namespace zq {

// What a host hands the game: its services and the physical screen.
struct Platform {
  Audio& audio;
  Store& store;
  Device& device;
  AdClient& ads;
  TextMeasurer* measurer = nullptr;  // null: rough metrics
  Size screen{640, 960};
  std::string assetDir;
};

struct AppOptions {
  AppIdentity identity;
  std::uint32_t seed = 0;
  // The questions built into the game instead of the asset folder's file, which is then not
  // looked for (the browser's page carries no copy of its own unless one is put in).
  bool builtInQuestions = false;
};

// The bank shipped with the game, or the built-in copy when the file is missing or broken
// (each problem reported on stderr).
QuestionBank loadShippedBank(const std::string& assetDir);
// The copy of the shipped bank built into the game.
QuestionBank builtInBank();

// The game: start-up, scene registration and the loop's one iteration.
class App {
 public:
  App(Platform platform, AppOptions options, Console console);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The start-up sequence, ending in the switch to the start screen.
  void start();
  // One iteration of the main loop: run what fell due up to `now` and the posted tasks. The
  // host then draws if engine().needsFrame().
  void runOnce(Ms now);

  Engine& engine() { return engine_; }
  GameState& state() { return state_; }
  LifelineBoxes& boxes() { return *boxes_; }
  Ads& ads() { return *ads_; }
  const QuestionBank& bank() { return bank_.get(); }
  bool bankRead() const { return bank_.isRead(); }

 private:
  void registerScenes();

  Platform platform_;
  AppOptions options_;
  Console console_;
  Engine engine_;
  GameState state_;
  std::unique_ptr<LifelineBoxes> boxes_;
  std::unique_ptr<Ads> ads_;
  LateBank bank_;
  Random random_;
  std::unique_ptr<SceneContext> context_;
};

}  // namespace zq
