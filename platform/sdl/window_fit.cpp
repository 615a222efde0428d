/*
 * Compares the size the X server reports for the window with the intended one and corrects a
 * mismatch when no window manager is found. A windowed size goes through SDL, a fullscreen one
 * straight to Xlib. Builds without X11 get an empty function.
 */
#include "platform/sdl/window_fit.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(ZQ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace zq {

#if defined(ZQ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Whether a window manager of today's kind runs: it names its check window on the root.
bool windowManagerRuns(Display* display) {
  // True means look up only: if the atom does not exist, no window can carry the property, and
  // none is created.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* value = nullptr;
  const bool named =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &items, &left, &value) == Success &&
      type == XA_WINDOW && items == 1;
  // Xlib can return memory even when the type or count is not the one wanted, so it is freed
  // either way.
  if (value) XFree(value);
  return named;
}

}  // namespace

void fitWindowToItsDrawing(SDL_Window* window, Size windowed) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct before filling it in, so it must be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  if (windowManagerRuns(display)) return;
  XWindowAttributes real;
  if (!XGetWindowAttributes(display, xwindow, &real)) return;
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) {
    // SDL resizes a window that is not fullscreen itself, and then draws for that size.
    if (windowed.w > 0 && windowed.h > 0 && (real.width != windowed.w || real.height != windowed.h))
      SDL_SetWindowSize(window, windowed.w, windowed.h);
    return;
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_Rect bounds;
  if ((real.width == w && real.height == h) ||
      SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0)
    return;
  // SDL already records w by h as the window's size, so the X window itself is resized and moved
  // to the display's corner.
  XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, static_cast<unsigned>(w),
                    static_cast<unsigned>(h));
  // Xlib buffers requests; flushing sends this one now.
  XFlush(display);
}

#else

void fitWindowToItsDrawing(SDL_Window*, Size) {}

#endif

}  // namespace zq
