#include "ads/simulated_network.h"

namespace zq {

namespace {
constexpr Color kCloseInk{30, 30, 60};
}  // namespace

SimulatedAdNetwork::SimulatedAdNetwork(Engine& engine, Audio& audio, AdOutcome outcome)
    : engine_(engine), audio_(audio), outcome_(outcome) {}

SimulatedAdNetwork::~SimulatedAdNetwork() = default;

void SimulatedAdNetwork::init(const std::string&, const std::string&, AdListener listener) {
  listener_ = std::move(listener);
}

void SimulatedAdNetwork::show() {
  if (adGroup_) return;  // one ad at a time
  if (outcome_ == AdOutcome::Error) {
    // No fill: the ad ends at once with its error flag.
    engine_.post([this] {
      if (listener_) listener_({true, true, true, false});
    });
    return;
  }
  const double w = engine_.content().w, h = engine_.content().h;
  audio_.pauseAll();
  adGroup_ = &engine_.stage().overlayLayer().addGroup();
  adGroup_->name = "adGroup";
  RoundedRect& curtain = adGroup_->addRoundedRect(w / 2, h / 2, w, h, 0, {12, 12, 30});
  curtain.blocksTouches = true;
  adGroup_->addRoundedRect(w / 2, h * 0.4, w - 80, h * 0.45, 30, {60, 40, 120});
  TextStyle big{"arial", 60, 0, Align::Center, {255, 255, 255}};
  adGroup_->addText(big, "sponsored video", w / 2, h * 0.32);
  adGroup_->addText({"arial", 36, static_cast<int>(w) - 160, Align::Center, {220, 220, 255}},
                    "Try our sponsor's free game!", w / 2, h * 0.45);
  close_ = &adGroup_->addButton("template.png", w - 70, 60, 100, 70);
  close_->name = "adCloseButton";
  close_->speech.name = "Close ad";
  close_->enabled = false;
  close_->alpha = 0.4;
  // The countdown, and then the "X", sits on the close button's light face in dark ink, so the
  // way out reads in every state: on the faded face while it counts, on the full face after.
  secondsLeft_ = kCountdownSeconds;
  countdown_ = &adGroup_->addText({"arial", 40, 0, Align::Center, kCloseInk},
                                  std::to_string(secondsLeft_), w - 70, 60);
  countdown_->name = "adCountdown";
  // The seconds are not read out one by one; that the ad can be closed is.
  countdown_->speech.hidden = true;
  close_->onRelease = [this] { finish(false, false); };
  Button& action = adGroup_->addButton("template.png", w / 2, h * 0.75, 520, 120);
  action.name = "adActionButton";
  action.onRelease = [this] { finish(false, true); };
  adGroup_->addText({"arial", 50, 0, Align::Center, {20, 20, 60}}, "Install now", w / 2, h * 0.75);
  engine_.after(1000, *adGroup_, [this] { tick(); });
}

void SimulatedAdNetwork::tick() {
  if (--secondsLeft_ > 0) {
    countdown_->setText(std::to_string(secondsLeft_));
    engine_.after(1000, *adGroup_, [this] { tick(); });
    return;
  }
  countdown_->setText("X");
  countdown_->speech = {.name = "The ad can be closed now", .live = true};
  close_->enabled = true;
  close_->alpha = 1;
  // A forced outcome ends the ad by itself once it has run.
  if (outcome_ == AdOutcome::Clean) finish(false, false);
  if (outcome_ == AdOutcome::Click) finish(false, true);
}

void SimulatedAdNetwork::finish(bool error, bool clicked) {
  if (!adGroup_) return;
  adGroup_->removeSelf();
  adGroup_ = nullptr;
  countdown_ = nullptr;
  close_ = nullptr;
  audio_.resumeAll();
  if (listener_) listener_({true, true, error, clicked});
}

}  // namespace zq
