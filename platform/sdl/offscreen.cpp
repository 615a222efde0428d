/*
 * Draws the engine's screen into a surface in memory with SDL's software renderer and saves it as
 * a PNG. Each writePng makes its own surface and renderer, while the fonts live as long as the
 * SoftwareRenderer and are also handed out as its text measurer. The encoder writes through
 * stringWriter into a string, which then goes to disk in one durable write.
 */
#include "platform/sdl/offscreen.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <utility>

#include "platform/durable_file.h"
#include "platform/sdl/renderer.h"

namespace zq {

namespace {

class SoftwareRenderer : public OffscreenRenderer {
 public:
  explicit SoftwareRenderer(std::string assetDir)
      : assetDir_(std::move(assetDir)), fonts_(assetDir_) {}

  TextMeasurer& measurer() override { return fonts_; }
  bool writePng(Engine& engine, Size size, const std::string& path) override;

 private:
  // Must stay declared before fonts_: members are initialised in this order, and fonts_ is built
  // from assetDir_ after the parameter has been moved from.
  std::string assetDir_;
  FontSet fonts_;
  TemporaryNames names_;
};

// An SDL stream that appends what is written to a string, for encoding into memory.
SDL_RWops* stringWriter(std::string& out) {
  // The stream holds only a pointer to the string, so the string must outlive it.
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->hidden.unknown.data1 = &out;
  rw->size = [](SDL_RWops* self) -> Sint64 {
    return static_cast<Sint64>(static_cast<std::string*>(self->hidden.unknown.data1)->size());
  };
  // Only where the stream is: the encoder asks, and never goes back.
  rw->seek = [](SDL_RWops* self, Sint64 offset, int whence) -> Sint64 {
    // Writes only append, so the size is also the position: after 8 bytes, seeking to 8 from the
    // start gives 8, and seeking to 0 is an error.
    const auto end =
        static_cast<Sint64>(static_cast<std::string*>(self->hidden.unknown.data1)->size());
    if ((whence == RW_SEEK_CUR || whence == RW_SEEK_END) && offset == 0) return end;
    if (whence == RW_SEEK_SET && offset == end) return end;
    return SDL_SetError("cannot seek in a picture being encoded");
  };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
    static_cast<std::string*>(self->hidden.unknown.data1)
        ->append(static_cast<const char*>(data), size * count);
    // SDL counts objects here, not bytes: size 4 and count 10 append 40 bytes and return 10.
    return count;
  };
  rw->close = [](SDL_RWops* self) -> int {
    SDL_FreeRW(self);
    return 0;
  };
  return rw;
}

bool SoftwareRenderer::writePng(Engine& engine, Size size, const std::string& path) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    std::fprintf(stderr, "zorna-quiz: screenshot surface: %s\n", SDL_GetError());
    return false;
  }
  bool ok = false;
  if (SDL_Renderer* soft = SDL_CreateSoftwareRenderer(surface)) {
    {
      // The inner block ends this Renderer, and the textures it owns, before SDL_DestroyRenderer
      // below frees the renderer they belong to.
      Renderer renderer(soft, assetDir_, fonts_);
      renderer.draw(engine);
    }
    // SDL may still hold queued draws; presenting runs them, so the surface has its pixels before
    // it is encoded.
    SDL_RenderPresent(soft);
    // Encoded whole in memory, then written as the boxes are: a full disk or a failing write
    // leaves whatever stood at the path, never a truncated picture.
    std::string png;
    SDL_RWops* out = stringWriter(png);
    // The 1 has SDL_image close the stream, which frees it but not the string.
    if (!out || IMG_SavePNG_RW(surface, out, 1) != 0) {
      std::fprintf(stderr, "zorna-quiz: cannot encode %s: %s\n", path.c_str(), IMG_GetError());
    } else if (DurableWrite written = writeFileDurably(path, png, names_, 0666); !written) {
      std::fprintf(stderr, "zorna-quiz: cannot write %s (%s)\n", path.c_str(),
                   written.why().c_str());
    } else {
      ok = true;
    }
    SDL_DestroyRenderer(soft);
  } else {
    std::fprintf(stderr, "zorna-quiz: software renderer: %s\n", SDL_GetError());
  }
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace

std::unique_ptr<OffscreenRenderer> makeSoftwareRenderer(const std::string& assetDir) {
  return std::make_unique<SoftwareRenderer>(assetDir);
}

}  // namespace zq
