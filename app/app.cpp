#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/content_area.h"
#include "scenes/next.h"
#include "scenes/question.h"
#include "scenes/reward.h"
#include "scenes/scene_restart.h"
#include "scenes/scene_wait.h"
#include "scenes/start.h"
#include "state/builtin_bank.h"

namespace zq {

QuestionBank loadShippedBank(const std::string& assetDir) {
  std::string path = (std::filesystem::path(assetDir) / "questions.json").string();
  BankLoad load = loadBankFile(path);
  if (load.bank) return *load.bank;
  for (const auto& error : load.errors) {
    std::fprintf(stderr, "zorna-quiz: %s: %s\n", path.c_str(), error.c_str());
  }
  std::fprintf(stderr, "zorna-quiz: using the built-in questions instead\n");
  return builtInBank();
}

QuestionBank builtInBank() {
  BankLoad builtin = parseBank(kBuiltinBankJson);
  if (!builtin.bank) {
    // The built-in copy is the same file, and a build of a file that breaks a rule fails, so
    // this means a broken build rather than a bad edit: there is nothing to play.
    std::fprintf(stderr, "zorna-quiz: the built-in questions are broken\n");
    std::abort();
  }
  return *builtin.bank;
}

App::App(Platform platform, AppOptions options, Console console)
    : platform_(platform),
      options_(std::move(options)),
      console_(console),
      bank_([builtIn = options_.builtInQuestions, assetDir = platform.assetDir] {
        return builtIn ? builtInBank() : loadShippedBank(assetDir);
      }),
      random_(options_.seed) {}

App::~App() {
  engine_.scenes().clear();
}

void App::start() {
  Device& device = platform_.device;
  // The game fills the whole screen; the status bar would cover the number label.
  device.hideStatusBar();
  // Everything is laid out in content units; the screen decides their size and, with it,
  // whether the sharper "@2x" pictures are worth loading. The renderer chooses each texture's
  // sampling as it draws (nearest when enlarged, linear when reduced).
  Size content = contentArea(platform_.screen);
  engine_.setContent(content);
  engine_.stage().setImageChooser(
      ImageChooser(platform_.assetDir, useHiResImages(platform_.screen, content)));
  engine_.stage().setMeasurer(platform_.measurer);
  // The counters come first: the start screen and the ads both read them.
  boxes_ = std::make_unique<LifelineBoxes>(platform_.store);
  boxes_->launch(state_, console_);
  // The two sounds every screen shares live as long as the game. The cheer is seconds long and
  // only ever plays alone, so it stays compressed and is decoded as it plays; the click is short
  // and must sound the moment a button is touched, so it is decoded once.
  Audio::Sound click = platform_.audio.load("click.mp3");
  Audio::Sound cheers = platform_.audio.loadStreamed("cheers.mp3");
  // The ad client is set up before any screen can ask for an ad.
  ads_ = std::make_unique<Ads>(engine_, state_, *boxes_, device, platform_.ads, options_.identity);
  ads_->setup();
  context_ = std::make_unique<SceneContext>(SceneContext{engine_, state_, *boxes_, platform_.audio,
                                                         click, cheers, device, *ads_, console_,
                                                         options_.identity, bank_, random_});
  registerScenes();
  // The questions are read once the first frame is out; a screen that needs them sooner (a
  // Start tapped at once) reads them then.
  engine_.afterNextFrame(engine_.stage().root(), [this] { bank_.get(); });
  // A switch is a request applied after the handler that made it, so it is made as one.
  engine_.dispatch([this] { engine_.scenes().gotoScene(kStartScene); });
}

void App::registerScenes() {
  SceneManager& scenes = engine_.scenes();
  SceneContext& game = *context_;
  scenes.add(kStartScene, [&game] { return std::make_unique<StartScene>(game); });
  for (int n = 1; n <= kQuestionCount; ++n) {
    scenes.add(questionSceneName(n),
               [&game, n] { return std::make_unique<QuestionScene>(game, n); });
  }
  scenes.add(kNextScene, [&game] { return std::make_unique<NextScene>(game); });
  scenes.add(kRestartScene, [&game] { return std::make_unique<RestartScene>(game); });
  scenes.add(kWaitScene, [&game] { return std::make_unique<WaitScene>(game); });
  scenes.addModule(kRewardModule, [&game] { return std::make_unique<RewardModule>(game); });
}

void App::runOnce(Ms now) {
  engine_.advanceTo(now);
  engine_.runPosted();
}

}  // namespace zq
