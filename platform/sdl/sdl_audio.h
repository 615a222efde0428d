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

  static constexpr int kChannels = 32;
  // Channels 1 to 16 are only played when named; "any channel" picks from the rest.
  static constexpr int kReserved = 17;

 private:
  std::string assetDir_;
  bool open_ = false;
  std::vector<Mix_Chunk*> chunks_;
};

}  // namespace zq
