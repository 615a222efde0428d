#pragma once

#include <SDL_mixer.h>

#include <array>
#include <cstdint>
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
//
// A streamed sound keeps only its compressed bytes and plays through the mixer's one music
// stream, which stands in for the channel it was played on: that channel's volume, fade-out,
// stop, pause and the mute apply to it, and a cut-off is kept by cutOffDue(), which the host
// calls every pass. A decoded sound played on that channel stops the stream, as a new sound on a
// channel replaces the old one.
class SdlAudio : public Audio {
 public:
  explicit SdlAudio(std::string assetDir, Ms silenceBeforeClose = kSilenceBeforeClose);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  Sound load(const std::string& file) override;
  Sound loadStreamed(const std::string& file) override;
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

  // While more files may still arrive (the browser's later asset package), a sound file that is
  // not there yet is waited for quietly; filesArrived() looks for them again and reports those
  // still missing.
  void setMoreFilesComing(bool coming) { moreFilesComing_ = coming; }
  void filesArrived();

  // Opens the device and decodes every sound loaded so far (streamed ones are only opened).
  void warmUp();
  // Closes the device once nothing has sounded for the silence given (kSilenceBeforeClose). Returns
  // how long until it wants asking again, or nothing while the device is closed.
  std::optional<Ms> closeWhenSilent();
  bool deviceOpen() const { return open_; }
  // Stops the streamed sound once its cut-off has come; how long until it comes (nothing when
  // none is pending, or while the stream is paused).
  void cutOffDue();
  std::optional<Ms> untilCutOff() const;

  static constexpr Ms kSilenceBeforeClose = 2000;
  static constexpr int kChannels = 32;
  // Channels 1 to 16 are only played when named; "any channel" picks from the rest.
  static constexpr int kReserved = 17;

 private:
  struct SoundFile {
    std::string name;
    bool streamed = false;
    Mix_Chunk* chunk = nullptr;  // a decoded sound, for the device's format; null until then
    std::string bytes;           // a streamed sound's file, read once
    Mix_Music* music = nullptr;  // a streamed sound opened on the device; null while closed
    bool failed = false;         // there but unreadable: not read again
    bool missing = false;        // not there when looked for
    bool missingSaid = false;    // its absence has been said on stderr
  };
  // The one music stream, and the channel it stands in for.
  struct Stream {
    bool on = false;  // started and not stopped by the game (it may have ended by itself)
    int channel = kAnyChannel;
    std::uint64_t cutOff = 0;  // SDL ticks when it stops, 0 for none
    bool paused = false;
    std::uint64_t pausedAt = 0;
  };

  Sound add(const std::string& file, bool streamed);
  bool ensureOpen();
  void close();
  void prepare(SoundFile& sound);
  static bool ready(const SoundFile& sound) {
    return sound.streamed ? sound.music != nullptr : sound.chunk != nullptr;
  }
  void playStream(SoundFile& sound, int channel, Ms duration);
  bool streamOn(int channel) const;
  void stopStream();
  int channelLevel(int channel) const;
  int streamLevel() const;
  void applyPause();

  std::string assetDir_;
  Ms silenceBeforeClose_;
  bool open_ = false;
  bool unavailable_ = false;  // opening failed; said once
  bool audioInit_ = false, mixerInit_ = false;
  bool gamePaused_ = false;
  bool inBackground_ = false;
  bool muted_ = false;
  bool moreFilesComing_ = false;
  // The device format the chunks were decoded for.
  int frequency_ = 0, channelCount_ = 0;
  Uint16 format_ = 0;
  std::uint64_t lastSound_ = 0;  // SDL ticks when something last sounded
  std::array<int, kChannels> volumes_{};
  std::vector<SoundFile> sounds_;
  Stream stream_;
};

}  // namespace zq
