/*
 * Builds the game on its SDL services and takes it down again. The constructor hands fonts, sound,
 * store and device to an App, starts it, then gives its engine to the key input and the loop; the
 * destructor works backwards.
 */
#include "app/game_host.h"

namespace zq {

GameHost::GameHost(HostSetup setup, Console console)
    : fonts_(setup.assetDir),
      audio_(setup.assetDir),
      store_(std::move(setup.store)),
      device_(std::move(setup.device)) {
  Platform platform{audio_, *store_, *device_, ads_, &fonts_, setup.screen, setup.assetDir};
  app_ = std::make_unique<App>(platform, setup.options, console);
  // App::start() reaches network->init() through ads_, so the network has to be made before that
  // call, yet after the app whose engine it draws with.
  ads_.network = std::make_unique<SimulatedAdNetwork>(app_->engine(), audio_, setup.adOutcome);
  app_->start();
  keys_ = std::make_unique<KeyboardInput>(app_->engine());
  HostLoop::Game game{app_->engine(),
                      audio_,
                      fonts_,
                      [this](Ms now) { app_->runOnce(now); },
                      [this](GameKey key, bool down) {
                        if (down) {
                          keys_->keyDown(key);
                        } else {
                          keys_->keyUp(key);
                        }
                      },
                      setup.minTouchSide};
  loop_ = std::make_unique<HostLoop>(setup.window, setup.renderer, setup.assetDir, std::move(game));
}

GameHost::~GameHost() {
  // Everything that reaches into the app's engine goes before the app.
  loop_.reset();
  keys_.reset();
  ads_.network.reset();
  app_.reset();
}

}  // namespace zq
