#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/byte_cache.h"
#include "platform/sdl/sdl_pixels.h"

namespace zq {

// A picture of w x h pixels as brightness for each pixel and colour for each 2 x 2 block (Y, Cb
// and Cr planes, one byte a sample): 1.5 bytes a pixel, where a texture takes 4.
struct PackedPixels {
  PackedPixels(int width, int height)
      : w(width),
        h(height),
        chromaW((width + 1) / 2),
        chromaH((height + 1) / 2),
        bytes(bytesFor(width, height)) {}
  // The bytes a picture of width x height takes packed.
  static std::size_t bytesFor(int width, int height) {
    return static_cast<std::size_t>(width) * height +
           2 * static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
  }
  std::uint8_t* luma(int y) { return bytes.data() + static_cast<std::size_t>(y) * w; }
  const std::uint8_t* luma(int y) const { return bytes.data() + static_cast<std::size_t>(y) * w; }
  std::uint8_t* cb(int pair) { return bytes.data() + chromaAt(pair); }
  const std::uint8_t* cb(int pair) const { return bytes.data() + chromaAt(pair); }
  std::uint8_t* cr(int pair) { return cb(pair) + chromaPlane(); }
  const std::uint8_t* cr(int pair) const { return cb(pair) + chromaPlane(); }

  // Line pair `pair` from its two lines of XRGB pixels (at an odd last line, the same one twice).
  void pack(int pair, const std::uint32_t* first, const std::uint32_t* second);
  // Room for one line's colour on its way out, made once for many lines.
  struct LineScratch {
    explicit LineScratch(int width)
        : dr(static_cast<std::size_t>(width) + 1), dg(dr.size()), db(dr.size()) {}
    std::vector<std::int16_t> dr, dg, db;
    int pair = -1;  // the line pair whose colour they hold: both its lines share it
  };
  // Line `y` as XRGB pixels, opaque, into `row`.
  void unpack(int y, LineScratch& scratch, std::uint32_t* row) const;

  int w, h, chromaW, chromaH;
  std::vector<std::uint8_t> bytes;

 private:
  std::size_t chromaPlane() const { return static_cast<std::size_t>(chromaW) * chromaH; }
  std::size_t chromaAt(int pair) const {
    return static_cast<std::size_t>(w) * h + static_cast<std::size_t>(pair) * chromaW;
  }
};

// One picture of a backdrop: an image file drawn at `rect` (screen pixels), at its opacity.
struct Layer {
  std::string file;  // as the display tree names it
  std::string path;  // where it is read from
  SDL_Rect rect;
  double alpha;
};

// A screen's backdrop, its run of full-screen pictures, laid into one opaque texture of what
// the screen shows of them (`shown`, screen pixels), so every frame is one plain copy: the first
// layer over black, each next one mixed over it at its opacity. JPEGs are decoded, scaled and
// mixed in line by line; other pictures are decoded, scaled and blended in.
//
// A backdrop can be made ahead of the frame that first draws it (the next screen's, while the
// current one stands still) and kept, undrawn, from frame to frame (keep). For a screen that
// comes in alone, the current one gone in its first frame, it is held packed instead, 1.5 bytes
// a pixel (PackedPixels, layPacked), and that frame unpacks it into the texture of the backdrop it
// no longer draws: two whole textures are never held at once. Where textures are plain memory
// (`direct`), a frame that draws it while another backdrop is still drawn (a cross-fade, the next
// screen over the going one) draws it from its packed pixels a band of lines at a time, through one
// small texture (drawInBands), and the first frame after, which draws it alone, unpacks it into
// the going one's texture; elsewhere such a frame unpacks it into a texture of its own, unless
// the renderer draws planar textures itself (a GPU's): then such a backdrop is laid ahead as one
// (layPlanar), the same 1.5 bytes a pixel, turned into colour as it is drawn, so the fade's frames
// draw it as it is beside the going one's texture, and no frame unpacks it. Once it has been
// drawn alone and nothing moves, flatten() draws it into a plain texture of its own, since a
// plain copy costs such a renderer less than turning planes into colour, frame after frame.
//
// Invariants: bytes() is exactly what the textures held take (4 bytes a pixel, 1.5 for a planar
// one), the band's texture among them, and the packed backdrops (1.5), added and removed by the
// cache alone; a backdrop neither drawn nor kept in a frame goes at its end (endFrame), each
// being a whole screen of pixels.
class BackdropCache {
 public:
  struct Picture {
    SDL_Texture* texture = nullptr;  // held by the cache; null when it could not be made
    // Then: the layer that could not be read or decoded (SDL_GetError() says why), or none
    // when the texture, or memory for it, could not be made (SDL_GetError() says why).
    std::optional<std::size_t> failedLayer;
    // Set, with no texture: the backdrop waits packed and another one is drawn in this frame,
    // whose texture it is to be unpacked into once that one goes; drawInBands() draws it.
    bool inBands = false;
  };

  // The backdrop of `layers` showing `shown`, made when not held; marked as drawn in `frame`.
  // `direct`: written straight into a streaming texture's memory (the software renderer).
  Picture picture(SDL_Renderer* renderer, bool direct, const std::vector<Layer>& layers,
                  const SDL_Rect& shown, std::uint64_t frame);

  // A backdrop of `layers` showing `shown` made elsewhere (`texture`, shown.w x shown.h), held
  // from now on as one made here and marked as drawn in `frame`. False, and the texture
  // dropped, when that backdrop is held already.
  bool adopt(const std::vector<Layer>& layers, const SDL_Rect& shown, UniqueTexture texture,
             std::uint64_t frame);

  // Marks the backdrop of `layers` showing `shown` as used in `frame`, when it is held: false
  // when it is not. `Drawn`: the frame draws it (a packed backdrop drawn in the same frame is
  // then drawn in bands); `Ahead`: only kept for the next screen.
  enum class Use { Drawn, Ahead };
  bool keep(const std::vector<Layer>& layers, const SDL_Rect& shown, std::uint64_t frame,
            Use use = Use::Drawn);

  // The backdrop of `layers` showing `shown`, laid now and held packed until a frame draws it.
  // False when the layers do not lend themselves to it (each a JPEG covering all that is shown)
  // or one cannot be decoded: the caller then makes it as a texture (picture()), which says why.
  bool layPacked(const std::vector<Layer>& layers, const SDL_Rect& shown, std::uint64_t frame);

  // The backdrop of `layers` showing `shown`, laid now as a planar texture (as PackedPixels: its
  // brightness for every pixel, its colour for every 2 x 2 block), sent a band of lines at a time
  // as they are decoded, so no whole picture is held on the way; from then on it is held and
  // drawn as any backdrop's texture. Only for a renderer that turns planar textures into colour
  // itself as it draws (a GPU's). False when the layers do not lend themselves to it (as for
  // layPacked), one cannot be decoded, or the texture cannot be made or written: the caller then
  // lays it another way, which says why.
  bool layPlanar(SDL_Renderer* renderer, const std::vector<Layer>& layers, const SDL_Rect& shown,
                 std::uint64_t frame);

  // Whether a backdrop held as a planar texture was drawn in `frame`, to be flattened after it.
  bool flattenPending(std::uint64_t frame) const;
  // After `frame`, the planar backdrop it drew (flattenPending) is drawn into a plain texture
  // that replaces it; the planar one goes, and a draw that changes no pixel makes the renderer
  // let go of its planes at once instead of in the next frame. False when there was none. Where
  // that fails (no texture to render into), it stays planar and is drawn so, which shows the same
  // picture: it is not tried again.
  bool flatten(SDL_Renderer* renderer, std::uint64_t frame);

  // Draws the packed backdrop of `layers` showing `shown` (picture() said `inBands`) a band of
  // lines at a time through one small texture: `copy(band, rows)` copies the band's first
  // rows.h lines, which hold the backdrop's lines from rows.y on, to where they go. False, with
  // SDL_GetError() saying why, when the band's texture cannot be made or written, or the
  // backdrop is not held packed.
  bool drawInBands(SDL_Renderer* renderer, bool direct, const std::vector<Layer>& layers,
                   const SDL_Rect& shown,
                   const std::function<void(SDL_Texture* band, const SDL_Rect& rows)>& copy);

  // Drops the backdrops neither drawn nor kept in `frame`; while a packed one waits, the texture
  // of one going is kept until the frame ends, for the packed one to be unpacked into.
  void dropUndrawn(std::uint64_t frame);
  // At the end of `frame`: drops what it neither drew nor kept, the texture kept to unpack
  // into, and the band's texture when no backdrop was drawn in bands.
  void endFrame(std::uint64_t frame);

  // Whether the backdrop of `layers` showing `shown` is held, as a texture or packed.
  bool holds(const std::vector<Layer>& layers, const SDL_Rect& shown) const;
  static std::string keyOf(const std::vector<Layer>& layers, const SDL_Rect& shown);

  // Whether a backdrop made of this file (at any place) is held.
  bool holds(const std::string& file) const;

  std::size_t bytes() const { return backdrops_.bytes() + packed_.bytes() + bandBytes_; }
  // Backdrops laid so far, for tests and measurements.
  std::size_t made() const { return made_; }

 private:
  struct Backdrop {
    UniqueTexture texture;
    std::vector<std::string> files;
    std::uint64_t drawn = 0;  // the frame that last drew it
  };
  struct Packed {
    PackedPixels pixels;
    std::vector<std::string> files;
  };
  static std::vector<std::string> filesOf(const std::vector<Layer>& layers);
  SDL_Texture* hold(const std::string& key, UniqueTexture texture, const std::vector<Layer>& layers,
                    const SDL_Rect& shown, std::uint64_t frame);
  // A texture of the packed pixels: the spare one when it is as large, else a fresh one. Null
  // when it cannot be made or written.
  UniqueTexture unpacked(SDL_Renderer* renderer, bool direct, const Packed& packed);

  // Keyed by their layers, where each is drawn, and what the screen shows.
  ByteCache<Backdrop> backdrops_;
  ByteCache<Packed> packed_;
  UniqueTexture spare_;  // a going backdrop's, until the frame ends
  // Lines of a packed backdrop on their way to the screen (drawInBands).
  UniqueTexture band_;
  std::size_t bandBytes_ = 0;
  std::uint64_t bandUsed_ = 0;      // the frame that last drew in bands
  std::uint64_t textureDrawn_ = 0;  // the frame that last marked a held texture as drawn
  std::size_t made_ = 0;
  std::string planarKey_;  // the backdrop held as a planar texture, if any
};

}  // namespace zq
