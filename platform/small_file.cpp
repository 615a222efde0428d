/*
 * Reads a small regular file into memory, or refuses it with a reason in `why`. The path is opened
 * once, and the type check, the size check and the reading all go through that descriptor, so they
 * concern one file even if the path is replaced meanwhile. A successful read leaves `why`
 * untouched.
 */
#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zq {

namespace {

// isNotFound compares with this exact text, so a caller must test `why` before adding anything to
// it.
constexpr const char* kNotFound = "not found";

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a special file";
}

}  // namespace

bool isNotFound(const std::string& why) {
  return why == kNotFound;
}

std::optional<std::string> readSmallFile(const std::string& path, SmallFileRead how,
                                         std::string& why) {
  // O_NONBLOCK: opening a FIFO or a device must never wait for a writer. O_NOCTTY: a terminal
  // planted at the path must not become ours.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!how.followLinks) flags |= O_NOFOLLOW;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Copied at once, since later library calls may change errno.
    const int error = errno;
    if (error == ENOENT) {
      why = kNotFound;
    } else if (error == ELOOP && !how.followLinks) {
      why = "a symbolic link, not a regular file";
    } else if (error == ENXIO) {
      why = "a socket or device, not a regular file";
    } else {
      why = std::strerror(error);
    }
    return std::nullopt;
  }
  std::optional<std::string> bytes;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = std::string(kindOf(st.st_mode)) + ", not a regular file";
  } else if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > how.maxBytes) {
    why = "larger than " + std::to_string(how.maxBytes) + " bytes";
  } else {
    // The size may change while we read: never take more than one byte past the limit.
    std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
    // The buffer's spare byte lets an unchanged file end on a read of 0 with room left over.
    std::size_t got = 0;
    bool failed = false;
    while (got < data.size()) {
      ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        failed = true;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
      // A full buffer means the file grew after fstat, so make room up to the limit plus one. With
      // a limit of 100 and a 10-byte file, the buffer goes from 11 to 101 bytes; filling the 101st
      // proves the file too large.
      if (got == data.size() && got <= how.maxBytes) data.resize(how.maxBytes + 1);
    }
    if (!failed && got > how.maxBytes) {
      why = "larger than " + std::to_string(how.maxBytes) + " bytes";
    } else if (!failed) {
      data.resize(got);
      bytes = std::move(data);
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace zq
