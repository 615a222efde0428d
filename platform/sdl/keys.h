#pragma once

#include <SDL_keyboard.h>

#include <optional>

#include "platform/game_keys.h"

namespace zq {

// The window's own keys, which never reach the game.
enum class DesktopKey { Fullscreen, Mute };

// F11 and Alt+Enter toggle fullscreen, M mutes.
std::optional<DesktopKey> desktopKeyFor(const SDL_Keysym& key);
// 1 to 4 (and the keypad's), S, R, H, Enter or Space, Escape. A key held with Ctrl, Alt or the
// system key is left to the desktop's own shortcuts and means nothing to the game.
std::optional<GameKey> gameKeyFor(const SDL_Keysym& key);

}  // namespace zq
