// Trims a picture's fully transparent margins and stores what is left as PNG with its place on
// the original canvas: a "vpAg" chunk (canvas width and height) and an "oFFs" chunk (offset),
// both in pixels. The game draws it exactly where the whole canvas would have put it, and
// decodes and holds a fraction of the pixels.
//
//   zq_trim_png IN.png OUT.png
//
// OUT is written under a temporary name and renamed into place. Diagnostics go to stderr.

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint32_t crc32(const unsigned char* data, std::size_t n) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

void putBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

// A chunk of two 32-bit numbers and a unit byte of 0 (pixels).
std::vector<unsigned char> placementChunk(const char* type, std::uint32_t a, std::uint32_t b) {
  std::vector<unsigned char> body(type, type + 4);
  putBigEndian(body, a);
  putBigEndian(body, b);
  body.push_back(0);
  std::vector<unsigned char> chunk;
  putBigEndian(chunk, 9);
  chunk.insert(chunk.end(), body.begin(), body.end());
  putBigEndian(chunk, crc32(body.data(), body.size()));
  return chunk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.png OUT.png\n", argc > 0 ? argv[0] : "trim_png");
    return 2;
  }
  SDL_Surface* loaded = IMG_Load(argv[1]);
  SDL_Surface* image =
      loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  SDL_FreeSurface(loaded);
  if (!image) {
    std::fprintf(stderr, "trim_png: cannot read %s: %s\n", argv[1], IMG_GetError());
    return 1;
  }
  int left = image->w, right = -1, top = image->h, bottom = -1;
  for (int y = 0; y < image->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(
        static_cast<const Uint8*>(image->pixels) + static_cast<std::ptrdiff_t>(y) * image->pitch);
    for (int x = 0; x < image->w; ++x) {
      if ((row[x] >> 24) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = y;
    }
  }
  if (right < 0) left = right = top = bottom = 0;  // nothing visible: keep one pixel
  SDL_Rect part{left, top, right - left + 1, bottom - top + 1};
  SDL_Surface* trimmed =
      SDL_CreateRGBSurfaceWithFormat(0, part.w, part.h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
  const std::string temp = std::string(argv[2]) + ".part";
  int status = 0;
  if (!trimmed || SDL_BlitSurface(image, &part, trimmed, nullptr) != 0 ||
      IMG_SavePNG(trimmed, temp.c_str()) != 0) {
    std::fprintf(stderr, "trim_png: cannot write %s: %s\n", temp.c_str(), SDL_GetError());
    status = 1;
  } else {
    // The placement goes right after the header chunk (8 bytes of signature, 25 of IHDR).
    std::ifstream in(temp, std::ios::binary);
    std::vector<unsigned char> png((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    in.close();
    const std::size_t afterHeader = 8 + 25;
    if (png.size() < afterHeader) {
      status = 1;
    } else {
      auto canvas = placementChunk("vpAg", static_cast<std::uint32_t>(image->w),
                                   static_cast<std::uint32_t>(image->h));
      auto offset = placementChunk("oFFs", static_cast<std::uint32_t>(part.x),
                                   static_cast<std::uint32_t>(part.y));
      png.insert(png.begin() + afterHeader, offset.begin(), offset.end());
      png.insert(png.begin() + afterHeader, canvas.begin(), canvas.end());
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()),
                static_cast<std::streamsize>(png.size()));
      status = out ? 0 : 1;
    }
    if (status == 0 && std::rename(temp.c_str(), argv[2]) != 0) status = 1;
    if (status != 0) {
      std::fprintf(stderr, "trim_png: cannot write %s\n", argv[2]);
      std::remove(temp.c_str());
    }
  }
  SDL_FreeSurface(trimmed);
  SDL_FreeSurface(image);
  return status;
}
