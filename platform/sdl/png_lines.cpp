#include "platform/sdl/png_lines.h"

#if defined(ZQ_HAVE_LIBPNG)
#include <png.h>

#include <SDL_endian.h>

#include <csetjmp>
#include <cstddef>
#include <cstring>
#endif

namespace zq {

#if defined(ZQ_HAVE_LIBPNG)

// One PNG being decoded from memory. libpng reports a fatal error by a longjmp to the jump
// point of the call that met it, and a longjmp that crossed a C++ frame would skip its
// destructors: so each call into libpng is made by a method here that sets its own jump point
// and holds nothing to destroy, and returns false like any other failure. After a failure every
// method returns false at once; the destructor frees libpng's memory.
struct PngLines::Decoding {
  explicit Decoding(const std::string& bytes) : bytes(bytes) {}
  ~Decoding() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  Decoding(const Decoding&) = delete;
  Decoding& operator=(const Decoding&) = delete;

  // Reads the header and asks for 8-bit ARGB pixels, whatever the file holds.
  bool readHeader() {
    png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
        [](png_structp, png_const_charp) {});  // the callers fall back quietly
    if (!png) return false;
    info = png_create_info_struct(png);
    if (!info) return false;
    if (setjmp(png_jmpbuf(png))) return failed();
    png_set_read_fn(png, this, [](png_structp p, png_bytep out, png_size_t length) {
      auto* self = static_cast<Decoding*>(png_get_io_ptr(p));
      if (self->bytes.size() - self->at < length) png_error(p, "the data ends early");
      std::memcpy(out, self->bytes.data() + self->at, length);
      self->at += length;
    });
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE || w == 0 || h == 0 || w > 16384 || h > 16384) {
      return failed();
    }
    const bool clearColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    opaqueKind = colour == PNG_COLOR_TYPE_RGB && !clearColour;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (clearColour) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_gray_to_rgb(png);
    }
    // 0xAARRGGBB as a 32-bit number: B, G, R, A in memory on a little-endian machine.
    const bool hasAlpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || clearColour;
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
      png_set_bgr(png);
      if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
      if (hasAlpha) png_set_swap_alpha(png);
      if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * 4) return failed();
    size = {static_cast<int>(w), static_cast<int>(h)};
    return true;
  }

  bool readLine(std::uint32_t* into) {
    if (failed_ || line >= size.h) return false;
    if (setjmp(png_jmpbuf(png))) return failed();
    png_read_row(png, reinterpret_cast<png_bytep>(into), nullptr);
    ++line;
    return true;
  }

  bool failed() {
    failed_ = true;
    return false;
  }

  const std::string& bytes;
  std::size_t at = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  Size size;
  int line = 0;
  bool opaqueKind = false;
  bool failed_ = false;
};

bool PngLines::available() {
  return true;
}

std::unique_ptr<PngLines> PngLines::open(const std::string& bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    return nullptr;
  }
  auto decoding = std::make_unique<Decoding>(bytes);
  if (!decoding->readHeader()) return nullptr;
  const Size size = decoding->size;
  const bool opaque = decoding->opaqueKind;
  return std::unique_ptr<PngLines>(new PngLines(std::move(decoding), size, opaque));
}

bool PngLines::next(std::uint32_t* out) {
  return decoding_->readLine(out);
}

#else

struct PngLines::Decoding {};

bool PngLines::available() {
  return false;
}

std::unique_ptr<PngLines> PngLines::open(const std::string&) {
  return nullptr;
}
bool PngLines::next(std::uint32_t*) {
  return false;
}

#endif

PngLines::PngLines(std::unique_ptr<Decoding> decoding, Size size, bool opaqueKind)
    : decoding_(std::move(decoding)), size_(size), opaqueKind_(opaqueKind) {}
PngLines::~PngLines() = default;

}  // namespace zq
