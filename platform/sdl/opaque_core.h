#pragma once

#include <SDL.h>

namespace zq {

// The largest rectangle of fully opaque pixels through a picture's middle column, in the
// picture's own pixels; empty (w = h = 0) when its middle pixel is not opaque or the rectangle
// is too small to pay for drawing the picture in pieces. `pixels` are 32-bit with alpha (ARGB).
//
// A picture drawn at full opacity is then copied in two kinds of piece: this rectangle without
// blending, which for a button face is most of its pixels, and the frame of pixels around it
// blended as before. A blended copy reads every pixel under it; a plain copy only writes.
SDL_Rect opaqueCore(const SDL_Surface& pixels);

// The pieces of a w x h picture around `core` (inside it): the rows above and below it at the
// picture's full width, then the columns to its left and right beside it. Empty pieces are
// left out; returns how many were written to `around`.
int piecesAround(int w, int h, const SDL_Rect& core, SDL_Rect (&around)[4]);

}  // namespace zq
