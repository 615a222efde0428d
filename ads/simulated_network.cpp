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
  audio_.pauseAll();
  adGroup_ = &engine_.stage().overlayLayer().addGroup();
  adGroup_->name = "adGroup";
  const Laid laid = lay(*adGroup_);
  close_ = laid.close;
  countdown_ = laid.countdown;
  secondsLeft_ = kCountdownSeconds;
  close_->onRelease = [this] { finish(false, false); };
  laid.action->onRelease = [this] { finish(false, true); };
  engine_.after(1000, *adGroup_, [this] { tick(); });
}

SimulatedAdNetwork::Laid SimulatedAdNetwork::lay(Group& group) const {
  const double w = engine_.content().w, h = engine_.content().h;
  Laid laid;
  RoundedRect& curtain = group.addRoundedRect(w / 2, h / 2, w, h, 0, {12, 12, 30});
  curtain.blocksTouches = true;
  group.addRoundedRect(w / 2, h * 0.4, w - 80, h * 0.45, 30, {60, 40, 120});
  TextStyle big{"arial", 60, 0, Align::Center, {255, 255, 255}};
  group.addText(big, "sponsored video", w / 2, h * 0.32);
  group.addText({"arial", 36, static_cast<int>(w) - 160, Align::Center, {220, 220, 255}},
                "Try our sponsor's free game!", w / 2, h * 0.45);
  laid.close = &group.addButton("template.png", w - 70, 60, 100, 70);
  laid.close->name = "adCloseButton";
  laid.close->speech.name = "Close ad";
  laid.close->enabled = false;
  laid.close->alpha = 0.4;
  // The countdown, and then the "X", sits on the close button's light face in dark ink, so the
  // way out reads in every state: on the faded face while it counts, on the full face after.
  laid.countdown = &group.addText({"arial", 40, 0, Align::Center, kCloseInk},
                                  std::to_string(kCountdownSeconds), w - 70, 60);
  laid.countdown->name = "adCountdown";
  // The seconds are not read out one by one; that the ad can be closed is.
  laid.countdown->speech.hidden = true;
  laid.action = &group.addButton("template.png", w / 2, h * 0.75, 520, 120);
  laid.action->name = "adActionButton";
  group.addText({"arial", 50, 0, Align::Center, {20, 20, 60}}, "Install now", w / 2, h * 0.75);
  return laid;
}

void SimulatedAdNetwork::nameAhead(Group& ahead) {
  // An ad with no fill draws nothing.
  if (outcome_ != AdOutcome::Error) lay(ahead);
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
