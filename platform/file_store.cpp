#include "platform/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/small_file.h"

namespace zq {

std::optional<int> parseBoxValue(const std::string& bytes) {
  std::string_view s = bytes;
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  if (s.empty() || s.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<int>(value);
}

class FileBox : public Box {
 public:
  FileBox(FileStore& store, std::string name) : store_(store), name_(std::move(name)) {
    if (!store_.saves()) return;
    const std::string path = (std::filesystem::path(store_.dir()) / name_).string();
    std::string why;
    auto bytes = readSmallFile(path, {FileStore::kMaxBoxBytes, /*followLinks=*/false}, why);
    if (bytes) {
      value_ = parseBoxValue(*bytes);
    } else if (!isNotFound(why)) {
      store_.say("zorna-quiz: box \"" + name_ + "\" at " + path + " is " + why +
                 "; reading it as empty");
    }
  }
  const std::string& name() const override { return name_; }
  std::optional<int> read() const override { return value_; }
  bool write(int value) override {
    if (!store_.save(name_, value)) return false;
    value_ = value;
    return true;
  }

 private:
  FileStore& store_;
  std::string name_;
  std::optional<int> value_;  // what the box holds on disk
};

FileStore::FileStore(std::string dir, WhenTaken whenTaken)
    : say([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }),
      dir_(std::move(dir)) {
  if (dir_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_, ec)) {
    say("zorna-quiz: cannot create the data directory " + dir_ + " (" +
        (ec ? ec.message() : std::string("something else stands there")) +
        "); playing without saving");
    return;
  }
  takeLock(whenTaken);
  usable_ = !busy_;
}

FileStore::~FileStore() {
  if (lockFd_ >= 0) ::close(lockFd_);  // and with it the lock
}

void FileStore::takeLock(WhenTaken whenTaken) {
  const std::string path = (std::filesystem::path(dir_) / kLockFile).string();
  // Never through a link, never blocking on a FIFO; only a regular file is locked.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
    errno = EINVAL;
  }
  if (fd < 0) {
    // Saving may still work; only the sweep of stray temporaries waits for a lock.
    say("zorna-quiz: cannot lock the data directory " + dir_ + " (" + std::strerror(errno) +
        " at " + kLockFile + "); saving without removing old temporaries");
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lockFd_ = fd;
    return;
  }
  if (errno != EWOULDBLOCK || whenTaken == WhenTaken::GiveUp) {
    ::close(fd);
    busy_ = errno == EWOULDBLOCK;
    if (!busy_)
      say("zorna-quiz: cannot lock the data directory " + dir_ + " (" + std::strerror(errno) +
          "); saving without removing old temporaries");
    return;
  }
  say("zorna-quiz: another game is using the data directory " + dir_ + "; waiting for it to end");
  // A signal ends the wait (the stop handlers do not restart calls).
  if (::flock(fd, LOCK_EX) == 0) {
    lockFd_ = fd;
    return;
  }
  ::close(fd);
  busy_ = true;
}

std::unique_ptr<Box> FileStore::open(const std::string& name) {
  if (lockFd_ >= 0) removeStrayTemporaries(name);
  return std::make_unique<FileBox>(*this, name);
}

void FileStore::removeStrayTemporaries(const std::string& box) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    // unlink removes a link, FIFO or socket itself, never what a link points to; a directory
    // planted under a temporary's name is left alone (it is never used again).
    if (isTemporaryOf(box, it->path().filename().string())) ::unlink(it->path().c_str());
  }
}

bool FileStore::save(const std::string& name, int value) {
  // A store without a directory said so once, when it was made.
  if (!usable_) return false;
  const std::string path = (std::filesystem::path(dir_) / name).string();
  const DurableWrite written =
      writeFileDurably(path, std::to_string(value) + "\n", tempNames_, 0644, beforeRename);
  if (!written) {
    say("zorna-quiz: could not save box \"" + name + "\" in " + dir_ + " (" + written.why() + ")");
    return false;
  }
  return true;
}

}  // namespace zq
