#pragma once

#include <cstddef>
#include <string>

namespace zq {

// A directory of this run's own under the system's temporary directory, made fresh (mode 0700,
// so nobody else can put anything in it), removed with what it holds when the object goes.
// path() is empty when none could be made.
class PrivateDir {
 public:
  explicit PrivateDir(const std::string& prefix);
  ~PrivateDir();
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Copies the regular file at `source` (at most `maxBytes`; a link, FIFO, device or directory is
// refused) to `name` in `dir`, as a fresh file of mode 0600, replacing an earlier copy. Returns
// the copy's path, or empty with the reason in `why`.
std::string copyPrivately(const std::string& source, const std::string& dir,
                          const std::string& name, std::size_t maxBytes, std::string& why);

}  // namespace zq
