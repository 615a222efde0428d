#include "platform/sdl/image_loader.h"

#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image_placement.h"
#include "platform/picture_size.h"
#include "platform/sdl/asset_files.h"
#include "platform/sdl/jpeg_decoder.h"
#include "platform/sdl/png_lines.h"
#include "platform/small_file.h"

namespace zq {

namespace {

// Halves a picture drawn much smaller than its pixels, step by step, so its final scaling
// averages all its pixels rather than sampling a few of them.
UniqueSurface halvedToward(UniqueSurface pixels, int w, int h) {
  while (pixels && (pixels->w >= 2 * w || pixels->h >= 2 * h)) {
    int stepW = pixels->w >= 2 * w ? pixels->w / 2 : pixels->w;
    int stepH = pixels->h >= 2 * h ? pixels->h / 2 : pixels->h;
    pixels = stretched(*pixels, stepW, stepH);
  }
  return pixels;
}

// The smallest rectangle holding every pixel that is not fully transparent, found line by line.
class VisibleBounds {
 public:
  void addLine(const Uint32* row, int w, int y) {
    int x = 0;
    while (x < w && (row[x] >> 24) == 0) ++x;
    if (x == w) return;
    int last = w - 1;
    while ((row[last] >> 24) == 0) --last;
    left_ = std::min(left_, x);
    right_ = std::max(right_, last);
    top_ = std::min(top_, y);
    bottom_ = y;
  }
  SDL_Rect rect() const {
    if (right_ < 0) return {0, 0, 0, 0};
    return {left_, top_, right_ - left_ + 1, bottom_ - top_ + 1};
  }

 private:
  int left_ = INT_MAX, right_ = -1, top_ = INT_MAX, bottom_ = -1;
};

}  // namespace

SDL_Rect visiblePart(const SDL_Surface& argb) {
  VisibleBounds bounds;
  for (int y = 0; y < argb.h; ++y) {
    bounds.addLine(reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb.pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * argb.pitch),
                   argb.w, y);
  }
  return bounds.rect();
}

namespace {

// What is kept of a w x h picture whose visible part is `visible`: that part and one pixel of
// margin around it (for the filtered edge), when the margins are most of the picture; else all
// of it.
SDL_Rect keptPart(const SDL_Rect& visible, int w, int h) {
  if (visible.w <= 0 || visible.w * visible.h * 2 >= w * h) return {0, 0, w, h};
  const int x0 = std::max(0, visible.x - 1), y0 = std::max(0, visible.y - 1);
  const int x1 = std::min(w, visible.x + visible.w + 1);
  const int y1 = std::min(h, visible.y + visible.h + 1);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Where `part` of a picture on a canvas of `canvas` pixels goes once the canvas is drawn at
// w x h (at least a pixel each way).
SDL_Rect placedPart(const SDL_Rect& part, Size canvas, int w, int h) {
  const double sx = static_cast<double>(w) / canvas.w, sy = static_cast<double>(h) / canvas.h;
  auto px = [](double v) { return static_cast<int>(std::lround(v)); };
  SDL_Rect out{px(part.x * sx), px(part.y * sy), 0, 0};
  out.w = std::max(1, px((part.x + part.w) * sx) - out.x);
  out.h = std::max(1, px((part.y + part.h) * sy) - out.y);
  return out;
}

// The visible part of `pixels` and one pixel of margin around it, when the margins are most of
// the picture; else `pixels` as they are. `part` becomes where the pixels lie in the picture.
UniqueSurface trimmed(UniqueSurface pixels, SDL_Rect& part) {
  const SDL_Rect from = keptPart(visiblePart(*pixels), pixels->w, pixels->h);
  if (from.w == pixels->w && from.h == pixels->h) return pixels;
  UniqueSurface cropped = newSurface(from.w, from.h, SDL_PIXELFORMAT_ARGB8888);
  if (!cropped) return pixels;
  SDL_SetSurfaceBlendMode(pixels.get(), SDL_BLENDMODE_NONE);
  SDL_BlitSurface(pixels.get(), &from, cropped.get(), nullptr);
  part = from;
  return cropped;
}

// `decoded` as ARGB pixels. The PNG decoder gives 8-bit channels in another order (RGBA): those
// are rearranged where they lie, and their memory is handed over to the surface that comes back,
// where a converted copy would hold the picture twice until the decoded one goes (a button's
// face at "@2x" is a megabyte). Pixels of any other kind are converted the ordinary way.
UniqueSurface asArgb(UniqueSurface decoded) {
  const SDL_PixelFormat& f = *decoded->format;
  if (f.format == SDL_PIXELFORMAT_ARGB8888) return decoded;
  const bool rearrangeable = f.BytesPerPixel == 4 && !f.palette && f.Amask != 0 && f.Rloss == 0 &&
                             f.Gloss == 0 && f.Bloss == 0 && f.Aloss == 0 &&
                             !SDL_HasColorKey(decoded.get()) && !SDL_MUSTLOCK(decoded);
  UniqueSurface out;
  if (rearrangeable) {
    out = surfaceOver(decoded->pixels, decoded->w, decoded->h, decoded->pitch,
                      SDL_PIXELFORMAT_ARGB8888);
  }
  if (!out) {
    return UniqueSurface(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  }
  for (int y = 0; y < decoded->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(decoded->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * decoded->pitch);
    for (int x = 0; x < decoded->w; ++x) {
      const Uint32 p = row[x];
      row[x] = ((p & f.Amask) >> f.Ashift) << 24 | ((p & f.Rmask) >> f.Rshift) << 16 |
               ((p & f.Gmask) >> f.Gshift) << 8 | (p & f.Bmask) >> f.Bshift;
    }
  }
  // The memory changes hands: SDL_FreeSurface frees a surface's pixels unless they are marked
  // as someone else's (SDL_PREALLOC), the aligned way when they were allocated so.
  constexpr Uint32 kOwnership = SDL_PREALLOC | SDL_SIMD_ALIGNED;
  out->flags = (out->flags & ~kOwnership) | (decoded->flags & kOwnership);
  decoded->flags = (decoded->flags & ~kOwnership) | SDL_PREALLOC;
  return out;
}

}  // namespace

std::optional<std::string> readImageFile(const std::string& path) {
  std::string why;
  auto bytes = readSmallFile(path, {kMaxImageFileBytes}, why);
  if (bytes && !pictureWithinBounds(*bytes, why)) bytes.reset();
  if (!bytes) SDL_SetError("%s", why.c_str());
  return bytes;
}

UniqueSurface stretched(SDL_Surface& pixels, int w, int h) {
  UniqueSurface out = newUnclearedSurface(w, h, pixels.format->format);  // all of it scaled into
  if (out && SDL_SoftStretchLinear(&pixels, nullptr, out.get(), nullptr) != 0) out.reset();
  return out;
}

ScaledPixels decodeScaled(const std::string& bytes, const std::string& path, int w, int h) {
  ScaledPixels out;
  if (UniqueSurface jpeg = decodeJpeg(bytes, w, h)) {
    out.opaque = true;
    out.part = {0, 0, w, h};
    out.pixels = halvedToward(std::move(jpeg), w, h);
    return out;
  }
  UniqueSurface decoded(IMG_Load_RW(memoryFile(bytes), 1));
  if (!decoded) return out;
  out.opaque = decoded->format->Amask == 0 && decoded->format->palette == nullptr &&
               !SDL_HasColorKey(decoded.get());
  UniqueSurface pixels;
  if (out.opaque) {
    // An opaque picture covers all of its copy: it need not be cleared first.
    pixels = newUnclearedSurface(decoded->w, decoded->h, SDL_PIXELFORMAT_XRGB8888);
    SDL_SetSurfaceBlendMode(decoded.get(), SDL_BLENDMODE_NONE);
    if (pixels && SDL_BlitSurface(decoded.get(), nullptr, pixels.get(), nullptr) != 0) {
      pixels.reset();
    }
  } else {
    pixels = asArgb(std::move(decoded));
  }
  decoded.reset();
  if (!pixels) return out;
  // The pixels held, and the canvas they sit on: recorded in a trimmed file, or found here.
  SDL_Rect part{0, 0, pixels->w, pixels->h};
  Size canvas{pixels->w, pixels->h};
  if (auto placed = readPngPlacement(path)) {
    part.x = placed->x;
    part.y = placed->y;
    canvas = placed->canvas;
  } else if (!out.opaque) {
    pixels = trimmed(std::move(pixels), part);
  }
  out.part = placedPart(part, canvas, w, h);
  out.pixels = halvedToward(std::move(pixels), out.part.w, out.part.h);
  return out;
}

std::unique_ptr<LinedPicture> LinedPicture::open(const std::string& bytes, const std::string& path,
                                                 int w, int h) {
  std::unique_ptr<PngLines> lines = PngLines::open(bytes);
  if (!lines || w <= 0 || h <= 0) return nullptr;
  const Size source = lines->size();
  const bool opaque = lines->opaqueKind();
  SDL_Rect kept{0, 0, source.w, source.h};
  Size canvas = source;
  SDL_Rect part = kept;
  if (auto placed = readPngPlacement(path)) {
    part.x = placed->x;
    part.y = placed->y;
    canvas = placed->canvas;
  } else if (!opaque) {
    VisibleBounds bounds;
    std::vector<std::uint32_t> line(static_cast<std::size_t>(source.w));
    for (int y = 0; y < source.h; ++y) {
      if (!lines->next(line.data())) return nullptr;
      bounds.addLine(line.data(), source.w, y);
    }
    kept = part = keptPart(bounds.rect(), source.w, source.h);
  }
  const SDL_Rect placed = placedPart(part, canvas, w, h);
  if (!scalesInOnePass({kept.w, kept.h}, {placed.w, placed.h})) return nullptr;
  return std::unique_ptr<LinedPicture>(new LinedPicture(bytes, kept, placed, opaque));
}

bool LinedPicture::drawInto(SDL_Surface& target) const {
  std::unique_ptr<PngLines> lines = PngLines::open(bytes_);
  if (!lines || target.w != part_.w || target.h != part_.h) return false;
  const Size source = lines->size();
  const bool whole = kept_.x == 0 && kept_.w == source.w;
  std::vector<std::uint32_t> line(whole ? 0 : static_cast<std::size_t>(source.w));
  int read = 0;  // lines of the file read so far
  auto readKept = [&](std::uint32_t* into) {
    // The lines above the kept part are read and dropped; those below it are never read.
    for (; read < kept_.y; ++read) {
      if (!lines->next(whole ? into : line.data())) return false;
    }
    ++read;
    if (whole) return lines->next(into);
    if (!lines->next(line.data())) return false;
    std::copy_n(line.data() + kept_.x, kept_.w, into);
    return true;
  };
  const Size size{part_.w, part_.h};
  LineScaler scaler({kept_.w, kept_.h}, {size}, size, readKept);
  if (!scaler.valid()) return false;
  const PixelRows rows = rowsOf(target);
  for (int y = 0; y < size.h; ++y) {
    if (!scaler.next(rows.row(y))) return false;
  }
  return true;
}

}  // namespace zq
