#pragma once

#include <SDL.h>

#include <functional>

#include "platform/sdl/sdl_pixels.h"

namespace zq {

// A texture of w x h pixels of a 32-bit `format`, every one of whose pixels `draw` writes (it
// is handed memory that holds anything, never cleared first). With `direct`
// (the software renderer, whose textures are plain memory) it writes straight into the
// texture's own memory while it is locked, so no second copy of a full-screen picture is ever
// made; otherwise into a surface the texture is then made from.
//
// The texture comes back only when it was made and `draw` succeeded; the surface handed to
// `draw` lives only for that call. `drawFailed` tells the two failures apart: set, `draw`
// declined (for its own reason); clear with no texture, SDL could not make the texture or its
// memory, and SDL_GetError() says why.
struct WrittenTexture {
  UniqueTexture texture;
  bool drawFailed = false;
};
WrittenTexture writeTexture(SDL_Renderer* renderer, bool direct, Uint32 format, int w, int h,
                            const std::function<bool(SDL_Surface& pixels)>& draw);

// A texture of `pixels` at w x h, scaled by SDL's bilinear filter on the way. `look`, when
// given, is shown the texture's pixels once they are written.
WrittenTexture textureOfPixels(SDL_Renderer* renderer, bool direct, SDL_Surface& pixels, int w,
                               int h,
                               const std::function<void(const SDL_Surface& pixels)>& look = {});

}  // namespace zq
