#pragma once

#include "platform/engine.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "state/identity.h"

namespace zq {

// Video ads: set-up per platform, the show points' request, the event callback and the
// lifeline top-up an ad can earn.
class Ads {
 public:
  static constexpr const char* kProvider = "vungle";

  Ads(Engine& engine, GameState& state, LifelineBoxes& boxes, Device& device, AdClient& client,
      const AppIdentity& identity);

  // Android gets the package id and the listener; every other platform the App Store id and
  // no listener.
  void setup();
  void show();
  // Names the next ad's pictures and texts ahead, into the next screen's group of them.
  void nameAhead(Group& ahead) { client_.nameAhead(ahead); }
  void callback(const AdEvent& event);
  // The reward top-up: every lifeline gains its top-up, all three are written, and the player
  // goes back to the question. Snake case, like the other actions that end a panel.
  void data_add();

  // A new game forgets the ad of the last one: an end arriving now rewards nobody.
  void newGame() { inFlight_ = false; }

 private:
  Engine& engine_;
  GameState& state_;
  LifelineBoxes& boxes_;
  Device& device_;
  AdClient& client_;
  const AppIdentity& identity_;
  // An ad has been shown and its end has not arrived yet. Ads are full-screen, so only the
  // latest one can be showing.
  bool inFlight_ = false;
};

}  // namespace zq
