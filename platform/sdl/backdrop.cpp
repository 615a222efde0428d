#include "platform/sdl/backdrop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "platform/sdl/image_loader.h"
#include "platform/sdl/jpeg_decoder.h"
#include "platform/sdl/streaming_texture.h"

namespace zq {

namespace {

constexpr Uint32 kFormat = SDL_PIXELFORMAT_XRGB8888;

// `pixels` scaled to the rectangle `to` of `composite` (of the same format), only the part of it
// inside `composite` made; the source's edges are rounded to whole pixels, half a pixel at most.
bool stretchShownPart(SDL_Surface& pixels, const SDL_Rect& to, SDL_Surface& composite) {
  const SDL_Rect whole{0, 0, composite.w, composite.h};
  SDL_Rect shown;
  if (!SDL_IntersectRect(&to, &whole, &shown)) return true;
  const double sx = static_cast<double>(pixels.w) / to.w;
  const double sy = static_cast<double>(pixels.h) / to.h;
  auto px = [](double v) { return static_cast<int>(std::lround(v)); };
  const int left = std::clamp(px((shown.x - to.x) * sx), 0, pixels.w - 1);
  const int top = std::clamp(px((shown.y - to.y) * sy), 0, pixels.h - 1);
  SDL_Rect from{left, top, std::clamp(px(shown.w * sx), 1, pixels.w - left),
                std::clamp(px(shown.h * sy), 1, pixels.h - top)};
  return SDL_SoftStretchLinear(&pixels, &from, &composite, &shown) == 0;
}

// Lays `layer` into `composite` (XRGB, its top-left corner at `at` on the screen): over black
// when it is the first, else over what is there. False, with SDL_GetError() saying why, when
// the file cannot be read or decoded.
bool composeLayer(const Layer& layer, SDL_Surface& composite, SDL_Point at, bool first) {
  auto bytes = readImageFile(layer.path);
  if (!bytes) return false;
  const SDL_Rect area{at.x, at.y, composite.w, composite.h};
  SDL_Rect overlap;
  if (!SDL_IntersectRect(&layer.rect, &area, &overlap)) return true;
  // JPEGs go straight in, decoded, scaled and mixed line by line.
  UniqueSurface under =
      surfaceOver(static_cast<Uint8*>(composite.pixels) +
                      static_cast<std::ptrdiff_t>(overlap.y - at.y) * composite.pitch +
                      static_cast<std::ptrdiff_t>(overlap.x - at.x) * 4,
                  overlap.w, overlap.h, composite.pitch, kFormat);
  const ScalePlacement place{{layer.rect.w, layer.rect.h},
                             overlap.x - layer.rect.x,
                             overlap.y - layer.rect.y,
                             static_cast<int>(std::lround(std::clamp(layer.alpha, 0.0, 1.0) * 256)),
                             !first};
  if (under && decodeJpegInto(*bytes, *under, place)) return true;
  // Any other picture is decoded and scaled the ordinary way, then blended in.
  ScaledPixels loaded = decodeScaled(*bytes, layer.path, layer.rect.w, layer.rect.h);
  UniqueSurface pixels = std::move(loaded.pixels);
  if (!pixels) return false;
  SDL_Rect to{layer.rect.x + loaded.part.x - at.x, layer.rect.y + loaded.part.y - at.y,
              loaded.part.w, loaded.part.h};
  // An opaque first picture at full strength is copied, not blended over black, and where it
  // covers the whole backdrop there is no black to lay first: a blend over a whole screen is
  // the slowest step of a frame on a phone's CPU. Scaled, only the part the backdrop shows is,
  // straight into it.
  const bool copied = first && loaded.opaque && alphaOf(layer.alpha) == 255;
  const bool covers =
      to.x <= 0 && to.y <= 0 && to.x + to.w >= composite.w && to.y + to.h >= composite.h;
  if (first && !(copied && covers)) {
    SDL_FillRect(&composite, nullptr, SDL_MapRGB(composite.format, 0, 0, 0));
  }
  const bool sized = pixels->w == to.w && pixels->h == to.h;
  if (copied && !sized && pixels->format->format == composite.format->format) {
    return stretchShownPart(*pixels, to, composite);
  }
  if (!sized) pixels = stretched(*pixels, to.w, to.h);
  if (!pixels) return false;
  SDL_SetSurfaceBlendMode(pixels.get(), copied ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceAlphaMod(pixels.get(), alphaOf(layer.alpha));
  return SDL_BlitSurface(pixels.get(), nullptr, &composite, &to) == 0;
}

// Lines laid a band at a time where the texture is not plain memory to write into.
constexpr int kBandLines = 32;

// A backdrop's layers decoded together line by line, every layer's decoder beside the others',
// so no whole picture is held on the way.
class BackdropLines {
 public:
  // Null when a layer does not lend itself to that: not a JPEG, not covering all that is
  // shown, or a decoder that declines.
  static std::unique_ptr<BackdropLines> open(const std::vector<Layer>& layers,
                                             const SDL_Rect& shown) {
    auto out = std::make_unique<BackdropLines>();
    for (std::size_t i = 0; i < layers.size(); ++i) {
      const Layer& layer = layers[i];
      SDL_Rect overlap;
      if (!SDL_IntersectRect(&layer.rect, &shown, &overlap) || !SDL_RectEquals(&overlap, &shown)) {
        return nullptr;
      }
      auto read = readImageFile(layer.path);
      if (!read) return nullptr;
      out->bytes_.push_back(std::move(*read));
      const ScalePlacement place{
          {layer.rect.w, layer.rect.h},
          shown.x - layer.rect.x,
          shown.y - layer.rect.y,
          static_cast<int>(std::lround(std::clamp(layer.alpha, 0.0, 1.0) * 256)),
          i > 0};
      out->lines_.push_back(JpegLines::open(out->bytes_.back(), place, {shown.w, shown.h}));
      if (!out->lines_.back()) return nullptr;
    }
    return out;
  }

  // The next line, `row` being as wide as what is shown. False when a decoder fails.
  bool next(std::uint32_t* row) {
    for (auto& layer : lines_) {
      if (!layer->next(row)) return false;
    }
    return true;
  }
  // Ends every decoding once all lines were given: false when the rest of a layer's data fails.
  bool finish() {
    for (auto& layer : lines_) {
      if (!layer->finish()) return false;
    }
    return true;
  }

 private:
  // The decoders read these, so they are never moved once a decoder opens over them.
  std::deque<std::string> bytes_;
  std::vector<std::unique_ptr<JpegLines>> lines_;
};

// Rows of `w` pixels sent to `texture` a band at a time, each band's pixels written by
// `fill(row, y)`. Into a streaming texture (the software renderer's, plain memory) they are
// written in place instead.
bool sendInBands(SDL_Texture* texture, int w, int h,
                 const std::function<bool(std::uint32_t* row, int y)>& fill) {
  int access = 0;
  if (SDL_QueryTexture(texture, nullptr, &access, nullptr, nullptr) != 0) return false;
  if (access == SDL_TEXTUREACCESS_STREAMING) {
    void* memory = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &memory, &pitch) != 0) return false;
    bool filled = true;
    for (int y = 0; y < h && filled; ++y) {
      filled = fill(reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(memory) +
                                                     static_cast<std::ptrdiff_t>(y) * pitch),
                    y);
    }
    SDL_UnlockTexture(texture);
    return filled;
  }
  std::vector<std::uint32_t> band(static_cast<std::size_t>(w) * kBandLines);
  for (int top = 0; top < h; top += kBandLines) {
    const int count = std::min(kBandLines, h - top);
    for (int y = 0; y < count; ++y) {
      if (!fill(band.data() + static_cast<std::size_t>(y) * w, top + y)) return false;
    }
    const SDL_Rect rows{0, top, w, count};
    if (SDL_UpdateTexture(texture, &rows, band.data(), w * 4) != 0) return false;
  }
  return true;
}

// The backdrop laid line by line into a texture of its own sent a band of lines at a time:
// no whole picture is held on the way, where laying it into a surface first would hold a
// second screen of pixels until it is sent. Null when a layer does not lend itself to that
// (see BackdropLines), a decoder fails on the way, or the texture cannot be made: the caller
// then lays it the ordinary way, which says what went wrong.
UniqueTexture layInBands(SDL_Renderer* renderer, const std::vector<Layer>& layers,
                         const SDL_Rect& shown) {
  auto lines = BackdropLines::open(layers, shown);
  if (!lines) return nullptr;
  UniqueTexture texture(
      SDL_CreateTexture(renderer, kFormat, SDL_TEXTUREACCESS_STATIC, shown.w, shown.h));
  if (!texture) return nullptr;
  if (!sendInBands(texture.get(), shown.w, shown.h,
                   [&](std::uint32_t* row, int) { return lines->next(row); }) ||
      !lines->finish()) {
    return nullptr;
  }
  return texture;
}

// A packed backdrop holds its brightness (Y) for every pixel and its two colour differences (Cb,
// Cr) for each 2 x 2 block, full-range as JPEG's: 1.5 bytes a pixel. The pictures it is laid
// from are JPEGs that keep their colour at that resolution, so the eye finds nothing missing.
constexpr int kYr = 77, kYg = 150, kYb = 29;     // Y = (kYr R + kYg G + kYb B) / 256
constexpr int kBr = -43, kBg = -85, kBb = 128;   // Cb - 128, the same way
constexpr int kRr = 128, kRg = -107, kRb = -21;  // Cr - 128
constexpr int kCrR = 91881, kCbG = 22554, kCrG = 46802, kCbB = 116130;  // back, in 1/65536

int channel(std::uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFFu);
}

std::uint8_t clampByte(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Pixels of one line from their brightness and their colour's offsets. The arguments do not
// overlap (__restrict, which the compilers heed on arguments): without it any store could change
// an input, and the loop would go a pixel at a time, several times slower.
void toPixels(const std::uint8_t* __restrict lum, const std::int16_t* __restrict dr,
              const std::int16_t* __restrict dg, const std::int16_t* __restrict db, int w,
              std::uint32_t* __restrict out) {
  auto saturated = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int x = 0; x < w; ++x) {
    const int l = lum[x];
    out[x] =
        0xFF000000u | saturated(l + dr[x]) << 16 | saturated(l - dg[x]) << 8 | saturated(l + db[x]);
  }
}

// Line `y` of a packed backdrop, unpacked into `row`. This runs in the frame of a switch, over a
// whole screen: the colour of each pixel pair is worked out first, then one plain loop over the
// line that the compiler does several pixels at a time.
void unpackLine(const PackedPixels& packed, int y, PackedPixels::LineScratch& scratch,
                std::uint32_t* row) {
  const std::uint8_t* cb = packed.cb(y / 2);
  const std::uint8_t* cr = packed.cr(y / 2);
  std::int16_t* dr = scratch.dr.data();
  std::int16_t* dg = scratch.dg.data();
  std::int16_t* db = scratch.db.data();
  for (int c = 0; c < packed.chromaW && scratch.pair != y / 2; ++c) {
    const int b = cb[c] - 128, r = cr[c] - 128;
    const std::size_t x = 2 * static_cast<std::size_t>(c);
    dr[x] = dr[x + 1] = static_cast<std::int16_t>((kCrR * r + 32768) >> 16);
    dg[x] = dg[x + 1] = static_cast<std::int16_t>((kCbG * b + kCrG * r + 32768) >> 16);
    db[x] = db[x + 1] = static_cast<std::int16_t>((kCbB * b + 32768) >> 16);
  }
  scratch.pair = y / 2;
  toPixels(packed.luma(y), dr, dg, db, packed.w, row);
}

// Two lines of pixels (the second the first again at an odd last line) packed as line pair `pair`.
void packLines(const std::uint32_t* first, const std::uint32_t* second, int pair,
               PackedPixels& packed) {
  const int w = packed.w;
  auto lumaOf = [](std::uint32_t p) {
    const int r = channel(p, 16), g = channel(p, 8), b = channel(p, 0);
    return static_cast<std::uint8_t>((kYr * r + kYg * g + kYb * b + 128) >> 8);
  };
  std::uint8_t* lumTop = packed.luma(2 * pair);
  for (int x = 0; x < w; ++x) lumTop[x] = lumaOf(first[x]);
  if (2 * pair + 1 < packed.h) {
    std::uint8_t* lumBottom = packed.luma(2 * pair + 1);
    for (int x = 0; x < w; ++x) lumBottom[x] = lumaOf(second[x]);
  }
  std::uint8_t* cb = packed.cb(pair);
  std::uint8_t* cr = packed.cr(pair);
  for (int x = 0; x < w; x += 2) {
    // The block's mean colour; a last odd column counts twice.
    const int right = std::min(x + 1, w - 1);
    int r = 0, g = 0, b = 0;
    for (std::uint32_t p : {first[x], first[right], second[x], second[right]}) {
      r += channel(p, 16);
      g += channel(p, 8);
      b += channel(p, 0);
    }
    // Sums of four: one shift more, rounded.
    cb[x / 2] = clampByte(((kBr * r + kBg * g + kBb * b + 512) >> 10) + 128);
    cr[x / 2] = clampByte(((kRr * r + kRg * g + kRb * b + 512) >> 10) + 128);
  }
}

// A packed backdrop's pixels unpacked into `texture` (kFormat, as large as the backdrop).
bool unpackInto(SDL_Texture* texture, const PackedPixels& packed) {
  PackedPixels::LineScratch scratch(packed.w);
  return sendInBands(texture, packed.w, packed.h, [&](std::uint32_t* row, int y) {
    packed.unpack(y, scratch, row);
    return true;
  });
}

// Lines of a packed backdrop drawn at a time while it waits packed (drawInBands): small enough
// to be next to nothing beside a screen, large enough that a screen is a few dozen copies.
constexpr int kDrawnBandLines = 64;

// "file|x,y,wxh|alpha;": a layer in a backdrop's key.
std::string keyOf(const Layer& layer) {
  char place[64];
  std::snprintf(place, sizeof place, "|%d,%d,%dx%d|%.4f;", layer.rect.x, layer.rect.y, layer.rect.w,
                layer.rect.h, std::min(layer.alpha, 1.0));
  return layer.file + place;
}

}  // namespace

void PackedPixels::pack(int pair, const std::uint32_t* first, const std::uint32_t* second) {
  packLines(first, second, pair, *this);
}

void PackedPixels::unpack(int y, LineScratch& scratch, std::uint32_t* row) const {
  unpackLine(*this, y, scratch, row);
}

std::string BackdropCache::keyOf(const std::vector<Layer>& layers, const SDL_Rect& shown) {
  std::string key;
  for (const Layer& layer : layers) key += zq::keyOf(layer);
  return key + std::to_string(shown.x) + "," + std::to_string(shown.y) + "," +
         std::to_string(shown.w) + "x" + std::to_string(shown.h);
}

BackdropCache::Picture BackdropCache::picture(SDL_Renderer* renderer, bool direct,
                                              const std::vector<Layer>& layers,
                                              const SDL_Rect& shown, std::uint64_t frame) {
  const std::string key = keyOf(layers, shown);
  if (Backdrop* held = backdrops_.use(key, frame)) {
    textureDrawn_ = frame;
    held->drawn = frame;
    return {held->texture.get(), std::nullopt};
  }
  // Another backdrop still drawn in this frame (the going screen of a cross-fade) keeps its
  // texture until it goes: meanwhile this one is drawn from its packed pixels, so a fade never
  // holds two whole textures. Only where textures are plain memory: a GPU's driver makes a
  // fresh copy of a texture sent again while a frame still draws from it, and waits for it.
  if (direct && packed_.find(key) && !spare_ && textureDrawn_ == frame) {
    packed_.use(key, frame);
    bandUsed_ = frame;
    return {nullptr, std::nullopt, true};
  }
  if (std::optional<Packed> packed = packed_.take(key)) {
    if (UniqueTexture texture = unpacked(renderer, direct, *packed)) {
      return {hold(key, std::move(texture), layers, shown, frame), std::nullopt};
    }
    // Neither a texture to unpack into nor a fresh one: laid again below, which says why.
  }

  std::size_t layer = 0;
  auto composeAll = [&](SDL_Surface& composite) {
    for (layer = 0; layer < layers.size(); ++layer) {
      if (!composeLayer(layers[layer], composite, {shown.x, shown.y}, layer == 0)) return false;
    }
    return true;
  };
  // The software renderer's textures are plain memory, laid straight into; any other's are
  // sent a band at a time when the layers allow it.
  WrittenTexture made;
  if (!direct) made.texture = layInBands(renderer, layers, shown);
  if (!made.texture) made = writeTexture(renderer, direct, kFormat, shown.w, shown.h, composeAll);
  if (!made.texture) return {nullptr, made.drawFailed ? std::optional(layer) : std::nullopt};
  ++made_;
  return {hold(key, std::move(made.texture), layers, shown, frame), std::nullopt};
}

SDL_Texture* BackdropCache::hold(const std::string& key, UniqueTexture texture,
                                 const std::vector<Layer>& layers, const SDL_Rect& shown,
                                 std::uint64_t frame) {
  SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
  return backdrops_
      .add(key, {std::move(texture), filesOf(layers)}, pixelBytes(shown.w, shown.h), frame)
      .texture.get();
}

std::vector<std::string> BackdropCache::filesOf(const std::vector<Layer>& layers) {
  std::vector<std::string> files;
  files.reserve(layers.size());
  for (const Layer& l : layers) files.push_back(l.file);
  return files;
}

UniqueTexture BackdropCache::unpacked(SDL_Renderer* renderer, bool direct, const Packed& packed) {
  // The texture of the backdrop this frame no longer draws, where there is one of that size:
  // otherwise a fresh one, streaming where textures are plain memory, as laid ones are.
  UniqueTexture texture;
  if (spare_) {
    int w = 0, h = 0;
    SDL_QueryTexture(spare_.get(), nullptr, nullptr, &w, &h);
    if (w == packed.pixels.w && h == packed.pixels.h) texture = std::move(spare_);
  }
  if (!texture) {
    texture.reset(SDL_CreateTexture(renderer, kFormat,
                                    direct ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                    packed.pixels.w, packed.pixels.h));
  }
  if (!texture || !unpackInto(texture.get(), packed.pixels)) return nullptr;
  return texture;
}

bool BackdropCache::layPacked(const std::vector<Layer>& layers, const SDL_Rect& shown,
                              std::uint64_t frame) {
  auto lines = BackdropLines::open(layers, shown);
  if (!lines) return false;
  Packed packed{PackedPixels(shown.w, shown.h), filesOf(layers)};
  std::vector<std::uint32_t> first(static_cast<std::size_t>(shown.w));
  std::vector<std::uint32_t> second(first.size());
  for (int y = 0; y < shown.h; y += 2) {
    if (!lines->next(first.data())) return false;
    if (y + 1 < shown.h) {
      if (!lines->next(second.data())) return false;
    } else {
      second = first;
    }
    packed.pixels.pack(y / 2, first.data(), second.data());
  }
  if (!lines->finish()) return false;
  ++made_;
  const std::size_t bytes = packed.pixels.bytes.size();
  packed_.add(keyOf(layers, shown), std::move(packed), bytes, frame);
  return true;
}

bool BackdropCache::layPlanar(SDL_Renderer* renderer, const std::vector<Layer>& layers,
                              const SDL_Rect& shown, std::uint64_t frame) {
  auto lines = BackdropLines::open(layers, shown);
  if (!lines) return false;
  // The game's only planar pictures are these, laid from JPEGs, whose colours are full-range.
  SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_JPEG);
  UniqueTexture texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STATIC,
                                          shown.w, shown.h));
  if (!texture) return false;
  // Bands of whole line pairs, so each band's colour rows are its own.
  static_assert(kBandLines % 2 == 0);
  PackedPixels band(shown.w, kBandLines);
  std::vector<std::uint32_t> first(static_cast<std::size_t>(shown.w));
  std::vector<std::uint32_t> second(first.size());
  for (int top = 0; top < shown.h; top += kBandLines) {
    const int count = std::min(kBandLines, shown.h - top);
    for (int y = 0; y < count; y += 2) {
      if (!lines->next(first.data())) return false;
      if (y + 1 < count) {
        if (!lines->next(second.data())) return false;
      } else {
        second = first;
      }
      band.pack(y / 2, first.data(), second.data());
    }
    const SDL_Rect rows{0, top, shown.w, count};
    if (SDL_UpdateYUVTexture(texture.get(), &rows, band.luma(0), band.w, band.cb(0), band.chromaW,
                             band.cr(0), band.chromaW) != 0) {
      return false;
    }
  }
  if (!lines->finish()) return false;
  ++made_;
  SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
  planarKey_ = keyOf(layers, shown);
  backdrops_.add(planarKey_, {std::move(texture), filesOf(layers)},
                 PackedPixels::bytesFor(shown.w, shown.h), frame);
  return true;
}

namespace {
// A GL renderer keeps the textures it last drew with bound, and with them alive after they are
// destroyed, until a later draw binds others in their place: a planar backdrop's three planes
// (1.5 bytes a pixel) would stay beside its plain texture while the screen stands still, and
// its two colour planes until the next planar draw. Nothing else is drawn until the next frame,
// so one pixel of `plain` is drawn now, fully transparent: it binds that texture instead and
// changes no pixel.
void drawNothingWith(SDL_Renderer* renderer, SDL_Texture* plain) {
  const SDL_Rect onePixel{0, 0, 1, 1};
  SDL_SetTextureBlendMode(plain, SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(plain, 0);
  SDL_RenderCopy(renderer, plain, &onePixel, &onePixel);
  SDL_RenderFlush(renderer);
  SDL_SetTextureAlphaMod(plain, 255);
  SDL_SetTextureBlendMode(plain, SDL_BLENDMODE_NONE);
}
}  // namespace

bool BackdropCache::flattenPending(std::uint64_t frame) const {
  if (planarKey_.empty()) return false;
  const Backdrop* held = backdrops_.find(planarKey_);
  return held && held->drawn == frame;
}

bool BackdropCache::flatten(SDL_Renderer* renderer, std::uint64_t frame) {
  if (!flattenPending(frame)) return false;
  const std::string key = std::exchange(planarKey_, {});
  SDL_Texture* planar = backdrops_.find(key)->texture.get();
  int w = 0, h = 0;
  if (SDL_QueryTexture(planar, nullptr, nullptr, &w, &h) != 0) return true;
  UniqueTexture flat(SDL_CreateTexture(renderer, kFormat, SDL_TEXTUREACCESS_TARGET, w, h));
  if (!flat) return true;
  SDL_Texture* target = SDL_GetRenderTarget(renderer);
  if (SDL_SetRenderTarget(renderer, flat.get()) != 0) return true;
  SDL_SetTextureBlendMode(planar, SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaMod(planar, 255);
  SDL_SetTextureColorMod(planar, 255, 255, 255);
  const bool drawn = SDL_RenderCopy(renderer, planar, nullptr, nullptr) == 0;
  if (SDL_SetRenderTarget(renderer, target) != 0 || !drawn) return true;
  std::optional<Backdrop> backdrop = backdrops_.take(key);
  backdrop->texture = std::move(flat);
  SDL_Texture* plain = backdrop->texture.get();
  SDL_SetTextureScaleMode(plain, SDL_ScaleModeNearest);
  backdrops_.add(key, std::move(*backdrop), pixelBytes(w, h), frame);
  drawNothingWith(renderer, plain);
  return true;
}

bool BackdropCache::adopt(const std::vector<Layer>& layers, const SDL_Rect& shown,
                          UniqueTexture texture, std::uint64_t frame) {
  const std::string key = keyOf(layers, shown);
  if (backdrops_.find(key)) return false;
  ++made_;
  std::vector<std::string> files;
  files.reserve(layers.size());
  for (const Layer& l : layers) files.push_back(l.file);
  backdrops_.add(key, {std::move(texture), std::move(files)}, pixelBytes(shown.w, shown.h), frame);
  return true;
}

bool BackdropCache::keep(const std::vector<Layer>& layers, const SDL_Rect& shown,
                         std::uint64_t frame, Use use) {
  const std::string key = keyOf(layers, shown);
  Backdrop* held = backdrops_.use(key, frame);
  const bool texture = held != nullptr;
  if (texture && use == Use::Drawn) {
    textureDrawn_ = frame;
    held->drawn = frame;
  }
  return packed_.use(key, frame) != nullptr || texture;
}

void BackdropCache::dropUndrawn(std::uint64_t frame) {
  packed_.dropUnused(frame, [](const std::string&) { return true; });
  // A backdrop going while a packed one waits for its frame may lend it its texture, so the
  // switch that shows the packed one makes none.
  for (const std::string& key : backdrops_.unusedKeys(frame)) {
    if (key == planarKey_) planarKey_.clear();
    std::optional<Backdrop> going = backdrops_.take(key);
    if (!spare_ && packed_.bytes() > 0) spare_ = std::move(going->texture);
  }
}

void BackdropCache::endFrame(std::uint64_t frame) {
  dropUndrawn(frame);
  spare_.reset();
  if (bandUsed_ != frame) {
    band_.reset();
    bandBytes_ = 0;
  }
}

bool BackdropCache::drawInBands(
    SDL_Renderer* renderer, bool direct, const std::vector<Layer>& layers, const SDL_Rect& shown,
    const std::function<void(SDL_Texture* band, const SDL_Rect& rows)>& copy) {
  const Packed* packed = packed_.find(keyOf(layers, shown));
  if (!packed) {
    SDL_SetError("the backdrop is not held packed");
    return false;
  }
  const int w = packed->pixels.w, h = packed->pixels.h;
  if (band_) {
    int bandW = 0;
    SDL_QueryTexture(band_.get(), nullptr, nullptr, &bandW, nullptr);
    if (bandW != w) {
      band_.reset();
      bandBytes_ = 0;
    }
  }
  if (!band_) {
    band_.reset(SDL_CreateTexture(renderer, kFormat,
                                  direct ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                  w, kDrawnBandLines));
    if (!band_) return false;
    SDL_SetTextureScaleMode(band_.get(), SDL_ScaleModeNearest);
    bandBytes_ = pixelBytes(w, kDrawnBandLines);
  }
  PackedPixels::LineScratch scratch(w);
  std::vector<std::uint32_t> lines;
  if (!direct) lines.resize(static_cast<std::size_t>(w) * kDrawnBandLines);
  for (int top = 0; top < h; top += kDrawnBandLines) {
    const int count = std::min(kDrawnBandLines, h - top);
    const SDL_Rect rows{0, 0, w, count};
    if (direct) {
      // The software renderer's texture is plain memory: written in place (a lock waits for
      // the copies of the band before it).
      void* memory = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(band_.get(), &rows, &memory, &pitch) != 0) return false;
      for (int y = 0; y < count; ++y) {
        packed->pixels.unpack(
            top + y, scratch,
            reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(memory) +
                                             static_cast<std::ptrdiff_t>(y) * pitch));
      }
      SDL_UnlockTexture(band_.get());
    } else {
      for (int y = 0; y < count; ++y) {
        packed->pixels.unpack(top + y, scratch, lines.data() + static_cast<std::size_t>(y) * w);
      }
      if (SDL_UpdateTexture(band_.get(), &rows, lines.data(), w * 4) != 0) return false;
    }
    copy(band_.get(), {0, top, w, count});
  }
  return true;
}

bool BackdropCache::holds(const std::vector<Layer>& layers, const SDL_Rect& shown) const {
  const std::string key = keyOf(layers, shown);
  return backdrops_.find(key) != nullptr || packed_.find(key) != nullptr;
}

bool BackdropCache::holds(const std::string& file) const {
  auto names = [&](const std::vector<std::string>& files) {
    return std::find(files.begin(), files.end(), file) != files.end();
  };
  return backdrops_.anyValue([&](const Backdrop& backdrop) { return names(backdrop.files); }) ||
         packed_.anyValue([&](const Packed& packed) { return names(packed.files); });
}

}  // namespace zq
