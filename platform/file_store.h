#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/durable_file.h"
#include "platform/services.h"

namespace zq {

// Save boxes as small files in one directory. Each write goes to a fresh temporary file that
// is flushed to disk and then renamed over the box, so a box is always either old or new.
// Only a small regular file counts as a box: whatever else stands at a box's path (a link, a
// FIFO, a directory, a huge file) reads as empty and is replaced by the next save.
//
// One game owns a data directory at a time: the store holds an advisory lock on the file
// kLockFile there for as long as it lives.
class FileStore : public Store {
 public:
  // The longest box file read: "2147483647\n" and a few bytes more.
  static constexpr std::size_t kMaxBoxBytes = 16;
  static constexpr const char* kLockFile = "zorna-quiz.lock";

  // What the store does when another game holds the directory: gives up at once (busy(); it
  // then saves nothing), or waits until that game ends. A wait that a signal interrupts gives up.
  enum class WhenTaken { GiveUp, Wait };

  // Creates the directory if needed and takes its lock. An empty `dir`, or one that cannot be
  // created (said once on stderr), leaves a store that saves nothing: every box reads empty and
  // every write returns false.
  explicit FileStore(std::string dir, WhenTaken whenTaken = WhenTaken::GiveUp);
  ~FileStore() override;
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // Opening a box also removes its temporaries left by a game killed while saving (only while
  // the store holds the directory's lock: a running game's temporaries are its own).
  std::unique_ptr<Box> open(const std::string& name) override;
  const std::string& dir() const { return dir_; }
  bool saves() const { return usable_; }
  // Whether another game held the directory, so that this store gave up on it.
  bool busy() const { return busy_; }

  // Test seam: runs between writing the temporary file and renaming it; returning false makes
  // the write fail there.
  std::function<bool()> beforeRename;
  // Where the store's diagnostics go, one line each (stderr unless changed).
  std::function<void(const std::string& line)> say;

 private:
  friend class FileBox;
  bool save(const std::string& name, int value);
  void takeLock(WhenTaken whenTaken);
  void removeStrayTemporaries(const std::string& box);
  std::string dir_;
  bool usable_ = false;
  bool busy_ = false;
  int lockFd_ = -1;  // open while the lock is held
  TemporaryNames tempNames_;
};

// Reads a box's bytes: a plain decimal integer from 0 to 2^31-1 (a final newline allowed).
std::optional<int> parseBoxValue(const std::string& bytes);

}  // namespace zq
