#pragma once

#include <cstdio>
#include <ostream>
#include <string_view>

namespace zq {

// The game's own console lines, one per call, flushed as written (stdout in the real game).
// A line goes to a C++ stream (a test's buffer, the desktop's std::cout) or to a C stream:
// the page's build writes to stdout as a C stream, so its code carries no C++ streams.
class Console {
 public:
  explicit Console(std::ostream& out) : write_(&toStream), out_(&out) {}
  explicit Console(std::FILE* out) : write_(&toFile), out_(out) {}
  void line(std::string_view text) { write_(out_, text); }

 private:
  static void toStream(void* out, std::string_view text) {
    auto& stream = *static_cast<std::ostream*>(out);
    stream << text << '\n';
    stream.flush();
  }
  static void toFile(void* out, std::string_view text) {
    auto* file = static_cast<std::FILE*>(out);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputc('\n', file);
    std::fflush(file);
  }

  void (*write_)(void*, std::string_view);
  void* out_;
};

}  // namespace zq
