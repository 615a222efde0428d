// Lays pictures of one size over black, in order, each at its opacity, and writes the result
// as one baseline JPEG: a screen's backdrop made once at build time instead of at every start.
//
//   zq_bake_backdrop OUT.jpg QUALITY PICTURE OPACITY [PICTURE OPACITY ...]
//
// Each picture is any image SDL2_image reads; its own transparency counts as well as its
// opacity (0..1). The layers are mixed in floating point and rounded once, at the end. The
// JPEG is written under a temporary name and renamed into place, so an interrupted bake never
// leaves a half-written picture behind. Diagnostics go to stderr.

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Mixes `picture` (any format) into `mix` (three floats a pixel) at `opacity`. False, with
// the reason on stderr, when its size is not the mix's.
bool layOver(std::vector<float>& mix, int w, int h, SDL_Surface* picture, float opacity,
             const char* name) {
  if (picture->w != w || picture->h != h) {
    std::fprintf(stderr, "bake_backdrop: %s is %dx%d, not %dx%d like the first picture\n", name,
                 picture->w, picture->h, w, h);
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_ABGR8888, 0);
  if (!rgba) {
    std::fprintf(stderr, "bake_backdrop: %s: %s\n", name, SDL_GetError());
    return false;
  }
  for (int y = 0; y < h; ++y) {
    const auto* row =
        static_cast<const Uint8*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
    float* out = mix.data() + static_cast<std::ptrdiff_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      const Uint8* p = row + static_cast<std::ptrdiff_t>(4) * x;  // R, G, B, A in memory
      const float a = opacity * static_cast<float>(p[3]) / 255.0F;
      for (int c = 0; c < 3; ++c) out[3 * x + c] += (static_cast<float>(p[c]) - out[3 * x + c]) * a;
    }
  }
  SDL_FreeSurface(rgba);
  return true;
}

bool writeJpeg(const std::vector<float>& mix, int w, int h, int quality, const std::string& path) {
  SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (!rgb) {
    std::fprintf(stderr, "bake_backdrop: %s\n", SDL_GetError());
    return false;
  }
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<Uint8*>(rgb->pixels) + static_cast<std::ptrdiff_t>(y) * rgb->pitch;
    const float* in = mix.data() + static_cast<std::ptrdiff_t>(y) * w * 3;
    for (int i = 0; i < 3 * w; ++i) row[i] = static_cast<Uint8>(std::lround(in[i]));
  }
  const std::string temp = path + ".part";
  bool written = IMG_SaveJPG(rgb, temp.c_str(), quality) == 0;
  if (!written) {
    std::fprintf(stderr, "bake_backdrop: cannot write %s: %s\n", temp.c_str(), IMG_GetError());
  } else if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::perror("bake_backdrop: rename");
    written = false;
  }
  if (!written) std::remove(temp.c_str());
  SDL_FreeSurface(rgb);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: %s OUT.jpg QUALITY PICTURE OPACITY [PICTURE OPACITY ...]\n",
                 argc > 0 ? argv[0] : "bake_backdrop");
    return 2;
  }
  const int quality = std::atoi(argv[2]);
  if (quality < 1 || quality > 100) {
    std::fprintf(stderr, "bake_backdrop: quality must be 1..100, not %s\n", argv[2]);
    return 2;
  }
  std::vector<float> opacities;
  for (int i = 4; i < argc; i += 2) {
    char* end = nullptr;
    const float opacity = std::strtof(argv[i], &end);
    if (end == argv[i] || *end != '\0' || !(opacity >= 0 && opacity <= 1)) {
      std::fprintf(stderr, "bake_backdrop: opacity must be 0..1, not %s\n", argv[i]);
      return 2;
    }
    opacities.push_back(opacity);
  }
  if ((IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & (IMG_INIT_PNG | IMG_INIT_JPG)) !=
      (IMG_INIT_PNG | IMG_INIT_JPG)) {
    std::fprintf(stderr, "bake_backdrop: %s\n", IMG_GetError());
    return 1;
  }
  std::vector<float> mix;
  int w = 0, h = 0;
  bool ok = true;
  for (std::size_t layer = 0; ok && layer < opacities.size(); ++layer) {
    const char* name = argv[3 + 2 * layer];
    SDL_Surface* picture = IMG_Load(name);
    if (!picture) {
      std::fprintf(stderr, "bake_backdrop: cannot read %s: %s\n", name, IMG_GetError());
      ok = false;
      break;
    }
    if (layer == 0) {
      w = picture->w;
      h = picture->h;
      mix.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0.0F);  // black
    }
    ok = layOver(mix, w, h, picture, opacities[layer], name);
    SDL_FreeSurface(picture);
  }
  ok = ok && writeJpeg(mix, w, h, quality, argv[1]);
  IMG_Quit();
  return ok ? 0 : 1;
}
