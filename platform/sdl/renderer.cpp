#include "platform/sdl/renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/content_area.h"
#include "platform/sdl/image_loader.h"
#include "platform/sdl/jpeg_decoder.h"
#include "platform/sdl/opaque_core.h"
#include "platform/sdl/streaming_texture.h"

namespace zq {

namespace {

std::string imageKey(const std::string& file, int w, int h) {
  return file + "|" + std::to_string(w) + "x" + std::to_string(h);
}

std::string textKey(const std::string& font, int pixelSize, Color color, const std::string& line) {
  char colorKey[16];
  std::snprintf(colorKey, sizeof colorKey, "%02x%02x%02x", color.r, color.g, color.b);
  return font + "|" + std::to_string(pixelSize) + "|" + colorKey + "|" + line;
}

// Every visible object of the group the next screen is named in, its groups walked into.
template <class Visit>
void forEachNamedAhead(const Group& group, const Visit& visit) {
  for (const auto& child : group.children()) {
    if (!child->visible) continue;
    if (child->kind() == Kind::Group) {
      forEachNamedAhead(static_cast<const Group&>(*child), visit);
    } else {
      visit(*child);
    }
  }
}

double msSince(Uint64 start) {
  return 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - start) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

Renderer::Renderer(SDL_Renderer* renderer, std::string assetDir, FontSet& fonts)
    : renderer_(renderer),
      assetDir_(std::move(assetDir)),
      fonts_(fonts),
      facesSeen_(fonts.facesForgotten()),
      picturesOverOpaque_(!laysJpegsStraightIn()) {
  SDL_RendererInfo info;
  const bool known = SDL_GetRendererInfo(renderer_, &info) == 0;
  software_ = known && (info.flags & SDL_RENDERER_SOFTWARE);
  const Uint32* formats = info.texture_formats;
  const Uint32* formatsEnd = formats + (known ? info.num_texture_formats : 0);
  aheadPlanar_ = known && !software_ && !picturesOverOpaque_ &&
                 std::find(formats, formatsEnd, SDL_PIXELFORMAT_IYUV) != formatsEnd &&
                 SDL_RenderTargetSupported(renderer_);
  composeApart_ =
      known && !software_ && picturesOverOpaque_ && SDL_RenderTargetSupported(renderer_);
  // SDL's OpenGL ES renderer (the browser's WebGL, phones) links a shader program the first time
  // a frame draws with it; its desktop OpenGL renderer links all of them as it opens.
  programsLinked_ = !(known && (info.flags & SDL_RENDERER_TARGETTEXTURE) &&
                      std::string_view(info.name) == "opengles2");
}

bool Renderer::drawnAsPictures(const std::vector<Layer>& layers) const {
  return picturesOverOpaque_ && layers.size() > 1 && layers.front().alpha >= 1;
}

bool Renderer::drawnApartNow(const std::vector<Layer>& layers, const SDL_Rect& shown) const {
  return drawnAsPictures(layers) && !backdrops_.holds(layers, shown);
}

Renderer::Frame Renderer::frameFor(const Engine& engine, int outW, int outH) const {
  Letterbox box = letterbox({outW, outH}, engine.content());
  SDL_Rect clip{static_cast<int>(std::lround(box.offsetX)),
                static_cast<int>(std::lround(box.offsetY)),
                static_cast<int>(std::lround(engine.content().w * box.scale)),
                static_cast<int>(std::lround(engine.content().h * box.scale))};
  return Frame{box.scale, box.offsetX, box.offsetY, engine.now(), clip};
}

void Renderer::followFaces() {
  if (fonts_.facesForgotten() == facesSeen_) return;
  facesSeen_ = fonts_.facesForgotten();
  texts_.dropUnused(std::numeric_limits<std::uint64_t>::max(),
                    [](const std::string&) { return true; });
  textsFailed_.clear();
}

void Renderer::draw(Engine& engine) {
  ++frameNo_;
  followFaces();
  missedTextures_ = false;
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const Frame frame = frameFor(engine, outW, outH);
  const SDL_Rect& clip = frame.clip;

  // The letterbox bars are black; the content area is cleared as it is first drawn into, unless
  // an opaque backdrop covers it all, which makes a clear a whole screen of writes for nothing.
  SDL_Rect bars[4];
  int barCount = 0;
  if (clip.y > 0) bars[barCount++] = {0, 0, outW, clip.y};
  if (clip.y + clip.h < outH) bars[barCount++] = {0, clip.y + clip.h, outW, outH - clip.y - clip.h};
  if (clip.x > 0) bars[barCount++] = {0, clip.y, clip.x, clip.h};
  if (clip.x + clip.w < outW)
    bars[barCount++] = {clip.x + clip.w, clip.y, outW - clip.x - clip.w, clip.h};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  filledPixels_ = 0;
  if (barCount > 0) fill(bars, barCount);
  // A backdrop this frame will not draw, nor keep for the next screen, goes before anything is
  // made: on a switch the outgoing screen's whole screen of pixels is given back before the
  // new screen's textures are made, instead of after.
  keepBackdropsDrawnIn(engine.stage().root(), frame);
  if (auto ahead = aheadBackdrop(engine); ahead && !drawnApartNow(ahead->layers, ahead->shown)) {
    backdrops_.keep(ahead->layers, ahead->shown, frameNo_, BackdropCache::Use::Ahead);
  }
  backdrops_.dropUndrawn(frameNo_);
  contentCleared_ = false;
  // What an opaque panel drawn later covers changes no pixel (an ad's curtain over the whole
  // screen, the final panels over the result screen): it is made and kept as usual, so the
  // frame after the panel goes costs what it would, but not drawn.
  covers_.clear();
  if (leaveOutCovered_) collectCovers(engine, engine.stage().root(), 1.0, frame);
  coversPassed_ = 0;
  SDL_RenderSetClipRect(renderer_, &clip);
  countWithin_ = &clip;
  drawGroup(engine, engine.stage().root(), 1.0, frame);
  clearContent(frame, nullptr);  // a frame with nothing in it
  countWithin_ = nullptr;
  SDL_RenderSetClipRect(renderer_, nullptr);
  covers_.clear();

  shownFiles_.clear();
  collectFiles(engine.stage().root());
  // The next screen's backdrop, or its pictures, once made, stay until that screen draws them,
  // and so do the other pictures it draws first. The backdrop's pictures count as drawn, so the
  // image budget never trims them (three screen-sized pictures are over it on a phone's screen).
  const NamedAhead named = namedAhead(engine);
  for (const AheadPicture& picture : named.pictures) {
    shownFiles_.insert(picture.file);
    images_.use(imageKey(picture.file, picture.w, picture.h), frameNo_);
  }
  // Its texts too, beside the text budget.
  for (const AheadText& text : named.texts) texts_.use(text.key, frameNo_);
  if (auto ahead = aheadBackdrop(engine)) {
    if (drawnApartNow(ahead->layers, ahead->shown)) {
      for (const Layer& layer : ahead->layers) {
        shownFiles_.insert(layer.file);
        images_.use(imageKey(layer.file, layer.rect.w, layer.rect.h), frameNo_);
      }
    } else {
      backdrops_.keep(ahead->layers, ahead->shown, frameNo_, BackdropCache::Use::Ahead);
    }
  }
  evict();
}

void Renderer::collectCovers(Engine& engine, const Group& group, double opacity,
                             const Frame& frame) {
  if (!group.visible) return;
  opacity *= group.alpha;
  const bool isSceneLayer = &group == &engine.stage().sceneLayer();
  for (const auto& child : group.children()) {
    if (!child->visible) continue;
    if (child->kind() == Kind::Group) {
      const auto& sub = static_cast<const Group&>(*child);
      const double o =
          isSceneLayer ? opacity * engine.scenes().viewOpacity(sub, frame.now) : opacity;
      collectCovers(engine, sub, o, frame);
    } else if (inBackdrop(*child)) {
      continue;  // drawn first, before anything it could cover
    } else if (auto hides = hiddenBy(*child, opacity, frame)) {
      covers_.push_back({child.get(), *hides});
    }
  }
}

std::optional<SDL_Rect> Renderer::hiddenBy(const DisplayObject& o, double opacity,
                                           const Frame& frame) const {
  // Drawn at full opacity, a panel's bands and a picture's opaque pixels replace whatever was
  // under them. Small ones are left alone: each draw they cut is more draws.
  if (alphaOf(opacity * o.alpha) != 255) return std::nullopt;
  const SDL_Rect dst = toPixels(o, frame);
  if (dst.w <= 0 || dst.h <= 0) return std::nullopt;
  SDL_Rect opaque{};
  if (o.kind() == Kind::Rect) {
    const auto& rect = static_cast<const RoundedRect&>(o);
    const int r = std::clamp(static_cast<int>(std::lround(rect.radius * o.scale * frame.scale)), 0,
                             std::min(dst.w, dst.h) / 2);
    // The larger of its middle bands, across or down.
    const SDL_Rect across{dst.x, dst.y + r, dst.w, dst.h - 2 * r};
    const SDL_Rect down{dst.x + r, dst.y, dst.w - 2 * r, dst.h};
    opaque = across.w * across.h >= down.w * down.h ? across : down;
  } else if (o.kind() == Kind::Image || o.kind() == Kind::Button) {
    // A picture made already: its opaque part, or the opaque middle of one with transparent
    // edges. One still to be made covers nothing in this frame.
    const Cached* cached =
        images_.find(imageKey(static_cast<const Image&>(o).loadedFile(), dst.w, dst.h));
    if (!cached || !cached->texture) return std::nullopt;
    const SDL_Rect& part =
        cached->opaque ? SDL_Rect{0, 0, cached->part.w, cached->part.h} : cached->core;
    opaque = {dst.x + cached->part.x + part.x, dst.y + cached->part.y + part.y, part.w, part.h};
  } else {
    return std::nullopt;
  }
  SDL_Rect hides;
  if (SDL_RectEmpty(&opaque) || !SDL_IntersectRect(&opaque, &frame.clip, &hides)) {
    return std::nullopt;
  }
  const long long area = static_cast<long long>(hides.w) * hides.h;
  if (area * kCoverShare < static_cast<long long>(frame.clip.w) * frame.clip.h) return std::nullopt;
  return hides;
}

bool Renderer::isCover(const DisplayObject* o) const {
  return std::any_of(covers_.begin() + static_cast<std::ptrdiff_t>(coversPassed_), covers_.end(),
                     [&](const Cover& cover) { return cover.object == o; });
}

template <typename Draw>
void Renderer::aroundCovers(const SDL_Rect& to, Draw draw, std::size_t from) {
  SDL_Rect seen = to;
  if (countWithin_ && !SDL_IntersectRect(&to, countWithin_, &seen)) return;
  for (std::size_t i = std::max(from, coversPassed_); i < covers_.size(); ++i) {
    SDL_Rect hole;
    if (!SDL_IntersectRect(&seen, &covers_[i].hides, &hole)) continue;
    // Hidden by what is still to come: not drawn.
    if (SDL_RectEquals(&hole, &seen)) return;
    // Partly: the pieces around what it hides, each against those after it.
    SDL_Rect around[4];
    const int pieces = piecesAround(
        seen.w, seen.h, SDL_Rect{hole.x - seen.x, hole.y - seen.y, hole.w, hole.h}, around);
    for (int p = 0; p < pieces; ++p) {
      aroundCovers(SDL_Rect{around[p].x + seen.x, around[p].y + seen.y, around[p].w, around[p].h},
                   draw, i + 1);
    }
    return;
  }
  draw(seen);
}

void Renderer::copy(SDL_Texture* texture, const SDL_Rect* from, const SDL_Rect& to) {
  // Every copy here is one to one (textures are made at the size they are drawn), so a piece
  // of the destination is the same piece of the source; any other is drawn whole.
  SDL_Rect source{0, 0, 0, 0};
  if (from) {
    source = *from;
  } else {
    SDL_QueryTexture(texture, nullptr, nullptr, &source.w, &source.h);
  }
  if (source.w != to.w || source.h != to.h) {
    count(to);
    SDL_RenderCopy(renderer_, texture, from, &to);
    return;
  }
  aroundCovers(to, [&](const SDL_Rect& piece) {
    const SDL_Rect part{source.x + piece.x - to.x, source.y + piece.y - to.y, piece.w, piece.h};
    count(piece);
    SDL_RenderCopy(renderer_, texture, &part, &piece);
  });
}

void Renderer::fill(const SDL_Rect* rects, int count) {
  for (int i = 0; i < count; ++i) {
    aroundCovers(rects[i], [&](const SDL_Rect& piece) {
      this->count(piece);
      SDL_RenderFillRect(renderer_, &piece);
    });
  }
}

void Renderer::count(const SDL_Rect& to) {
  SDL_Rect drawn = to;
  if (countWithin_ && !SDL_IntersectRect(&to, countWithin_, &drawn)) return;
  if (drawn.w > 0 && drawn.h > 0) {
    filledPixels_ += static_cast<std::uint64_t>(drawn.w) * static_cast<std::uint64_t>(drawn.h);
  }
}

void Renderer::giveBackFreedMemory() {
#if defined(__GLIBC__)
  // A switch frees the textures of the screen before and the buffers its pictures were decoded
  // in; glibc's allocator keeps most of them as free pages of its heap, which stay resident and
  // would stack up under the next backdrop. They are handed back here, in a pass between frames
  // (a frame that reused them would only fault them in again).
  malloc_trim(0);
#endif
}

std::optional<Renderer::AheadBackdrop> Renderer::aheadBackdrop(const Engine& engine) const {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const Frame frame = frameFor(engine, outW, outH);
  // Planned as the screen will plan it, so what is made is what its first frame looks for
  // (its picture baked at build time, where there is one).
  std::size_t at = 0;
  BackdropPlan plan = planBackdrop(backdropRun(engine.stage().ahead(), at), frame);
  // A picture that cannot be read is left for the screen itself to draw as a placeholder.
  if (plan.kind == BackdropPlan::Nothing || !plan.missing.empty()) return std::nullopt;
  return AheadBackdrop{std::move(plan.layers), plan.shown, frame.clip};
}

Renderer::NamedAhead Renderer::namedAhead(const Engine& engine) const {
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  const Frame frame = frameFor(engine, outW, outH);
  NamedAhead named;
  forEachNamedAhead(engine.stage().ahead(), [&](const DisplayObject& object) {
    switch (object.kind()) {
      case Kind::Image:
      case Kind::Button: {
        if (inBackdrop(object)) return;
        const std::string& file = static_cast<const Image&>(object).loadedFile();
        const SDL_Rect at = toPixels(object, frame);
        if (file.empty() || failed_.count(file) || at.w <= 0 || at.h <= 0) return;
        named.pictures.push_back({file, at.w, at.h});
        return;
      }
      case Kind::Text: {
        const auto& text = static_cast<const Text&>(object);
        const TextStyle& style = text.style();
        const int pixelSize = textPixelSize(text, frame);
        for (const std::string& line : text.lines()) {
          if (line.empty()) continue;
          named.texts.push_back({style.font, pixelSize, style.color, line,
                                 textKey(style.font, pixelSize, style.color, line)});
        }
        return;
      }
      case Kind::Rect: {
        const auto& rect = static_cast<const RoundedRect&>(object);
        const int r = cornerRadius(toPixels(rect, frame), rect.radius * rect.scale * frame.scale);
        if (r > 0) named.corners.push_back(r);
        return;
      }
      default:
        return;
    }
  });
  return named;
}

bool Renderer::textAheadPending(const AheadText& text) const {
  // Faces read again since the texts were made: they are all made again (followFaces).
  if (fonts_.facesForgotten() != facesSeen_) return true;
  return !texts_.find(text.key) && !textsFailed_.count(text.key);
}

bool Renderer::backdropAheadPending(const Engine& engine) const {
  auto ahead = aheadBackdrop(engine);
  if (!ahead || BackdropCache::keyOf(ahead->layers, ahead->shown) == aheadTried_) return false;
  if (drawnApartNow(ahead->layers, ahead->shown)) {
    return std::any_of(ahead->layers.begin(), ahead->layers.end(), [&](const Layer& layer) {
      return !images_.find(imageKey(layer.file, layer.rect.w, layer.rect.h));
    });
  }
  return !backdrops_.holds(ahead->layers, ahead->shown);
}

bool Renderer::pictureAheadPending(const AheadPicture& picture) const {
  const std::string key = imageKey(picture.file, picture.w, picture.h);
  return !images_.find(key) && !picturesFailed_.count(key);
}

bool Renderer::aheadPending(const Engine& engine) const {
  if (!programsLinked_ || backdrops_.flattenPending(frameNo_) || backdropAheadPending(engine) ||
      composeCandidate(engine)) {
    return true;
  }
  const NamedAhead named = namedAhead(engine);
  return std::any_of(named.pictures.begin(), named.pictures.end(),
                     [&](const AheadPicture& picture) { return pictureAheadPending(picture); }) ||
         std::any_of(named.texts.begin(), named.texts.end(),
                     [&](const AheadText& text) { return textAheadPending(text); }) ||
         std::any_of(named.corners.begin(), named.corners.end(),
                     [&](int r) { return !corners_.count(r); });
}

bool Renderer::prepareSmallAhead(const Engine& engine) {
  // In slices: on a phone's CPU a line of text or a button's picture takes a few milliseconds,
  // and a pass that made them all at once would hold a tap for longer than a beat. Each pass
  // makes at least one.
  followFaces();
  const Uint64 start = SDL_GetPerformanceCounter();
  bool made = false;
  auto sliceOver = [&] { return made && msSince(start) >= aheadSliceMs_; };
  const NamedAhead named = namedAhead(engine);
  // The next screen's other first pictures, made again whenever a screen names one that has
  // gone since (the ad's buttons, trimmed after each ad): one that cannot be made is not tried
  // ahead again, and the screen makes it as it first draws it, as any other.
  for (const AheadPicture& picture : named.pictures) {
    if (sliceOver()) return true;
    if (!pictureAheadPending(picture)) continue;
    if (!imageTexture(picture.file, picture.w, picture.h)) {
      picturesFailed_.insert(imageKey(picture.file, picture.w, picture.h));
    }
    made = true;
  }
  for (const AheadText& text : named.texts) {
    if (sliceOver()) return true;
    if (!textAheadPending(text)) continue;
    // Its glyphs first, a few a pass where they are slow to draw (a large size on a phone's
    // CPU): one line of them can take more than a beat. Then the line, from the cached glyphs.
    if (glyphsAhead_.key != text.key) glyphsAhead_ = {text.key, 0};
    while (glyphsAhead_.at < text.line.size()) {
      if (sliceOver()) return true;
      glyphsAhead_.at =
          fonts_.drawGlyphAhead(text.font, text.pixelSize, text.line, glyphsAhead_.at);
      made = true;
    }
    if (sliceOver()) return true;
    if (!textTexture(text.font, text.pixelSize, text.color, text.line)) {
      textsFailed_.insert(text.key);
    }
    made = true;
  }
  for (int r : named.corners) {
    if (sliceOver()) return true;
    if (corners_.count(r)) continue;
    cornerTexture(r);
    made = true;
  }
  return made;
}

bool Renderer::prepareAhead(const Engine& engine) {
  if (!programsLinked_) {
    linkPrograms();
    return true;
  }
  // A backdrop that came in planar is made plain once its screen draws it alone, before
  // anything of the next screen is made beside it: the frames after are plain copies again.
  if (backdrops_.flatten(renderer_, frameNo_)) {
    giveBackFreedMemory();
    return true;
  }
  // A backdrop drawn as its pictures, all of them made, is drawn into one texture: the current
  // screen's as soon as it stands still, the next screen's once its pictures are made ahead, so
  // the frames of its coming in (the slide of Next, a fade) copy one texture too.
  if (auto backdrop = composeCandidate(engine)) {
    composeApart(engine, *backdrop);
    return true;
  }
  // While the browser decodes the next photo away from this thread, the small things are made.
  if (decoding_) return takeDecoded() || prepareSmallAhead(engine);
  if (!backdropAheadPending(engine)) {
    const bool made = prepareSmallAhead(engine);
    // With the last of them made, the fonts' open sizes close (unless the host keeps them), and
    // the buffers their pictures were decoded in and their lines drawn in go back: the screen
    // stands still with every text made, and the next screen's layout opens the sizes it
    // measures with again.
    if (made && !aheadPending(engine)) {
      fonts_.closeSizesWhenStill();
      giveBackFreedMemory();
    }
    return made;
  }
  const AheadBackdrop ahead = *aheadBackdrop(engine);
  if (decoder_ && beginDecoding(ahead)) return true;
  giveBackFreedMemory();
  // Tried once: when it cannot be made now, the screen makes it as it first draws, as any other.
  aheadTried_ = BackdropCache::keyOf(ahead.layers, ahead.shown);
  // Drawn as its pictures: each is made at the size the screen draws it, as it would be in the
  // screen's first frame (a picture that cannot be read is said then, and not again).
  if (drawnApartNow(ahead.layers, ahead.shown)) {
    for (const Layer& layer : ahead.layers) imageTexture(layer.file, layer.rect.w, layer.rect.h);
    return true;
  }
  // One that fades in over this screen, where the renderer draws planar textures, is laid as
  // one: a third of a plain texture while it waits and while the fade draws both screens, so no
  // fade holds two plain textures, and no frame of it unpacks one.
  if (aheadPlanar_ && !engine.stage().aheadComesAlone() &&
      backdrops_.layPlanar(renderer_, ahead.layers, ahead.shown, frameNo_)) {
    ++laidAhead_;
    giveBackFreedMemory();
    return true;
  }
  // The next screen takes over the texture of the one it replaces, so until then its backdrop
  // is held packed, smaller than a texture. One that fades in over this screen is held packed
  // too where textures are plain memory (the software renderer): while the fade still draws
  // this screen it is drawn from its packed pixels. Elsewhere it is made a texture at once.
  if ((engine.stage().aheadComesAlone() || software_) &&
      backdrops_.layPacked(ahead.layers, ahead.shown, frameNo_)) {
    ++laidAhead_;
    giveBackFreedMemory();
    return true;
  }
  const BackdropCache::Picture picture =
      backdrops_.picture(renderer_, software_, ahead.layers, ahead.shown, frameNo_);
  if (picture.texture) ++laidAhead_;
  if (!picture.texture && picture.failedLayer) {
    fileFailed(ahead.layers[*picture.failedLayer].file, ahead.layers[*picture.failedLayer].path);
  }
  // The decoders' and scalers' buffers are freed by now: they go back too.
  giveBackFreedMemory();
  return true;
}

void Renderer::linkPrograms() {
  programsLinked_ = true;
  // A link waits for the GPU to finish all it was given and then to compile: in a browser that
  // is its GPU process, and the first fill of a game, in question 1's first whole frame, held
  // that frame for 75-100 ms on a phone's CPU. So each program is linked here, between frames,
  // by one draw into a texture of 2 x 2 pixels that nothing shows. Into a target texture, SDL picks
  // the program by the drawn texture's pixel format against the target's; each pair below picks
  // the program the screen itself picks for the format named beside it.
  struct Draw {
    Uint32 target;
    Uint32 source;  // 0: a fill
  };
  static constexpr Draw kDraws[] = {
      {SDL_PIXELFORMAT_ABGR8888, 0},                         // fills: panels, clears, bars
      {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ABGR8888},  // ABGR8888: the page's photos
      {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ARGB8888},  // ARGB8888: texts, icons, corners
      {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888},    // XRGB8888: backdrops, opaque pictures
  };
  // A planar picture (a backdrop that fades in over another) takes one program whatever the
  // target.
  std::vector<Draw> draws(std::begin(kDraws), std::end(kDraws));
  if (aheadPlanar_) draws.push_back({SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_IYUV});
  SDL_Texture* shown = SDL_GetRenderTarget(renderer_);
  for (const Draw& draw : draws) {
    UniqueTexture target(SDL_CreateTexture(renderer_, draw.target, SDL_TEXTUREACCESS_TARGET, 2, 2));
    UniqueTexture source(
        draw.source ? SDL_CreateTexture(renderer_, draw.source, SDL_TEXTUREACCESS_STATIC, 2, 2)
                    : nullptr);
    if (!target || (draw.source && !source) || SDL_SetRenderTarget(renderer_, target.get()) != 0) {
      continue;  // not linked now: the first frame that draws with it links it, as before
    }
    if (source) {
      SDL_RenderCopy(renderer_, source.get(), nullptr, nullptr);
    } else {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_RenderFillRect(renderer_, nullptr);
    }
    // Drawn (and linked) now, while the textures are alive.
    SDL_RenderFlush(renderer_);
  }
  SDL_SetRenderTarget(renderer_, shown);
}

std::optional<Renderer::AheadBackdrop> Renderer::composeCandidate(const Engine& engine) const {
  if (!composeApart_) return std::nullopt;
  auto ready = [&](const AheadBackdrop& backdrop) {
    return drawnApartNow(backdrop.layers, backdrop.shown) &&
           !composeTried_.count(BackdropCache::keyOf(backdrop.layers, backdrop.shown)) &&
           std::all_of(backdrop.layers.begin(), backdrop.layers.end(), [&](const Layer& layer) {
             const Cached* cached = images_.find(imageKey(layer.file, layer.rect.w, layer.rect.h));
             return cached && cached->texture;
           });
  };
  if (apartDrawnIn_ == frameNo_ && ready(apartDrawn_)) return apartDrawn_;
  if (auto ahead = aheadBackdrop(engine); ahead && ready(*ahead)) return ahead;
  return std::nullopt;
}

void Renderer::composeApart(const Engine& engine, const AheadBackdrop& backdrop) {
  const std::vector<Layer>& layers = backdrop.layers;
  const SDL_Rect& shown = backdrop.shown;
  // Tried once while it is drawn apart: one that cannot be composed now is drawn as its pictures,
  // as before. One composed goes with its screen and is composed again when a screen draws it.
  auto failed = [&] { composeTried_.insert(BackdropCache::keyOf(layers, shown)); };
  UniqueTexture flat(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888,
                                       SDL_TEXTUREACCESS_TARGET, shown.w, shown.h));
  if (!flat) return failed();
  SDL_Texture* target = SDL_GetRenderTarget(renderer_);
  if (SDL_SetRenderTarget(renderer_, flat.get()) != 0) return failed();
  // The same draws the frame makes of them, the first picture over black unless it is opaque
  // and covers all that is shown, each next one blended over it at its opacity; into the
  // texture, at its own offset.
  bool drawn = true;
  for (std::size_t i = 0; i < layers.size() && drawn; ++i) {
    const Layer& layer = layers[i];
    const Cached& cached = *images_.find(imageKey(layer.file, layer.rect.w, layer.rect.h));
    const SDL_Rect to{layer.rect.x + cached.part.x - shown.x,
                      layer.rect.y + cached.part.y - shown.y, cached.part.w, cached.part.h};
    const Uint8 alpha = alphaOf(layer.alpha);
    const bool copied = i == 0 && cached.opaque && alpha == 255;
    if (i == 0 &&
        !(copied && to.x <= 0 && to.y <= 0 && to.x + to.w >= shown.w && to.y + to.h >= shown.h)) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      drawn = SDL_RenderFillRect(renderer_, nullptr) == 0;
    }
    SDL_Texture* texture = cached.texture.get();
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, alpha);
    SDL_SetTextureBlendMode(texture, copied ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    drawn = drawn && SDL_RenderCopy(renderer_, texture, nullptr, &to) == 0;
  }
  if (SDL_SetRenderTarget(renderer_, target) != 0 || !drawn) return failed();
  SDL_SetTextureScaleMode(flat.get(), SDL_ScaleModeNearest);
  if (!backdrops_.adopt(layers, shown, std::move(flat), frameNo_)) return;
  ++laidAhead_;  // between frames, as one made ahead
  // Its pictures go unless something else draws them: the other backdrop still drawn as its
  // pictures (the current screen's or the next one's), or the pictures the next screen names.
  // One needed again later is made again, as any picture that went.
  std::unordered_set<std::string> needed;
  auto need = [&](const AheadBackdrop& other) {
    if (!drawnApartNow(other.layers, other.shown)) return;
    for (const Layer& l : other.layers) needed.insert(imageKey(l.file, l.rect.w, l.rect.h));
  };
  if (apartDrawnIn_ == frameNo_) need(apartDrawn_);
  if (auto ahead = aheadBackdrop(engine)) need(*ahead);
  for (const AheadPicture& picture : namedAhead(engine).pictures) {
    needed.insert(imageKey(picture.file, picture.w, picture.h));
  }
  for (const Layer& layer : layers) {
    const std::string key = imageKey(layer.file, layer.rect.w, layer.rect.h);
    if (!needed.count(key)) images_.take(key);
  }
  giveBackFreedMemory();
}

void Renderer::decodeAheadWith(std::unique_ptr<PictureDecoder> decoder) {
  if (decoder_) decoder_->cancel();
  decoding_.reset();
  decoder_ = std::move(decoder);
}

namespace {
bool jpegName(const std::string& file) {
  const auto dot = file.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = file.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "jpg" || ext == "jpeg";
}
}  // namespace

bool Renderer::beginDecoding(const AheadBackdrop& ahead) {
  // Only opaque pictures: a PNG's transparent edges are trimmed and measured as it is made.
  auto decodable = [&](const std::string& file) {
    return jpegName(file) && !declined_.count(file);
  };
  Decoding next;
  SDL_Rect keep{};
  if (drawnApartNow(ahead.layers, ahead.shown)) {
    for (const Layer& layer : ahead.layers) {
      if (images_.find(imageKey(layer.file, layer.rect.w, layer.rect.h))) continue;
      if (!decodable(layer.file)) return false;
      // Only what the content area shows of it: a photo scaled to cover a phone's tall screen is
      // a third wider than the screen, and those columns are never drawn (the frame is clipped
      // to the content area), so they are neither decoded nor sent to the GPU nor held.
      SDL_Rect visible;
      if (!SDL_IntersectRect(&layer.rect, &ahead.clip, &visible)) return false;
      next.file = layer.file;
      next.w = layer.rect.w;
      next.h = layer.rect.h;
      keep = {visible.x - layer.rect.x, visible.y - layer.rect.y, visible.w, visible.h};
      next.part = keep;
      break;
    }
    if (next.file.empty()) return false;
  } else {
    // One opaque layer is the backdrop itself, cut to what the screen shows of it; a backdrop
    // of several is mixed here, the ordinary way.
    const Layer& only = ahead.layers.front();
    if (ahead.layers.size() != 1 || only.alpha < 1 || !decodable(only.file)) return false;
    next.file = only.file;
    next.w = only.rect.w;
    next.h = only.rect.h;
    next.backdrop = ahead.layers;
    next.shown = ahead.shown;
    keep = {ahead.shown.x - only.rect.x, ahead.shown.y - only.rect.y, ahead.shown.w, ahead.shown.h};
  }
  decoder_->begin((std::filesystem::path(assetDir_) / next.file).string(), next.w, next.h, keep);
  decoding_ = std::move(next);
  return true;
}

bool Renderer::takeDecoded() {
  const PictureDecoder::State state = decoder_->state();
  if (state == PictureDecoder::State::Decoding) return false;
  // A band a pass: the whole picture at once would hold the thread for several frames on a
  // slow phone.
  if (state == PictureDecoder::State::Decoded) {
    decoder_->fill(renderer_);
    return true;
  }
  Decoding done = std::move(*decoding_);
  decoding_.reset();
  UniqueTexture texture;
  if (state == PictureDecoder::State::Done) texture = decoder_->take();
  decoder_->cancel();
  // Declined (not a JPEG after all, a browser that cannot decode it): the ordinary way makes
  // it, and says what is wrong with it if anything is.
  if (!texture) {
    declined_.insert(done.file);
    return true;
  }
  SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
  // A frame that needed the picture before it was ready has made it already: the later copy
  // goes.
  if (done.backdrop.empty()) {
    const std::string key = imageKey(done.file, done.w, done.h);
    if (images_.find(key)) return true;
    Cached cached;
    cached.texture = std::move(texture);
    cached.w = done.part.w;
    cached.h = done.part.h;
    cached.opaque = true;
    cached.part = done.part;
    images_.add(key, std::move(cached), pixelBytes(done.part.w, done.part.h), frameNo_);
  } else if (backdrops_.adopt(done.backdrop, done.shown, std::move(texture), frameNo_)) {
    ++laidAhead_;
  }
  return true;
}

bool Renderer::earlyBackdropComing() const {
  return decoder_ && !earlyAsked_ && decoder_->earlyComing();
}

bool Renderer::takeEarlyBackdrop(const std::vector<Layer>& layers, const SDL_Rect& shown) {
  const Layer& only = layers.front();
  if (layers.size() != 1 || only.alpha < 1 || !jpegName(only.file)) return false;
  earlyAsked_ = true;
  const SDL_Rect keep{shown.x - only.rect.x, shown.y - only.rect.y, shown.w, shown.h};
  UniqueTexture texture = decoder_->takeEarly(renderer_, only.path, only.rect.w, only.rect.h, keep);
  if (!texture) return false;
  SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
  if (!backdrops_.adopt(layers, shown, std::move(texture), frameNo_)) return false;
  ++laidAhead_;  // laid elsewhere, as one made ahead
  return true;
}

bool Renderer::holdsImage(const std::string& file) const {
  return images_.holdsKeyStartingWith(file + "|") || backdrops_.holds(file);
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
  // Backdrops not drawn this frame (a picture that could not be read takes its run apart) go
  // at once: each is a whole screen of pixels.
  backdrops_.endFrame(frameNo_);
  // Images of a file no object shows any more (its scene was discarded) go at once, unless the
  // next screen names it among its first pictures: every question names the result screen's
  // Next button, every screen before a question its answer buttons and lifelines, so those are
  // kept from one screen of their kind to the next, where decoding them again in the first
  // frame cost that frame more than a beat where the GPU is drawn by the CPU. Sizes not drawn
  // this frame go, oldest first, while the images and backdrops are over their budget.
  auto fileOf = [](const std::string& key) { return key.substr(0, key.rfind('|')); };
  auto unshown = [&](const std::string& key, std::size_t) {
    return !shownFiles_.count(fileOf(key));
  };
  images_.trimUnused(frameNo_, 0, unshown);
  // A size of a picture that this frame neither drew nor named goes as soon as another size of
  // it is drawn or named: the Next button's pressed face once the next screen names its face
  // again, the ad's buttons once the answers are drawn from the same picture again. Kept, they
  // would stay all game beside the face in use, under the budget below.
  std::unordered_set<std::string> inUse;
  for (const std::string& key : images_.keysUsedIn(frameNo_)) inUse.insert(fileOf(key));
  images_.trimUnused(frameNo_, 0, [&](const std::string& key, std::size_t) {
    return inUse.count(fileOf(key)) > 0;
  });
  images_.trimUnused(frameNo_, kImageBudget - std::min(kImageBudget, backdrops_.bytes()));
  // Texts: those not drawn this frame go, oldest first, while the cache is over its budget.
  texts_.trimUnused(frameNo_, kTextBudget);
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
      std::size_t end = i;
      const std::vector<const Image*> run = backdropRun(group, end);
      // A dark panel straight over the backdrop is drawn with it (drawBackdrop).
      const RoundedRect* panel = nullptr;
      if (end < children.size() && children[end]->visible && children[end]->kind() == Kind::Rect) {
        panel = static_cast<const RoundedRect*>(children[end].get());
      }
      // A cover is drawn on its own: what comes before it is not drawn.
      if (isCover(panel)) panel = nullptr;
      bool panelDrawn = false;
      // When a picture of it cannot be read, it is drawn as a placeholder from then on and the
      // rest are tried again.
      if (drawBackdrop(run, opacity, frame, panel, panelDrawn)) i = end + (panelDrawn ? 1 : 0);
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

std::vector<const Image*> Renderer::backdropRun(const Group& group, std::size_t& at) const {
  const auto& children = group.children();
  std::vector<const Image*> run;
  for (; at < children.size() && inBackdrop(*children[at]); ++at) {
    if (children[at]->visible) run.push_back(static_cast<const Image*>(children[at].get()));
  }
  return run;
}

bool Renderer::inBackdrop(const DisplayObject& o) const {
  if (o.kind() != Kind::Image || o.tint) return false;
  return static_cast<const Image&>(o).backdrop;
}

Renderer::BackdropPlan Renderer::planBackdrop(const std::vector<const Image*>& run,
                                              const Frame& frame) const {
  BackdropPlan plan;
  // A run baked ahead into one file, still as it was baked, is drawn from that file alone,
  // unless it cannot be read.
  const std::string baked = run.empty() || !run.front()->baked ? "" : run.front()->baked->file;
  const bool fromBaked =
      !baked.empty() && !failed_.count(baked) && run.size() == run.front()->baked->pictures &&
      std::all_of(run.begin(), run.end(), [&](const Image* i) {
        return i->baked && i->baked->file == baked && i->alpha == i->baked->alpha;
      });
  if (fromBaked) {
    plan.drawn.push_back(run.front());
    plan.layers.push_back({baked, (std::filesystem::path(assetDir_) / baked).string(),
                           toPixels(*run.front(), frame), 1.0});
  }
  for (const Image* image : fromBaked ? std::vector<const Image*>{} : run) {
    if (image->alpha <= 0) continue;
    const std::string& file = image->loadedFile();
    if (file.empty() || failed_.count(file)) {
      plan.missing.push_back(image);
      continue;
    }
    plan.drawn.push_back(image);
    plan.layers.push_back({file, (std::filesystem::path(assetDir_) / file).string(),
                           toPixels(*image, frame), image->alpha});
  }
  // Only what the screen shows of it is made.
  if (plan.layers.empty() ||
      !SDL_IntersectRect(&plan.layers.front().rect, &frame.clip, &plan.shown)) {
    plan.kind = BackdropPlan::Nothing;
  } else if (drawnApartNow(plan.layers, plan.shown)) {
    plan.kind = BackdropPlan::AsPictures;
  }
  return plan;
}

void Renderer::keepBackdropsDrawnIn(const Group& group, const Frame& frame) {
  if (!group.visible) return;
  const auto& children = group.children();
  for (std::size_t i = 0; i < children.size();) {
    if (!inBackdrop(*children[i])) {
      if (children[i]->visible && children[i]->kind() == Kind::Group) {
        keepBackdropsDrawnIn(static_cast<const Group&>(*children[i]), frame);
      }
      ++i;
      continue;
    }
    const BackdropPlan plan = planBackdrop(backdropRun(group, i), frame);
    if (plan.kind == BackdropPlan::Picture) backdrops_.keep(plan.layers, plan.shown, frameNo_);
  }
}

bool Renderer::drawBackdrop(const std::vector<const Image*>& run, double opacity,
                            const Frame& frame, const RoundedRect* panel, bool& panelDrawn) {
  const BackdropPlan plan = planBackdrop(run, frame);
  const std::vector<Layer>& layers = plan.layers;
  const std::vector<const Image*>& drawn = plan.drawn;
  // Pictures that cannot be drawn keep their place in the run; their placeholders go on top.
  const std::vector<const Image*>& missing = plan.missing;
  const SDL_Rect& shown = plan.shown;
  if (plan.kind == BackdropPlan::Nothing) {
    for (const Image* image : missing) drawObject(*image, opacity, frame);
    return true;
  }
  if (plan.kind == BackdropPlan::AsPictures) {
    // Its first picture is opaque: drawn whole over all of the content, without a blend, it is
    // the clear, which would otherwise be a whole screen of writes that no pixel shows (a
    // phone's GPU, or the browser's stand-in for one, pays for every one of them each frame).
    // Fading in first over all of the content, over the clear's black, it is itself darkened to
    // its opacity and copied, which is the same pixels without the clear.
    const Image& first = *plan.drawn.front();
    const Uint8 alpha = alphaOf(opacity * first.alpha);
    const SDL_Rect at = toPixels(first, frame);
    const Cached* cached =
        alpha == 255 || !contentCleared_ ? imageTexture(first.loadedFile(), at.w, at.h) : nullptr;
    SDL_Rect covered{};
    const SDL_Rect held = cached ? SDL_Rect{at.x + cached->part.x, at.y + cached->part.y,
                                            cached->part.w, cached->part.h}
                                 : SDL_Rect{};
    const bool opaqueOver =
        cached && cached->opaque && SDL_IntersectRect(&held, &frame.clip, &covered);
    if (opaqueOver && alpha == 255) clearContent(frame, &covered);
    const bool overBlack = opaqueOver && alpha < 255 && !contentCleared_ &&
                           SDL_RectEquals(&covered, &frame.clip) && !first.tint;
    if (overBlack) {
      contentCleared_ = true;
      SDL_Texture* texture = cached->texture.get();
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
      SDL_SetTextureAlphaMod(texture, 255);
      SDL_SetTextureColorMod(texture, alpha, alpha, alpha);
      copy(texture, nullptr, held);
    }
    for (const Image* image : run) {
      if (!overBlack || image != &first) drawObject(*image, opacity, frame);
    }
    if (missing.empty()) {
      apartDrawn_ = {layers, shown, frame.clip};
      apartDrawnIn_ = frameNo_;
    }
    return true;
  }
  if (decoder_ && !earlyAsked_ && !backdrops_.holds(layers, shown)) {
    takeEarlyBackdrop(layers, shown);
  }
  const BackdropCache::Picture picture =
      backdrops_.picture(renderer_, software_, layers, shown, frameNo_);
  if (!picture.texture && picture.failedLayer) {
    fileFailed(layers[*picture.failedLayer].file, layers[*picture.failedLayer].path);
    return false;
  }
  std::string files;
  if (!picture.texture || !textureFailures_.empty()) {
    for (const Layer& layer : layers) files += (files.empty() ? "" : ", ") + layer.file;
  }
  const Uint8 alpha = alphaOf(opacity);
  // A fading backdrop drawn first over all of the content would be blended over the clear's
  // black: that is the picture darkened to its opacity, copied without the clear or a blend.
  const bool overBlack = alpha < 255 && !contentCleared_ && SDL_RectEquals(&shown, &frame.clip);
  auto setModes = [&](SDL_Texture* texture) {
    SDL_SetTextureBlendMode(texture,
                            alpha == 255 || overBlack ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(texture, overBlack ? 255 : alpha);
    const Uint8 shade = overBlack ? alpha : 255;
    SDL_SetTextureColorMod(texture, shade, shade, shade);
  };
  auto clearUnder = [&] {
    if (overBlack) contentCleared_ = true;
    clearContent(frame, alpha == 255 ? &shown : nullptr);
  };
  // At no opacity it changes no pixel (first over the content it would be the clear, which what
  // comes after makes where it is needed): a fade's first frame has the coming screen at 0, and
  // blending its backdrop was half of that frame's work for nothing. It is still made and kept
  // as if drawn, so a backdrop that waited packed takes over the going screen's texture in that
  // frame, as it does when drawn.
  if (alpha == 0 && (picture.texture || picture.inBands)) {
    textureMade(files, shown.w, shown.h);
    return true;
  }
  bool drawnInBands = false;
  if (picture.inBands) {
    clearUnder();
    drawnInBands = backdrops_.drawInBands(
        renderer_, software_, layers, shown, [&](SDL_Texture* band, const SDL_Rect& rows) {
          setModes(band);
          const SDL_Rect from{0, 0, rows.w, rows.h};
          const SDL_Rect to{shown.x, shown.y + rows.y, rows.w, rows.h};
          copy(band, &from, to);
        });
    if (drawnInBands) textureMade(files, shown.w, shown.h);
  }
  if (picture.texture) {
    textureMade(files, shown.w, shown.h);
    clearUnder();
    setModes(picture.texture);
    if (panel && alpha == 255) {
      panelDrawn = drawUnderDarkPanel(picture.texture, shown, *panel, opacity, frame);
    }
    if (!panelDrawn) copy(picture.texture, nullptr, shown);
  } else if (!drawnInBands) {
    textureFailed(files, shown.w, shown.h);
    clearContent(frame, nullptr);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      drawPlaceholder(layers[i].rect, opacity * drawn[i]->alpha);
    }
  }
  for (const Image* image : missing) drawObject(*image, opacity, frame);
  return true;
}

bool Renderer::drawUnderDarkPanel(SDL_Texture* backdrop, const SDL_Rect& shown,
                                  const RoundedRect& panel, double opacity, const Frame& frame) {
  // Black at opacity a over an opaque picture is the picture darkened to 1 - a: copied with
  // that colour, the panel costs no blending of its own, which over most of a screen is most of
  // the frame on a GPU drawn by the CPU.
  const Uint8 alpha = alphaOf(opacity * panel.alpha);
  if (panel.fill.r != 0 || panel.fill.g != 0 || panel.fill.b != 0 || alpha == 0) return false;
  const SDL_Rect dst = toPixels(panel, frame);
  SDL_Rect inside;
  if (dst.w <= 0 || dst.h <= 0 || !SDL_IntersectRect(&dst, &shown, &inside) ||
      !SDL_RectEquals(&inside, &dst)) {
    return false;
  }
  const int r = std::clamp(static_cast<int>(std::lround(panel.radius * panel.scale * frame.scale)),
                           0, std::min(dst.w, dst.h) / 2);
  auto copy = [&](const SDL_Rect& piece) {  // screen pixels, inside `shown`
    const SDL_Rect from{piece.x - shown.x, piece.y - shown.y, piece.w, piece.h};
    this->copy(backdrop, &from, piece);
  };
  // Around the panel, and in its corners' squares, the picture as it is...
  SDL_Rect around[4];
  const SDL_Rect panelInShown{dst.x - shown.x, dst.y - shown.y, dst.w, dst.h};
  const int count = piecesAround(shown.w, shown.h, panelInShown, around);
  for (int i = 0; i < count; ++i) {
    copy({around[i].x + shown.x, around[i].y + shown.y, around[i].w, around[i].h});
  }
  const int right = dst.x + dst.w - r, bottom = dst.y + dst.h - r;
  if (r > 0) {
    for (const SDL_Rect& corner : {SDL_Rect{dst.x, dst.y, r, r}, SDL_Rect{right, dst.y, r, r},
                                   SDL_Rect{dst.x, bottom, r, r}, SDL_Rect{right, bottom, r, r}}) {
      copy(corner);
    }
  }
  // ...and under the panel's three bands, darkened.
  const auto kept = static_cast<Uint8>(255 - alpha);
  SDL_SetTextureColorMod(backdrop, kept, kept, kept);
  for (const SDL_Rect& band : {SDL_Rect{dst.x + r, dst.y, dst.w - 2 * r, r},
                               SDL_Rect{dst.x, dst.y + r, dst.w, dst.h - 2 * r},
                               SDL_Rect{dst.x + r, dst.y + dst.h - r, dst.w - 2 * r, r}}) {
    if (band.w > 0 && band.h > 0) copy(band);
  }
  SDL_SetTextureColorMod(backdrop, 255, 255, 255);
  // The corners are the panel's own, blended over the picture.
  if (r > 0) drawCorners(dst, r, panel.fill, alpha);
  return true;
}

void Renderer::fileFailed(const std::string& file, const std::string& path) {
  std::fprintf(stderr, "zorna-quiz: cannot load image %s: %s\n", path.c_str(), SDL_GetError());
  failed_.insert(file);
}

void Renderer::textureFailed(const std::string& what, int w, int h) {
  missedTextures_ = true;
  const std::string said = what + "|" + std::to_string(w) + "x" + std::to_string(h);
  if (!textureFailures_.insert(said).second) return;
  std::fprintf(stderr, "zorna-quiz: cannot make a %dx%d texture of %s: %s; trying again\n", w, h,
               what.c_str(), SDL_GetError());
}

void Renderer::textureMade(const std::string& what, int w, int h) {
  if (textureFailures_.empty()) return;
  textureFailures_.erase(what + "|" + std::to_string(w) + "x" + std::to_string(h));
}

void Renderer::clearContent(const Frame& frame, const SDL_Rect* opaque) {
  if (contentCleared_) return;
  contentCleared_ = true;
  if (opaque && SDL_RectEquals(opaque, &frame.clip)) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  fill(&frame.clip, 1);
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
  // At an opacity that rounds to none it changes no pixel.
  if (alphaOf(opacity) == 0) return;
  clearContent(frame, nullptr);  // around the panels still to come
  for (std::size_t i = coversPassed_; i < covers_.size(); ++i) {
    if (covers_[i].object == &o) coversPassed_ = i + 1;
  }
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
  const std::string key = imageKey(file, w, h);
  if (Cached* cached = images_.use(key, frameNo_)) return cached;
  std::optional<Cached> made = makeImageTexture(file, w, h);
  if (!made) return nullptr;
  ++imagesMade_;
  // Drawn one to one: nearest sampling copies the pixels as they are.
  SDL_SetTextureScaleMode(made->texture.get(), SDL_ScaleModeNearest);
  const std::size_t bytes = pixelBytes(made->w, made->h);
  return &images_.add(key, std::move(*made), bytes, frameNo_);
}

std::optional<Renderer::Cached> Renderer::makeImageTexture(const std::string& file, int w, int h) {
  const std::string path = (std::filesystem::path(assetDir_) / file).string();
  auto bytes = readImageFile(path);
  if (!bytes) {
    fileFailed(file, path);
    return std::nullopt;
  }
  Cached cached;
  WrittenTexture written;
  // A JPEG is decoded and scaled in one pass, on the software renderer straight into the
  // texture's own memory.
  const bool onePass = laysJpegsStraightIn() && isJpeg(*bytes);
  if (onePass) {
    written = writeTexture(renderer_, software_, SDL_PIXELFORMAT_XRGB8888, w, h,
                           [&](SDL_Surface& target) {
                             return decodeJpegInto(*bytes, target, {{w, h}});
                           });
    cached.opaque = true;
    cached.part = {0, 0, w, h};
  }
  // A PNG is decoded and scaled a line at a time into its texture (on the software renderer,
  // straight into the texture's own memory), so it is never held at its stored size.
  std::unique_ptr<LinedPicture> lined = onePass ? nullptr : LinedPicture::open(*bytes, path, w, h);
  if (lined) {
    cached.opaque = lined->opaque();
    cached.part = lined->part();
    written = writeTexture(renderer_, software_,
                           cached.opaque ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_ARGB8888,
                           cached.part.w, cached.part.h, [&](SDL_Surface& target) {
                             if (!lined->drawInto(target)) return false;
                             if (!cached.opaque) cached.core = opaqueCore(target);
                             return true;
                           });
  }
  // Any other picture, or one the passes above decline, is decoded, then scaled the last time
  // into its texture (on the software renderer, straight into the texture's own memory).
  if ((!onePass && !lined) || written.drawFailed) {
    ScaledPixels loaded = decodeScaled(*bytes, path, w, h);
    if (!loaded.pixels) {
      fileFailed(file, path);
      return std::nullopt;
    }
    cached.opaque = loaded.opaque;
    cached.part = loaded.part;
    written = textureOfPixels(renderer_, software_, *loaded.pixels, cached.part.w, cached.part.h,
                              [&](const SDL_Surface& pixels) {
                                // What the picture covers of what is under it (see hiddenBy),
                                // and where SDL blends on the CPU what is copied unblended.
                                if (!cached.opaque) cached.core = opaqueCore(pixels);
                              });
    if (written.drawFailed) {
      fileFailed(file, path);
      return std::nullopt;
    }
  }
  if (!written.texture) {
    textureFailed(file, cached.part.w, cached.part.h);
    return std::nullopt;
  }
  textureMade(file, cached.part.w, cached.part.h);
  cached.texture = std::move(written.texture);
  cached.w = cached.part.w;
  cached.h = cached.part.h;
  return cached;
}

void Renderer::drawImage(const Image& image, double opacity, const SDL_Rect& dst) {
  const Cached* cached = imageTexture(image.loadedFile(), dst.w, dst.h);
  if (!cached) {
    drawPlaceholder(dst, opacity);
    return;
  }
  SDL_Texture* texture = cached->texture.get();
  Uint8 alpha = alphaOf(opacity);
  Color tint = image.tint.value_or(Color{255, 255, 255});
  SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(texture, alpha);
  SDL_Rect to{dst.x + cached->part.x, dst.y + cached->part.y, cached->part.w, cached->part.h};
  // Where SDL blends on the CPU; elsewhere each piece is a draw of its own and blending costs
  // next to nothing.
  if (software_ && alpha == 255 && !SDL_RectEmpty(&cached->core)) {
    drawAroundCore(*cached, to);
    return;
  }
  SDL_SetTextureBlendMode(
      texture, cached->opaque && alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  copy(texture, nullptr, to);
}

void Renderer::drawAroundCore(const Cached& cached, const SDL_Rect& to) {
  // The texture is drawn one to one, so each piece lands at its own offset. Blending an opaque
  // pixel gives the pixel itself, so the pieces add up to the picture drawn whole.
  SDL_Texture* texture = cached.texture.get();
  auto copy = [&](const SDL_Rect& piece) {
    const SDL_Rect at{to.x + piece.x, to.y + piece.y, piece.w, piece.h};
    this->copy(texture, &piece, at);
  };
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  copy(cached.core);
  SDL_Rect around[4];
  const int count = piecesAround(cached.w, cached.h, cached.core, around);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  for (int i = 0; i < count; ++i) copy(around[i]);
}

void Renderer::drawPlaceholder(const SDL_Rect& dst, double opacity) {
  auto a = static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 1.0) * 200));
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 200, 0, 200, a);
  fill(&dst, 1);
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, a);
  SDL_RenderDrawLine(renderer_, dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
  SDL_RenderDrawLine(renderer_, dst.x + dst.w, dst.y, dst.x, dst.y + dst.h);
}

const Renderer::Cached* Renderer::textTexture(const std::string& font, int pixelSize, Color color,
                                              const std::string& line) {
  const std::string key = textKey(font, pixelSize, color, line);
  if (Cached* cached = texts_.use(key, frameNo_)) return cached;
  TTF_Font* f = fonts_.forText(font, pixelSize, line);
  if (!f || line.empty()) return nullptr;
  UniqueSurface surface(
      TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{color.r, color.g, color.b, 255}));
  if (!surface) return nullptr;
  Cached cached;
  cached.w = surface->w;
  cached.h = surface->h;
  // Only the pixels the glyphs touch are kept: a line's box runs from the font's highest ascent
  // to its lowest descent and most lines reach neither, so its clear rows and columns are a
  // good part of it. Blending a clear pixel changes nothing, so the line looks the same.
  cached.part = visiblePart(*surface);
  if (SDL_RectEmpty(&cached.part)) cached.part = {0, 0, cached.w, cached.h};
  UniqueSurface inked =
      surfaceOver(static_cast<Uint8*>(surface->pixels) +
                      static_cast<std::ptrdiff_t>(cached.part.y) * surface->pitch +
                      static_cast<std::ptrdiff_t>(cached.part.x) * 4,
                  cached.part.w, cached.part.h, surface->pitch, surface->format->format);
  if (!inked) return nullptr;
  cached.texture.reset(SDL_CreateTextureFromSurface(renderer_, inked.get()));
  if (!cached.texture) return nullptr;
  SDL_SetTextureBlendMode(cached.texture.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(cached.texture.get(), SDL_ScaleModeNearest);
  ++textsMade_;
  const std::size_t bytes = pixelBytes(cached.part.w, cached.part.h);
  return &texts_.add(key, std::move(cached), bytes, frameNo_);
}

int Renderer::textPixelSize(const Text& text, const Frame& frame) {
  return std::max(1, static_cast<int>(std::lround(text.style().size * text.scale * frame.scale)));
}

void Renderer::drawText(const Text& text, double opacity, const Frame& frame) {
  const TextStyle& style = text.style();
  double unit = text.scale * frame.scale;
  const int pixelSize = textPixelSize(text, frame);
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
    SDL_Rect dst{
        static_cast<int>(std::lround(left)) + cached->part.x,
        static_cast<int>(std::lround(boxTop + linePx * static_cast<double>(i))) + cached->part.y,
        cached->part.w, cached->part.h};
    SDL_SetTextureAlphaMod(cached->texture.get(), alphaOf(opacity));
    copy(cached->texture.get(), nullptr, dst);
  }
}

int Renderer::cornerRadius(const SDL_Rect& dst, double radiusPx) {
  if (dst.w <= 0 || dst.h <= 0) return 0;
  return std::clamp(static_cast<int>(std::lround(radiusPx)), 0, std::min(dst.w, dst.h) / 2);
}

SDL_Texture* Renderer::cornerTexture(int radius) {
  if (auto it = corners_.find(radius); it != corners_.end()) return it->second.get();
  // A white disc whose edge pixels are as opaque as the disc covers them; tinted when drawn.
  int size = 2 * radius;
  UniqueSurface disc = newSurface(size, size, SDL_PIXELFORMAT_ARGB8888);
  UniqueTexture texture;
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
    texture.reset(SDL_CreateTextureFromSurface(renderer_, disc.get()));
  }
  if (texture) {
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
  }
  return corners_.emplace(radius, std::move(texture)).first->second.get();
}

void Renderer::drawRoundedRect(const RoundedRect& rect, double opacity, const SDL_Rect& dst,
                               double radiusPx) {
  if (dst.w <= 0 || dst.h <= 0) return;
  const int r = cornerRadius(dst, radiusPx);
  Uint8 alpha = alphaOf(opacity);
  // Three bands that do not overlap, so a translucent panel is evenly translucent...
  SDL_SetRenderDrawBlendMode(renderer_, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, rect.fill.r, rect.fill.g, rect.fill.b, alpha);
  const SDL_Rect bands[3] = {{dst.x + r, dst.y, dst.w - 2 * r, r},
                             {dst.x, dst.y + r, dst.w, dst.h - 2 * r},
                             {dst.x + r, dst.y + dst.h - r, dst.w - 2 * r, r}};
  if (r == 0) {
    fill(&bands[1], 1);
    return;
  }
  fill(bands, 3);
  drawCorners(dst, r, rect.fill, alpha);
}

void Renderer::drawCorners(const SDL_Rect& dst, int r, Color fill, Uint8 alpha) {
  // The four corners are the quarters of one cached disc.
  SDL_Texture* disc = cornerTexture(r);
  if (!disc) return;
  SDL_SetTextureColorMod(disc, fill.r, fill.g, fill.b);
  SDL_SetTextureAlphaMod(disc, alpha);
  const int right = dst.x + dst.w - r, bottom = dst.y + dst.h - r;
  const SDL_Rect quarters[4][2] = {{{0, 0, r, r}, {dst.x, dst.y, r, r}},
                                   {{r, 0, r, r}, {right, dst.y, r, r}},
                                   {{0, r, r, r}, {dst.x, bottom, r, r}},
                                   {{r, r, r, r}, {right, bottom, r, r}}};
  for (const auto& [src, to] : quarters) copy(disc, &src, to);
}

}  // namespace zq
