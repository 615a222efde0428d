#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/services.h"

namespace zq {

// Audio that plays nothing and remembers what it was asked to do.
class RecordingAudio : public Audio {
 public:
  Sound load(const std::string& file) override;
  Sound loadStreamed(const std::string& file) override;
  void play(Sound sound, int channel, Ms duration) override;
  void setVolume(int channel, double volume) override {
    volumes[channel] = volume;
    log("volume", channel);
  }
  void fadeOut(int channel, Ms duration) override { log("fadeOut", channel, duration); }
  void rewind(int channel) override { log("rewind", channel); }
  void stop(int channel) override { log("stop", channel); }
  void pauseAll() override { log("pause", 0); }
  void resumeAll() override { log("resume", 0); }

  std::map<std::string, int> played;  // sound file name: times played
  std::map<int, double> volumes;      // channel: volume
  std::vector<std::string> calls;     // e.g. "play cheers.mp3 16 4000", "stop 16"
  std::set<std::string> streamed;     // the sound files loaded to be streamed

 private:
  void log(const char* what, int channel, Ms arg = -1);
  std::vector<std::string> names_;
};

// Device services that open nothing and remember every request.
class RecordingDevice : public Device {
 public:
  RecordingDevice(std::string platformName, std::string documentsDir)
      : platform_(std::move(platformName)), documents_(std::move(documentsDir)) {}
  std::string platformName() const override { return platform_; }
  bool openUrl(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  bool composeMail(const MailMessage& message) override {
    mail.push_back(message);
    return true;
  }
  bool composeSms(const std::string& body) override {
    sms.push_back(body);
    return true;
  }
  std::string documentsDir() const override { return documents_; }
  bool allAssetsHere() const override { return assetsHere; }

  bool assetsHere = true;  // a test may hold the later assets back

  std::vector<std::string> urls;
  std::vector<MailMessage> mail;
  std::vector<std::string> sms;

 private:
  std::string platform_;
  std::string documents_;
};

// An ad client whose events come from the test or script.
class ScriptedAdClient : public AdClient {
 public:
  void init(const std::string& provider, const std::string& appId, AdListener listener) override;
  void show() override { ++shown; }
  // Delivers one event to the registered listener; false when there is none.
  bool deliver(const AdEvent& event);

  bool initialised = false;
  std::string provider, appId;
  bool hasListener = false;
  int shown = 0;

 private:
  AdListener listener_;
};

}  // namespace zq
