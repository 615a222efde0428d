// Trims a picture's fully transparent margins and stores what is left as PNG with its place on
// the original canvas: a "vpAg" chunk (canvas width and height) and an "oFFs" chunk (offset),
// both in pixels. The game draws it exactly where the whole canvas would have put it, and
// decodes and holds a fraction of the pixels.
//
//   zq_trim_png IN.png OUT.png
//   zq_trim_png --place-like TRIMMED.png PIXELS.png OUT.png
//
// The second form writes PIXELS (the trimmed picture after another tool re-encoded it, which
// may drop the chunks) with the placement recorded in TRIMMED. OUT is written under a temporary
// name and renamed into place. Diagnostics go to stderr.

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kSignature = 8;

std::uint32_t crc32(const unsigned char* data, std::size_t n) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xffffffffu;
}

void putBigEndian(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

std::uint32_t bigEndianAt(const Bytes& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | bytes[at + i];
  return v;
}

// A chunk of two 32-bit numbers and a unit byte of 0 (pixels).
Bytes placementChunk(const char* type, std::uint32_t a, std::uint32_t b) {
  Bytes body(type, type + 4);
  putBigEndian(body, a);
  putBigEndian(body, b);
  body.push_back(0);
  Bytes chunk;
  putBigEndian(chunk, 9);
  chunk.insert(chunk.end(), body.begin(), body.end());
  putBigEndian(chunk, crc32(body.data(), body.size()));
  return chunk;
}

struct Chunk {
  std::string type;
  std::size_t at, size;  // the whole chunk: length, type, data and CRC
};

// The chunks of a PNG file, in order; nothing when it is no well-formed PNG.
std::optional<std::vector<Chunk>> chunksOf(const Bytes& png) {
  static const unsigned char signature[kSignature] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < kSignature || std::memcmp(png.data(), signature, kSignature) != 0) return {};
  std::vector<Chunk> chunks;
  std::size_t at = kSignature;
  while (at + 12 <= png.size()) {
    const std::size_t size = std::size_t{12} + bigEndianAt(png, at);
    if (size > png.size() - at) return {};
    chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                  png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                      at, size});
    at += size;
  }
  if (at != png.size() || chunks.empty() || chunks.front().type != "IHDR") return {};
  return chunks;
}

std::optional<Bytes> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `png` with `placement` (whole chunks) right after its header chunk and any placement chunks
// of its own dropped, written to OUT through a temporary file.
bool writeWithPlacement(const Bytes& png, const Bytes& placement, const std::string& out) {
  auto chunks = chunksOf(png);
  if (!chunks) return false;
  Bytes written(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(kSignature));
  for (const Chunk& c : *chunks) {
    if (c.type == "vpAg" || c.type == "oFFs") continue;
    written.insert(written.end(), png.begin() + static_cast<std::ptrdiff_t>(c.at),
                   png.begin() + static_cast<std::ptrdiff_t>(c.at + c.size));
    if (c.type == "IHDR") written.insert(written.end(), placement.begin(), placement.end());
  }
  const std::string temp = out + ".part";
  std::ofstream file(temp, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(written.data()),
             static_cast<std::streamsize>(written.size()));
  file.close();
  if (!file || std::rename(temp.c_str(), out.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

int trim(const std::string& in, const std::string& out) {
  SDL_Surface* loaded = IMG_Load(in.c_str());
  SDL_Surface* image =
      loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  SDL_FreeSurface(loaded);
  if (!image) {
    std::fprintf(stderr, "trim_png: cannot read %s: %s\n", in.c_str(), IMG_GetError());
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
  const std::string pixels = out + ".pixels";
  bool written = trimmed && SDL_BlitSurface(image, &part, trimmed, nullptr) == 0 &&
                 IMG_SavePNG(trimmed, pixels.c_str()) == 0;
  if (written) {
    Bytes placement = placementChunk("vpAg", static_cast<std::uint32_t>(image->w),
                                     static_cast<std::uint32_t>(image->h));
    Bytes offset = placementChunk("oFFs", static_cast<std::uint32_t>(part.x),
                                  static_cast<std::uint32_t>(part.y));
    placement.insert(placement.end(), offset.begin(), offset.end());
    auto png = readFile(pixels);
    written = png && writeWithPlacement(*png, placement, out);
  }
  std::remove(pixels.c_str());
  SDL_FreeSurface(trimmed);
  SDL_FreeSurface(image);
  if (!written) {
    std::fprintf(stderr, "trim_png: cannot write %s: %s\n", out.c_str(), SDL_GetError());
    return 1;
  }
  return 0;
}

int placeLike(const std::string& trimmed, const std::string& pixels, const std::string& out) {
  auto from = readFile(trimmed);
  auto chunks = from ? chunksOf(*from) : std::nullopt;
  Bytes placement;
  for (const Chunk& c : chunks ? *chunks : std::vector<Chunk>{}) {
    if (c.type == "vpAg" || c.type == "oFFs") {
      placement.insert(placement.end(), from->begin() + static_cast<std::ptrdiff_t>(c.at),
                       from->begin() + static_cast<std::ptrdiff_t>(c.at + c.size));
    }
  }
  if (placement.empty()) {
    std::fprintf(stderr, "trim_png: %s records no placement\n", trimmed.c_str());
    return 1;
  }
  auto png = readFile(pixels);
  if (!png || !writeWithPlacement(*png, placement, out)) {
    std::fprintf(stderr, "trim_png: cannot write %s from %s\n", out.c_str(), pixels.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return trim(argv[1], argv[2]);
  if (argc == 5 && std::string(argv[1]) == "--place-like") {
    return placeLike(argv[2], argv[3], argv[4]);
  }
  std::fprintf(stderr, "usage: %s IN.png OUT.png | --place-like TRIMMED.png PIXELS.png OUT.png\n",
               argc > 0 ? argv[0] : "trim_png");
  return 2;
}
