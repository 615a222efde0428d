#include "platform/picture_size.h"

#include <cstdint>

namespace zq {

namespace {

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The signature, then the IHDR chunk, which a PNG must begin with: width and height, 4 bytes
// each.
std::optional<Size> pngSize(std::string_view bytes) {
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR")
    return std::nullopt;
  const std::uint32_t w = bigEndian(bytes, 16, 4), h = bigEndian(bytes, 20, 4);
  if (w > 0x7fffffffu || h > 0x7fffffffu) return Size{0x7fffffff, 0x7fffffff};
  return Size{static_cast<int>(w), static_cast<int>(h)};
}

// The markers up to the first start-of-frame (SOF0 to SOF15, less DHT, JPG and DAC), whose
// height and width follow its length and precision.
std::optional<Size> jpegSize(std::string_view bytes) {
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8)
    return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Markers without a length: TEM, RST0 to RST7.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or scan data before a frame
    const std::uint32_t length = bigEndian(bytes, at + 2, 2);
    if (length < 2) return std::nullopt;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > bytes.size()) return std::nullopt;
      return Size{static_cast<int>(bigEndian(bytes, at + 7, 2)),
                  static_cast<int>(bigEndian(bytes, at + 5, 2))};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Size> pictureSize(std::string_view bytes) {
  if (auto png = pngSize(bytes)) return png;
  return jpegSize(bytes);
}

bool pictureWithinBounds(std::string_view bytes, std::string& why) {
  const std::optional<Size> size = pictureSize(bytes);
  if (!size) {
    why = "not a PNG or JPEG picture";
    return false;
  }
  if (size->w > kMaxPictureSide || size->h > kMaxPictureSide) {
    why = std::to_string(size->w) + " x " + std::to_string(size->h) + " pixels, more than " +
          std::to_string(kMaxPictureSide) + " a side";
    return false;
  }
  return true;
}

}  // namespace zq
