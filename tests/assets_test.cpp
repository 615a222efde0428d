// Checks the baked assets in ZQ_ASSET_DIR: every image at both scales with the sizes the
// screens lay out, the two sounds, and the three fonts with every character the game shows.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/image_placement.h"

#ifndef ZQ_ASSET_DIR
#error "ZQ_ASSET_DIR must name the directory of the baked assets"
#endif

namespace {

std::string assetPath(const std::string& name) {
  return std::string(ZQ_ASSET_DIR) + "/" + name;
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Loads an image as 32-bit RGBA so that pixels can be read the same way for every file. A
// trimmed picture is put back on its whole canvas, as the game draws it.
Surface loadRgba(const std::string& file) {
  Surface raw(IMG_Load(assetPath(file).c_str()));
  if (!raw) return nullptr;
  Surface rgba(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0));
  auto placed = zq::readPngPlacement(assetPath(file));
  if (!rgba || !placed) return rgba;
  Surface canvas(SDL_CreateRGBSurfaceWithFormat(0, placed->canvas.w, placed->canvas.h, 32,
                                                SDL_PIXELFORMAT_RGBA32));
  if (!canvas) return nullptr;
  SDL_FillRect(canvas.get(), nullptr, 0);
  SDL_SetSurfaceBlendMode(rgba.get(), SDL_BLENDMODE_NONE);
  SDL_Rect at{placed->x, placed->y, rgba->w, rgba->h};
  SDL_BlitSurface(rgba.get(), nullptr, canvas.get(), &at);
  return canvas;
}

SDL_Color pixelAt(const SDL_Surface* s, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
  const uint8_t* p = row + x * 4;
  return SDL_Color{p[0], p[1], p[2], p[3]};
}

std::string withScale(const std::string& file, bool doubled) {
  if (!doubled) return file;
  const auto dot = file.rfind('.');
  return file.substr(0, dot) + "@2x" + file.substr(dot);
}

// ---------------------------------------------------------------------------------------
// Images

struct ImageCase {
  const char* file;
  int width;  // base size in pixels, one per content unit
  int height;
};

void PrintTo(const ImageCase& c, std::ostream* os) {
  *os << c.file;
}

const ImageCase kImages[] = {
    {"env1.jpg", 800, 1200},      {"trevik1.jpg", 800, 1200},       {"trevik2.jpg", 800, 1200},
    {"trevik3.jpg", 800, 1200},   {"trevik4.jpg", 800, 1200},       {"trevik5.jpg", 800, 1200},
    {"startPage.png", 800, 1200}, {"title.png", 800, 1200},         {"template.png", 620, 110},
    {"start.png", 360, 120},      {"review-button.png", 360, 110},  {"email.png", 110, 110},
    {"text.png", 110, 110},       {"skips.png", 140, 140},          {"removes.png", 140, 140},
    {"hints.png", 140, 140},      {"next1.png", 420, 130},          {"tick.png", 80, 80},
    {"cross.png", 80, 80},        {"startBackdrop.jpg", 800, 1200},
};

class ImageFile : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageFile, LoadsAtBaseSizeAndTwiceThatAt2x) {
  const ImageCase& c = GetParam();
  for (const bool doubled : {false, true}) {
    const std::string file = withScale(c.file, doubled);
    Surface s = loadRgba(file);
    ASSERT_TRUE(s) << file << ": " << IMG_GetError();
    const int scale = doubled ? 2 : 1;
    EXPECT_EQ(s->w, c.width * scale) << file;
    EXPECT_EQ(s->h, c.height * scale) << file;
  }
}

TEST_P(ImageFile, Is2xVariantTheSamePictureAsBase) {
  // The @2x file must be the same drawing, not a stale or different one: shrink it by
  // averaging 2x2 blocks and compare with the base image.
  const ImageCase& c = GetParam();
  Surface base = loadRgba(c.file);
  Surface big = loadRgba(withScale(c.file, true));
  ASSERT_TRUE(base && big);
  ASSERT_EQ(big->w, base->w * 2);
  ASSERT_EQ(big->h, base->h * 2);
  double diff = 0.0;
  for (int y = 0; y < base->h; ++y) {
    for (int x = 0; x < base->w; ++x) {
      const SDL_Color a = pixelAt(base.get(), x, y);
      int sum[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const SDL_Color b = pixelAt(big.get(), 2 * x + dx, 2 * y + dy);
          sum[0] += b.r;
          sum[1] += b.g;
          sum[2] += b.b;
          sum[3] += b.a;
        }
      }
      diff += std::abs(a.r - sum[0] / 4.0) + std::abs(a.g - sum[1] / 4.0) +
              std::abs(a.b - sum[2] / 4.0) + std::abs(a.a - sum[3] / 4.0);
    }
  }
  const double meanDiff = diff / (4.0 * base->w * base->h);
  EXPECT_LT(meanDiff, 6.0) << c.file << " and its @2x variant differ";
}

INSTANTIATE_TEST_SUITE_P(Assets, ImageFile, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                           std::string name = info.param.file;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char ch) {
                                 return !std::isalnum(static_cast<unsigned char>(ch));
                               },
                               '_');
                           return name;
                         });

// Luminance 0..1 of the opaque pixels (alpha above half) of an image.
double meanOpaqueLuminance(const SDL_Surface* s, int* opaqueCount) {
  double sum = 0.0;
  int n = 0;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      const SDL_Color p = pixelAt(s, x, y);
      if (p.a < 128) continue;
      sum += (0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b) / 255.0;
      ++n;
    }
  }
  *opaqueCount = n;
  return n ? sum / n : 0.0;
}

TEST(ButtonFace, TemplateIsLightSoGreenAndRedTintsRead) {
  // The game tints the face by multiplying with green or red; a dark face would turn both
  // tints muddy and alike.
  Surface s = loadRgba("template.png");
  ASSERT_TRUE(s);
  int opaque = 0;
  const double luminance = meanOpaqueLuminance(s.get(), &opaque);
  EXPECT_GT(opaque, s->w * s->h * 8 / 10) << "the face should fill most of its box";
  EXPECT_GT(luminance, 0.85);
  // Rounded: the corners are see-through.
  EXPECT_LT(pixelAt(s.get(), 0, 0).a, 32);
  EXPECT_LT(pixelAt(s.get(), s->w - 1, s->h - 1).a, 32);
}

TEST(ButtonFace, MarksHaveALightCentreAndDarkEdgeOnAnyTint) {
  // A tick or cross sits on a green- or red-tinted answer: each needs its own light disc
  // and a dark ring, so it reads on both, and its symbol must be drawn on the disc.
  for (const char* file : {"tick.png", "cross.png"}) {
    Surface s = loadRgba(file);
    ASSERT_TRUE(s) << file;
    int light = 0, dark = 0, coloured = 0;
    for (int y = 0; y < s->h; ++y) {
      for (int x = 0; x < s->w; ++x) {
        const SDL_Color p = pixelAt(s.get(), x, y);
        if (p.a < 200) continue;
        const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
        if (lo > 230)
          ++light;
        else if (hi < 60)
          ++dark;
        else if (hi - lo > 80)
          ++coloured;
      }
    }
    const int area = s->w * s->h;
    EXPECT_GT(light, area / 5) << file;
    EXPECT_GT(dark, area / 20) << file;
    EXPECT_GT(coloured, area / 25) << file << " should show its symbol";
  }
}

TEST(ScreenArt, TitleLeavesTheLowerHalfClearForTheButtons) {
  Surface s = loadRgba("title.png");
  ASSERT_TRUE(s);
  int upperOpaque = 0, lowerOpaque = 0;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      if (pixelAt(s.get(), x, y).a < 16) continue;
      if (y < s->h / 3) ++upperOpaque;
      if (y >= s->h / 2) ++lowerOpaque;
    }
  }
  EXPECT_GT(upperOpaque, s->w * s->h / 100) << "no title lettering in the upper third";
  EXPECT_EQ(lowerOpaque, 0);
}

TEST(ScreenArt, TitleFitsTheNarrowestVisibleStrip) {
  // On the tallest screens (800 x 1760 units) a full-screen image is cropped to its central
  // 545 units across, so the lettering must stay inside x 127..672 of the 800.
  Surface s = loadRgba("title.png");
  ASSERT_TRUE(s);
  const int left = s->w * 127 / 800, right = s->w * 672 / 800;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      if (x >= left && x <= right) continue;
      ASSERT_LT(pixelAt(s.get(), x, y).a, 16) << "title drawn at " << x << "," << y;
    }
  }
}

TEST(ScreenArt, BackdropsAreOpaqueAndNotFlat) {
  for (const char* file : {"env1.jpg", "startPage.png", "trevik1.jpg", "trevik2.jpg", "trevik3.jpg",
                           "trevik4.jpg", "trevik5.jpg", "startBackdrop.jpg"}) {
    Surface s = loadRgba(file);
    ASSERT_TRUE(s) << file;
    int minLum = 255, maxLum = 0;
    bool opaque = true;
    for (int y = 0; y < s->h; y += 4) {
      for (int x = 0; x < s->w; x += 4) {
        const SDL_Color p = pixelAt(s.get(), x, y);
        opaque = opaque && p.a == 255;
        const int lum = (p.r * 2126 + p.g * 7152 + p.b * 722) / 10000;
        minLum = std::min(minLum, lum);
        maxLum = std::max(maxLum, lum);
      }
    }
    EXPECT_TRUE(opaque) << file;
    EXPECT_GT(maxLum - minLum, 100) << file << " has too little contrast";
  }
}

// ---------------------------------------------------------------------------------------
// Sounds

class Sounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Mix_Init(MIX_INIT_MP3);
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // The chunk as decoded for the mixer's output format (whatever opened it first), as
  // samples in -1..1 mixed down to mono.
  static std::vector<float> decode(const char* file, int* rate) {
    Mix_Chunk* chunk = Mix_LoadWAV(assetPath(file).c_str());
    EXPECT_NE(chunk, nullptr) << file << ": " << Mix_GetError();
    std::vector<float> out;
    if (!chunk) return out;
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), freq, AUDIO_F32SYS,
                          static_cast<Uint8>(channels), freq) < 0) {
      ADD_FAILURE() << SDL_GetError();
      Mix_FreeChunk(chunk);
      return out;
    }
    std::vector<Uint8> buffer(static_cast<size_t>(chunk->alen) * std::max(cvt.len_mult, 1));
    std::copy(chunk->abuf, chunk->abuf + chunk->alen, buffer.begin());
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(chunk->alen);
    Mix_FreeChunk(chunk);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
      ADD_FAILURE() << SDL_GetError();
      return out;
    }
    const auto* samples = reinterpret_cast<const float*>(buffer.data());
    const size_t frames = static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len) /
                          (sizeof(float) * static_cast<size_t>(channels));
    out.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < channels; ++c) sum += samples[i * channels + c];
      out[i] = sum / static_cast<float>(channels);
    }
    *rate = freq;
    return out;
  }

  // RMS level of each window of `windowMs` milliseconds.
  static std::vector<double> levels(const std::vector<float>& s, int rate, int windowMs) {
    const size_t window = static_cast<size_t>(rate) * windowMs / 1000;
    std::vector<double> out;
    for (size_t start = 0; start + window <= s.size(); start += window) {
      double sum = 0.0;
      for (size_t i = start; i < start + window; ++i) sum += s[i] * s[i];
      out.push_back(std::sqrt(sum / window));
    }
    return out;
  }
};

TEST_F(Sounds, ClickIsAShortAudibleTap) {
  int rate = 0;
  const std::vector<float> s = decode("click.mp3", &rate);
  ASSERT_FALSE(s.empty());
  const std::vector<double> level = levels(s, rate, 5);
  ASSERT_FALSE(level.empty());
  const double peak = *std::max_element(level.begin(), level.end());
  EXPECT_GT(peak, 0.05) << "click is nearly silent";
  // The sounding part (within 30 dB of its loudest) lasts at most 80 ms, encoder padding
  // around it aside; the file as a whole stays short too.
  size_t first = level.size(), last = 0;
  for (size_t i = 0; i < level.size(); ++i) {
    if (level[i] < peak * 0.0316) continue;
    first = std::min(first, i);
    last = i;
  }
  EXPECT_LE((last - first + 1) * 5, 80u);
  EXPECT_LT(s.size() * 1000 / rate, 250u);
}

TEST_F(Sounds, CheersLastBeyondTheResultScreensFourSecondsAndSwellThenFade) {
  int rate = 0;
  const std::vector<float> s = decode("cheers.mp3", &rate);
  ASSERT_FALSE(s.empty());
  EXPECT_GE(s.size() * 1000 / rate, 4500u);
  const std::vector<double> level = levels(s, rate, 100);
  ASSERT_GE(level.size(), 45u);
  const double peak = *std::max_element(level.begin(), level.begin() + 40);
  EXPECT_GT(peak, 0.1) << "cheer is too quiet";
  EXPECT_LT(level[0], peak * 0.6) << "a cheer swells in rather than starting at full roar";
  for (size_t i = 5; i < 35; ++i) {
    EXPECT_GT(level[i], peak * 0.2) << "the crowd drops out at " << i * 100 << " ms";
  }
  EXPECT_LT(level.back(), peak * 0.1) << "the cheer should die away, not stop abruptly";
}

// ---------------------------------------------------------------------------------------
// Fonts

class Fonts : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() { TTF_Quit(); }
};

TEST_P(Fonts, HasAGlyphForEveryCharacterTheGameShows) {
  TTF_Font* font = TTF_OpenFont(assetPath(GetParam()).c_str(), 40);
  ASSERT_NE(font, nullptr) << GetParam() << ": " << TTF_GetError();
  // Every printable ASCII character (prompts, answers, scores such as "12 /50 Correct",
  // "#1 fan", "Loading...") and the typographic apostrophe of "We’ve underestimated you...".
  std::vector<Uint32> characters;
  for (Uint32 c = 0x20; c <= 0x7E; ++c) characters.push_back(c);
  characters.push_back(0x2019);
  for (const Uint32 c : characters) {
    EXPECT_TRUE(TTF_GlyphIsProvided32(font, c)) << GetParam() << " lacks U+" << std::hex << c;
  }
  // The glyphs are real drawings, not empty boxes: the apostrophe and "#" have ink.
  for (const Uint32 c : {Uint32{0x2019}, Uint32{'#'}, Uint32{'?'}}) {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    ASSERT_EQ(TTF_GlyphMetrics32(font, c, &minx, &maxx, &miny, &maxy, &advance), 0);
    EXPECT_GT(maxx - minx, 0) << GetParam() << " U+" << std::hex << c;
    EXPECT_GT(maxy - miny, 0) << GetParam() << " U+" << std::hex << c;
  }
  TTF_CloseFont(font);
}

INSTANTIATE_TEST_SUITE_P(Assets, Fonts,
                         ::testing::Values("fonts/marker-felt.ttf", "fonts/chalkduster.ttf",
                                           "fonts/arial.ttf"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param + 6;  // drop "fonts/"
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
