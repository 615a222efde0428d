#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/services.h"

namespace zq {

// Save boxes as small files in one directory. Each write goes to a fresh temporary file that
// is flushed to disk and then renamed over the box, so a box is always either old or new.
// Only a small regular file counts as a box: whatever else stands at a box's path (a link, a
// FIFO, a directory, a huge file) reads as empty and is replaced by the next save.
class FileStore : public Store {
 public:
  // The longest box file read: "2147483647\n" and a few bytes more.
  static constexpr std::size_t kMaxBoxBytes = 16;

  // Creates the directory if needed and removes temporaries left by a run that was killed
  // while saving. An empty `dir`, or one that cannot be created (said once on stderr), leaves
  // a store that saves nothing: every box reads empty and every write returns false.
  explicit FileStore(std::string dir);
  std::unique_ptr<Box> open(const std::string& name) override;
  const std::string& dir() const { return dir_; }
  bool saves() const { return usable_; }

  // Test seam: runs between writing the temporary file and renaming it; returning false makes
  // the write fail there.
  std::function<bool()> beforeRename;

 private:
  friend class FileBox;
  bool save(const std::string& name, int value);
  int createTemporary(const std::string& path, std::string& temp);
  void removeStrayTemporaries();
  std::string dir_;
  bool usable_ = false;
  std::uint64_t tempState_ = 0;
};

// Reads a box's bytes: a plain decimal integer from 0 to 2^31-1 (a final newline allowed).
std::optional<int> parseBoxValue(const std::string& bytes);

// Whether a file name is one of the store's temporaries ("skips.tmp.0123abcd", or the
// "skips.tmp" of earlier versions).
bool isStoreTemporary(const std::string& fileName);

}  // namespace zq
