#include "platform/sdl/fonts.h"

#include <cstdio>
#include <filesystem>

namespace zq {

namespace {
constexpr const char* kDefaultFaces[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};
}  // namespace

FontSet::FontSet(std::string assetDir) : assetDir_(std::move(assetDir)) {
  // TTF_Init counts its callers; each font set balances its own call.
  ttfReady_ = TTF_Init() == 0;
  if (!ttfReady_) std::fprintf(stderr, "zorna-quiz: fonts unavailable: %s\n", TTF_GetError());
}

FontSet::~FontSet() {
  for (auto& [key, font] : open_) TTF_CloseFont(font);
  if (ttfReady_) TTF_Quit();
}

std::string FontSet::fileFor(const std::string& name) {
  std::string file;
  for (char c : name) file += c == ' ' ? '-' : c;
  return "fonts/" + file + ".ttf";
}

std::string FontSet::pathFor(const std::string& name) {
  if (auto it = paths_.find(name); it != paths_.end()) return it->second;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string path = (fs::path(assetDir_) / fileFor(name)).string();
  if (!fs::is_regular_file(path, ec)) {
    std::string fallback;
    for (const char* face : kDefaultFaces) {
      if (fs::is_regular_file(face, ec)) {
        fallback = face;
        break;
      }
    }
    std::fprintf(stderr, "zorna-quiz: font \"%s\" not found at %s; using %s\n", name.c_str(),
                 path.c_str(), fallback.empty() ? "rough metrics and no text" : fallback.c_str());
    path = fallback;
  }
  paths_.emplace(name, path);
  return path;
}

TTF_Font* FontSet::get(const std::string& name, int pixelSize) {
  if (!ttfReady_ || pixelSize <= 0) return nullptr;
  auto key = std::make_pair(name, pixelSize);
  if (auto it = open_.find(key); it != open_.end()) return it->second;
  std::string path = pathFor(name);
  TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), pixelSize);
  if (!path.empty() && !font) {
    std::fprintf(stderr, "zorna-quiz: cannot open font %s: %s\n", path.c_str(), TTF_GetError());
  }
  open_.emplace(key, font);
  return font;
}

double FontSet::width(const std::string& font, int size, std::string_view text) {
  TTF_Font* f = get(font, size);
  if (!f) return approximate_.width(font, size, text);
  int w = 0, h = 0;
  std::string s(text);
  if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return approximate_.width(font, size, text);
  return w;
}

double FontSet::lineHeight(const std::string& font, int size) {
  TTF_Font* f = get(font, size);
  if (!f) return approximate_.lineHeight(font, size);
  return TTF_FontLineSkip(f);
}

}  // namespace zq
