#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/content_area.h"
#include "scenes/next.h"
#include "scenes/question.h"
#include "scenes/reward.h"
#include "scenes/scene_restart.h"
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
  BankLoad builtin = parseBank(kBuiltinBankJson);
  if (!builtin.bank) {
    // The built-in copy is the same file, checked by the test suite; this cannot pass review.
    std::fprintf(stderr, "zorna-quiz: the built-in questions are broken too\n");
    std::abort();
  }
  return *builtin.bank;
}

App::App(Platform platform, AppOptions options, std::ostream& console)
    : platform_(platform),
      options_(std::move(options)),
      console_(console),
      bank_(loadShippedBank(platform.assetDir)),
      random_(options_.seed) {}

App::~App() {
  engine_.scenes().clear();
}

void App::start() {
  Device& device = platform_.device;
  // 1. No status bar.
  device.hideStatusBar();
  // 2. The content area, and with it the choice of "@2x" images.
  Size content = contentArea(platform_.screen);
  engine_.setContent(content);
  hiRes_ = useHiResImages(platform_.screen, content);
  engine_.stage().setImageChooser(ImageChooser(platform_.assetDir, hiRes_));
  engine_.stage().setMeasurer(platform_.measurer);
  // 3. Texture sampling: nearest when drawn larger, linear when smaller (the renderer's rule).
  sampling_ = {};
  // 4. The save boxes and the lifeline counters.
  boxes_ = std::make_unique<LifelineBoxes>(platform_.store);
  boxes_->launch(state_, console_);
  // 5. The package id is part of the identity the game was given.
  // 6. The two shared sounds.
  Audio::Sound click = platform_.audio.load("click.mp3");
  Audio::Sound cheers = platform_.audio.load("cheers.mp3");
  // 7. The ad client.
  ads_ = std::make_unique<Ads>(engine_, state_, *boxes_, device, platform_.ads, options_.identity);
  ads_->setup();
  context_ = std::make_unique<SceneContext>(SceneContext{engine_, state_, *boxes_, platform_.audio,
                                                         click, cheers, device, *ads_, console_,
                                                         options_.identity, bank_, random_});
  registerScenes();
  // 8. The start screen, without a transition.
  engine_.dispatch([this] { engine_.scenes().gotoScene(kStartScene); });
}

void App::registerScenes() {
  SceneManager& scenes = engine_.scenes();
  SceneContext& game = *context_;
  scenes.add(kStartScene, [&game] { return std::make_unique<StartScene>(game); });
  for (int n = 1; n <= QuestionBank::kSize; ++n) {
    scenes.add(questionSceneName(n),
               [&game, n] { return std::make_unique<QuestionScene>(game, n); });
  }
  scenes.add(kNextScene, [&game] { return std::make_unique<NextScene>(game); });
  scenes.add(kRestartScene, [&game] { return std::make_unique<RestartScene>(game); });
  scenes.addModule(kRewardModule, [&game] { return std::make_unique<RewardModule>(game); });
}

void App::runOnce(Ms now) {
  engine_.advanceTo(now);
  engine_.runPosted();
}

}  // namespace zq
