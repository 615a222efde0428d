#pragma once

#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/display.h"

namespace zq {

// The game's three fonts by name, opened at any size, with a default face for a font that
// is missing or cannot be used (not a regular file, empty, corrupt, truncated). Also measures text
// for layout, in content units.
class FontSet : public TextMeasurer {
 public:
  explicit FontSet(std::string assetDir);
  ~FontSet() override;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // The font at a pixel size, or null when no face at all can be opened. Valid until the next
  // call: only the most recently used sizes stay open, since every question sets its own.
  TTF_Font* get(const std::string& name, int pixelSize);

  // The font to draw `text` with: the named one, or the fallback face at the same size when
  // the named face lacks one of the text's characters (a face cut to the build's texts), so
  // the text still draws whole. Null as for get().
  TTF_Font* forText(const std::string& name, int pixelSize, std::string_view text);

  // Draws the one glyph of `text` at byte `at` into the glyph cache of the font forText picks
  // for the text, so that drawing the text later finds it there; returns where the next glyph
  // starts. Drawing a line's glyphs for the first time is most of the cost of drawing it, so a
  // caller can spread it over several passes.
  std::size_t drawGlyphAhead(const std::string& name, int pixelSize, std::string_view text,
                             std::size_t at);

  // Closes every open size, keeping the faces found: each size holds tables of its own (about
  // 0.1 to 0.2 MB, its shaping tables and glyphs), and the next use opens it again.
  void closeSizes();
  // Sizes open now, for tests.
  std::size_t openSizes() const { return open_.size(); }

  // Closes every font and forgets the faces read so far, so the next use reads each file
  // again (a face that has arrived or grown since).
  void forgetFaces();
  // While more files may still arrive (the browser's later asset package), a face that is not
  // there yet is no fault and is not said: the texts laid out meanwhile get rough metrics, and
  // forgetFaces() reads the faces again once the files are in.
  void setMoreFilesComing(bool coming) { moreFilesComing_ = coming; }
  // Counts the calls to forgetFaces: what was drawn with a face before them may have been
  // drawn with another one.
  std::uint64_t facesForgotten() const { return facesForgotten_; }

  double width(const std::string& font, int size, std::string_view text) override;
  double lineHeight(const std::string& font, int size) override;

  static std::string fileFor(const std::string& name);
  // The fallback face as a font of its own; the asset directory's fonts/fallback.ttf comes
  // before the system's faces.
  static constexpr const char* kFallback = "fallback";
  // Each open size holds its glyph cache and tables of its own (0.1 to 0.2 MB); the texts are
  // made one after another, a size at a time, and a size that was closed opens again from the
  // face's file in well under a millisecond. Two: a line's face and the fallback at its size,
  // for a line with a character its face lacks.
  static constexpr std::size_t kMostOpen = 2;
  // How many sizes stay open (kMostOpen unless a host says otherwise); a host that says so also
  // keeps them open while the screen stands still. A question and its result screen use a dozen
  // or so between them: where opening a size again and drawing its glyphs again costs more than
  // holding them (a phone's CPU, in a page whose memory never shrinks), a host keeps that many.
  void keepOpen(std::size_t sizes) {
    mostOpen_ = std::max<std::size_t>(1, sizes);
    keepWhileStill_ = true;
  }
  // Closes every open size, as closeSizes does, unless the host keeps them open.
  void closeSizesWhenStill() {
    if (!keepWhileStill_) closeSizes();
  }
  // Sizes opened so far (again after being closed, too), for tests.
  std::size_t opened() const { return opened_; }

 private:
  // Where a face that was found usable is read from: each open size reads what it needs of
  // the file as it draws (its tables and the glyphs drawn), so the whole face (hundreds of
  // kilobytes) is never held. Null when there is no usable face.
  using FaceFile = std::shared_ptr<const std::string>;
  FaceFile faceFor(const std::string& name);
  FaceFile fallbackFace();
  std::string assetDir_;
  bool ttfReady_ = false;
  std::map<std::string, FaceFile> faces_;
  std::optional<FaceFile> fallback_;  // looked up once
  struct OpenFont {
    TTF_Font* font;
    std::uint64_t lastUsed;
  };
  std::map<std::pair<std::string, int>, OpenFont> open_;
  std::size_t mostOpen_ = kMostOpen;
  bool keepWhileStill_ = false;
  bool moreFilesComing_ = false;
  std::size_t opened_ = 0;
  std::uint64_t uses_ = 0;
  std::uint64_t facesForgotten_ = 0;
  ApproximateMeasurer approximate_;
};

}  // namespace zq
