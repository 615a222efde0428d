#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <unordered_map>

#include "platform/engine.h"
#include "platform/sdl/fonts.h"

namespace zq {

// Draws the display tree into an SDL renderer, letterboxed into the output size. Used by the
// window and by offscreen screenshots.
class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, std::string assetDir, FontSet& fonts);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void draw(Engine& engine);

 private:
  struct Frame {
    double scale, offsetX, offsetY;
    Ms now;
  };
  void drawGroup(Engine& engine, const Group& group, double opacity, const Frame& frame);
  void drawObject(const DisplayObject& object, double opacity, const Frame& frame);
  void drawImage(const Image& image, double opacity, const SDL_FRect& dst);
  void drawText(const Text& text, double opacity, const Frame& frame);
  void drawRoundedRect(const RoundedRect& rect, double opacity, const SDL_FRect& dst,
                       double radiusPx);
  void drawPlaceholder(const SDL_FRect& dst, double opacity);
  SDL_Texture* imageTexture(const std::string& file);
  SDL_Texture* textTexture(const std::string& font, int pixelSize, Color color,
                           const std::string& line, int* w, int* h);
  SDL_FRect toPixels(const DisplayObject& object, const Frame& frame) const;

  SDL_Renderer* renderer_;
  std::string assetDir_;
  FontSet& fonts_;
  std::unordered_map<std::string, SDL_Texture*> images_;
  struct CachedText {
    SDL_Texture* texture;
    int w, h;
    std::uint64_t lastUsed;
  };
  std::map<std::string, CachedText> texts_;
  std::uint64_t frameNo_ = 0;
};

}  // namespace zq
