#include "platform/image_placement.h"

#include <array>
#include <cstdint>
#include <sstream>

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
  std::istringstream in(*bytes);
  std::array<unsigned char, 8> signature{};
  constexpr std::array<unsigned char, 8> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!in.read(reinterpret_cast<char*>(signature.data()), 8) || signature != kPng) return {};
  std::optional<Size> canvas;
  std::optional<std::pair<int, int>> offset;
  // The placement chunks come before the image data; stop there.
  for (int chunk = 0; chunk < 64; ++chunk) {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    std::uint32_t length = bigEndian(head);
    std::string type(reinterpret_cast<char*>(head + 4), 4);
    if (type == "IDAT" || type == "IEND" || length > (1u << 24)) break;
    if ((type == "vpAg" || type == "oFFs") && length == 9) {
      unsigned char data[9];
      if (!in.read(reinterpret_cast<char*>(data), 9)) break;
      in.seekg(4, std::ios::cur);  // the CRC
      if (data[8] != 0) continue;  // only pixels are meant here
      auto a = static_cast<std::int32_t>(bigEndian(data)),
           b = static_cast<std::int32_t>(bigEndian(data + 4));
      if (type == "vpAg" && a > 0 && b > 0 && a <= 16384 && b <= 16384) canvas = Size{a, b};
      if (type == "oFFs" && a >= 0 && b >= 0 && a <= 16384 && b <= 16384) offset = {a, b};
    } else {
      in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
    }
  }
  if (!canvas) return {};
  ImagePlacement placement{*canvas, offset ? offset->first : 0, offset ? offset->second : 0};
  return placement;
}

}  // namespace zq
