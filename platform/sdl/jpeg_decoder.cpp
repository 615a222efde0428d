#include "platform/sdl/jpeg_decoder.h"

#include <cstddef>

#if defined(ZQ_HAVE_LIBJPEG)
#include <csetjmp>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <cstdio>
#endif

namespace zq {

bool isJpeg(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8;
}

#if defined(ZQ_HAVE_LIBJPEG) && defined(JCS_EXTENSIONS)

bool laysJpegsStraightIn() {
  return true;
}

namespace {

// One JPEG being decoded from memory. libjpeg reports a fatal error through error_exit, which
// may not return: the only way back is a longjmp, and a longjmp that crossed a C++ frame would
// skip its destructors. So each call into libjpeg is made by a method here that sets its own
// jump point and holds nothing to destroy: the jump lands back in that method, which returns
// false like any other failure, and everything the callers hold is freed the ordinary way.
// After a failure every method returns false at once; the destructor frees libjpeg's memory.
class JpegReader {
 public:
  explicit JpegReader(const std::string& bytes) : bytes_(bytes) {
    info_.err = jpeg_std_error(&error_.manager);
    error_.manager.error_exit = [](j_common_ptr common) {
      std::longjmp(reinterpret_cast<ErrorJump*>(common->err)->jump, 1);
    };
    error_.manager.output_message = [](j_common_ptr) {};  // the callers fall back quietly
  }
  ~JpegReader() { jpeg_destroy_decompress(&info_); }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  // Reads the header and asks for 32-bit pixels, shrunk by the decoder in halves as far as it
  // may while still covering w x h.
  bool readHeader(int w, int h) {
    if (setjmp(error_.jump)) return failed();
    jpeg_create_decompress(&info_);
    jpeg_mem_src(&info_, reinterpret_cast<const unsigned char*>(bytes_.data()),
                 static_cast<unsigned long>(bytes_.size()));
    jpeg_read_header(&info_, TRUE);
    info_.out_color_space = SDL_BYTEORDER == SDL_LIL_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    for (unsigned eighths = 1; eighths <= 8; eighths *= 2) {
      info_.scale_num = eighths;
      info_.scale_denom = 8;
      jpeg_calc_output_dimensions(&info_);
      if (static_cast<int>(info_.output_width) >= w && static_cast<int>(info_.output_height) >= h)
        break;
    }
    return true;
  }

  // The size of the decoded picture, once the header is read.
  Size size() const {
    return {static_cast<int>(info_.output_width), static_cast<int>(info_.output_height)};
  }

  bool start() {
    if (failed_) return false;
    if (setjmp(error_.jump)) return failed();
    jpeg_start_decompress(&info_);
    return true;
  }

  // The next line, into a row of size().w pixels.
  bool readLine(std::uint32_t* into) {
    if (failed_) return false;
    if (setjmp(error_.jump)) return failed();
    JSAMPROW row = reinterpret_cast<JSAMPROW>(into);
    jpeg_read_scanlines(&info_, &row, 1);
    return true;
  }

  // Ends the decoding: checks the rest of the data when every line was read, else drops it.
  bool finish() {
    if (failed_) return false;
    if (setjmp(error_.jump)) return failed();
    if (info_.output_scanline < info_.output_height) {
      jpeg_abort_decompress(&info_);
    } else {
      jpeg_finish_decompress(&info_);
    }
    return true;
  }

 private:
  struct ErrorJump {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
  };
  bool failed() {
    failed_ = true;
    return false;
  }

  const std::string& bytes_;
  jpeg_decompress_struct info_{};
  ErrorJump error_{};
  bool failed_ = false;
};

}  // namespace

UniqueSurface decodeJpeg(const std::string& bytes, int w, int h) {
  if (!isJpeg(bytes)) return nullptr;
  JpegReader jpeg(bytes);
  if (!jpeg.readHeader(w, h) || !jpeg.start()) return nullptr;
  const Size size = jpeg.size();
  UniqueSurface out = newSurface(size.w, size.h, SDL_PIXELFORMAT_XRGB8888);
  if (!out) return nullptr;
  const PixelRows rows = rowsOf(*out);
  for (int y = 0; y < size.h; ++y) {
    if (!jpeg.readLine(rows.row(y))) return nullptr;
  }
  if (!jpeg.finish()) return nullptr;
  return out;
}

bool decodeJpegInto(const std::string& bytes, SDL_Surface& target, const ScalePlacement& place) {
  if (!isJpeg(bytes)) return false;
  JpegReader jpeg(bytes);
  if (!jpeg.readHeader(place.size.w, place.size.h)) return false;
  const Size source = jpeg.size();
  if (!scalesInOnePass(source, place.size) || !jpeg.start()) return false;
  const bool scaled = scaleLines(source, place, rowsOf(target),
                                 [&jpeg](std::uint32_t* into) { return jpeg.readLine(into); });
  return scaled && jpeg.finish();
}

struct JpegLines::Decoding {
  explicit Decoding(const std::string& bytes) : jpeg(bytes) {}
  JpegReader jpeg;
  std::unique_ptr<LineScaler> scaler;
};

std::unique_ptr<JpegLines> JpegLines::open(const std::string& bytes, const ScalePlacement& place,
                                           Size target) {
  if (!isJpeg(bytes)) return nullptr;
  auto decoding = std::make_unique<Decoding>(bytes);
  JpegReader& jpeg = decoding->jpeg;
  if (!jpeg.readHeader(place.size.w, place.size.h)) return nullptr;
  const Size source = jpeg.size();
  if (!scalesInOnePass(source, place.size)) return nullptr;
  decoding->scaler = std::make_unique<LineScaler>(
      source, place, target, [&jpeg](std::uint32_t* into) { return jpeg.readLine(into); });
  if (!decoding->scaler->valid() || !jpeg.start()) return nullptr;
  return std::unique_ptr<JpegLines>(new JpegLines(std::move(decoding)));
}

bool JpegLines::next(std::uint32_t* out) {
  return decoding_->scaler->next(out);
}

bool JpegLines::finish() {
  return decoding_->jpeg.finish();
}

#else

struct JpegLines::Decoding {};

std::unique_ptr<JpegLines> JpegLines::open(const std::string&, const ScalePlacement&, Size) {
  return nullptr;
}
bool JpegLines::next(std::uint32_t*) {
  return false;
}
bool JpegLines::finish() {
  return false;
}

bool laysJpegsStraightIn() {
  return false;
}
UniqueSurface decodeJpeg(const std::string&, int, int) {
  return nullptr;
}
bool decodeJpegInto(const std::string&, SDL_Surface&, const ScalePlacement&) {
  return false;
}

#endif

JpegLines::JpegLines(std::unique_ptr<Decoding> decoding) : decoding_(std::move(decoding)) {}
JpegLines::~JpegLines() = default;

}  // namespace zq
