#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace zq {

SdlAudio::SdlAudio(std::string assetDir) : assetDir_(std::move(assetDir)) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
      Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "zorna-quiz: no audio device (%s); playing without sound\n",
                 SDL_GetError());
    return;
  }
  Mix_Init(MIX_INIT_MP3);
  open_ = true;
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(kReserved);
}

SdlAudio::~SdlAudio() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  for (Mix_Chunk* chunk : chunks_) {
    if (chunk) Mix_FreeChunk(chunk);
  }
  Mix_CloseAudio();
  Mix_Quit();
}

Audio::Sound SdlAudio::load(const std::string& file) {
  if (!open_) return kNoSound;
  std::string path = (std::filesystem::path(assetDir_) / file).string();
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (!chunk) {
    std::fprintf(stderr, "zorna-quiz: cannot load sound %s: %s\n", path.c_str(), Mix_GetError());
    return kNoSound;
  }
  chunks_.push_back(chunk);
  return static_cast<Sound>(chunks_.size() - 1);
}

void SdlAudio::play(Sound sound, int channel, Ms duration) {
  if (!open_ || sound < 0 || sound >= static_cast<Sound>(chunks_.size())) return;
  int mixChannel = channel == kAnyChannel ? -1 : channel;
  Mix_PlayChannelTimed(mixChannel, chunks_[static_cast<std::size_t>(sound)], 0,
                       duration < 0 ? -1 : static_cast<int>(duration));
}

void SdlAudio::setVolume(int channel, double volume) {
  if (!open_) return;
  Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME)));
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
  if (open_) Mix_MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
}

}  // namespace zq
