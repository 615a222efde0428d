#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/types.h"

namespace zq {

// A PNG decoded by libpng a line at a time into 32-bit ARGB pixels (0xAARRGGBB in a
// std::uint32_t), so a caller can scale each line into the pixels it keeps and never hold the
// picture whole at its stored size. Any colour type and depth comes out so: a palette and its
// clear entries, grey, 16-bit channels cut to 8, and full alpha where the file has none.
// Interlaced files (their lines come in several passes), and builds without libpng (the
// browser's), are declined: the callers decode those the ordinary way.
//
// Bad data never ends the program and never leaks: libpng's errors come back as a null or false
// result from the call that met them.
class PngLines {
 public:
  // Null when the bytes are no PNG, its header cannot be read, or it is interlaced. `bytes` must
  // outlive it.
  static std::unique_ptr<PngLines> open(const std::string& bytes);
  // Whether this build decodes PNGs so (with libpng).
  static bool available();
  ~PngLines();
  PngLines(const PngLines&) = delete;
  PngLines& operator=(const PngLines&) = delete;

  Size size() const { return size_; }
  // Whether the file's pixels are opaque by their kind: colour without alpha and with no colour
  // marked clear (as the ordinary decoder keeps without alpha).
  bool opaqueKind() const { return opaqueKind_; }
  // The next line into `out` (size().w pixels). False when the data fails or every line was read.
  bool next(std::uint32_t* out);

 private:
  struct Decoding;
  PngLines(std::unique_ptr<Decoding> decoding, Size size, bool opaqueKind);
  std::unique_ptr<Decoding> decoding_;
  Size size_;
  bool opaqueKind_ = false;
};

}  // namespace zq
