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
  if (open_) close();
  for (SoundFile& sound : sounds_) {
    if (sound.chunk) Mix_FreeChunk(sound.chunk);
  }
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
    for (SoundFile& sound : sounds_) {
      if (sound.chunk) Mix_FreeChunk(sound.chunk);
      sound.chunk = nullptr;
    }
    frequency_ = frequency;
    format_ = format;
    channelCount_ = channels;
  }
  for (SoundFile& sound : sounds_) prepare(sound);
  lastSound_ = SDL_GetTicks64();
  return true;
}

void SdlAudio::close() {
  Mix_HaltChannel(-1);
  stopStream();
  // A stream decodes for the device it was opened on; it is opened again from its bytes.
  for (SoundFile& sound : sounds_) {
    if (sound.music) Mix_FreeMusic(sound.music);
    sound.music = nullptr;
  }
  Mix_CloseAudio();
  open_ = false;
}

void SdlAudio::prepare(SoundFile& sound) {
  if (ready(sound) || sound.failed) return;
  const std::string path = (std::filesystem::path(assetDir_) / sound.name).string();
  std::string why;
  if (!sound.streamed) {
    sound.chunk = loadSoundFile(path, why);
  } else {
    if (sound.bytes.empty()) {
      if (auto bytes = readSmallFile(path, {kMaxSoundFileBytes}, why))
        sound.bytes = std::move(*bytes);
    }
    if (why.empty()) {
      sound.music = openSoundStream(sound.bytes, why);
      if (!sound.music) sound.bytes = std::string();
    }
  }
  if (ready(sound)) {
    sound.missing = false;
    return;
  }
  sound.missing = isNotFound(why);
  sound.failed = !sound.missing;
  // A file not there yet is waited for quietly while more files may come; a missing file is
  // said once, and one that is there but unreadable once and never read again.
  const bool said = sound.missing && sound.missingSaid;
  if (!said && !(sound.missing && moreFilesComing_)) {
    std::fprintf(stderr, "zorna-quiz: cannot load sound %s: %s\n", path.c_str(), why.c_str());
    sound.missingSaid = sound.missing;
  }
}

void SdlAudio::filesArrived() {
  moreFilesComing_ = false;
  if (!open_) return;  // looked for when the device opens
  for (SoundFile& sound : sounds_) {
    if (sound.missing) prepare(sound);
  }
}

void SdlAudio::warmUp() {
  ensureOpen();
}

std::optional<Ms> SdlAudio::closeWhenSilent() {
  if (!open_) return std::nullopt;
  const std::uint64_t now = SDL_GetTicks64();
  // A paused channel counts as playing: it may be resumed.
  if (Mix_Playing(-1) > 0 || Mix_PlayingMusic()) {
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

Audio::Sound SdlAudio::add(const std::string& file, bool streamed) {
  SoundFile sound;
  sound.name = file;
  sound.streamed = streamed;
  sounds_.push_back(std::move(sound));
  if (open_) prepare(sounds_.back());
  return static_cast<Sound>(sounds_.size() - 1);
}

Audio::Sound SdlAudio::load(const std::string& file) {
  return add(file, false);
}

Audio::Sound SdlAudio::loadStreamed(const std::string& file) {
  return add(file, true);
}

void SdlAudio::play(Sound sound, int channel, Ms duration) {
  if (sound < 0 || sound >= static_cast<Sound>(sounds_.size()) || !ensureOpen()) return;
  SoundFile& file = sounds_[static_cast<std::size_t>(sound)];
  // A file that was missing is looked for again: it may have arrived since.
  if (!ready(file) && file.missing) prepare(file);
  if (!ready(file)) return;
  if (file.streamed) {
    playStream(file, channel, duration);
    return;
  }
  // A new sound on the stream's channel replaces it there.
  if (channel != kAnyChannel && streamOn(channel)) stopStream();
  int mixChannel = channel == kAnyChannel ? -1 : channel;
  const int playing = Mix_PlayChannelTimed(mixChannel, file.chunk, 0,
                                           duration < 0 ? -1 : static_cast<int>(duration));
  // A sound started while the window is in the background waits for it to come back.
  if (playing >= 0 && inBackground_) Mix_Pause(playing);
  lastSound_ = SDL_GetTicks64();
}

void SdlAudio::playStream(SoundFile& sound, int channel, Ms duration) {
  if (channel != kAnyChannel) Mix_HaltChannel(channel);
  // Stopped first: the mixer waits for another stream still fading out to end before it starts
  // this one, holding the game (and a page's only thread) for the rest of that fade, or for
  // ever while it is paused.
  stopStream();
  stream_.channel = channel;
  Mix_VolumeMusic(streamLevel());
  if (Mix_PlayMusic(sound.music, 0) != 0) {
    std::fprintf(stderr, "zorna-quiz: cannot play sound %s: %s\n", sound.name.c_str(),
                 Mix_GetError());
    return;
  }
  const std::uint64_t now = SDL_GetTicks64();
  stream_.on = true;
  // As on a channel, a length of 0 or less plays the whole sound.
  if (duration > 0) stream_.cutOff = now + static_cast<std::uint64_t>(duration);
  if (inBackground_) {
    Mix_PauseMusic();
    stream_.paused = true;
    stream_.pausedAt = now;
  }
  lastSound_ = now;
}

bool SdlAudio::streamOn(int channel) const {
  return stream_.on && (channel < 0 || channel == stream_.channel);
}

void SdlAudio::stopStream() {
  if (open_ && stream_.on) Mix_HaltMusic();
  stream_ = Stream{};
}

int SdlAudio::channelLevel(int channel) const {
  return channel >= 0 && channel < kChannels ? volumes_[static_cast<std::size_t>(channel)]
                                             : MIX_MAX_VOLUME;
}

int SdlAudio::streamLevel() const {
  // The master volume the mute sets leaves the music stream alone: the mute is applied here.
  return muted_ ? 0 : channelLevel(stream_.channel);
}

void SdlAudio::cutOffDue() {
  if (!open_ || !stream_.on || stream_.paused || stream_.cutOff == 0) return;
  if (SDL_GetTicks64() >= stream_.cutOff) stopStream();
}

std::optional<Ms> SdlAudio::untilCutOff() const {
  if (!open_ || !stream_.on || stream_.paused || stream_.cutOff == 0) return std::nullopt;
  const std::uint64_t now = SDL_GetTicks64();
  return now >= stream_.cutOff ? 0 : static_cast<Ms>(stream_.cutOff - now);
}

void SdlAudio::setVolume(int channel, double volume) {
  const int level = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME));
  // Kept for every channel, so a device opened later plays at the volumes set.
  for (int c = 0; c < kChannels; ++c) {
    if (channel < 0 || c == channel) volumes_[static_cast<std::size_t>(c)] = level;
  }
  if (!open_) return;
  Mix_Volume(channel, level);
  if (streamOn(channel)) Mix_VolumeMusic(streamLevel());
}

void SdlAudio::fadeOut(int channel, Ms duration) {
  if (!open_) return;
  Mix_FadeOutChannel(channel, static_cast<int>(duration));
  // As a channel does: a silent one or one already fading out keeps its course.
  if (streamOn(channel) && Mix_PlayingMusic() && channelLevel(stream_.channel) > 0 &&
      Mix_FadingMusic() != MIX_FADING_OUT) {
    Mix_FadeOutMusic(static_cast<int>(duration));
  }
}

void SdlAudio::rewind(int channel) {
  // A stopped channel starts from the beginning when played again; nothing more to do here.
  (void)channel;
}

void SdlAudio::stop(int channel) {
  if (!open_) return;
  Mix_HaltChannel(channel);
  if (streamOn(channel)) stopStream();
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
  const bool pause = gamePaused_ || inBackground_;
  if (pause) {
    Mix_Pause(-1);
  } else {
    Mix_Resume(-1);
  }
  if (!stream_.on || pause == stream_.paused) return;
  // The cut-off counts playing time only, as a paused channel's does.
  const std::uint64_t now = SDL_GetTicks64();
  if (pause) {
    Mix_PauseMusic();
    stream_.pausedAt = now;
  } else {
    Mix_ResumeMusic();
    if (stream_.cutOff != 0) stream_.cutOff += now - stream_.pausedAt;
  }
  stream_.paused = pause;
}

void SdlAudio::setMuted(bool muted) {
  muted_ = muted;
  if (!open_) return;
  Mix_MasterVolume(muted ? 0 : MIX_MAX_VOLUME);
  if (stream_.on) Mix_VolumeMusic(streamLevel());
}

}  // namespace zq
