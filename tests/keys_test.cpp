// What each key means in the window.
#include <gtest/gtest.h>

#include "platform/sdl/keys.h"

namespace zq {
namespace {

// Each row is put to both lookups, so a key claimed by one must also come back empty from the
// other: Enter with Alt has to give Fullscreen and no longer Main.
TEST(WindowKeys, EachKeyMeansOneThingAndShortcutsAreLeftAlone) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    std::optional<GameKey> game;
    std::optional<DesktopKey> desktop;
  };
  // Shift with 3 still answers and Caps Lock with R still removes, but Ctrl with S or M, and GUI
  // with 1, must give nothing in either column.
  const Case cases[] = {
      {SDLK_1, KMOD_NONE, GameKey::Answer1, {}},
      {SDLK_KP_4, KMOD_NONE, GameKey::Answer4, {}},
      {SDLK_3, KMOD_LSHIFT, GameKey::Answer3, {}},
      {SDLK_5, KMOD_NONE, {}, {}},
      {SDLK_s, KMOD_NONE, GameKey::Skip, {}},
      {SDLK_r, KMOD_CAPS, GameKey::Remove, {}},
      {SDLK_h, KMOD_NONE, GameKey::Hint, {}},
      {SDLK_RETURN, KMOD_NONE, GameKey::Main, {}},
      {SDLK_KP_ENTER, KMOD_NONE, GameKey::Main, {}},
      {SDLK_SPACE, KMOD_NONE, GameKey::Main, {}},
      {SDLK_ESCAPE, KMOD_NONE, GameKey::Back, {}},
      {SDLK_RETURN, KMOD_LALT, {}, DesktopKey::Fullscreen},
      {SDLK_KP_ENTER, KMOD_RALT, {}, DesktopKey::Fullscreen},
      {SDLK_F11, KMOD_NONE, {}, DesktopKey::Fullscreen},
      {SDLK_m, KMOD_NONE, {}, DesktopKey::Mute},
      {SDLK_m, KMOD_LCTRL, {}, {}},
      {SDLK_s, KMOD_LCTRL, {}, {}},
      {SDLK_F4, KMOD_LALT, {}, {}},
      {SDLK_1, KMOD_LGUI, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + " with modifiers " + std::to_string(c.mod));
    // Zeroed first, so the scancode stays 0 and the expected results have to come from sym and mod
    // alone.
    SDL_Keysym key{};
    key.sym = c.sym;
    key.mod = c.mod;
    EXPECT_EQ(gameKeyFor(key), c.game);
    EXPECT_EQ(desktopKeyFor(key), c.desktop);
  }
}

}  // namespace
}  // namespace zq
