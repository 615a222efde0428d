#include <sys/stat.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <filesystem>
#include <fstream>
#include <vector>

#include "harness.h"
#include "platform/sdl/fonts.h"

namespace zq {
namespace {

using test::TempDir;

// A font file that is there but cannot be used falls back to the default face exactly like a
// missing one: one line, and text that still draws.
TEST(Fonts, AFontThatCannotBeUsedFallsBackLikeAMissingOne) {
  const std::string real = std::string(ZQ_ASSET_DIR) + "/" + FontSet::fileFor("marker felt");
  std::ifstream in(real, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4096u);
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> plant;  // nothing planted for "missing"
  };
  auto write = [](const std::string& contents) {
    return [contents](const std::string& path) {
      std::ofstream(path, std::ios::binary) << contents;
      return true;
    };
  };
  const Case cases[] = {
      {"missing", [](auto&) { return true; }},
      {"empty", write("")},
      {"not a font", write(std::string(5000, 'x'))},
      {"truncated", write(bytes.substr(0, 2048))},
      {"a FIFO", [](auto& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
      {"a directory", [](auto& p) { return ::mkdir(p.c_str(), 0755) == 0; }},
  };
  double fallbackWidth = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir assets;
    std::filesystem::create_directories(assets.file("fonts"));
    ASSERT_TRUE(c.plant(assets.file(FontSet::fileFor("marker felt"))));
    testing::internal::CaptureStderr();
    FontSet fonts(assets.path());
    EXPECT_NE(fonts.get("marker felt", 40), nullptr);
    EXPECT_NE(fonts.get("marker felt", 75), nullptr);
    const double width = fonts.width("marker felt", 40, "Zorna Velthaven");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("\"marker felt\""), std::string::npos) << err;
    EXPECT_NE(err.find("using /"), std::string::npos) << err;
    // Measured, and so drawn, with the same fallback face every time.
    if (fallbackWidth == 0) fallbackWidth = width;
    EXPECT_GT(width, 0);
    EXPECT_EQ(width, fallbackWidth);
  }
}

// The ink a text leaves when drawn with the font chosen for it: how many pixels it covers.
int inkOf(FontSet& fonts, const std::string& font, const std::string& text) {
  TTF_Font* f = fonts.forText(font, 40, text);
  if (!f) return 0;
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{0, 0, 0, 255});
  if (!surface) return 0;
  int ink = 0;
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y) {
    const auto* row = static_cast<const Uint32*>(surface->pixels) + y * surface->pitch / 4;
    for (int x = 0; x < surface->w; ++x) ink += (row[x] & surface->format->Amask) != 0;
  }
  SDL_UnlockSurface(surface);
  SDL_FreeSurface(surface);
  return ink;
}

// A face that lacks a character (the browser's faces are cut to the build's own texts) hands
// a text holding it to the fallback face, the asset directory's own before the system's, so
// every character draws; a text it can draw whole keeps its own face.
TEST(Fonts, ATextWithACharacterTheFaceLacksDrawsWithTheFallbackFace) {
  const std::string markerFelt = std::string(ZQ_ASSET_DIR) + "/" + FontSet::fileFor("marker felt");
  const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(dejaVu)) << "fonts-dejavu-core is a build dependency";
  struct Case {
    const char* what;
    bool ownFallback;  // fonts/fallback.ttf in the asset directory
  };
  for (const Case& c : {Case{"the system's fallback", false}, Case{"the assets' fallback", true}}) {
    SCOPED_TRACE(c.what);
    TempDir assets;
    std::filesystem::create_directories(assets.file("fonts"));
    std::filesystem::copy_file(markerFelt, assets.file(FontSet::fileFor("marker felt")));
    if (c.ownFallback)
      std::filesystem::copy_file(dejaVu, assets.file(FontSet::fileFor("fallback")));
    FontSet fonts(assets.path());
    TTF_Font* own = fonts.get("marker felt", 40);
    ASSERT_NE(own, nullptr);
    // Comic Neue has no Cyrillic: "Ж" comes from the fallback face, in any text.
    ASSERT_FALSE(TTF_GlyphIsProvided32(own, 0x0416));
    for (const char* text : {"\u0416", "Zorna \u0416!", "\u00e9t\u00e9 \u0416"}) {
      SCOPED_TRACE(text);
      TTF_Font* chosen = fonts.forText("marker felt", 40, text);
      ASSERT_NE(chosen, nullptr);
      EXPECT_TRUE(TTF_GlyphIsProvided32(chosen, 0x0416));
      EXPECT_GT(fonts.width("marker felt", 40, text), 0);
    }
    EXPECT_EQ(fonts.forText("marker felt", 40, "Zorna V!"), fonts.get("marker felt", 40));
    // Drawn, the character leaves ink of its own: more than the text without it.
    EXPECT_GT(inkOf(fonts, "marker felt", "Zorna \u0416"),
              inkOf(fonts, "marker felt", "Zorna ") + 50);
    // A broken UTF-8 sequence neither crashes nor hides the rest of the text.
    EXPECT_GT(inkOf(fonts, "marker felt", "Zorna \xd0"), 0);
  }
}

// The browser's page first brings a face cut to "Loading...", then the whole one under the
// same name: once told, the font set reads it again and draws with it.
TEST(Fonts, ForgettingTheFacesReadsAFaceThatArrivedSince) {
  const std::string markerFelt = std::string(ZQ_ASSET_DIR) + "/" + FontSet::fileFor("marker felt");
  TempDir assets;
  std::filesystem::create_directories(assets.file("fonts"));
  const std::string path = assets.file(FontSet::fileFor("marker felt"));
  testing::internal::CaptureStderr();
  FontSet fonts(assets.path());
  TTF_Font* before = fonts.forText("marker felt", 40, "Zorna");
  testing::internal::GetCapturedStderr();
  ASSERT_NE(before, nullptr);
  EXPECT_STREQ(TTF_FontFaceFamilyName(before), "DejaVu Sans") << "missing: the fallback face";
  std::filesystem::copy_file(markerFelt, path);
  EXPECT_STREQ(TTF_FontFaceFamilyName(fonts.forText("marker felt", 40, "Zorna")), "DejaVu Sans")
      << "kept until told";
  fonts.forgetFaces();
  TTF_Font* after = fonts.forText("marker felt", 40, "Zorna");
  ASSERT_NE(after, nullptr);
  EXPECT_STREQ(TTF_FontFaceFamilyName(after), "Comic Neue");
}

// While the page's later package may still bring a face, one not there yet is no fault and is
// not said; once the files are in, a face still missing is said, once however many sizes ask.
// A face that is there but cannot be used is said either way.
TEST(Fonts, AFaceStillToComeIsWaitedForQuietly) {
  TempDir assets;
  std::filesystem::create_directories(assets.file("fonts"));
  assets.write(FontSet::fileFor("chalkduster"), "not a face");
  FontSet fonts(assets.path());
  fonts.setMoreFilesComing(true);
  testing::internal::CaptureStderr();
  fonts.forText("arial", 40, "Zorna");
  fonts.forText("chalkduster", 40, "Zorna");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("\"arial\""), std::string::npos) << said;
  EXPECT_NE(said.find("\"chalkduster\""), std::string::npos) << said;

  fonts.setMoreFilesComing(false);
  fonts.forgetFaces();
  testing::internal::CaptureStderr();
  fonts.forText("arial", 40, "Zorna");
  fonts.forText("arial", 50, "Zorna");
  said = testing::internal::GetCapturedStderr();
  const auto first = said.find("font \"arial\"");
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_NE(said.find("not found", first), std::string::npos) << said;
  EXPECT_EQ(said.find("font \"arial\"", first + 1), std::string::npos) << said;
}

// The sizes a host keeps open: cycling through more sizes than that opens each one again every
// time round, and through no more than that opens each once.
TEST(Fonts, TheSizesKeptOpenAreOpenedOnce) {
  struct Case {
    std::size_t keep;
    int sizes;
    std::size_t opened;  // after three rounds through the sizes
  };
  constexpr auto kMost = static_cast<int>(FontSet::kMostOpen);
  for (const Case& c : {Case{FontSet::kMostOpen, kMost, FontSet::kMostOpen},
                        Case{FontSet::kMostOpen, kMost + 1, 3 * FontSet::kMostOpen + 3},
                        Case{FontSet::kMostOpen, 8, 24}, Case{16, 8, 8}, Case{16, 17, 51}}) {
    FontSet fonts(ZQ_ASSET_DIR);
    fonts.keepOpen(c.keep);
    for (int round = 0; round < 3; ++round) {
      for (int size = 20; size < 20 + c.sizes; ++size)
        ASSERT_NE(fonts.get("marker felt", size), nullptr);
    }
    EXPECT_EQ(fonts.opened(), c.opened) << "keeping " << c.keep << ", " << c.sizes << " sizes";
  }
}

// A line with a character its face lacks is drawn with the fallback face at its size: the two
// stay open together, so making such lines one after another opens each of them once.
TEST(Fonts, ALineThatNeedsTheFallbackKeepsBothFacesOpen) {
  FontSet fonts(ZQ_ASSET_DIR);
  const std::string line = "Zorna \u0436\u2192";  // a Cyrillic letter and an arrow
  TTF_Font* first = fonts.forText("marker felt", 40, line);
  ASSERT_NE(first, nullptr);
  ASSERT_STRNE(TTF_FontFaceFamilyName(first), "Comic Neue") << "the line needs the fallback";
  for (int round = 0; round < 3; ++round) {
    ASSERT_NE(fonts.forText("marker felt", 40, line), nullptr);
    ASSERT_NE(fonts.drawGlyphAhead("marker felt", 40, line, 0), 0u);
  }
  EXPECT_EQ(fonts.opened(), 2u);
}

// A face is read from its file as each size needs it, never held whole: what the first open
// size holds beyond what a second one adds (each size keeps its own tables and glyphs) is far
// less than the face's file.
TEST(Fonts, AFaceInUseIsReadFromItsFileNotHeldWhole) {
#if defined(__GLIBC__)
  auto inUse = [] {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<long long>(heap.uordblks + heap.hblkhd);
  };
  const std::string path = std::string(ZQ_ASSET_DIR) + "/" + FontSet::fileFor("arial");
  const auto fileBytes = static_cast<long long>(std::filesystem::file_size(path));
  FontSet fonts(ZQ_ASSET_DIR);
  const long long before = inUse();
  std::vector<long long> held;
  for (int size : {40, 41}) {
    TTF_Font* font = fonts.forText("arial", size, "Zorna Velthaven");
    ASSERT_NE(font, nullptr);
    SDL_Surface* line = TTF_RenderUTF8_Blended(font, "Zorna Velthaven", SDL_Color{0, 0, 0, 255});
    ASSERT_NE(line, nullptr);
    SDL_FreeSurface(line);
    held.push_back(inUse() - before);
  }
  const long long firstOnly = held[0] - (held[1] - held[0]);
  EXPECT_LT(firstOnly, fileBytes / 4)
      << held[0] << " then " << held[1] << " bytes held for a face of " << fileBytes;
#else
  GTEST_SKIP() << "measured with glibc's allocator";
#endif
}

}  // namespace
}  // namespace zq
