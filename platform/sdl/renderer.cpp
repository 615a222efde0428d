#include "platform/sdl/renderer.h"

#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/content_area.h"

namespace zq {

Renderer::Renderer(SDL_Renderer* renderer, std::string assetDir, FontSet& fonts)
    : renderer_(renderer), assetDir_(std::move(assetDir)), fonts_(fonts) {}

Renderer::~Renderer() {
  for (auto& [file, texture] : images_) {
    if (texture) SDL_DestroyTexture(texture);
  }
  for (auto& [key, cached] : texts_) SDL_DestroyTexture(cached.texture);
}

void Renderer::draw(Engine& engine) {
  ++frameNo_;
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  Letterbox box = letterbox({outW, outH}, engine.content());
  Frame frame{box.scale, box.offsetX, box.offsetY, engine.now()};

  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect clip{static_cast<int>(std::lround(box.offsetX)),
                static_cast<int>(std::lround(box.offsetY)),
                static_cast<int>(std::lround(engine.content().w * box.scale)),
                static_cast<int>(std::lround(engine.content().h * box.scale))};
  SDL_RenderSetClipRect(renderer_, &clip);
  drawGroup(engine, engine.stage().root(), 1.0, frame);
  SDL_RenderSetClipRect(renderer_, nullptr);

  // Drop text textures not drawn for a while, so changing labels do not pile up.
  if (texts_.size() > 256) {
    for (auto it = texts_.begin(); it != texts_.end();) {
      if (frameNo_ - it->second.lastUsed > 2) {
        SDL_DestroyTexture(it->second.texture);
        it = texts_.erase(it);
      } else {
        ++it;
      }
    }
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

SDL_FRect Renderer::toPixels(const DisplayObject& o, const Frame& frame) const {
  Point c = o.globalCentre();
  double w = o.width * o.scale, h = o.height * o.scale;
  return SDL_FRect{static_cast<float>(frame.offsetX + (c.x - w / 2) * frame.scale),
                   static_cast<float>(frame.offsetY + (c.y - h / 2) * frame.scale),
                   static_cast<float>(w * frame.scale), static_cast<float>(h * frame.scale)};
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

SDL_Texture* Renderer::imageTexture(const std::string& file) {
  if (file.empty()) return nullptr;
  if (auto it = images_.find(file); it != images_.end()) return it->second;
  std::string path = (std::filesystem::path(assetDir_) / file).string();
  SDL_Texture* texture = IMG_LoadTexture(renderer_, path.c_str());
  if (!texture) {
    std::fprintf(stderr, "zorna-quiz: cannot load image %s: %s\n", path.c_str(), IMG_GetError());
  } else {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  images_.emplace(file, texture);
  return texture;
}

void Renderer::drawImage(const Image& image, double opacity, const SDL_FRect& dst) {
  SDL_Texture* texture = imageTexture(image.loadedFile());
  if (!texture) {
    drawPlaceholder(dst, opacity);
    return;
  }
  int tw = 0, th = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
  // Drawn larger than its pixels: nearest; smaller: linear.
  SDL_SetTextureScaleMode(texture,
                          (dst.w > static_cast<float>(tw) || dst.h > static_cast<float>(th))
                              ? SDL_ScaleModeNearest
                              : SDL_ScaleModeLinear);
  Color tint = image.tint.value_or(Color{255, 255, 255});
  SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(texture,
                         static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
  SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
}

void Renderer::drawPlaceholder(const SDL_FRect& dst, double opacity) {
  auto a = static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 1.0) * 200));
  SDL_SetRenderDrawColor(renderer_, 200, 0, 200, a);
  SDL_RenderFillRectF(renderer_, &dst);
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, a);
  SDL_RenderDrawLineF(renderer_, dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
  SDL_RenderDrawLineF(renderer_, dst.x + dst.w, dst.y, dst.x, dst.y + dst.h);
}

SDL_Texture* Renderer::textTexture(const std::string& font, int pixelSize, Color color,
                                   const std::string& line, int* w, int* h) {
  char colorKey[16];
  std::snprintf(colorKey, sizeof colorKey, "%02x%02x%02x", color.r, color.g, color.b);
  std::string key = font + "|" + std::to_string(pixelSize) + "|" + colorKey + "|" + line;
  if (auto it = texts_.find(key); it != texts_.end()) {
    it->second.lastUsed = frameNo_;
    *w = it->second.w;
    *h = it->second.h;
    return it->second.texture;
  }
  TTF_Font* f = fonts_.get(font, pixelSize);
  if (!f || line.empty()) return nullptr;
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended(f, line.c_str(), SDL_Color{color.r, color.g, color.b, 255});
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  *w = surface->w;
  *h = surface->h;
  SDL_FreeSurface(surface);
  if (!texture) return nullptr;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  texts_.emplace(key, CachedText{texture, *w, *h, frameNo_});
  return texture;
}

void Renderer::drawText(const Text& text, double opacity, const Frame& frame) {
  const TextStyle& style = text.style();
  double unit = text.scale * frame.scale;
  int pixelSize = std::max(1, static_cast<int>(std::lround(style.size * unit)));
  SDL_FRect box = toPixels(text, frame);
  // Line spacing from the laid-out text, so the drawing matches the measured box.
  double linePx = text.lineHeight() * unit;
  for (std::size_t i = 0; i < text.lines().size(); ++i) {
    int w = 0, h = 0;
    SDL_Texture* texture = textTexture(style.font, pixelSize, style.color, text.lines()[i], &w, &h);
    if (!texture) continue;
    float left = box.x;
    if (style.align == Align::Center) left = box.x + (box.w - static_cast<float>(w)) / 2;
    if (style.align == Align::Right) left = box.x + box.w - static_cast<float>(w);
    SDL_FRect dst{left, static_cast<float>(box.y + linePx * static_cast<double>(i)),
                  static_cast<float>(w), static_cast<float>(h)};
    SDL_SetTextureAlphaMod(texture,
                           static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
    SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
  }
}

void Renderer::drawRoundedRect(const RoundedRect& rect, double opacity, const SDL_FRect& dst,
                               double radiusPx) {
  float r = static_cast<float>(std::min<double>(radiusPx, std::min(dst.w, dst.h) / 2));
  SDL_Color color{rect.fill.r, rect.fill.g, rect.fill.b,
                  static_cast<Uint8>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255))};
  // A fan around the centre through the four corner arcs.
  constexpr int kSegments = 8;
  std::vector<SDL_Vertex> vertices;
  vertices.push_back({{dst.x + dst.w / 2, dst.y + dst.h / 2}, color, {0, 0}});
  const float cx[4] = {dst.x + dst.w - r, dst.x + r, dst.x + r, dst.x + dst.w - r};
  const float cy[4] = {dst.y + r, dst.y + r, dst.y + dst.h - r, dst.y + dst.h - r};
  for (int corner = 0; corner < 4; ++corner) {
    for (int s = 0; s <= kSegments; ++s) {
      double angle = (corner * 90.0 + 90.0 * s / kSegments) * M_PI / 180.0;
      vertices.push_back({{cx[corner] + r * static_cast<float>(std::cos(angle)),
                           cy[corner] - r * static_cast<float>(std::sin(angle))},
                          color,
                          {0, 0}});
    }
  }
  std::vector<int> indices;
  int rim = static_cast<int>(vertices.size()) - 1;
  for (int i = 1; i <= rim; ++i) {
    indices.push_back(0);
    indices.push_back(i);
    indices.push_back(i == rim ? 1 : i + 1);
  }
  SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                     indices.data(), static_cast<int>(indices.size()));
}

}  // namespace zq
