/*
 * Replaces a file's content through a temporary beside it, and recognises such temporaries by name
 * afterwards. writeFileDurably runs create, write, sync, close and rename in that order; the first
 * step to fail is recorded and skips the later ones, except that an open descriptor is still
 * closed. The caller passes in the name generator, whose state moves on with every attempt. The
 * names that next() builds and the pattern isTemporaryOf accepts must change together.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

namespace zq {

namespace {

constexpr std::string_view kTempMarker = ".tmp";
// The "%08x" in next() repeats this width, so changing one without the other breaks the match in
// isTemporaryOf.
constexpr std::size_t kTempSuffixDigits = 8;

bool isLowerHex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data: if 4 of 10 bytes go out, the next call starts at
    // offset 4 with 6 left.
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

// A temporary under a name nobody can guess, created exclusively: it never follows or reuses a
// link, FIFO or file that someone left in the directory.
int createTemporary(const std::string& path, TemporaryNames& names, unsigned mode,
                    std::string& temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = names.next(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    // Only a taken name or an interrupted call is worth another attempt; any other error returns
    // at once with errno intact for the caller.
    if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

TemporaryNames::TemporaryNames() {
  std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) << 32;
  seed ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    seed ^= std::random_device{}();
  } catch (...) {
    // The clock and the process id are enough to keep names apart; exclusive creation does
    // the rest.
  }
  // The shifts and xors in next() would turn a zero state into zero forever, so the lowest bit is
  // forced on.
  state_ = seed | 1;
}

std::string TemporaryNames::next(const std::string& path) {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  char suffix[kTempSuffixDigits + 1];
  // Zero padding keeps the length fixed: 0x1a2b becomes "00001a2b".
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(state_ & 0xffffffffu));
  return path + std::string(kTempMarker) + "." + suffix;
}

std::string DurableWrite::why() const {
  if (!failedAt) return "written";
  return std::string(failedAt) + " failed: " + (error ? std::strerror(error) : "refused");
}

DurableWrite writeFileDurably(const std::string& path, const std::string& bytes,
                              TemporaryNames& names, unsigned mode,
                              const std::function<bool()>& beforeRename) {
  DurableWrite result;
  std::string temp;
  errno = 0;
  int fd = createTemporary(path, names, mode, temp);
  if (fd < 0) {
    result.failedAt = "create";
    result.error = errno;
    return result;
  }
  if (!writeAll(fd, bytes)) result.failedAt = "write";
  if (!result.failedAt && syncFile(fd) != 0) result.failedAt = "sync";
  // errno is saved here because the close and unlink below may overwrite it.
  if (result.failedAt) result.error = errno;
  if (::close(fd) != 0 && !result.failedAt) {
    result.failedAt = "close";
    result.error = errno;
  }
  // A refusal leaves `error` at 0, which why() words as "rename failed: refused".
  if (!result.failedAt && beforeRename && !beforeRename()) result.failedAt = "rename";
  if (!result.failedAt && ::rename(temp.c_str(), path.c_str()) != 0) {
    result.failedAt = "rename";
    result.error = errno;
  }
  if (result.failedAt) {
    ::unlink(temp.c_str());
    return result;
  }
  // A bare name such as "skips" has an empty parent path, so "." is synced instead.
  std::string dir = std::filesystem::path(path).parent_path().string();
  syncDirectory(dir.empty() ? "." : dir);
  return result;
}

bool isTemporaryOf(const std::string& target, const std::string& fileName) {
  std::string_view name = fileName;
  const std::string base = target + std::string(kTempMarker);
  if (name.substr(0, base.size()) != base) return false;
  std::string_view rest = name.substr(base.size());
  if (rest.empty()) return true;
  // After the marker come exactly nine characters, a dot and eight digits; ".0123ABCD" fails
  // because next() prints lowercase.
  return rest.size() == 1 + kTempSuffixDigits && rest[0] == '.' && isLowerHex(rest.substr(1));
}

}  // namespace zq
