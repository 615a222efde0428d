/*
 * Checks which canvas size and offset readPngPlacement takes from a PNG's chunks, and when it
 * finds none. The inputs are assembled byte by byte from a signature and chunks, with no real
 * picture in them, so a case can leave out, reorder or cut short what it likes. Each goes through
 * a scratch file, since the reader takes a path.
 */
#include "platform/image_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "harness.h"

namespace {

std::string bigEndian(std::uint32_t v) {
  // The braces build the string from four chars, so zero bytes are kept: 640 becomes 00 00 02 80.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A chunk as a PNG stores it; the reader never checks the CRC, so four zero bytes stand in.
std::string chunk(const std::string& type, const std::string& body) {
  return bigEndian(static_cast<std::uint32_t>(body.size())) + type + body + std::string(4, '\0');
}

// Nine bytes, the body of both vpAg and oFFs: two numbers, then the unit, where 0 means pixels.
std::string pixels(std::uint32_t a, std::uint32_t b, char unit = 0) {
  return bigEndian(a) + bigEndian(b) + std::string(1, unit);
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

struct Case {
  const char* what;
  std::string bytes;
  std::optional<zq::ImagePlacement> expected;
};

TEST(PngPlacement, ReadsTheCanvasAndOffsetChunksBeforeTheImageData) {
  const std::string header = chunk("IHDR", std::string(13, '\1'));
  // 21 bytes: length 4, type 4, body 9, CRC 4. Cut to 14, it ends two bytes into the height.
  const std::string canvas = chunk("vpAg", pixels(640, 960));
  const std::string offset = chunk("oFFs", pixels(12, 34));
  const Case cases[] = {
      {"canvas and offset after another chunk", kSignature + header + canvas + offset,
       zq::ImagePlacement{{640, 960}, 12, 34}},
      {"canvas alone sits at the origin", kSignature + header + canvas,
       zq::ImagePlacement{{640, 960}, 0, 0}},
      {"an offset in micrometres is not pixels",
       kSignature + canvas + chunk("oFFs", pixels(5, 6, 1)), zq::ImagePlacement{{640, 960}, 0, 0}},
      {"chunks after the image data are not read", kSignature + chunk("IDAT", "xx") + canvas,
       std::nullopt},
      {"an offset without a canvas places nothing", kSignature + offset, std::nullopt},
      {"an empty canvas is no canvas", kSignature + chunk("vpAg", pixels(0, 960)), std::nullopt},
      {"a canvas cut short is not read", kSignature + canvas.substr(0, 14), std::nullopt},
      {"a file cut inside the last CRC keeps what it read",
       kSignature + canvas + offset.substr(0, offset.size() - 2),
       zq::ImagePlacement{{640, 960}, 12, 34}},
      {"a chunk longer than the file ends the search", kSignature + chunk("tEXt", "a").substr(0, 9),
       std::nullopt},
      {"no PNG signature", "GIF89a" + canvas, std::nullopt},
      {"an empty file", "", std::nullopt},
  };
  zq::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file; the temporary stream closes here, so the bytes are on
    // disk before the read.
    dir.write("art.png", c.bytes);
    auto placed = zq::readPngPlacement(dir.file("art.png"));
    // Must stop the test on a mismatch, as the lines below dereference both optionals.
    ASSERT_EQ(placed.has_value(), c.expected.has_value());
    if (!placed) continue;
    EXPECT_EQ(placed->canvas.w, c.expected->canvas.w);
    EXPECT_EQ(placed->canvas.h, c.expected->canvas.h);
    EXPECT_EQ(placed->x, c.expected->x);
    EXPECT_EQ(placed->y, c.expected->y);
  }
}

}  // namespace
