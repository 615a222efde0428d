#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zq {

// Names for temporaries nobody can guess: "<path>.tmp.<8 hex digits>", from a sequence seeded by
// the process, the clock and the system's random source.
class TemporaryNames {
 public:
  TemporaryNames();
  std::string next(const std::string& path);

 private:
  std::uint64_t state_ = 0;
};

// How a durable write ended: `failedAt` names the step that failed ("create", "write", "sync",
// "close", "rename"), null when the file is in place; `error` is the errno of that step (0 when a
// test seam refused it).
struct DurableWrite {
  const char* failedAt = nullptr;
  int error = 0;
  explicit operator bool() const { return failedAt == nullptr; }
  // "write failed: No space left on device"
  std::string why() const;
};

// Writes `bytes` as the whole new content of `path`, atomically and durably: into a fresh
// temporary beside it (created exclusively, never through a link), flushed to disk, renamed over
// `path`, then the directory flushed. On any failure the temporary is removed and `path` keeps
// what it held. `beforeRename`, when set, runs just before the rename; false makes it fail there.
DurableWrite writeFileDurably(const std::string& path, const std::string& bytes,
                              TemporaryNames& names, unsigned mode = 0644,
                              const std::function<bool()>& beforeRename = {});

// Whether `fileName` is a temporary that writeFileDurably made for the file `target` (a name in
// the same directory): "skips.tmp.0123abcd", or the "skips.tmp" of earlier versions.
bool isTemporaryOf(const std::string& target, const std::string& fileName);

}  // namespace zq
