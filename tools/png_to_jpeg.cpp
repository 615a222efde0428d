// Converts a PNG (or any image SDL2_image reads) to a baseline JPEG.
//
//   zq_png_to_jpeg IN.png OUT.jpg [QUALITY]    QUALITY 1..100, default 88
//
// The JPEG is written next to OUT under a temporary name and renamed into place, so an
// interrupted bake never leaves a half-written image behind. Diagnostics go to stderr.

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s IN.png OUT.jpg [QUALITY]\n",
                 argc > 0 ? argv[0] : "png_to_jpeg");
    return 2;
  }
  const int quality = argc == 4 ? std::atoi(argv[3]) : 88;
  if (quality < 1 || quality > 100) {
    std::fprintf(stderr, "png_to_jpeg: quality must be 1..100, not %s\n", argv[3]);
    return 2;
  }
  if ((IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & (IMG_INIT_PNG | IMG_INIT_JPG)) !=
      (IMG_INIT_PNG | IMG_INIT_JPG)) {
    std::fprintf(stderr, "png_to_jpeg: %s\n", IMG_GetError());
    return 1;
  }
  int status = 0;
  SDL_Surface* image = IMG_Load(argv[1]);
  if (!image) {
    std::fprintf(stderr, "png_to_jpeg: cannot read %s: %s\n", argv[1], IMG_GetError());
    status = 1;
  } else {
    // JPEG has no alpha: hand the encoder plain RGB (the pictures baked to JPEG are opaque).
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_RGB24, 0);
    const std::string temp = std::string(argv[2]) + ".part";
    if (!rgb) {
      std::fprintf(stderr, "png_to_jpeg: %s\n", SDL_GetError());
      status = 1;
    } else if (IMG_SaveJPG(rgb, temp.c_str(), quality) != 0) {
      std::fprintf(stderr, "png_to_jpeg: cannot write %s: %s\n", temp.c_str(), IMG_GetError());
      std::remove(temp.c_str());
      status = 1;
    } else if (std::rename(temp.c_str(), argv[2]) != 0) {
      std::perror("png_to_jpeg: rename");
      std::remove(temp.c_str());
      status = 1;
    }
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(image);
  }
  IMG_Quit();
  return status;
}
