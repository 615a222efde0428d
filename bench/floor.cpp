// zq_floor: the least SDL2 program that draws a question-like screen, as the yardstick for the
// game's own start-up, frame and memory figures. One full-screen JPEG photo (its "@2x" file
// where the screen shows 1.3 pixels or more a content unit, as the game chooses), a wrapped
// prompt, four answer labels on four rounded rectangles and an "N/50" label, letterboxed into
// the window. Each picture is decoded once and every texture made once, at the pixel size it
// is drawn at; a frame draws each of them once and nothing that changes no pixel: the photo is
// opaque and covers the content area, so only the letterbox bars beside it are filled.
//
// With --fade-frames N it plays instead the least cross-fade from the start screen to question
// 1, at the game's beat of 30 a second: the baked start backdrop copied and question 1's photo
// blended over it at rising opacity over N beats (the last shows the photo alone), each picture
// at the screen's density, made into a texture once before the first fade. Five fades, the
// start screen standing still for half a second before each, as the game stands between taps.
// Each fade frame is logged on stderr as the game's --frame-log logs its frames, after a
// "tap startButton" line for each fade, so one parser reads both.
//
//   zq_floor [--screen WxH] [--renderer software|accelerated] [--asset-dir DIR]
//            [--exit-after-first-frame] [--bench-frames N] [--fade-frames N]
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
  int screenW = 800, screenH = 1200;
  bool software = false;
  bool exitAfterFirstFrame = false;
  int benchFrames = 0;
  int fadeFrames = 0;
  std::string assetDir = ZQ_ASSET_DIR;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--screen" && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &o.screenW, &o.screenH) != 2) return false;
    } else if (a == "--renderer" && hasValue) {
      std::string r = argv[++i];
      if (r != "software" && r != "accelerated") return false;
      o.software = r == "software";
    } else if (a == "--asset-dir" && hasValue) {
      o.assetDir = argv[++i];
    } else if (a == "--bench-frames" && hasValue) {
      o.benchFrames = std::atoi(argv[++i]);
    } else if (a == "--fade-frames" && hasValue) {
      o.fadeFrames = std::atoi(argv[++i]);
    } else if (a == "--exit-after-first-frame") {
      o.exitAfterFirstFrame = true;
    } else {
      return false;
    }
  }
  return o.screenW > 0 && o.screenH > 0;
}

// The content area: 800 x 1200 units widened or heightened to the screen's shape.
void contentFor(int w, int h, int& cw, int& ch) {
  long pw = std::min(w, h), ph = std::max(w, h);
  cw = 2 * ph > 3 * pw ? 800 : static_cast<int>((1200 * pw + ph - 1) / ph);
  ch = 2 * ph < 3 * pw ? 1200 : static_cast<int>((800 * ph + pw - 1) / pw);
}

SDL_Texture* texture(SDL_Renderer* r, SDL_Surface* s, SDL_BlendMode blend) {
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_SetTextureBlendMode(t, blend);
  SDL_FreeSurface(s);
  return t;
}

// A filled rounded rectangle, drawn once into a surface.
SDL_Surface* roundedRect(int w, int h, int radius, SDL_Color c) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  Uint32 fill = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < w; ++x) {
      int dx = std::max({radius - x, x - (w - 1 - radius), 0});
      int dy = std::max({radius - y, y - (h - 1 - radius), 0});
      row[x] = dx * dx + dy * dy <= radius * radius ? fill : 0;
    }
  }
  return s;
}

// An opaque picture scaled once to the pixels of DST, which it covers; null if it cannot be read.
SDL_Texture* coverTexture(SDL_Renderer* r, const std::string& path, const SDL_Rect& dst) {
  SDL_Surface* picture = IMG_Load(path.c_str());
  if (!picture) {
    std::fprintf(stderr, "zq_floor: %s: %s\n", path.c_str(), IMG_GetError());
    return nullptr;
  }
  SDL_Surface* scaled =
      SDL_CreateRGBSurfaceWithFormat(0, dst.w, dst.h, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Surface* picture32 = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_SoftStretchLinear(picture32, nullptr, scaled, nullptr);
  SDL_FreeSurface(picture32);
  SDL_FreeSurface(picture);
  return texture(r, scaled, SDL_BLENDMODE_NONE);
}

double msSince(Uint64 t0) {
  return 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - t0) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

// Waits for events (which keeps the window's connection served) until MS after T0.
void waitUntil(Uint64 t0, double ms) {
  while (true) {
    double left = ms - msSince(t0);
    if (left < 1) return;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(left));
  }
}

struct Sprite {
  SDL_Texture* texture = nullptr;
  SDL_Rect dst{};
  Uint8 alpha = 255;
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: zq_floor [--screen WxH] [--renderer software|accelerated] "
                 "[--asset-dir DIR] [--exit-after-first-frame] [--bench-frames N] "
                 "[--fade-frames N]\n");
    return 2;
  }
  if (o.software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "zq_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        o.screenW, o.screenH, 0);
  SDL_Renderer* r =
      window ? SDL_CreateRenderer(window, -1,
                                  o.software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED)
             : nullptr;
  if (!r) {
    std::fprintf(stderr, "zq_floor: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_JPG);
  TTF_Init();

  int outW = 0, outH = 0, cw = 0, ch = 0;
  SDL_GetRendererOutputSize(r, &outW, &outH);
  contentFor(outW, outH, cw, ch);
  double scale = std::min(static_cast<double>(outW) / cw, static_cast<double>(outH) / ch);
  int offX = static_cast<int>((outW - cw * scale) / 2),
      offY = static_cast<int>((outH - ch * scale) / 2);
  auto px = [&](double units) { return static_cast<int>(std::lround(units * scale)); };
  auto rect = [&](double cx, double cy, double w, double h) {
    return SDL_Rect{offX + px(cx - w / 2), offY + px(cy - h / 2), px(w), px(h)};
  };

  std::vector<Sprite> sprites;
  // The photo at the screen's density, scaled once to the pixels it covers and drawn opaque.
  long shortSide = std::min(o.screenW, o.screenH), longSide = std::max(o.screenW, o.screenH);
  bool hiRes = 10 * shortSide >= 13L * cw && 10 * longSide >= 13L * ch;
  const char* density = hiRes ? "@2x.jpg" : ".jpg";
  double cover = std::max(cw / 800.0, ch / 1200.0);
  SDL_Rect photoDst = rect(cw / 2.0, ch / 2.0, 800 * cover, 1200 * cover);
  SDL_Texture* photoTexture = coverTexture(r, o.assetDir + "/trevik1" + density, photoDst);
  if (!photoTexture) return 1;
  sprites.push_back({photoTexture, photoDst, 255, SDL_BLENDMODE_NONE});

  // The letterbox bars: the window outside the content area, which the pictures cover.
  std::vector<SDL_Rect> bars;
  const SDL_Rect content{offX, offY, px(cw), px(ch)};
  if (content.y > 0) bars.push_back({0, 0, outW, content.y});
  if (content.y + content.h < outH)
    bars.push_back({0, content.y + content.h, outW, outH - content.y - content.h});
  if (content.x > 0) bars.push_back({0, content.y, content.x, content.h});
  if (content.x + content.w < outW)
    bars.push_back({content.x + content.w, content.y, outW - content.x - content.w, content.h});
  auto fillBars = [&] {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    if (!bars.empty()) SDL_RenderFillRects(r, bars.data(), static_cast<int>(bars.size()));
  };

  if (o.fadeFrames > 0) {
    // The baked start backdrop has the photo's shape, so it covers the content area as the photo
    // does.
    SDL_Texture* start = coverTexture(r, o.assetDir + "/startBackdrop" + density, photoDst);
    if (!start) return 1;
    // The last beat shows the photo alone, opaque: the start backdrop under it changes no pixel.
    auto drawFade = [&](int beat) {
      fillBars();
      SDL_RenderSetClipRect(r, &content);
      if (beat < o.fadeFrames) SDL_RenderCopy(r, start, nullptr, &photoDst);
      if (beat > 0) {
        bool opaque = beat >= o.fadeFrames;
        SDL_SetTextureBlendMode(photoTexture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(photoTexture,
                               opaque ? 255 : static_cast<Uint8>(255 * beat / o.fadeFrames));
        SDL_RenderCopy(r, photoTexture, nullptr, &photoDst);
      }
      SDL_RenderSetClipRect(r, nullptr);
      SDL_RenderPresent(r);
    };
    constexpr int kFades = 5;
    constexpr double kBeatMs = 1000.0 / 30, kStandMs = 500;
    const Uint64 t0 = SDL_GetPerformanceCounter();
    for (int fade = 0; fade < kFades; ++fade) {
      drawFade(0);  // the start screen, standing still until the tap
      Uint64 standing = SDL_GetPerformanceCounter();
      waitUntil(standing, kStandMs);
      std::fprintf(stderr, "tap startButton t=%.0f\n", msSince(t0));
      Uint64 fadeStart = SDL_GetPerformanceCounter();
      for (int beat = 1; beat <= o.fadeFrames; ++beat) {
        // A frame late for its beat is followed at once, as the game's beat does.
        waitUntil(fadeStart, (beat - 1) * kBeatMs);
        Uint64 frame = SDL_GetPerformanceCounter();
        drawFade(beat);
        double ms = msSince(frame);
        std::fprintf(stderr, "frame t=%.0f draw=%.3f\n", msSince(t0) - ms, ms);
      }
    }
    return 0;  // the process ends here; the OS reclaims the rest
  }

  std::string fontPath = o.assetDir + "/fonts/marker-felt.ttf";
  TTF_Font* prompt = TTF_OpenFont(fontPath.c_str(), px(60));
  TTF_Font* label = TTF_OpenFont(fontPath.c_str(), px(55));
  TTF_Font* small = TTF_OpenFont(fontPath.c_str(), px(30));
  if (!prompt || !label || !small) {
    std::fprintf(stderr, "zq_floor: %s: %s\n", fontPath.c_str(), TTF_GetError());
    return 1;
  }
  const SDL_Color white{255, 255, 255, 255}, black{0, 0, 0, 255};
  auto text = [&](TTF_Font* f, const char* s, SDL_Color c, double cx, double top, int wrap) {
    SDL_Surface* surface = wrap > 0
                               ? TTF_RenderUTF8_Blended_Wrapped(f, s, c, static_cast<Uint32>(wrap))
                               : TTF_RenderUTF8_Blended(f, s, c);
    SDL_Rect dst{offX + px(cx) - surface->w / 2, offY + px(top), surface->w, surface->h};
    sprites.push_back({texture(r, surface, SDL_BLENDMODE_BLEND), dst, 255});
  };
  text(prompt, "Which of these towns along the northern coast did she sail from on her first tour?",
       white, cw / 2.0, 50, px(760));
  const char* answers[4] = {"Varrow", "Kessingford", "Port Hollin", "Brenlow"};
  int faceW = px(740), faceH = px(110);
  SDL_Texture* face =
      texture(r, roundedRect(faceW, faceH, px(30), {250, 250, 240, 255}), SDL_BLENDMODE_BLEND);
  for (int i = 0; i < 4; ++i) {
    double y = ch / 4.0 + 220 + 120 * i;
    sprites.push_back({face, rect(cw / 2.0, y, 740, 110), 255});
    sprites.back().dst.w = faceW;
    sprites.back().dst.h = faceH;
    text(label, answers[i], black, cw / 2.0, y - 35, 0);
  }
  text(small, "1/50", white, 40, 12, 0);

  auto draw = [&] {
    fillBars();
    SDL_RenderSetClipRect(r, &content);
    for (const Sprite& s : sprites) {
      SDL_SetTextureBlendMode(s.texture, s.blend);
      SDL_SetTextureAlphaMod(s.texture, s.alpha);
      SDL_RenderCopy(r, s.texture, nullptr, &s.dst);
    }
    SDL_RenderSetClipRect(r, nullptr);
    SDL_RenderPresent(r);
  };
  draw();
  if (o.exitAfterFirstFrame) return 0;  // the process ends here; the OS reclaims the rest

  if (o.benchFrames > 0) {
    std::vector<double> ms;
    for (int i = 0; i < o.benchFrames; ++i) {
      Uint64 t0 = SDL_GetPerformanceCounter();
      draw();
      ms.push_back(msSince(t0));
    }
    std::sort(ms.begin(), ms.end());
    std::fprintf(stderr, "bench-frames: %d frames, median %.3f ms, min %.3f ms, max %.3f ms\n",
                 o.benchFrames, ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
  }

  SDL_Event e;
  while (SDL_WaitEvent(&e)) {
    if (e.type == SDL_QUIT) break;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) draw();
  }
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return 0;
}
