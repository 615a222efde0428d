#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/services.h"

namespace zq {

enum class AdOutcome { Viewer, Clean, Click, Error };  // Viewer: what the player does decides

// The desktop's ad network: a full-screen "sponsored video" above everything with a short
// countdown, a close button and a call to action. It reports the ad's end with its two flags.
// The game's sound pauses while it shows.
class SimulatedAdNetwork : public AdClient {
 public:
  SimulatedAdNetwork(Engine& engine, Audio& audio, AdOutcome outcome = AdOutcome::Viewer);
  ~SimulatedAdNetwork() override;

  void init(const std::string& provider, const std::string& appId, AdListener listener) override;
  void show() override;
  void nameAhead(Group& ahead) override;

  static constexpr int kCountdownSeconds = 5;

 private:
  // The ad's panels, texts and buttons, laid into `group`.
  struct Laid {
    Button* close = nullptr;
    Text* countdown = nullptr;
    Button* action = nullptr;
  };
  Laid lay(Group& group) const;
  void tick();
  void finish(bool error, bool clicked);

  Engine& engine_;
  Audio& audio_;
  AdOutcome outcome_;
  AdListener listener_;
  Group* adGroup_ = nullptr;
  Text* countdown_ = nullptr;
  Button* close_ = nullptr;
  int secondsLeft_ = 0;
};

}  // namespace zq
