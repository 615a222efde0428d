#pragma once

#include "platform/types.h"

struct SDL_Window;

namespace zq {

// SDL draws a window for the size it asked for, at once; carrying out a fullscreen request is
// the window manager's job. Without one on X11 the window keeps its old size while the game
// draws for the whole screen, cut off at the right and bottom, and back from fullscreen it keeps
// the screen's size. After each fullscreen change this gives the window itself the size it
// should have, where no window manager will: the screen's, or `windowed` (its size before
// fullscreen). Elsewhere (a window manager, Wayland, another system) it does nothing.
void fitWindowToItsDrawing(SDL_Window* window, Size windowed);

}  // namespace zq
