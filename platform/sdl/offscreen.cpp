#include "platform/sdl/offscreen.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <utility>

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
  std::string assetDir_;
  FontSet fonts_;
};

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
      Renderer renderer(soft, assetDir_, fonts_);
      renderer.draw(engine);
    }
    SDL_RenderPresent(soft);
    ok = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok)
      std::fprintf(stderr, "zorna-quiz: cannot write %s: %s\n", path.c_str(), IMG_GetError());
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
