#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace zq {

// The platform SDL runs on ("Linux", "Windows", "Emscripten"...), which a host plays as when
// the player names none.
inline std::string sdlPlatformName() {
  return SDL_GetPlatform();
}

}  // namespace zq
