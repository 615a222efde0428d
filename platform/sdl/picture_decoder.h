#pragma once

#include <SDL.h>

#include <string>

#include "platform/sdl/sdl_pixels.h"

namespace zq {

// Opaque pictures decoded and scaled away from the thread that draws (the browser's own image
// decoder, in the page), so making the next screen's pictures ahead never holds a frame, a tap
// or the sound: the renderer hands a picture over, looks again on later passes, has it put into
// its texture a band a pass once it is decoded, and takes the texture when it is whole. One
// picture at a time; beginning one drops the one before.
class PictureDecoder {
 public:
  enum class State {
    Idle,
    Decoding,
    Decoded,  // fill() puts the next band into the texture
    Done,     // take() hands the texture over
    Failed,
  };

  virtual ~PictureDecoder() = default;
  // Starts decoding the file at `path` scaled to w x h, of which the part `keep` (in those
  // pixels) is kept.
  virtual void begin(const std::string& path, int w, int h, const SDL_Rect& keep) = 0;
  virtual State state() = 0;
  // Once decoded: the next band of the picture into a texture of `renderer` the size of `keep`
  // (made with the first band). Done after the last, Failed when the texture cannot be made
  // or filled.
  virtual void fill(SDL_Renderer* renderer) = 0;
  // Once done: the whole texture, and the decoder idle again.
  virtual UniqueTexture take() = 0;
  // Drops the picture being decoded, and its texture, if any.
  virtual void cancel() = 0;

  // A picture begun before the game asked for one (the page decodes the start screen's backdrop
  // while the code compiles): whether it is still being decoded, and once it is, its texture,
  // made with `renderer`, when it is the file at `path` scaled to w x h and cut to `keep`. Asked
  // once: whatever the answer, the early picture is gone after it.
  virtual bool earlyComing() { return false; }
  virtual UniqueTexture takeEarly(SDL_Renderer* /*renderer*/, const std::string& /*path*/,
                                  int /*w*/, int /*h*/, const SDL_Rect& /*keep*/) {
    return nullptr;
  }
};

}  // namespace zq
