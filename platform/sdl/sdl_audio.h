#pragma once

#include <SDL_mixer.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace zq {

// Sound through SDL_mixer. With no audio device every call is a quiet no-op, after one line on
// stderr.
//
// The device is opened only when sound is wanted: by warmUp() once the first frame is on
// screen (so start-up never waits for it), or by the first sound. It is closed again once
// nothing has sounded for a while, so a silent screen has no audio thread waking; the decoded
// sounds are kept for the next opening.
class SdlAudio : public Audio {
 public:
  explicit SdlAudio(std::string assetDir, Ms silenceBeforeClose = kSilenceBeforeClose);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  Sound load(const std::string& file) override;
  void play(Sound sound, int channel, Ms duration) override;
  void setVolume(int channel, double volume) override;
  void fadeOut(int channel, Ms duration) override;
  void rewind(int channel) override;
  void stop(int channel) override;
  void pauseAll() override;
  void resumeAll() override;

  // Silences everything mixed from now on, for this run only; the channels play on unheard.
  void setMuted(bool muted);
  // While the window is in the background every channel is paused, on top of the game's own
  // pause (an ad pauses the game's sound; coming back from the background must not resume it).
  void setInBackground(bool background);

  // Opens the device and decodes every sound loaded so far.
  void warmUp();
  // Closes the device once nothing has sounded for the silence given (kSilenceBeforeClose). Returns
  // how long until it wants asking again, or nothing while the device is closed.
  std::optional<Ms> closeWhenSilent();
  bool deviceOpen() const { return open_; }

  static constexpr Ms kSilenceBeforeClose = 2000;
  static constexpr int kChannels = 32;
  // Channels 1 to 16 are only played when named; "any channel" picks from the rest.
  static constexpr int kReserved = 17;

 private:
  bool ensureOpen();
  void close();
  void decode(std::size_t index);
  void applyPause();

  std::string assetDir_;
  Ms silenceBeforeClose_;
  bool open_ = false;
  bool unavailable_ = false;  // opening failed; said once
  bool audioInit_ = false, mixerInit_ = false;
  bool gamePaused_ = false;
  bool inBackground_ = false;
  bool muted_ = false;
  // The device format the chunks were decoded for.
  int frequency_ = 0, channelCount_ = 0;
  Uint16 format_ = 0;
  std::uint64_t lastSound_ = 0;  // SDL ticks when something last sounded
  std::array<int, kChannels> volumes_{};
  std::vector<std::string> files_;
  std::vector<Mix_Chunk*> chunks_;  // null until decoded
  std::vector<bool> failed_;
  // Not there when first decoded: the browser's later asset package may still bring it.
  std::vector<bool> missing_;
};

}  // namespace zq
