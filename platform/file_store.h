#pragma once

#include <functional>
#include <string>

#include "platform/services.h"

namespace zq {

// Save boxes as small files in one directory. Each write goes to a temporary file that is
// flushed to disk and then renamed over the box, so a box is always either old or new.
class FileStore : public Store {
 public:
  explicit FileStore(std::string dir);
  std::unique_ptr<Box> open(const std::string& name) override;
  const std::string& dir() const { return dir_; }

  // Test seam: runs between writing the temporary file and renaming it; returning false makes
  // the write fail there.
  std::function<bool()> beforeRename;

 private:
  friend class FileBox;
  bool save(const std::string& name, int value);
  std::string dir_;
};

// Reads a box's bytes: a plain decimal integer from 0 to 2^31-1 (a final newline allowed).
std::optional<int> parseBoxValue(const std::string& bytes);

}  // namespace zq
