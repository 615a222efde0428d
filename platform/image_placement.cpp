#include "platform/image_placement.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/small_file.h"

namespace zq {

namespace {
std::uint32_t bigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
}  // namespace

std::optional<ImagePlacement> readPngPlacement(const std::string& path) {
  // Read like the image itself: a regular file of reasonable size, never a FIFO or device.
  std::string why;
  auto bytes = readSmallFile(path, {std::size_t{32} << 20}, why);
  if (!bytes) return {};
  const std::string file = std::move(*bytes);
  constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  if (file.compare(0, kPng.size(), kPng) != 0) return {};
  const auto* data = reinterpret_cast<const unsigned char*>(file.data());
  const std::size_t size = file.size();
  std::optional<Size> canvas;
  std::optional<std::pair<int, int>> offset;
  std::size_t at = kPng.size();
  // The placement chunks come before the image data; stop there.
  for (int chunk = 0; chunk < 64 && size - at >= 8; ++chunk) {
    const unsigned char* head = data + at;
    const std::uint32_t length = bigEndian(head);
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "IDAT" || type == "IEND" || length > (1u << 24)) break;
    at += 8;
    if ((type == "vpAg" || type == "oFFs") && length == 9) {
      if (size - at < 9) break;
      const unsigned char* body = data + at;
      at += 9;
      at += std::min<std::size_t>(4, size - at);  // the CRC
      if (body[8] != 0) continue;                 // only pixels are meant here
      auto a = static_cast<std::int32_t>(bigEndian(body)),
           b = static_cast<std::int32_t>(bigEndian(body + 4));
      if (type == "vpAg" && a > 0 && b > 0 && a <= 16384 && b <= 16384) canvas = Size{a, b};
      if (type == "oFFs" && a >= 0 && b >= 0 && a <= 16384 && b <= 16384) offset = {a, b};
    } else {
      // A chunk that runs past the end is skipped to the end, as a stream would seek there.
      at += std::min<std::size_t>(std::size_t{length} + 4, size - at);
    }
  }
  if (!canvas) return {};
  ImagePlacement placement{*canvas, offset ? offset->first : 0, offset ? offset->second : 0};
  return placement;
}

}  // namespace zq
