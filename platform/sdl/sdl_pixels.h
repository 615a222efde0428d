#pragma once

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "platform/sdl/jpeg_scaler.h"

namespace zq {

// Owners of SDL surfaces and textures: each holds one or none, and frees it exactly once,
// when it goes or is given another. A surface made over memory it does not own (a locked
// texture's, a window into another surface) frees only its header.
struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct TextureDestroy {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using UniqueSurface = std::unique_ptr<SDL_Surface, SurfaceFree>;
using UniqueTexture = std::unique_ptr<SDL_Texture, TextureDestroy>;

// An empty surface of 32-bit pixels.
inline UniqueSurface newSurface(int w, int h, Uint32 format) {
  return UniqueSurface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
}

// A surface of 32-bit pixels left as the allocator gives them, for a caller that writes every
// one: clearing a screen of pixels first costs a phone's CPU tens of milliseconds. The surface
// owns its pixels, and SDL_FreeSurface frees them with it.
inline UniqueSurface newUnclearedSurface(int w, int h, Uint32 format) {
  if (w <= 0 || h <= 0 || w > SDL_MAX_SINT32 / 4 / h) {
    SDL_SetError("no surface of %d x %d pixels", w, h);
    return nullptr;
  }
  const int pitch = w * 4;
  void* pixels = SDL_malloc(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h));
  if (!pixels) {
    SDL_OutOfMemory();
    return nullptr;
  }
  UniqueSurface surface(SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, format));
  if (!surface) {
    SDL_free(pixels);
    return nullptr;
  }
  surface->flags &= ~static_cast<Uint32>(SDL_PREALLOC);  // freed by SDL_FreeSurface
  return surface;
}

// A surface over 32-bit pixels owned elsewhere, which must outlive it.
inline UniqueSurface surfaceOver(void* pixels, int w, int h, int pitch, Uint32 format) {
  return UniqueSurface(SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, format));
}

// The rows of a 32-bit surface, for the scaler.
inline PixelRows rowsOf(SDL_Surface& surface) {
  return {static_cast<std::uint32_t*>(surface.pixels), surface.w, surface.h, surface.pitch};
}

// The bytes of w x h 32-bit pixels.
inline std::size_t pixelBytes(int w, int h) {
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
}

// An opacity as SDL's alpha.
inline Uint8 alphaOf(double opacity) {
  return static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

}  // namespace zq
