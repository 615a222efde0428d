/*
 * Decodes pictures and sounds from bytes in memory: images and chunks are first read whole under a
 * size limit, while a music stream works from bytes its caller holds.
 */
#include "platform/sdl/asset_files.h"

#include "platform/picture_size.h"
#include "platform/small_file.h"

namespace zq {

SDL_RWops* memoryFile(const std::string& bytes) {
  return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
}

SDL_Surface* loadImageFile(const std::string& path, std::string& why) {
  auto bytes = readSmallFile(path, {kMaxImageFileBytes}, why);
  // The header's dimensions are checked before decoding, so a small file declaring a huge picture
  // costs no pixel memory.
  if (!bytes || !pictureWithinBounds(*bytes, why)) return nullptr;
  // The 1 makes SDL close the stream, even when decoding fails.
  SDL_Surface* image = IMG_Load_RW(memoryFile(*bytes), 1);
  if (!image) why = IMG_GetError();
  return image;
}

Mix_Chunk* loadSoundFile(const std::string& path, std::string& why) {
  auto bytes = readSmallFile(path, {kMaxSoundFileBytes}, why);
  if (!bytes) return nullptr;
  // The chunk is decoded in full here, so the bytes can go afterwards.
  Mix_Chunk* chunk = Mix_LoadWAV_RW(memoryFile(*bytes), 1);
  if (!chunk) why = Mix_GetError();
  return chunk;
}

Mix_Music* openSoundStream(const std::string& bytes, std::string& why) {
  Mix_Music* music = Mix_LoadMUS_RW(memoryFile(bytes), 1);
  if (!music) why = Mix_GetError();
  return music;
}

}  // namespace zq
