#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zq {

// Measures text in content units for a font name and size.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual double width(const std::string& font, int size, std::string_view text) = 0;
  virtual double lineHeight(const std::string& font, int size) = 0;
};

// Rough metrics for when no font can be loaded.
class ApproximateMeasurer : public TextMeasurer {
 public:
  double width(const std::string& font, int size, std::string_view text) override;
  double lineHeight(const std::string& font, int size) override;
};

// Breaks text at "\n" and, when wrapWidth > 0, between words so each line fits.
std::vector<std::string> wrapText(TextMeasurer& measurer, const std::string& font, int size,
                                  std::string_view text, int wrapWidth);

}  // namespace zq
