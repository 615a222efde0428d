/*
 * Sorts one SDL key press into a window command or a game command by its symbol and modifiers, and
 * holds no state. The two lookups never both answer for the same press, so a caller may ask them
 * in either order. Shift is not looked at, so Shift+M still mutes.
 */
#include "platform/sdl/keys.h"

namespace zq {

namespace {
bool isEnter(SDL_Keycode sym) {
  return sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
}
}  // namespace

std::optional<DesktopKey> desktopKeyFor(const SDL_Keysym& key) {
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool otherModifier = (key.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
  if (otherModifier) return std::nullopt;
  if (key.sym == SDLK_F11 && !alt) return DesktopKey::Fullscreen;
  // Alt decides who gets Enter: alone it falls through to nullopt here and gameKeyFor gives Main,
  // with Alt it is refused there.
  if (isEnter(key.sym) && alt) return DesktopKey::Fullscreen;
  if (key.sym == SDLK_m && !alt) return DesktopKey::Mute;
  return std::nullopt;
}

std::optional<GameKey> gameKeyFor(const SDL_Keysym& key) {
  if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return std::nullopt;
  switch (key.sym) {
    case SDLK_1:
    case SDLK_KP_1:
      return GameKey::Answer1;
    case SDLK_2:
    case SDLK_KP_2:
      return GameKey::Answer2;
    case SDLK_3:
    case SDLK_KP_3:
      return GameKey::Answer3;
    case SDLK_4:
    case SDLK_KP_4:
      return GameKey::Answer4;
    case SDLK_s:
      return GameKey::Skip;
    case SDLK_r:
      return GameKey::Remove;
    case SDLK_h:
      return GameKey::Hint;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
      return GameKey::Main;
    case SDLK_ESCAPE:
      return GameKey::Back;
    default:
      return std::nullopt;
  }
}

}  // namespace zq
