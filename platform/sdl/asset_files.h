#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <string>

namespace zq {

// Asset files are read only when they are regular files of a reasonable size: a FIFO or a
// device in the asset directory never blocks the game, and a huge file is never read.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMaxSoundFileBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMaxFontFileBytes = std::size_t{32} << 20;

// Bytes in memory as an SDL stream (the bytes must outlive it).
SDL_RWops* memoryFile(const std::string& bytes);

// Decoded pixels of an image file, or null with the reason in `why`.
SDL_Surface* loadImageFile(const std::string& path, std::string& why);
// A decoded sound, or null with the reason in `why`.
Mix_Chunk* loadSoundFile(const std::string& path, std::string& why);
// A sound file's bytes opened to be decoded as they play (the bytes must outlive it), or null
// with the reason in `why`. Needs the audio device open: it decodes for the device's format.
Mix_Music* openSoundStream(const std::string& bytes, std::string& why);

}  // namespace zq
