// Reaches SDL in two ways a scan of the source text misses: a header named through a macro, and
// a function's address rather than a call. Nothing calls it; linked whole with the core, it must
// still fail the link check.
#define ZQ_HIDDEN_HEADER <SDL2/SDL_timer.h>
#include ZQ_HIDDEN_HEADER

namespace zq {

unsigned (*plantedSdlReference())() {
  return &::SDL_GetTicks;
}

}  // namespace zq
