/*
 * Builds PNG and JPEG headers byte by byte and checks the sizes and refusals that pictureSize and
 * pictureWithinBounds give for them, then turns to real files. The two table tests work on strings
 * alone, put together from small big-endian and segment helpers. The third reads the shipped
 * pictures and takes SDL_image's decoded size as the truth. The last one writes pictures to a
 * scratch folder, has a running game draw them, and judges both stderr and the pixels of a
 * screenshot. Surfaces sit in a unique_ptr, so an ASSERT that leaves a test early still frees
 * them.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

#include "harness.h"
#include "platform/picture_size.h"

namespace zq {
namespace {

using test::Game;
using test::TempDir;
using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

std::string be32(std::uint32_t v) {
  // Most significant byte first, as both formats store numbers: 800 becomes 00 00 03 20. The
  // braces build the string from a list of chars, so zero bytes are kept.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string be16(unsigned v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The start of a PNG: its signature and IHDR chunk (the rest is never read).
std::string pngHead(std::uint32_t w, std::uint32_t h) {
  // The explicit length 5 keeps the zero bytes that a plain literal would end at. The checksum is
  // a dummy 0, so these cases hold only for a reader that does not verify it.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
         std::string("\x08\x06\0\0\0", 5) + be32(0);
}
// A JPEG segment: marker and payload with its length.
std::string segment(unsigned char marker, const std::string& payload) {
  // The length field counts its own two bytes but not the marker: a 14-byte payload is written as
  // 16.
  return std::string{'\xff', static_cast<char>(marker)} + be16(payload.size() + 2) + payload;
}
std::string frame(unsigned char sof, unsigned w, unsigned h) {
  // Height comes before width in a JPEG frame, the reverse of PNG, so the unequal sides in the
  // cases would expose a swap.
  return segment(sof, "\x08" + be16(h) + be16(w) + std::string("\x01\x01\x11\x00", 4));
}
const std::string kSoi("\xff\xd8", 2);

TEST(PictureSize, IsReadFromThePngOrJpegHeader) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<Size> size;
  };
  // The cut PNG keeps 20 bytes: 8 of signature, 4 of length, 4 of chunk name and 4 of width, so
  // the height is missing. The IDAT and early-scan cases carry plausible dimensions further on,
  // which must still be refused.
  const Case cases[] = {
      {"a PNG", pngHead(800, 1200), Size{800, 1200}},
      {"a huge PNG", pngHead(16000, 16000), Size{16000, 16000}},
      {"a PNG cut inside its header", pngHead(800, 1200).substr(0, 20), std::nullopt},
      {"a PNG whose first chunk is not IHDR",
       std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IDAT" + be32(800) + be32(1200),
       std::nullopt},
      {"a baseline JPEG after its JFIF header",
       kSoi + segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) + frame(0xC0, 1600, 2400),
       Size{1600, 2400}},
      {"a progressive JPEG after tables and fill bytes",
       kSoi + segment(0xDB, std::string(65, '\1')) + segment(0xC4, std::string(30, '\2')) +
           "\xff\xff" + frame(0xC2, 16000, 9000),
       Size{16000, 9000}},
      {"a JPEG whose scan comes before any frame",
       kSoi + segment(0xDA, "\1\1\0") + frame(0xC0, 8, 8), std::nullopt},
      {"a JPEG cut before its frame", kSoi + segment(0xE0, "JFIF").substr(0, 5), std::nullopt},
      {"a JPEG with a garbled marker", kSoi + "\x12\x34" + frame(0xC0, 8, 8), std::nullopt},
      {"a GIF", "GIF89a\x10\0\x10\0", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Size> size = pictureSize(c.bytes);
    // Stops here on a mismatch, so that the dereferences below have a value on both sides.
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(*size, *c.size);
    }
  }
}

TEST(PictureSize, OnlyPngsAndJpegsWithinTheBoundPass) {
  struct Case {
    std::string bytes;
    bool passes;
    const char* why;
  };
  // The bound is inclusive: 4096 passes and 4097 does not, and one long side is enough to fail.
  // The width 0xffffffff does not fit a signed 32-bit int, and its case expects only the end of
  // the message.
  const Case cases[] = {
      {pngHead(4096, 4096), true, ""},
      {pngHead(4097, 16), false, "4097 x 16 pixels, more than 4096 a side"},
      {pngHead(16, 16000), false, "16 x 16000 pixels, more than 4096 a side"},
      {pngHead(0xffffffffu, 1), false, "more than 4096 a side"},
      {kSoi + frame(0xC0, 4096, 2400), true, ""},
      {kSoi + frame(0xC1, 16000, 16000), false, "16000 x 16000 pixels, more than 4096 a side"},
      {"BM not a picture the game reads", false, "not a PNG or JPEG picture"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(pictureWithinBounds(c.bytes, why), c.passes) << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// The header says what the decoder gives, for every picture the game ships.
TEST(PictureSize, MatchesTheDecodedSizeOfEveryShippedPicture) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ZQ_ASSET_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".png" && ext != ".jpg") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Surface decoded(IMG_Load(entry.path().c_str()), SDL_FreeSurface);
    ASSERT_NE(decoded, nullptr);
    const std::optional<Size> size = pictureSize(bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (Size{decoded->w, decoded->h}));
    ++checked;
  }
  // Without this, a folder with no matching pictures would pass with nothing compared.
  EXPECT_GT(checked, 0);
}

// A picture over the bound is never decoded: it is drawn as a placeholder, said in one line,
// like a missing file, and the game goes on.
TEST(PictureSize, APictureOverTheBoundIsAPlaceholder) {
  TempDir dir;
  for (const auto& [name, w, h] :
       {std::tuple{"wide.png", 4100, 8}, std::tuple{"fine.png", 64, 64}}) {
    Surface pixels(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888),
                   SDL_FreeSurface);
    // Both files are filled with green, so magenta in the screenshot cannot have come from the
    // wide picture itself.
    SDL_FillRect(pixels.get(), nullptr, SDL_MapRGB(pixels->format, 0, 200, 0));
    ASSERT_EQ(IMG_SavePNG(pixels.get(), dir.file(name).c_str()), 0);
  }
  Game game;
  game.start();
  Group& view = game.engine().scenes().current()->view();
  view.addImage(dir.file("wide.png"), 200, 600, 200, 200);
  view.addImage(dir.file("fine.png"), 600, 600, 200, 200);
  // Capturing starts after the game is up, so the exact comparison below covers only what the
  // screenshot prints.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(game.session().screenshot(dir.file("shot.png")));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "zorna-quiz: cannot load image " + dir.file("wide.png") +
                     ": 4100 x 8 pixels, more than 4096 a side\n");
  Surface raw(IMG_Load(dir.file("shot.png").c_str()), SDL_FreeSurface);
  ASSERT_NE(raw, nullptr);
  // RGBA32 puts the bytes in r, g, b, a order on any machine, which the byte-wise lookup below
  // relies on.
  Surface shot(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
  ASSERT_NE(shot, nullptr);
  auto pixel = [&](int x, int y) {
    // Rows are stepped by pitch, in bytes, because a surface may pad its rows beyond 4 bytes a
    // pixel.
    const auto* p = static_cast<const std::uint8_t*>(shot->pixels) + y * shot->pitch + x * 4;
    return SDL_Color{p[0], p[1], p[2], p[3]};
  };
  // 0.8 pixels a unit: the wide one's box is magenta, the fine one green.
  const SDL_Color placeholder = pixel(190, 470), fine = pixel(490, 470);
  // Pixel (190, 470) is unit (237.5, 587.5), within a 200-unit box centred on (200, 600).
  EXPECT_GT(placeholder.r, 140);
  EXPECT_LT(placeholder.g, 70);
  EXPECT_GT(placeholder.b, 140);
  EXPECT_LT(fine.r, 60);
  EXPECT_GT(fine.g, 150);
}

}  // namespace
}  // namespace zq
