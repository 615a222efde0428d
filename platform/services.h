#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/types.h"

namespace zq {

class Group;

// Sounds are loaded once and played on numbered channels (1 and up) or any free one.
class Audio {
 public:
  using Sound = int;
  static constexpr Sound kNoSound = -1;
  static constexpr int kAnyChannel = 0;
  static constexpr Ms kWhole = -1;

  virtual ~Audio() = default;
  virtual Sound load(const std::string& file) = 0;
  // A long sound, kept compressed and decoded as it plays. It plays on a channel like any other
  // sound, but one such sound sounds at a time: playing one stops the one that was sounding.
  virtual Sound loadStreamed(const std::string& file) = 0;
  virtual void play(Sound sound, int channel = kAnyChannel, Ms duration = kWhole) = 0;
  virtual void setVolume(int channel, double volume) = 0;
  virtual void fadeOut(int channel, Ms duration) = 0;
  virtual void rewind(int channel) = 0;
  virtual void stop(int channel) = 0;
  virtual void pauseAll() = 0;
  virtual void resumeAll() = 0;
};

// A save box: a small named store that keeps one number under a key equal to its name.
class Box {
 public:
  virtual ~Box() = default;
  virtual const std::string& name() const = 0;
  // The number the box holds in storage, or nothing when it holds none (or something
  // unreadable).
  virtual std::optional<int> read() const = 0;
  // Stores and saves at once; false when saving failed (said on stderr). After a failure,
  // read() still tells what storage really holds; the game's counters are its own business.
  virtual bool write(int value) = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  virtual std::unique_ptr<Box> open(const std::string& name) = 0;
};

struct MailMessage {
  std::string to, subject, body;
  std::string attachment;  // a path, or empty
};

// Services of the device the game runs on.
class Device {
 public:
  virtual ~Device() = default;
  virtual std::string platformName() const = 0;
  // What the game asks of the system's bars. No window or page of ours has bars to hide, so
  // every device only keeps the request, for the game's state to report.
  void hideStatusBar() { statusBarHidden_ = true; }
  bool statusBarHidden() const { return statusBarHidden_; }
  // "immersiveSticky" hides the system bars until a swipe shows them briefly.
  void setSystemBars(const std::string& mode) { systemBars_ = mode; }
  const std::string& systemBars() const { return systemBars_; }
  virtual bool openUrl(const std::string& url) = 0;
  virtual bool composeMail(const MailMessage& mail) = 0;
  virtual bool composeSms(const std::string& body) = 0;
  // Where the app keeps its documents, for share attachments.
  virtual std::string documentsDir() const = 0;
  // False while assets beyond the start screen's are still on their way (the browser's page
  // brings them after its first frame); the game waits on "Loading..." rather than show a
  // screen without them.
  virtual bool allAssetsHere() const { return true; }

 private:
  bool statusBarHidden_ = false;
  std::string systemBars_;
};

// One event of the ad network.
struct AdEvent {
  bool isRequest = false;  // belongs to an ad request
  bool isEnd = false;      // reports the end of an ad
  bool error = false;
  bool clicked = false;  // the viewer clicked the call to action
};
using AdListener = std::function<void(const AdEvent&)>;

class AdClient {
 public:
  virtual ~AdClient() = default;
  virtual void init(const std::string& provider, const std::string& appId,
                    AdListener listener) = 0;  // listener may be empty
  virtual void show() = 0;
  // Lays what the next show() draws first into `ahead`, the group that names the next screen's
  // pictures (Stage::ahead), so a host can make them before the ad comes. Nothing by default.
  virtual void nameAhead(Group& ahead) { (void)ahead; }
};

}  // namespace zq
