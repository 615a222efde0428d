/*
 * Splits text into display lines and supplies rough font metrics. wrapText asks the measurer it is
 * given for the width of each candidate line, so the breaking itself knows nothing about fonts.
 */
#include "platform/text_layout.h"

namespace zq {

double ApproximateMeasurer::width(const std::string&, int size, std::string_view text) {
  std::size_t glyphs = 0;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte "é" is one glyph. Three
  // glyphs at size 20 measure 30.
  for (unsigned char c : text) glyphs += (c & 0xC0) != 0x80;
  return 0.5 * size * static_cast<double>(glyphs);
}

double ApproximateMeasurer::lineHeight(const std::string&, int size) {
  return 1.2 * size;
}

std::vector<std::string> wrapText(TextMeasurer& m, const std::string& font, int size,
                                  std::string_view text, int wrapWidth) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (wrapWidth <= 0) {
      lines.emplace_back(paragraph);
    } else {
      // Greedy fill: words go on the line while it fits; a word wider than the line stands alone.
      std::string line;
      std::size_t pos = 0;
      // Tells a line without words from one holding an empty first word, so a leading space is
      // kept.
      bool any = false;
      while (pos <= paragraph.size()) {
        std::size_t space = paragraph.find(' ', pos);
        std::size_t wordEnd = space == std::string_view::npos ? paragraph.size() : space;
        std::string_view word = paragraph.substr(pos, wordEnd - pos);
        std::string candidate = any ? line + " " + std::string(word) : std::string(word);
        // At 10 units a glyph and a wrap width of 50, "aa bb cc" gives "aa bb" (exactly 50 still
        // fits) and "cc".
        if (any && m.width(font, size, candidate) > wrapWidth) {
          lines.push_back(line);
          line = std::string(word);
        } else {
          line = std::move(candidate);
        }
        any = true;
        if (space == std::string_view::npos) break;
        pos = space + 1;
      }
      lines.push_back(line);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace zq
