#include "platform/sdl/renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <vector>

#if defined(ZQ_HAVE_LIBJPEG)
#include <csetjmp>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <cstdio>
#endif

#include "platform/content_area.h"
#include "platform/image_placement.h"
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

#if defined(ZQ_HAVE_LIBJPEG) && defined(JCS_EXTENSIONS)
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

// a and b weighed (256 - f) : f, each colour channel rounded down. Red and blue are mixed
// together in one word, green in another: each channel's sum stays below 2^16, so none carries
// into its neighbour.
Uint32 mix(Uint32 a, Uint32 b, int f) {
  const auto g = static_cast<Uint32>(f), k = 256u - g;
  const Uint32 redBlue = (((a & 0xFF00FFu) * k + (b & 0xFF00FFu) * g) >> 8) & 0xFF00FFu;
  const Uint32 green = (((a & 0xFF00u) * k + (b & 0xFF00u) * g) >> 8) & 0xFF00u;
  return 0xFF000000u | redBlue | green;
}

// A JPEG decoded and scaled to the size of `target` (32-bit XRGB) in one pass: the decoder
// shrinks by halves as far as it may (its halving steps run fastest; the eighths between them
// decode slower than the whole picture), then each decoded line is scaled as it comes, two
// lines at a time, so the picture at its stored size is never held whole. False when the bytes are
// no JPEG, cannot be decoded, or would need shrinking by more than half after the decoder.
bool decodeJpegInto(const std::string& bytes, SDL_Surface* target) {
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
  const int w = target->w, h = target->h;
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
  if (sw == w && sh == h) {
    while (info.output_scanline < info.output_height) {
      auto row = reinterpret_cast<JSAMPROW>(rowOf(static_cast<int>(info.output_scanline)));
      jpeg_read_scanlines(&info, &row, 1);
    }
  } else {
    // The two latest decoded lines, and the two mixed down to one; per column, the left and
    // right source pixels and the weight of the right one. Lines are mixed down first, over
    // whole source lines in a loop the compiler runs several pixels at a time, so the costlier
    // mix across, which picks its pixels column by column, runs once per drawn line only.
    lines = static_cast<Uint32*>(SDL_malloc(sizeof(Uint32) * 3 * static_cast<std::size_t>(sw)));
    columns = static_cast<int*>(SDL_malloc(sizeof(int) * 3 * static_cast<std::size_t>(w)));
    if (!lines || !columns) std::longjmp(error.jump, 1);
    Uint32* decoded[2] = {lines, lines + sw};
    Uint32* down = decoded[1] + sw;
    int* lefts = columns;
    int* rights = columns + w;
    int* weights = rights + w;
    for (int x = 0; x < w; ++x) {
      double at = std::max(0.0, (x + 0.5) * sw / w - 0.5);
      int left = std::min(static_cast<int>(at), sw - 1);
      lefts[x] = left;
      rights[x] = std::min(left + 1, sw - 1);
      weights[x] = left + 1 < sw ? static_cast<int>((at - left) * 256) : 0;
    }
    int nextLine = 0;
    for (int y = 0; y < h; ++y) {
      double at = std::max(0.0, (y + 0.5) * sh / h - 0.5);
      int top = std::min(static_cast<int>(at), sh - 1);
      int bottom = std::min(top + 1, sh - 1);
      int weight = bottom > top ? static_cast<int>((at - top) * 256) : 0;
      while (nextLine <= bottom) {
        auto row = reinterpret_cast<JSAMPROW>(decoded[nextLine & 1]);
        jpeg_read_scanlines(&info, &row, 1);
        ++nextLine;
      }
      const Uint32* upper = decoded[top & 1];
      const Uint32* lower = decoded[bottom & 1];
      for (int x = 0; x < sw; ++x) down[x] = mix(upper[x], lower[x], weight);
      Uint32* out = rowOf(y);
      for (int x = 0; x < w; ++x) out[x] = mix(down[lefts[x]], down[rights[x]], weights[x]);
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
  if (software) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    void* memory = nullptr;
    int pitch = 0;
    if (texture && SDL_LockTexture(texture, nullptr, &memory, &pitch) == 0) {
      SDL_Surface* target =
          SDL_CreateRGBSurfaceWithFormatFrom(memory, w, h, 32, pitch, SDL_PIXELFORMAT_XRGB8888);
      bool drawn = target && decodeJpegInto(bytes, target);
      SDL_FreeSurface(target);
      SDL_UnlockTexture(texture);
      if (drawn) return texture;
    }
    if (texture) SDL_DestroyTexture(texture);
    return nullptr;
  }
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Texture* texture = target && decodeJpegInto(bytes, target)
                             ? SDL_CreateTextureFromSurface(renderer, target)
                             : nullptr;
  SDL_FreeSurface(target);
  return texture;
}
#else
SDL_Surface* decodeJpeg(const std::string&, int, int) {
  return nullptr;
}
SDL_Texture* jpegTexture(const std::string&, int, int, SDL_Renderer*, bool) {
  return nullptr;
}
#endif

struct Loaded {
  SDL_Texture* texture = nullptr;  // made already, at `part`
  SDL_Surface* pixels = nullptr;
  SDL_Rect part{};  // where the pixels go within the drawn rectangle
  bool opaque = false;
};

// The pixels of an image file drawn at w x h, ready for their last scaling to `part`. Opaque
// pictures keep no alpha channel, so they can be copied without blending; a picture with wide
// transparent margins keeps only its visible part.
Loaded loadScaled(const std::string& path, int w, int h, SDL_Renderer* renderer, bool software) {
  Loaded out;
  // Read once, as a regular file of reasonable size (never a FIFO or a device), then decoded
  // from memory.
  std::string why;
  auto bytes = readSmallFile(path, {kMaxImageFileBytes}, why);
  if (!bytes) {
    SDL_SetError("%s", why.c_str());  // the caller reports it
    return out;
  }
  if (SDL_Texture* texture = jpegTexture(*bytes, w, h, renderer, software)) {
    out.texture = texture;
    out.opaque = true;
    out.part = {0, 0, w, h};
    return out;
  }
  if (SDL_Surface* jpeg = decodeJpeg(*bytes, w, h)) {
    out.opaque = true;
    out.part = {0, 0, w, h};
    out.pixels = halvedToward(jpeg, w, h);
    return out;
  }
  SDL_Surface* decoded = IMG_Load_RW(memoryFile(*bytes), 1);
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
}

void Renderer::draw(Engine& engine) {
  ++frameNo_;
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  Letterbox box = letterbox({outW, outH}, engine.content());
  Frame frame{box.scale, box.offsetX, box.offsetY, engine.now()};

  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect clip{static_cast<int>(std::lround(box.offsetX)),
                static_cast<int>(std::lround(box.offsetY)),
                static_cast<int>(std::lround(engine.content().w * box.scale)),
                static_cast<int>(std::lround(engine.content().h * box.scale))};
  SDL_RenderSetClipRect(renderer_, &clip);
  drawGroup(engine, engine.stage().root(), 1.0, frame);
  SDL_RenderSetClipRect(renderer_, nullptr);

  shownFiles_.clear();
  collectFiles(engine.stage().root());
  evict();
}

bool Renderer::holdsImage(const std::string& file) const {
  auto it = images_.lower_bound(file + "|");
  return it != images_.end() && it->first.compare(0, file.size() + 1, file + "|") == 0;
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
  for (const auto& child : group.children()) {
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
