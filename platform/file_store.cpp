#include "platform/file_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/small_file.h"

namespace zq {

namespace {

constexpr std::string_view kTempMarker = ".tmp";
constexpr std::size_t kTempSuffixDigits = 8;

bool isLowerHex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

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

bool isStoreTemporary(const std::string& fileName) {
  std::string_view name = fileName;
  if (name.size() > kTempMarker.size() &&
      name.substr(name.size() - kTempMarker.size()) == kTempMarker)
    return true;
  const std::size_t tail = kTempMarker.size() + 1 + kTempSuffixDigits;
  if (name.size() <= tail) return false;
  std::string_view end = name.substr(name.size() - tail);
  return end.substr(0, kTempMarker.size()) == kTempMarker && end[kTempMarker.size()] == '.' &&
         isLowerHex(end.substr(kTempMarker.size() + 1));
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
      std::fprintf(stderr, "zorna-quiz: box \"%s\" at %s is %s; reading it as empty\n",
                   name_.c_str(), path.c_str(), why.c_str());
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

FileStore::FileStore(std::string dir) : dir_(std::move(dir)) {
  std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) << 32;
  seed ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    seed ^= std::random_device{}();
  } catch (...) {
    // The clock and the process id are enough to keep names apart; exclusive creation does
    // the rest.
  }
  tempState_ = seed | 1;
  if (dir_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec || !std::filesystem::is_directory(dir_, ec)) {
    std::fprintf(stderr,
                 "zorna-quiz: cannot create the data directory %s (%s); playing without "
                 "saving\n",
                 dir_.c_str(), ec ? ec.message().c_str() : "something else stands there");
    return;
  }
  usable_ = true;
  removeStrayTemporaries();
}

std::unique_ptr<Box> FileStore::open(const std::string& name) {
  return std::make_unique<FileBox>(*this, name);
}

void FileStore::removeStrayTemporaries() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // unlink removes a link, FIFO or socket itself, never what a link points to; a directory
    // planted under a temporary's name is left alone (it is never used again).
    if (isStoreTemporary(name)) ::unlink(it->path().c_str());
  }
}

namespace {

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int syncFile(int fd) {
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncFile(fd);
  ::close(fd);
}

}  // namespace

// A temporary under a name nobody can guess, created exclusively: it never follows or
// reuses a link, FIFO or file that someone left in the directory.
int FileStore::createTemporary(const std::string& path, std::string& temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    tempState_ ^= tempState_ << 13;
    tempState_ ^= tempState_ >> 7;
    tempState_ ^= tempState_ << 17;
    char suffix[kTempSuffixDigits + 1];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(tempState_ & 0xffffffffu));
    temp = path + std::string(kTempMarker) + "." + suffix;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool FileStore::save(const std::string& name, int value) {
  // A store without a directory said so once, when it was made.
  if (!usable_) return false;
  const std::string path = (std::filesystem::path(dir_) / name).string();
  const std::string data = std::to_string(value) + "\n";
  const char* failedAt = nullptr;
  std::string temp;
  errno = 0;
  int fd = createTemporary(path, temp);
  int err = 0;
  if (fd < 0) {
    failedAt = "create";
    err = errno;
  } else {
    if (!writeAll(fd, data)) failedAt = "write";
    if (!failedAt && syncFile(fd) != 0) failedAt = "sync";
    if (failedAt) err = errno;
    if (::close(fd) != 0 && !failedAt) {
      failedAt = "close";
      err = errno;
    }
    if (!failedAt && beforeRename && !beforeRename()) failedAt = "rename";
    if (!failedAt && ::rename(temp.c_str(), path.c_str()) != 0) {
      failedAt = "rename";
      err = errno;
    }
    if (failedAt) ::unlink(temp.c_str());
  }
  if (failedAt) {
    std::fprintf(stderr, "zorna-quiz: could not save box \"%s\" in %s (%s failed: %s)\n",
                 name.c_str(), dir_.c_str(), failedAt, err ? std::strerror(err) : "refused");
    return false;
  }
  syncDirectory(dir_);
  return true;
}

}  // namespace zq
