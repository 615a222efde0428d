#pragma once

#include <ostream>
#include <string_view>

namespace zq {

// The game's own console lines, one per call, flushed as written (stdout in the real game).
class Console {
 public:
  explicit Console(std::ostream& out) : out_(out) {}
  void line(std::string_view text) {
    out_ << text << '\n';
    out_.flush();
  }

 private:
  std::ostream& out_;
};

}  // namespace zq
