/*
 * Finds, opens and caches the faces text is drawn and measured with. A request for a name and
 * pixel size is answered from the open sizes or, failing that, from the face file settled for that
 * name, which is read and tried once and then remembered. Names without a usable file share one
 * fallback face. Measuring goes through the same lookup as drawing, and turns to approximate
 * metrics when no font can be had. Opening a size may close another, so a font pointer should not
 * be kept across calls.
 */
#include "platform/sdl/fonts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/sdl/asset_files.h"
#include "platform/small_file.h"

namespace zq {

namespace {
// Tried in this order, after the asset directory's own fallback file; the first usable one wins.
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

// The fonts are closed before TTF_Quit, since a font must not be closed once the library has shut
// down.
FontSet::~FontSet() {
  for (auto& [key, open] : open_) {
    if (open.font) TTF_CloseFont(open.font);
  }
  if (ttfReady_) TTF_Quit();
}

// Spaces become hyphens and the case is kept: "Open Sans" gives "fonts/Open-Sans.ttf".
std::string FontSet::fileFor(const std::string& name) {
  std::string file;
  for (char c : name) file += c == ' ' ? '-' : c;
  return "fonts/" + file + ".ttf";
}

namespace {

// Whether the bytes make a face that opens and draws: an empty, corrupt or truncated file
// fails here rather than leaving text to vanish later.
bool usableFace(const std::string& bytes, std::string& why) {
  if (bytes.empty()) {
    why = "the file is empty";
    return false;
  }
  // The stream reads straight from `bytes` without copying, so the font has to be closed before
  // they go. The 1 hands the stream to SDL_ttf, which frees it even when opening fails.
  TTF_Font* font =
      TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, 24);
  if (!font) {
    why = TTF_GetError();
    return false;
  }
  SDL_Surface* sample = TTF_RenderUTF8_Blended(font, "Ag?", SDL_Color{0, 0, 0, 255});
  if (!sample) why = TTF_GetError();
  SDL_FreeSurface(sample);
  TTF_CloseFont(font);
  return sample != nullptr;
}

}  // namespace

void FontSet::closeSizes() {
  for (auto& [key, open] : open_) {
    if (open.font) TTF_CloseFont(open.font);
  }
  open_.clear();
}

void FontSet::forgetFaces() {
  // An open size would otherwise go on answering get() with the old face.
  closeSizes();
  faces_.clear();
  fallback_.reset();
  ++facesForgotten_;
}

FontSet::FaceFile FontSet::fallbackFace() {
  if (!fallback_) {
    // Holds a null face from here on, so a search that finds nothing is not repeated until
    // forgetFaces().
    fallback_.emplace();
    const std::string own = (std::filesystem::path(assetDir_) / fileFor(kFallback)).string();
    std::vector<std::string> faces{own};
    faces.insert(faces.end(), std::begin(kDefaultFaces), std::end(kDefaultFaces));
    for (const std::string& face : faces) {
      std::string why;
      auto bytes = readSmallFile(face, {kMaxFontFileBytes}, why);
      if (!bytes && face == own) continue;
      if (bytes && usableFace(*bytes, why)) {
        *fallback_ = std::make_shared<const std::string>(face);
        break;
      }
    }
  }
  return *fallback_;
}

FontSet::FaceFile FontSet::faceFor(const std::string& name) {
  if (auto it = faces_.find(name); it != faces_.end()) return it->second;
  if (name == kFallback) {
    FaceFile face = fallbackFace();
    faces_.emplace(name, face);
    return face;
  }
  const std::string path = (std::filesystem::path(assetDir_) / fileFor(name)).string();
  std::string why;
  // Read whole once, to be checked; then read from the file as each size needs it.
  auto bytes = readSmallFile(path, {kMaxFontFileBytes}, why);
  FaceFile face;
  if (bytes && usableFace(*bytes, why)) {
    face = std::make_shared<const std::string>(path);
  } else {
    face = fallbackFace();
    // One line per font, however many sizes are asked for; none for one still to come.
    if (!(moreFilesComing_ && isNotFound(why))) {
      std::fprintf(stderr, "zorna-quiz: font \"%s\" at %s %s; using %s\n", name.c_str(),
                   path.c_str(), isNotFound(why) ? "not found" : ("cannot be used: " + why).c_str(),
                   face ? face->c_str() : "rough metrics and no text (no fallback face)");
    }
  }
  // The fallback, or even null, is remembered under this name too, so the file is not read again
  // for the next size.
  faces_.emplace(name, face);
  return face;
}

TTF_Font* FontSet::get(const std::string& name, int pixelSize) {
  if (!ttfReady_ || pixelSize <= 0) return nullptr;
  auto key = std::make_pair(name, pixelSize);
  if (auto it = open_.find(key); it != open_.end()) {
    it->second.lastUsed = ++uses_;
    return it->second.font;
  }
  // Makes room before opening, so the new size fits within the limit. The limit is at least 1, so
  // there is an entry to find here.
  if (open_.size() >= mostOpen_) {
    auto oldest = std::min_element(open_.begin(), open_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUsed < b.second.lastUsed;
    });
    if (oldest->second.font) TTF_CloseFont(oldest->second.font);
    open_.erase(oldest);
  }
  FaceFile face = faceFor(name);
  TTF_Font* font =
      face ? TTF_OpenFontRW(SDL_RWFromFile(face->c_str(), "rb"), 1, pixelSize) : nullptr;
  if (face && !font) {
    std::fprintf(stderr, "zorna-quiz: cannot open font \"%s\" at size %d: %s\n", name.c_str(),
                 pixelSize, TTF_GetError());
  }
  // A null font is stored as well: a size that failed is not tried or reported again while its
  // entry stays.
  open_.emplace(key, OpenFont{font, ++uses_});
  ++opened_;
  return font;
}

namespace {

// The next code point of UTF-8 text at `at`, which it moves past; a broken sequence reads as
// one byte.
Uint32 nextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 1;
  if (length == 1 || at + length > text.size()) {
    ++at;
    return lead;
  }
  // For "é" (C3 A9) the length is 2, the mask 0x1F leaves 3 from the lead, and 3 << 6 | 0x29 gives
  // 0xE9.
  Uint32 cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (byte(at + i) & 0x3F);
  at += length;
  return cp;
}

}  // namespace

TTF_Font* FontSet::forText(const std::string& name, int pixelSize, std::string_view text) {
  TTF_Font* font = get(name, pixelSize);
  if (!font || name == kFallback) return font;
  for (std::size_t at = 0; at < text.size();) {
    const Uint32 cp = nextCodePoint(text, at);
    // Control characters such as a line break have no glyph to miss, so they don't send the text
    // to the fallback.
    if (cp >= 0x20 && !TTF_GlyphIsProvided32(font, cp)) {
      TTF_Font* fallback = get(kFallback, pixelSize);
      // With room for a single size, asking for the fallback has closed `font`, so the named one
      // is fetched again rather than returned from the old pointer.
      return fallback ? fallback : get(name, pixelSize);
    }
  }
  return font;
}

std::size_t FontSet::drawGlyphAhead(const std::string& name, int pixelSize, std::string_view text,
                                    std::size_t at) {
  if (at >= text.size()) return text.size();
  const Uint32 cp = nextCodePoint(text, at);
  // Chosen by the whole text, not this one glyph, because one missing character moves the entire
  // line to the fallback.
  TTF_Font* font = forText(name, pixelSize, text);
  if (font && cp > 0x20) SDL_FreeSurface(TTF_RenderGlyph32_Blended(font, cp, {255, 255, 255, 255}));
  return at;
}

double FontSet::width(const std::string& font, int size, std::string_view text) {
  TTF_Font* f = forText(font, size, text);
  if (!f) return approximate_.width(font, size, text);
  int w = 0, h = 0;
  // SDL_ttf needs a terminating zero, which a string_view doesn't promise.
  std::string s(text);
  if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return approximate_.width(font, size, text);
  return w;
}

double FontSet::lineHeight(const std::string& font, int size) {
  // Uses the named face whatever the text, so a line drawn with the fallback keeps the named
  // font's line height.
  TTF_Font* f = get(font, size);
  if (!f) return approximate_.lineHeight(font, size);
  return TTF_FontLineSkip(f);
}

}  // namespace zq
