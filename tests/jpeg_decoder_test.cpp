#include "platform/sdl/jpeg_decoder.h"

#include <SDL.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace zq {
namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes with the marker segment that starts at `at` (its two length bytes included) cut out.
std::string withoutSegment(const std::string& jpeg, std::size_t at) {
  const std::size_t length =
      static_cast<unsigned char>(jpeg[at + 2]) * 256u + static_cast<unsigned char>(jpeg[at + 3]);
  return jpeg.substr(0, at) + jpeg.substr(at + 2 + length);
}

// Where the first marker segment of this kind starts, before the picture's data.
std::size_t segment(const std::string& jpeg, unsigned char kind) {
  std::size_t at = 2;
  while (static_cast<unsigned char>(jpeg[at + 1]) != kind) {
    at += 2 + static_cast<unsigned char>(jpeg[at + 2]) * 256u +
          static_cast<unsigned char>(jpeg[at + 3]);
  }
  return at;
}

// Bad data fails where libjpeg meets it: reading the header, starting, or checking what
// follows the last line. Each comes back as a declined picture, with nothing left held (the
// sanitizer build would see a leak), and the next picture decodes as usual.
TEST(JpegDecoder, BadDataIsDeclinedWhereverLibjpegMeetsIt) {
  if (!laysJpegsStraightIn()) GTEST_SKIP() << "built without libjpeg";
  const std::string jpeg = fileBytes(std::string(ZQ_ASSET_DIR) + "/env1.jpg");  // 800 x 1200
  const std::string png = fileBytes(std::string(ZQ_ASSET_DIR) + "/start.png");
  const std::size_t scan = segment(jpeg, 0xDA);
  const std::size_t end = jpeg.size() - 2;  // the closing marker
  struct Case {
    const char* name;
    std::string bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"a PNG", png, false},
      {"only the header", jpeg.substr(0, scan), false},
      {"no quantisation table", withoutSegment(jpeg, segment(jpeg, 0xDB)), false},
      {"a second frame after the picture",
       jpeg.substr(0, end) + jpeg.substr(segment(jpeg, 0xC0), 19) + jpeg.substr(end), false},
      {"cut short in its data (the rest grey, as viewers show it)", jpeg.substr(0, jpeg.size() / 2),
       true},
      {"whole", jpeg, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueSurface target = newSurface(600, 900, SDL_PIXELFORMAT_XRGB8888);
    EXPECT_EQ(decodeJpegInto(c.bytes, *target, {{600, 900}}), c.decodes);
    UniqueSurface whole = decodeJpeg(c.bytes, 800, 1200);
    EXPECT_EQ(whole != nullptr, c.decodes);
    if (whole) {
      EXPECT_EQ(whole->w, 800);
      EXPECT_EQ(whole->h, 1200);
    }
  }
}

}  // namespace
}  // namespace zq
