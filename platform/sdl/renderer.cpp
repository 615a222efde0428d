#include "platform/sdl/renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#if defined(ZQ_HAVE_LIBJPEG)
#include <csetjmp>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <cstdio>
#endif

#include "platform/content_area.h"
#include "platform/image_placement.h"
#include "platform/picture_size.h"
#include "platform/sdl/asset_files.h"
#include "platform/small_file.h"

namespace zq {

namespace {

Uint8 alphaOf(double opacity) {
  return static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

SDL_Surface* stretched(SDL_Surface* pixels, int w, int h) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, pixels->format->format);
  if (out && SDL_SoftStretchLinear(pixels, nullptr, out, nullptr) != 0) {
    SDL_FreeSurface(out);
    out = nullptr;
  }
  return out;
}

// Halves a picture drawn much smaller than its pixels, step by step, so its final scaling
// averages all its pixels rather than sampling a few of them. Takes `pixels`.
SDL_Surface* halvedToward(SDL_Surface* pixels, int w, int h) {
  while (pixels && (pixels->w >= 2 * w || pixels->h >= 2 * h)) {
    int stepW = pixels->w >= 2 * w ? pixels->w / 2 : pixels->w;
    int stepH = pixels->h >= 2 * h ? pixels->h / 2 : pixels->h;
    SDL_Surface* half = stretched(pixels, stepW, stepH);
    SDL_FreeSurface(pixels);
    pixels = half;
  }
  return pixels;
}

// A texture of `pixels` at w x h. On the software renderer the last scaling writes straight
// into the texture's own memory, so no third copy of a full-screen picture is ever made.
SDL_Texture* textureAt(SDL_Renderer* renderer, bool software, SDL_Surface* pixels, int w, int h) {
  if (pixels->w == w && pixels->h == h) return SDL_CreateTextureFromSurface(renderer, pixels);
  if (software) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, pixels->format->format, SDL_TEXTUREACCESS_STREAMING, w, h);
    void* memory = nullptr;
    int pitch = 0;
    if (texture && SDL_LockTexture(texture, nullptr, &memory, &pitch) == 0) {
      SDL_Surface* target =
          SDL_CreateRGBSurfaceWithFormatFrom(memory, w, h, 32, pitch, pixels->format->format);
      bool drawn = target && SDL_SoftStretchLinear(pixels, nullptr, target, nullptr) == 0;
      SDL_FreeSurface(target);
      SDL_UnlockTexture(texture);
      if (drawn) return texture;
    }
    if (texture) SDL_DestroyTexture(texture);
  }
  SDL_Surface* scaled = stretched(pixels, w, h);
  SDL_Texture* texture = scaled ? SDL_CreateTextureFromSurface(renderer, scaled) : nullptr;
  SDL_FreeSurface(scaled);
  return texture;
}

// The smallest rectangle holding every pixel that is not fully transparent.
SDL_Rect visiblePart(const SDL_Surface* argb) {
  int left = argb->w, right = -1, top = argb->h, bottom = -1;
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * argb->pitch);
    int x = 0;
    while (x < argb->w && (row[x] >> 24) == 0) ++x;
    if (x == argb->w) continue;
    int last = argb->w - 1;
    while ((row[last] >> 24) == 0) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {0, 0, 0, 0};
  return {left, top, right - left + 1, bottom - top + 1};
}

// How a decoded picture goes into a target surface (32-bit XRGB): scaled to `size`, the part of
// it under the target (whose top-left corner sits at `origin` within the scaled picture, and
// which lies wholly inside it) replaces the target's pixels, or, with a `weight` below 256, is
// mixed by that weight over them (`overTarget`) or over black.
struct Placement {
  SDL_Point size;
  SDL_Point origin{0, 0};
  int weight = 256;
  bool overTarget = false;
};

#if defined(ZQ_HAVE_LIBJPEG) && defined(JCS_EXTENSIONS)
// Whether a JPEG can be laid straight into a backdrop's picture, line by line.
constexpr bool kLaysJpegsStraightIn = true;

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

bool isJpeg(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8;
}

// libjpeg's errors jump back to `error.jump` (set by the caller) instead of ending the program;
// its messages are dropped, since the caller falls back to the ordinary decoder.
void catchJpegErrors(jpeg_decompress_struct& info, JpegError& error) {
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = [](j_common_ptr common) {
    std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1);
  };
  error.manager.output_message = [](j_common_ptr) {};
}

// Reads the header and asks for 32-bit pixels, shrunk by the decoder in halves as far as it may
// while still covering w x h. Bad data jumps to the caller's error point.
void readJpegHeader(jpeg_decompress_struct& info, const std::string& bytes, int w, int h) {
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = SDL_BYTEORDER == SDL_LIL_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
  for (unsigned eighths = 1; eighths <= 8; eighths *= 2) {
    info.scale_num = eighths;
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    if (static_cast<int>(info.output_width) >= w && static_cast<int>(info.output_height) >= h)
      break;
  }
}

// A JPEG decoded straight into 32-bit pixels, shrunk by the decoder in halves as far as the
// drawing allows (never below w x h): fewer pixels to decode, no 24-bit copy to convert. Null
// when the bytes are no JPEG or cannot be decoded; the caller then decodes them the ordinary
// way.
SDL_Surface* decodeJpeg(const std::string& bytes, int w, int h) {
  if (!isJpeg(bytes)) {
    return nullptr;
  }
  jpeg_decompress_struct info;
  JpegError error;
  SDL_Surface* volatile out = nullptr;
  catchJpegErrors(info, error);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    SDL_FreeSurface(out);
    return nullptr;
  }
  readJpegHeader(info, bytes, w, h);
  jpeg_start_decompress(&info);
  out = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(info.output_width),
                                       static_cast<int>(info.output_height), 32,
                                       SDL_PIXELFORMAT_XRGB8888);
  if (!out) std::longjmp(error.jump, 1);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = static_cast<JSAMPROW>(out->pixels) +
                   static_cast<std::ptrdiff_t>(info.output_scanline) * out->pitch;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// Lines of pixels a and b weighed (256 - f) : f into `out`, each byte rounded down: byte by byte
// in 16-bit sums, so the compiler runs it many bytes at a time. Unused bytes that are 0xFF in
// both stay so.
void mixPixels(const Uint32* a, const Uint32* b, Uint32* out, int pixels, int f) {
  const auto g = static_cast<Uint16>(f), k = static_cast<Uint16>(256 - f);
  const auto* under = reinterpret_cast<const Uint8*>(a);
  const auto* from = reinterpret_cast<const Uint8*>(b);
  auto* to = reinterpret_cast<Uint8*>(out);
  const std::size_t n = 4 * static_cast<std::size_t>(pixels);
  // Mixing into `a` itself gets its own loop: the compiler checks that the lines do not overlap
  // before it runs the wide version, and a line over itself would fail that check.
  if (under == to) {
    for (std::size_t i = 0; i < n; ++i) {
      to[i] = static_cast<Uint8>(static_cast<Uint16>(to[i] * k + from[i] * g) >> 8);
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    to[i] = static_cast<Uint8>(static_cast<Uint16>(under[i] * k + from[i] * g) >> 8);
  }
}

// A JPEG decoded and scaled into `target` in one pass: the decoder shrinks by halves as far as
// it may (its halving steps run fastest; the eighths between them decode slower than the whole
// picture), then each decoded line is scaled as it comes, two lines at a time, so the picture at
// its stored size is never held whole. False when the bytes are no JPEG, cannot be decoded, or
// would need shrinking by more than half after the decoder.
bool decodeJpegInto(const std::string& bytes, SDL_Surface* target, const Placement& place) {
  if (!isJpeg(bytes)) {
    return false;
  }
  jpeg_decompress_struct info;
  JpegError error;
  Uint32* volatile lines = nullptr;
  int* volatile columns = nullptr;
  catchJpegErrors(info, error);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    SDL_free(lines);
    SDL_free(columns);
    return false;
  }
  const int w = place.size.x, h = place.size.y;
  const int tw = target->w, th = target->h, ox = place.origin.x, oy = place.origin.y;
  readJpegHeader(info, bytes, w, h);
  const int sw = static_cast<int>(info.output_width), sh = static_cast<int>(info.output_height);
  if (sw >= 2 * w || sh >= 2 * h) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  auto rowOf = [target](int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) +
                                     static_cast<std::ptrdiff_t>(y) * target->pitch);
  };
  // Scratch lines wide enough for a decoded or a drawn line.
  const std::ptrdiff_t lineWidth = std::max(sw, tw);
  lines =
      static_cast<Uint32*>(SDL_malloc(sizeof(Uint32) * 8 * static_cast<std::size_t>(lineWidth)));
  columns = static_cast<int*>(SDL_malloc(sizeof(int) * 5 * static_cast<std::size_t>(tw)));
  if (!lines || !columns) std::longjmp(error.jump, 1);
  const int weight = std::clamp(place.weight, 0, 256);
  if (sw == w && sh == h && weight == 256 && ox == 0 && tw == w) {
    // Whole lines at their own size: decoded straight into the target's rows.
    while (static_cast<int>(info.output_scanline) < oy + th) {
      const int y = static_cast<int>(info.output_scanline) - oy;
      auto row = reinterpret_cast<JSAMPROW>(y >= 0 ? rowOf(y) : lines);
      jpeg_read_scanlines(&info, &row, 1);
    }
  } else {
    // Two lines are mixed down in a loop the compiler runs several pixels at a time; the mix
    // across picks its pixels column by column and costs more, so it runs on whichever side has
    // fewer lines: on each decoded line once when the picture is stretched taller, on each drawn
    // line when it is shrunk.
    const bool acrossFirst = sh < h;
    Uint32* decoded = lines;
    Uint32* kept[2] = {lines + lineWidth, lines + 2 * lineWidth};  // by source line, odd or even
    Uint32* down = lines + 3 * lineWidth;
    Uint32* scaled = lines + 4 * lineWidth;
    Uint32* black = lines + 5 * lineWidth;
    std::fill(black, black + tw, 0xFF000000u);
    // Per target column: the left and right source pixels and the weight of the right one.
    int* lefts = columns;
    int* rights = columns + tw;
    int* weights = rights + tw;
    for (int x = 0; x < tw; ++x) {
      double at = std::max(0.0, (ox + x + 0.5) * sw / w - 0.5);
      int left = std::min(static_cast<int>(at), sw - 1);
      lefts[x] = left;
      rights[x] = std::min(left + 1, sw - 1);
      weights[x] = left + 1 < sw ? static_cast<int>((at - left) * 256) : 0;
    }
    // Across in two loops: the pixels each column mixes are picked first, one by one; then they
    // are mixed byte by byte, by each byte's own weight, many bytes at a time.
    Uint32* picked[2] = {lines + 6 * lineWidth, lines + 7 * lineWidth};
    auto* byteWeights = reinterpret_cast<Uint16*>(weights + tw);
    for (int x = 0; x < 4 * tw; ++x) byteWeights[x] = static_cast<Uint16>(weights[x / 4]);
    auto mixAcross = [&](const Uint32* from, Uint32* to) {
      for (int x = 0; x < tw; ++x) {
        picked[0][x] = from[lefts[x]];
        picked[1][x] = from[rights[x]];
      }
      const auto* l = reinterpret_cast<const Uint8*>(picked[0]);
      const auto* r = reinterpret_cast<const Uint8*>(picked[1]);
      auto* o = reinterpret_cast<Uint8*>(to);
      for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(tw); ++i) {
        const Uint16 g = byteWeights[i];
        o[i] = static_cast<Uint8>(static_cast<Uint16>(l[i] * (256 - g) + r[i] * g) >> 8);
      }
    };
    int nextLine = 0;
    for (int y = 0; y < th; ++y) {
      double at = std::max(0.0, (oy + y + 0.5) * sh / h - 0.5);
      int top = std::min(static_cast<int>(at), sh - 1);
      int bottom = std::min(top + 1, sh - 1);
      int lineWeight = bottom > top ? static_cast<int>((at - top) * 256) : 0;
      while (nextLine <= bottom) {
        // Lines above `top` are never drawn from again: they are only read past.
        const bool mixed = acrossFirst && nextLine >= top;
        auto row = reinterpret_cast<JSAMPROW>(mixed ? decoded : kept[nextLine & 1]);
        jpeg_read_scanlines(&info, &row, 1);
        if (mixed) mixAcross(decoded, kept[nextLine & 1]);
        ++nextLine;
      }
      const Uint32* upper = kept[top & 1];
      const Uint32* lower = kept[bottom & 1];
      Uint32* out = rowOf(y);
      // The drawn line goes straight into the target when it replaces what is there.
      Uint32* line = weight == 256 ? out : scaled;
      if (acrossFirst) {
        mixPixels(upper, lower, line, tw, lineWeight);
      } else {
        mixPixels(upper, lower, down, sw, lineWeight);
        mixAcross(down, line);
      }
      if (weight < 256) mixPixels(place.overTarget ? out : black, scaled, out, tw, weight);
    }
  }
  if (info.output_scanline < info.output_height) {
    jpeg_abort_decompress(&info);
  } else {
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  SDL_free(lines);
  SDL_free(columns);
  return true;
}

// A texture of a JPEG at w x h, decoded and scaled in one pass; on the software renderer
// straight into the texture's own memory. Null when decodeJpegInto() declines.
SDL_Texture* jpegTexture(const std::string& bytes, int w, int h, SDL_Renderer* renderer,
                         bool software) {
  if (!isJpeg(bytes)) return nullptr;  // before a full-size texture is made for nothing
  if (software) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    void* memory = nullptr;
    int pitch = 0;
    if (texture && SDL_LockTexture(texture, nullptr, &memory, &pitch) == 0) {
      SDL_Surface* target =
          SDL_CreateRGBSurfaceWithFormatFrom(memory, w, h, 32, pitch, SDL_PIXELFORMAT_XRGB8888);
      bool drawn = target && decodeJpegInto(bytes, target, {{w, h}});
      SDL_FreeSurface(target);
      SDL_UnlockTexture(texture);
      if (drawn) return texture;
    }
    if (texture) SDL_DestroyTexture(texture);
    return nullptr;
  }
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Texture* texture = target && decodeJpegInto(bytes, target, {{w, h}})
                             ? SDL_CreateTextureFromSurface(renderer, target)
                             : nullptr;
  SDL_FreeSurface(target);
  return texture;
}
#else
constexpr bool kLaysJpegsStraightIn = false;

SDL_Surface* decodeJpeg(const std::string&, int, int) {
  return nullptr;
}
SDL_Texture* jpegTexture(const std::string&, int, int, SDL_Renderer*, bool) {
  return nullptr;
}
bool decodeJpegInto(const std::string&, SDL_Surface*, const Placement&) {
  return false;
}
#endif

struct Loaded {
  SDL_Texture* texture = nullptr;  // made already, at `part`
  SDL_Surface* pixels = nullptr;
  SDL_Rect part{};  // where the pixels go within the drawn rectangle
  bool opaque = false;
};

// An image file read once, as a regular file of reasonable size (never a FIFO or a device), to
// be decoded from memory. On failure says why through SDL_GetError(), for the caller to report.
std::optional<std::string> readImageFile(const std::string& path) {
  std::string why;
  auto bytes = readSmallFile(path, {kMaxImageFileBytes}, why);
  if (bytes && !pictureWithinBounds(*bytes, why)) bytes.reset();
  if (!bytes) SDL_SetError("%s", why.c_str());
  return bytes;
}

Loaded decodeScaled(const std::string& bytes, const std::string& path, int w, int h);

// The pixels of an image file drawn at w x h, ready for their last scaling to `part`, or on the
// way a texture made already. Opaque pictures keep no alpha channel, so they can be copied
// without blending; a picture with wide transparent margins keeps only its visible part.
Loaded loadScaled(const std::string& path, int w, int h, SDL_Renderer* renderer, bool software) {
  auto bytes = readImageFile(path);
  if (!bytes) return {};
  if (SDL_Texture* texture = jpegTexture(*bytes, w, h, renderer, software)) {
    Loaded out;
    out.texture = texture;
    out.opaque = true;
    out.part = {0, 0, w, h};
    return out;
  }
  return decodeScaled(*bytes, path, w, h);
}

// The pixels of an image file's bytes drawn at w x h, as loadScaled() gives them.
Loaded decodeScaled(const std::string& bytes, const std::string& path, int w, int h) {
  Loaded out;
  if (SDL_Surface* jpeg = decodeJpeg(bytes, w, h)) {
    out.opaque = true;
    out.part = {0, 0, w, h};
    out.pixels = halvedToward(jpeg, w, h);
    return out;
  }
  SDL_Surface* decoded = IMG_Load_RW(memoryFile(bytes), 1);
  if (!decoded) return out;
  out.opaque = decoded->format->Amask == 0 && decoded->format->palette == nullptr &&
               !SDL_HasColorKey(decoded);
  SDL_Surface* pixels = SDL_ConvertSurfaceFormat(
      decoded, out.opaque ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  if (!pixels) return out;
  // The pixels held, and the canvas they sit on: recorded in a trimmed file, or found here.
  SDL_Rect part{0, 0, pixels->w, pixels->h};
  Size canvas{pixels->w, pixels->h};
  if (auto placed = readPngPlacement(path)) {
    part.x = placed->x;
    part.y = placed->y;
    canvas = placed->canvas;
  } else if (!out.opaque) {
    SDL_Rect visible = visiblePart(pixels);
    // Worth it only when the margins are most of the picture. One pixel of margin each side
    // keeps the filtered edge.
    if (visible.w > 0 && visible.w * visible.h * 2 < pixels->w * pixels->h) {
      int x0 = std::max(0, visible.x - 1), y0 = std::max(0, visible.y - 1);
      int x1 = std::min(pixels->w, visible.x + visible.w + 1);
      int y1 = std::min(pixels->h, visible.y + visible.h + 1);
      SDL_Surface* cropped =
          SDL_CreateRGBSurfaceWithFormat(0, x1 - x0, y1 - y0, 32, SDL_PIXELFORMAT_ARGB8888);
      SDL_Rect from{x0, y0, x1 - x0, y1 - y0};
      if (cropped) {
        SDL_SetSurfaceBlendMode(pixels, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(pixels, &from, cropped, nullptr);
        SDL_FreeSurface(pixels);
        pixels = cropped;
        part = from;
      }
    }
  }
  const double sx = static_cast<double>(w) / canvas.w, sy = static_cast<double>(h) / canvas.h;
  auto px = [](double v) { return static_cast<int>(std::lround(v)); };
  out.part = {px(part.x * sx), px(part.y * sy), 0, 0};
  out.part.w = std::max(1, px((part.x + part.w) * sx) - out.part.x);
  out.part.h = std::max(1, px((part.y + part.h) * sy) - out.part.y);
  out.pixels = halvedToward(pixels, out.part.w, out.part.h);
  return out;
}

// One picture of a backdrop: an image file drawn at `rect` (screen pixels), at its opacity.
struct Layer {
  std::string path;
  SDL_Rect rect;
  double alpha;
};

// Lays `layer` into `composite` (32-bit XRGB, its top-left corner at `at` on the screen): over
// black when it is the first, else over what is there. False, with SDL_GetError() saying why,
// when the file cannot be read or decoded.
bool composeLayer(const Layer& layer, SDL_Surface* composite, SDL_Point at, bool first) {
  auto bytes = readImageFile(layer.path);
  if (!bytes) return false;
  const SDL_Rect area{at.x, at.y, composite->w, composite->h};
  SDL_Rect overlap;
  if (!SDL_IntersectRect(&layer.rect, &area, &overlap)) return true;
  // JPEGs go straight in, decoded, scaled and mixed line by line.
  SDL_Surface* under = SDL_CreateRGBSurfaceWithFormatFrom(
      static_cast<Uint8*>(composite->pixels) +
          static_cast<std::ptrdiff_t>(overlap.y - at.y) * composite->pitch +
          static_cast<std::ptrdiff_t>(overlap.x - at.x) * 4,
      overlap.w, overlap.h, 32, composite->pitch, SDL_PIXELFORMAT_XRGB8888);
  const Placement place{{layer.rect.w, layer.rect.h},
                        {overlap.x - layer.rect.x, overlap.y - layer.rect.y},
                        static_cast<int>(std::lround(std::clamp(layer.alpha, 0.0, 1.0) * 256)),
                        !first};
  const bool poured = under && decodeJpegInto(*bytes, under, place);
  SDL_FreeSurface(under);
  if (poured) return true;
  // Any other picture is decoded and scaled the ordinary way, then blended in.
  Loaded loaded = decodeScaled(*bytes, layer.path, layer.rect.w, layer.rect.h);
  SDL_Surface* pixels = loaded.pixels;
  if (pixels && (pixels->w != loaded.part.w || pixels->h != loaded.part.h)) {
    pixels = stretched(loaded.pixels, loaded.part.w, loaded.part.h);
    SDL_FreeSurface(loaded.pixels);
  }
  if (!pixels) return false;
  if (first) SDL_FillRect(composite, nullptr, SDL_MapRGB(composite->format, 0, 0, 0));
  SDL_SetSurfaceBlendMode(pixels, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(pixels, alphaOf(layer.alpha));
  SDL_Rect to{layer.rect.x + loaded.part.x - at.x, layer.rect.y + loaded.part.y - at.y,
              loaded.part.w, loaded.part.h};
  const bool blended = SDL_BlitSurface(pixels, nullptr, composite, &to) == 0;
  SDL_FreeSurface(pixels);
  return blended;
}

// Rows of 32-bit pixels copied between two surfaces of one size.
void copyPixels(const SDL_Surface* from, SDL_Surface* to) {
  for (int y = 0; y < to->h; ++y) {
    std::memcpy(
        static_cast<Uint8*>(to->pixels) + static_cast<std::ptrdiff_t>(y) * to->pitch,
        static_cast<const Uint8*>(from->pixels) + static_cast<std::ptrdiff_t>(y) * from->pitch,
        4 * static_cast<std::size_t>(to->w));
  }
}

SDL_Surface* copyOf(const SDL_Surface* pixels) {
  SDL_Surface* copy =
      SDL_CreateRGBSurfaceWithFormat(0, pixels->w, pixels->h, 32, pixels->format->format);
  if (copy) copyPixels(pixels, copy);
  return copy;
}

// The lowest layer of a backdrop as pixels: laid in from `from` instead of decoded when given;
// else, when `keep` is given, a copy of it once laid is left there for the caller.
struct Layered {
  const SDL_Surface* from = nullptr;
  SDL_Surface** keep = nullptr;
};

// The layers laid into one opaque texture of what the screen shows of them. Null when one
// cannot be read, with `failed` its index.
SDL_Texture* composeBackdrop(SDL_Renderer* renderer, bool software,
                             const std::vector<Layer>& layers, const SDL_Rect& shown,
                             const Layered& under, std::size_t& failed) {
  auto composeAll = [&](SDL_Surface* composite) {
    failed = 0;
    if (under.from) {
      copyPixels(under.from, composite);
      failed = 1;
    }
    for (; failed < layers.size(); ++failed) {
      if (!composeLayer(layers[failed], composite, {shown.x, shown.y}, failed == 0)) return false;
      if (failed == 0 && under.keep) *under.keep = copyOf(composite);
    }
    return true;
  };
  auto made = [&](SDL_Texture* texture) {
    if (!texture && under.keep) {
      SDL_FreeSurface(*under.keep);
      *under.keep = nullptr;
    }
    return texture;
  };
  const Uint32 format = SDL_PIXELFORMAT_XRGB8888;
  // On the software renderer the layers are laid straight into the texture's own memory.
  if (software) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, shown.w, shown.h);
    void* memory = nullptr;
    int pitch = 0;
    if (texture && SDL_LockTexture(texture, nullptr, &memory, &pitch) == 0) {
      SDL_Surface* composite =
          SDL_CreateRGBSurfaceWithFormatFrom(memory, shown.w, shown.h, 32, pitch, format);
      const bool whole = composite && composeAll(composite);
      SDL_FreeSurface(composite);
      SDL_UnlockTexture(texture);
      if (whole) return texture;
    }
    if (texture) SDL_DestroyTexture(texture);
    return made(nullptr);
  }
  SDL_Surface* composite = SDL_CreateRGBSurfaceWithFormat(0, shown.w, shown.h, 32, format);
  SDL_Texture* texture = composite && composeAll(composite)
                             ? SDL_CreateTextureFromSurface(renderer, composite)
                             : nullptr;
  SDL_FreeSurface(composite);
  return made(texture);
}

}  // namespace

Renderer::Renderer(SDL_Renderer* renderer, std::string assetDir, FontSet& fonts)
    : renderer_(renderer), assetDir_(std::move(assetDir)), fonts_(fonts) {
  SDL_RendererInfo info;
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

Renderer::~Renderer() {
  for (auto& [key, cached] : images_) SDL_DestroyTexture(cached.texture);
  for (auto& [key, cached] : texts_) SDL_DestroyTexture(cached.texture);
  for (auto& [radius, texture] : corners_) SDL_DestroyTexture(texture);
  for (auto& [key, backdrop] : backdrops_) SDL_DestroyTexture(backdrop.cached.texture);
  for (auto& [key, base] : bases_) SDL_FreeSurface(base.pixels);
}

void Renderer::draw(Engine& engine) {
  ++frameNo_;
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  Letterbox box = letterbox({outW, outH}, engine.content());
  SDL_Rect clip{static_cast<int>(std::lround(box.offsetX)),
                static_cast<int>(std::lround(box.offsetY)),
                static_cast<int>(std::lround(engine.content().w * box.scale)),
                static_cast<int>(std::lround(engine.content().h * box.scale))};
  Frame frame{box.scale, box.offsetX, box.offsetY, engine.now(), clip};

  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderSetClipRect(renderer_, &clip);
  drawGroup(engine, engine.stage().root(), 1.0, frame);
  SDL_RenderSetClipRect(renderer_, nullptr);

  shownFiles_.clear();
  collectFiles(engine.stage().root());
  evict();
}

bool Renderer::holdsImage(const std::string& file) const {
  auto it = images_.lower_bound(file + "|");
  if (it != images_.end() && it->first.compare(0, file.size() + 1, file + "|") == 0) return true;
  for (const auto& [key, backdrop] : backdrops_) {
    if (std::find(backdrop.files.begin(), backdrop.files.end(), file) != backdrop.files.end())
      return true;
  }
  return false;
}

void Renderer::collectFiles(const Group& group) {
  for (const auto& child : group.children()) {
    if (child->kind() == Kind::Group) {
      collectFiles(static_cast<const Group&>(*child));
    } else if (child->kind() == Kind::Image || child->kind() == Kind::Button) {
      shownFiles_.insert(static_cast<const Image&>(*child).loadedFile());
    }
  }
}

void Renderer::evict() {
  // Backdrops, and the pixels they start from, not drawn this frame go at once: each is a whole
  // screen of pixels.
  for (auto it = backdrops_.begin(); it != backdrops_.end();) {
    if (it->second.cached.lastUsed == frameNo_) {
      ++it;
      continue;
    }
    imageBytes_ -= it->second.cached.bytes;
    SDL_DestroyTexture(it->second.cached.texture);
    it = backdrops_.erase(it);
  }
  for (auto it = bases_.begin(); it != bases_.end();) {
    if (it->second.lastUsed == frameNo_) {
      ++it;
      continue;
    }
    imageBytes_ -= it->second.bytes;
    SDL_FreeSurface(it->second.pixels);
    it = bases_.erase(it);
  }
  // Images: a file no object shows any more goes at once (its scene was discarded); sizes not
  // drawn this frame go, oldest first, while the cache is over its budget.
  std::vector<std::pair<std::uint64_t, std::map<std::string, Cached>::iterator>> stale;
  for (auto it = images_.begin(); it != images_.end();) {
    if (it->second.lastUsed == frameNo_) {
      ++it;
      continue;
    }
    std::string file = it->first.substr(0, it->first.rfind('|'));
    if (!shownFiles_.count(file)) {
      imageBytes_ -= it->second.bytes;
      SDL_DestroyTexture(it->second.texture);
      it = images_.erase(it);
    } else {
      stale.emplace_back(it->second.lastUsed, it);
      ++it;
    }
  }
  std::sort(stale.begin(), stale.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [lastUsed, it] : stale) {
    if (imageBytes_ <= kImageBudget) break;
    imageBytes_ -= it->second.bytes;
    SDL_DestroyTexture(it->second.texture);
    images_.erase(it);
  }
  // Texts: those not drawn this frame go, oldest first, while the cache is over its budget.
  if (textBytes_ <= kTextBudget) return;
  std::vector<std::pair<std::uint64_t, std::map<std::string, Cached>::iterator>> old;
  for (auto it = texts_.begin(); it != texts_.end(); ++it) {
    if (it->second.lastUsed != frameNo_) old.emplace_back(it->second.lastUsed, it);
  }
  std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [lastUsed, it] : old) {
    if (textBytes_ <= kTextBudget) break;
    textBytes_ -= it->second.bytes;
    SDL_DestroyTexture(it->second.texture);
    texts_.erase(it);
  }
}

void Renderer::drawGroup(Engine& engine, const Group& group, double opacity, const Frame& frame) {
  if (!group.visible) return;
  opacity *= group.alpha;
  bool isSceneLayer = &group == &engine.stage().sceneLayer();
  const auto& children = group.children();
  std::size_t i = 0;
  while (i < children.size()) {
    const auto& child = children[i];
    if (inBackdrop(*child)) {
      std::vector<const Image*> run;
      std::size_t end = i;
      for (; end < children.size() && inBackdrop(*children[end]); ++end) {
        if (children[end]->visible) run.push_back(static_cast<const Image*>(children[end].get()));
      }
      // When a picture of it cannot be read, it is drawn as a placeholder from then on and the
      // rest are tried again.
      if (drawBackdrop(run, opacity, frame)) i = end;
      continue;
    }
    ++i;
    if (!child->visible) continue;
    if (child->kind() == Kind::Group) {
      const auto& sub = static_cast<const Group&>(*child);
      double o = isSceneLayer ? opacity * engine.scenes().viewOpacity(sub, frame.now) : opacity;
      drawGroup(engine, sub, o, frame);
    } else {
      drawObject(*child, opacity, frame);
    }
  }
}

bool Renderer::inBackdrop(const DisplayObject& o) const {
  if (o.kind() != Kind::Image || o.tint) return false;
  return static_cast<const Image&>(o).backdrop;
}

bool Renderer::drawBackdrop(const std::vector<const Image*>& run, double opacity,
                            const Frame& frame) {
  std::vector<Layer> layers;
  std::vector<std::string> files;
  std::string key, lowest;
  // Pictures that cannot be drawn keep their place in the run; their placeholders go on top.
  std::vector<const Image*> missing;
  for (const Image* image : run) {
    if (image->alpha <= 0) continue;
    if (image->loadedFile().empty() || failed_.count(image->loadedFile())) {
      missing.push_back(image);
      continue;
    }
    SDL_Rect rect = toPixels(*image, frame);
    char place[64];
    std::snprintf(place, sizeof place, "|%d,%d,%dx%d|%.4f;", rect.x, rect.y, rect.w, rect.h,
                  std::min(image->alpha, 1.0));
    key += image->loadedFile() + place;
    if (files.empty()) lowest = key;
    files.push_back(image->loadedFile());
    layers.push_back(
        {(std::filesystem::path(assetDir_) / image->loadedFile()).string(), rect, image->alpha});
  }
  // Only what the screen shows of it is made.
  SDL_Rect shown;
  if (layers.empty() || !SDL_IntersectRect(&layers.front().rect, &frame.clip, &shown)) {
    for (const Image* image : missing) drawObject(*image, opacity, frame);
    return true;
  }
  const std::string where = std::to_string(shown.x) + "," + std::to_string(shown.y) + "," +
                            std::to_string(shown.w) + "x" + std::to_string(shown.h);
  key += where;
  // An opaque lowest picture under others is kept as pixels as well: the question and result
  // screens all lay their photos over env1, and each screen's backdrop then starts from a copy
  // of it instead of decoding it again. Without the decoder that lays JPEGs straight in (the
  // browser build), every picture needs full-size buffers of its own on the way, in the page's
  // own memory, and a screen of pixels kept there would stay: such a backdrop is drawn as its
  // pictures, textures that live outside that memory and share env1 among the screens.
  const bool sharedLowest = layers.size() > 1 && layers.front().alpha >= 1;
  if (sharedLowest && !kLaysJpegsStraightIn) {
    for (const Image* image : run) drawObject(*image, opacity, frame);
    return true;
  }
  const std::string baseKey = sharedLowest ? lowest + where : "";
  auto base = baseKey.empty() ? bases_.end() : bases_.find(baseKey);
  auto it = backdrops_.find(key);
  if (it == backdrops_.end()) {
    std::size_t failed = 0;
    SDL_Surface* kept = nullptr;
    Layered under;
    if (base != bases_.end()) {
      under.from = base->second.pixels;
    } else if (!baseKey.empty()) {
      under.keep = &kept;
    }
    SDL_Texture* texture = composeBackdrop(renderer_, software_, layers, shown, under, failed);
    if (kept) {
      Base made{kept, static_cast<std::size_t>(kept->w) * static_cast<std::size_t>(kept->h) * 4};
      imageBytes_ += made.bytes;
      base = bases_.emplace(baseKey, made).first;
    }
    if (!texture) {
      std::fprintf(stderr, "zorna-quiz: cannot load image %s: %s\n", layers[failed].path.c_str(),
                   SDL_GetError());
      failed_.insert(files[failed]);
      return false;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    Backdrop backdrop;
    backdrop.files = std::move(files);
    backdrop.cached.texture = texture;
    backdrop.cached.w = shown.w;
    backdrop.cached.h = shown.h;
    backdrop.cached.opaque = true;
    backdrop.cached.bytes =
        static_cast<std::size_t>(shown.w) * static_cast<std::size_t>(shown.h) * 4;
    imageBytes_ += backdrop.cached.bytes;
    it = backdrops_.emplace(key, std::move(backdrop)).first;
  }
  Cached& cached = it->second.cached;
  cached.lastUsed = frameNo_;
  if (base != bases_.end()) base->second.lastUsed = frameNo_;
  const Uint8 alpha = alphaOf(opacity);
  SDL_SetTextureBlendMode(cached.texture, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(cached.texture, alpha);
  SDL_RenderCopy(renderer_, cached.texture, nullptr, &shown);
  for (const Image* image : missing) drawObject(*image, opacity, frame);
  return true;
}

SDL_Rect Renderer::toPixels(const DisplayObject& o, const Frame& frame) const {
  // Whole pixels, edges rounded, so every copy is one to one.
  Point c = o.globalCentre();
  double w = o.width * o.scale, h = o.height * o.scale;
  auto px = [](double v) { return static_cast<int>(std::lround(v)); };
  int left = px(frame.offsetX + (c.x - w / 2) * frame.scale);
  int top = px(frame.offsetY + (c.y - h / 2) * frame.scale);
  int right = px(frame.offsetX + (c.x + w / 2) * frame.scale);
  int bottom = px(frame.offsetY + (c.y + h / 2) * frame.scale);
  return SDL_Rect{left, top, right - left, bottom - top};
}

void Renderer::drawObject(const DisplayObject& o, double opacity, const Frame& frame) {
  opacity *= o.alpha;
  if (opacity <= 0) return;
  switch (o.kind()) {
    case Kind::Image:
    case Kind::Button:
      drawImage(static_cast<const Image&>(o), opacity, toPixels(o, frame));
      break;
    case Kind::Text:
      drawText(static_cast<const Text&>(o), opacity, frame);
      break;
    case Kind::Rect: {
      const auto& rect = static_cast<const RoundedRect&>(o);
      drawRoundedRect(rect, opacity, toPixels(o, frame), rect.radius * o.scale * frame.scale);
      break;
    }
    case Kind::Group:
      break;
  }
}

const Renderer::Cached* Renderer::imageTexture(const std::string& file, int w, int h) {
  if (file.empty() || w <= 0 || h <= 0 || failed_.count(file)) return nullptr;
  std::string key = file + "|" + std::to_string(w) + "x" + std::to_string(h);
  if (auto it = images_.find(key); it != images_.end()) {
    it->second.lastUsed = frameNo_;
    return &it->second;
  }
  std::string path = (std::filesystem::path(assetDir_) / file).string();
  Cached cached;
  Loaded loaded = loadScaled(path, w, h, renderer_, software_);
  cached.texture = loaded.texture;
  if (!cached.texture && loaded.pixels) {
    cached.texture = textureAt(renderer_, software_, loaded.pixels, loaded.part.w, loaded.part.h);
  }
  SDL_FreeSurface(loaded.pixels);
  cached.opaque = loaded.opaque;
  cached.part = loaded.part;
  if (!cached.texture) {
    std::fprintf(stderr, "zorna-quiz: cannot load image %s: %s\n", path.c_str(), SDL_GetError());
    failed_.insert(file);
    return nullptr;
  }
  // Drawn one to one: nearest sampling copies the pixels as they are.
  SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeNearest);
  cached.w = cached.part.w;
  cached.h = cached.part.h;
  cached.bytes = static_cast<std::size_t>(cached.w) * static_cast<std::size_t>(cached.h) * 4;
  cached.lastUsed = frameNo_;
  imageBytes_ += cached.bytes;
  return &images_.emplace(key, cached).first->second;
}

void Renderer::drawImage(const Image& image, double opacity, const SDL_Rect& dst) {
  const Cached* cached = imageTexture(image.loadedFile(), dst.w, dst.h);
  if (!cached) {
    drawPlaceholder(dst, opacity);
    return;
  }
  Uint8 alpha = alphaOf(opacity);
  SDL_SetTextureBlendMode(
      cached->texture, cached->opaque && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  Color tint = image.tint.value_or(Color{255, 255, 255});
  SDL_SetTextureColorMod(cached->texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(cached->texture, alpha);
  SDL_Rect to{dst.x + cached->part.x, dst.y + cached->part.y, cached->part.w, cached->part.h};
  SDL_RenderCopy(renderer_, cached->texture, nullptr, &to);
}

void Renderer::drawPlaceholder(const SDL_Rect& dst, double opacity) {
  auto a = static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 1.0) * 200));
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 200, 0, 200, a);
  SDL_RenderFillRect(renderer_, &dst);
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, a);
  SDL_RenderDrawLine(renderer_, dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
  SDL_RenderDrawLine(renderer_, dst.x + dst.w, dst.y, dst.x, dst.y + dst.h);
}

const Renderer::Cached* Renderer::textTexture(const std::string& font, int pixelSize, Color color,
                                              const std::string& line) {
  char colorKey[16];
  std::snprintf(colorKey, sizeof colorKey, "%02x%02x%02x", color.r, color.g, color.b);
  std::string key = font + "|" + std::to_string(pixelSize) + "|" + colorKey + "|" + line;
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.lastUsed = frameNo_;
    return &it->second;
  }
  TTF_Font* f = fonts_.get(font, pixelSize);
  if (!f || line.empty()) return nullptr;
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{color.r, color.g, color.b, 255});
  if (!surface) return nullptr;
  Cached cached;
  cached.texture = SDL_CreateTextureFromSurface(renderer_, surface);
  cached.w = surface->w;
  cached.h = surface->h;
  SDL_FreeSurface(surface);
  if (!cached.texture) return nullptr;
  SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeNearest);
  cached.bytes = static_cast<std::size_t>(cached.w) * static_cast<std::size_t>(cached.h) * 4;
  cached.lastUsed = frameNo_;
  textBytes_ += cached.bytes;
  return &texts_.emplace(key, cached).first->second;
}

void Renderer::drawText(const Text& text, double opacity, const Frame& frame) {
  const TextStyle& style = text.style();
  double unit = text.scale * frame.scale;
  int pixelSize = std::max(1, static_cast<int>(std::lround(style.size * unit)));
  Point c = text.globalCentre();
  const double boxWidth = text.width * unit;
  const double boxLeft = frame.offsetX + c.x * frame.scale - boxWidth / 2;
  const double boxTop = frame.offsetY + c.y * frame.scale - text.height * unit / 2;
  // Line spacing from the laid-out text, so the drawing matches the measured box.
  double linePx = text.lineHeight() * unit;
  for (std::size_t i = 0; i < text.lines().size(); ++i) {
    const Cached* cached = textTexture(style.font, pixelSize, style.color, text.lines()[i]);
    if (!cached) continue;
    // Placed from the laid-out box's exact edges, then rounded to a whole pixel.
    double left = boxLeft;
    if (style.align == Align::Center) left = boxLeft + (boxWidth - cached->w) / 2;
    if (style.align == Align::Right) left = boxLeft + boxWidth - cached->w;
    SDL_Rect dst{static_cast<int>(std::lround(left)),
                 static_cast<int>(std::lround(boxTop + linePx * static_cast<double>(i))), cached->w,
                 cached->h};
    SDL_SetTextureAlphaMod(cached->texture, alphaOf(opacity));
    SDL_RenderCopy(renderer_, cached->texture, nullptr, &dst);
  }
}

SDL_Texture* Renderer::cornerTexture(int radius) {
  if (auto it = corners_.find(radius); it != corners_.end()) return it->second;
  // A white disc whose edge pixels are as opaque as the disc covers them; tinted when drawn.
  int size = 2 * radius;
  SDL_Surface* disc = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Texture* texture = nullptr;
  if (disc) {
    for (int y = 0; y < size; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(disc->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * disc->pitch);
      for (int x = 0; x < size; ++x) {
        double dx = x + 0.5 - radius, dy = y + 0.5 - radius;
        double cover = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
        row[x] =
            SDL_MapRGBA(disc->format, 255, 255, 255, static_cast<Uint8>(std::lround(cover * 255)));
      }
    }
    texture = SDL_CreateTextureFromSurface(renderer_, disc);
    SDL_FreeSurface(disc);
  }
  if (texture) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  }
  corners_.emplace(radius, texture);
  return texture;
}

void Renderer::drawRoundedRect(const RoundedRect& rect, double opacity, const SDL_Rect& dst,
                               double radiusPx) {
  if (dst.w <= 0 || dst.h <= 0) return;
  int r = std::clamp(static_cast<int>(std::lround(radiusPx)), 0, std::min(dst.w, dst.h) / 2);
  Uint8 alpha = alphaOf(opacity);
  // Three bands that do not overlap, so a translucent panel is evenly translucent...
  SDL_SetRenderDrawBlendMode(renderer_, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, rect.fill.r, rect.fill.g, rect.fill.b, alpha);
  const SDL_Rect bands[3] = {{dst.x + r, dst.y, dst.w - 2 * r, r},
                             {dst.x, dst.y + r, dst.w, dst.h - 2 * r},
                             {dst.x + r, dst.y + dst.h - r, dst.w - 2 * r, r}};
  if (r == 0) {
    SDL_RenderFillRect(renderer_, &bands[1]);
    return;
  }
  SDL_RenderFillRects(renderer_, bands, 3);
  // ...and the four corners are the quarters of one cached disc.
  SDL_Texture* disc = cornerTexture(r);
  if (!disc) return;
  SDL_SetTextureColorMod(disc, rect.fill.r, rect.fill.g, rect.fill.b);
  SDL_SetTextureAlphaMod(disc, alpha);
  const int right = dst.x + dst.w - r, bottom = dst.y + dst.h - r;
  const SDL_Rect quarters[4][2] = {{{0, 0, r, r}, {dst.x, dst.y, r, r}},
                                   {{r, 0, r, r}, {right, dst.y, r, r}},
                                   {{0, r, r, r}, {dst.x, bottom, r, r}},
                                   {{r, r, r, r}, {right, bottom, r, r}}};
  for (const auto& [src, to] : quarters) SDL_RenderCopy(renderer_, disc, &src, &to);
}

}  // namespace zq
