#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ads/simulated_network.h"
#include "app/app.h"
#include "app/keyboard.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/host_loop.h"
#include "platform/sdl/sdl_audio.h"

namespace zq {

inline constexpr const char* kGameTitle = "Zorna Velthaven Trivia";

// What a real host hands its game: where it draws, the phone's screen it stands for, and the
// services that differ from host to host.
struct HostSetup {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  Size screen{640, 960};  // in real pixels, held upright
  std::string assetDir;
  std::unique_ptr<Store> store;
  std::unique_ptr<Device> device;
  AppOptions options;
  AdOutcome adOutcome = AdOutcome::Viewer;  // how the simulated ads end
  // The smallest touch area of a button, in window coordinates (CSS pixels in a page, points
  // on a scaled desktop): a fingertip, by the larger of the phones' two common guidelines
  // (44 points, 48 density-independent pixels).
  double minTouchSide = 48;
};

// The game on a real screen, as both the desktop's window and the browser's page run it: the
// fonts, the sound, the store and device, the simulated ad network, the App, and the loop with
// its renderer, touch and key input, pause clock and frame beat. The game has started once it is
// made; a host then calls pass() whenever it wakes and setBackground() when it goes away or
// comes back.
class GameHost {
 public:
  GameHost(HostSetup setup, Console console);
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  std::optional<HostLoop::Frame> pass(Ms realNow) { return loop_->pass(realNow); }
  void setBackground(bool away, Ms realNow) { loop_->setBackground(away, realNow); }

  HostLoop& loop() { return *loop_; }
  App& app() { return *app_; }
  Engine& engine() { return app_->engine(); }
  SdlAudio& audio() { return audio_; }
  FontSet& fonts() { return fonts_; }

 private:
  // The ad network draws with the engine the app owns, so it is made once the app exists.
  struct LateAds : AdClient {
    std::unique_ptr<SimulatedAdNetwork> network;
    void init(const std::string& provider, const std::string& id, AdListener listener) override {
      network->init(provider, id, std::move(listener));
    }
    void show() override { network->show(); }
    void nameAhead(Group& ahead) override { network->nameAhead(ahead); }
  };

  FontSet fonts_;
  SdlAudio audio_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Device> device_;
  LateAds ads_;
  std::unique_ptr<App> app_;
  std::unique_ptr<KeyboardInput> keys_;
  std::unique_ptr<HostLoop> loop_;
};

}  // namespace zq
