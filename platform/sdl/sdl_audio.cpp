#include "platform/sdl/sdl_audio.h"

#include "platform/sdl/asset_files.h"
#include "platform/small_file.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace zq {

namespace {
constexpr Ms kRecheckWhilePlaying = 250;
}

SdlAudio::SdlAudio(std::string assetDir, Ms silenceBeforeClose)
    : assetDir_(std::move(assetDir)), silenceBeforeClose_(silenceBeforeClose) {
  volumes_.fill(MIX_MAX_VOLUME);
}

SdlAudio::~SdlAudio() {
  if (open_) Mix_HaltChannel(-1);
  for (Mix_Chunk* chunk : chunks_) {
    if (chunk) Mix_FreeChunk(chunk);
  }
  if (open_) Mix_CloseAudio();
  if (mixerInit_) Mix_Quit();
  if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::ensureOpen() {
  if (open_) return true;
  if (unavailable_) return false;
  if (!audioInit_) {
    audioInit_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  if (!audioInit_ || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "zorna-quiz: no audio device (%s); playing without sound\n",
                 SDL_GetError());
    unavailable_ = true;
    return false;
  }
  if (!mixerInit_) {
    Mix_Init(MIX_INIT_MP3);
    mixerInit_ = true;
  }
  open_ = true;
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(kReserved);
  for (int channel = 0; channel < kChannels; ++channel) {
    Mix_Volume(channel, volumes_[static_cast<std::size_t>(channel)]);
  }
  Mix_MasterVolume(muted_ ? 0 : MIX_MAX_VOLUME);
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  if (frequency != frequency_ || format != format_ || channels != channelCount_) {
    // Decoded for another device format: decode again for this one.
    for (Mix_Chunk*& chunk : chunks_) {
      if (chunk) Mix_FreeChunk(chunk);
      chunk = nullptr;
    }
    frequency_ = frequency;
    format_ = format;
    channelCount_ = channels;
  }
  for (std::size_t i = 0; i < files_.size(); ++i) decode(i);
  lastSound_ = SDL_GetTicks64();
  return true;
}

void SdlAudio::close() {
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  open_ = false;
}

void SdlAudio::decode(std::size_t index) {
  if (chunks_[index] || failed_[index]) return;
  std::string path = (std::filesystem::path(assetDir_) / files_[index]).string();
  std::string why;
  const bool lookedBefore = missing_[index];
  chunks_[index] = loadSoundFile(path, why);
  missing_[index] = !chunks_[index] && isNotFound(why);
  if (!chunks_[index] && !(lookedBefore && missing_[index])) {
    std::fprintf(stderr, "zorna-quiz: cannot load sound %s: %s\n", path.c_str(), why.c_str());
  }
  failed_[index] = !chunks_[index] && !missing_[index];
}

void SdlAudio::warmUp() {
  ensureOpen();
}

std::optional<Ms> SdlAudio::closeWhenSilent() {
  if (!open_) return std::nullopt;
  const std::uint64_t now = SDL_GetTicks64();
  // A paused channel counts as playing: it may be resumed.
  if (Mix_Playing(-1) > 0) {
    lastSound_ = now;
    return kRecheckWhilePlaying;
  }
  const auto silent = static_cast<Ms>(now - lastSound_);
  if (silent >= silenceBeforeClose_) {
    close();
    return std::nullopt;
  }
  return silenceBeforeClose_ - silent;
}

Audio::Sound SdlAudio::load(const std::string& file) {
  files_.push_back(file);
  chunks_.push_back(nullptr);
  failed_.push_back(false);
  missing_.push_back(false);
  if (open_) decode(files_.size() - 1);
  return static_cast<Sound>(files_.size() - 1);
}

void SdlAudio::play(Sound sound, int channel, Ms duration) {
  if (sound < 0 || sound >= static_cast<Sound>(files_.size()) || !ensureOpen()) return;
  const auto index = static_cast<std::size_t>(sound);
  // A file that was missing is looked for again: it may have arrived since.
  if (!chunks_[index] && missing_[index]) decode(index);
  Mix_Chunk* chunk = chunks_[index];
  if (!chunk) return;
  int mixChannel = channel == kAnyChannel ? -1 : channel;
  const int playing =
      Mix_PlayChannelTimed(mixChannel, chunk, 0, duration < 0 ? -1 : static_cast<int>(duration));
  // A sound started while the window is in the background waits for it to come back.
  if (playing >= 0 && inBackground_) Mix_Pause(playing);
  lastSound_ = SDL_GetTicks64();
}

void SdlAudio::setVolume(int channel, double volume) {
  const int level = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME));
  // Kept for every channel, so a device opened later plays at the volumes set.
  for (int c = 0; c < kChannels; ++c) {
    if (channel < 0 || c == channel) volumes_[static_cast<std::size_t>(c)] = level;
  }
  if (open_) Mix_Volume(channel, level);
}

void SdlAudio::fadeOut(int channel, Ms duration) {
  if (open_) Mix_FadeOutChannel(channel, static_cast<int>(duration));
}

void SdlAudio::rewind(int channel) {
  // A stopped channel starts from the beginning when played again; nothing more to do here.
  (void)channel;
}

void SdlAudio::stop(int channel) {
  if (open_) Mix_HaltChannel(channel);
}

void SdlAudio::pauseAll() {
  gamePaused_ = true;
  applyPause();
}

void SdlAudio::resumeAll() {
  gamePaused_ = false;
  applyPause();
}

void SdlAudio::setInBackground(bool background) {
  inBackground_ = background;
  applyPause();
}

void SdlAudio::applyPause() {
  if (!open_) return;
  if (gamePaused_ || inBackground_) {
    Mix_Pause(-1);
  } else {
    Mix_Resume(-1);
  }
}

void SdlAudio::setMuted(bool muted) {
  muted_ = muted;
  if (open_) Mix_MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
}

}  // namespace zq
