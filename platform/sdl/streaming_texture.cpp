/*
 * Makes an SDL texture from pixels a caller draws, either in the locked memory of a streaming
 * texture or in a surface that SDL then copies. Scaling is one such draw, and is skipped when the
 * size already matches.
 */
#include "platform/sdl/streaming_texture.h"

namespace zq {

WrittenTexture writeTexture(SDL_Renderer* renderer, bool direct, Uint32 format, int w, int h,
                            const std::function<bool(SDL_Surface& pixels)>& draw) {
  WrittenTexture out;
  if (direct) {
    UniqueTexture texture(SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h));
    void* memory = nullptr;
    int pitch = 0;
    if (!texture || SDL_LockTexture(texture.get(), nullptr, &memory, &pitch) != 0) return out;
    bool drawn = false;
    if (UniqueSurface pixels = surfaceOver(memory, w, h, pitch, format)) {
      drawn = draw(*pixels);
      // Set only once `draw` has run; if no surface could be laid over the memory, the flag stays
      // clear.
      out.drawFailed = !drawn;
    }
    SDL_UnlockTexture(texture.get());
    // After a failed draw the texture is not moved out, so it is destroyed on return.
    if (drawn) out.texture = std::move(texture);
    return out;
  }
  UniqueSurface pixels = newUnclearedSurface(w, h, format);
  if (!pixels) return out;
  if (!draw(*pixels)) {
    out.drawFailed = true;
    return out;
  }
  out.texture.reset(SDL_CreateTextureFromSurface(renderer, pixels.get()));
  return out;
}

WrittenTexture textureOfPixels(SDL_Renderer* renderer, bool direct, SDL_Surface& pixels, int w,
                               int h, const std::function<void(const SDL_Surface& pixels)>& look) {
  if (pixels.w == w && pixels.h == h) {
    if (look) look(pixels);
    return {UniqueTexture(SDL_CreateTextureFromSurface(renderer, &pixels))};
  }
  return writeTexture(renderer, direct, pixels.format->format, w, h, [&](SDL_Surface& target) {
    // SDL's linear stretch needs both surfaces in one 32-bit format, so the target takes its
    // format from `pixels`.
    if (SDL_SoftStretchLinear(&pixels, nullptr, &target, nullptr) != 0) return false;
    if (look) look(target);
    return true;
  });
}

}  // namespace zq
