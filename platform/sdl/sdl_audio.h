#pragma once

#include <SDL_mixer.h>

#include <string>
#include <vector>

#include "platform/services.h"

namespace zq {

// Sound through SDL_mixer. With no audio device every call is a quiet no-op, after one line on
// stderr.
class SdlAudio : public Audio {
 public:
  explicit SdlAudio(std::string assetDir);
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

  static constexpr int kChannels = 32;
  // Channels 1 to 16 are only played when named; "any channel" picks from the rest.
  static constexpr int kReserved = 17;

 private:
  std::string assetDir_;
  void applyPause();

  bool open_ = false;
  bool gamePaused_ = false;
  bool inBackground_ = false;
  std::vector<Mix_Chunk*> chunks_;
};

}  // namespace zq
