#include "ads/ads.h"

namespace zq {

Ads::Ads(Engine& engine, GameState& state, LifelineBoxes& boxes, Device& device, AdClient& client,
         const AppIdentity& identity)
    : engine_(engine),
      state_(state),
      boxes_(boxes),
      device_(device),
      client_(client),
      identity_(identity) {}

void Ads::setup() {
  if (device_.platformName() == kAndroid) {
    // Events reach the game between handlers, never in the middle of one.
    client_.init(kProvider, identity_.googleAppID, [this](const AdEvent& event) {
      engine_.post([this, event] { callback(event); });
    });
  } else {
    client_.init(kProvider, identity_.appStoreAppId, {});
  }
}

void Ads::show() {
  inFlight_ = true;
  client_.show();
}

void Ads::callback(const AdEvent& event) {
  if (!event.isRequest || !event.isEnd) return;
  // One end for the ad shown, and only while it is showing: a stray or repeated end is ignored.
  if (!inFlight_) return;
  inFlight_ = false;
  // An ad that failed earns nothing; one whose call to action was clicked tops up on Android.
  if (event.error) return;
  if (device_.platformName() == kAndroid && event.clicked) data_add();
}

void Ads::data_add() {
  for (const LifelineRow& row : kLifelines) {
    state_.*row.counter = saturatingAdd(state_.*row.counter, row.topUp);
  }
  boxes_.writeAll(state_);
  engine_.scenes().gotoScene(kRestartScene);
}

}  // namespace zq
