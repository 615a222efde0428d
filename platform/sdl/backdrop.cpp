#include "platform/sdl/backdrop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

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

// The backdrop laid line by line, every layer's decoder running beside the others', into a
// texture of its own sent a band of lines at a time: no whole picture is held on the way, where
// laying it into a surface first would hold a second screen of pixels until it is sent. Null
// when a layer does not lend itself to that (not a JPEG, not covering all that is shown, a
// decoder that declines or fails on the way), or the texture cannot be made: the caller then
// lays it the ordinary way, which says what went wrong.
UniqueTexture layInBands(SDL_Renderer* renderer, const std::vector<Layer>& layers,
                         const SDL_Rect& shown) {
  std::vector<std::string> bytes;
  std::vector<std::unique_ptr<JpegLines>> lines;
  bytes.reserve(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const Layer& layer = layers[i];
    SDL_Rect overlap;
    if (!SDL_IntersectRect(&layer.rect, &shown, &overlap) || !SDL_RectEquals(&overlap, &shown)) {
      return nullptr;
    }
    auto read = readImageFile(layer.path);
    if (!read) return nullptr;
    bytes.push_back(std::move(*read));
    const ScalePlacement place{
        {layer.rect.w, layer.rect.h},
        shown.x - layer.rect.x,
        shown.y - layer.rect.y,
        static_cast<int>(std::lround(std::clamp(layer.alpha, 0.0, 1.0) * 256)),
        i > 0};
    lines.push_back(JpegLines::open(bytes.back(), place, {shown.w, shown.h}));
    if (!lines.back()) return nullptr;
  }
  UniqueTexture texture(
      SDL_CreateTexture(renderer, kFormat, SDL_TEXTUREACCESS_STATIC, shown.w, shown.h));
  if (!texture) return nullptr;
  std::vector<std::uint32_t> band(static_cast<std::size_t>(shown.w) * kBandLines);
  const int pitch = shown.w * 4;
  for (int top = 0; top < shown.h; top += kBandLines) {
    const int count = std::min(kBandLines, shown.h - top);
    for (int y = 0; y < count; ++y) {
      std::uint32_t* row = band.data() + static_cast<std::size_t>(y) * shown.w;
      for (auto& layer : lines) {
        if (!layer->next(row)) return nullptr;
      }
    }
    const SDL_Rect rows{0, top, shown.w, count};
    if (SDL_UpdateTexture(texture.get(), &rows, band.data(), pitch) != 0) return nullptr;
  }
  for (auto& layer : lines) {
    if (!layer->finish()) return nullptr;
  }
  return texture;
}

// "file|x,y,wxh|alpha;": a layer in a backdrop's key.
std::string keyOf(const Layer& layer) {
  char place[64];
  std::snprintf(place, sizeof place, "|%d,%d,%dx%d|%.4f;", layer.rect.x, layer.rect.y, layer.rect.w,
                layer.rect.h, std::min(layer.alpha, 1.0));
  return layer.file + place;
}

}  // namespace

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
  if (Backdrop* held = backdrops_.use(key, frame)) return {held->texture.get(), std::nullopt};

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
  SDL_SetTextureScaleMode(made.texture.get(), SDL_ScaleModeNearest);
  std::vector<std::string> files;
  files.reserve(layers.size());
  for (const Layer& l : layers) files.push_back(l.file);
  Backdrop& backdrop = backdrops_.add(key, {std::move(made.texture), std::move(files)},
                                      pixelBytes(shown.w, shown.h), frame);
  return {backdrop.texture.get(), std::nullopt};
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
                         std::uint64_t frame) {
  return backdrops_.use(keyOf(layers, shown), frame) != nullptr;
}

void BackdropCache::dropUndrawn(std::uint64_t frame) {
  backdrops_.dropUnused(frame, [](const std::string&) { return true; });
}

bool BackdropCache::holds(const std::string& file) const {
  return backdrops_.anyValue([&](const Backdrop& backdrop) {
    return std::find(backdrop.files.begin(), backdrop.files.end(), file) != backdrop.files.end();
  });
}

}  // namespace zq
