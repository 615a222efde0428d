/*
 * Makes a temporary directory for one run and writes size-limited copies of files into it. A
 * PrivateDir that failed has an empty path, which copyPrivately refuses with a reason.
 */
#include "platform/private_copy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/small_file.h"

namespace zq {

PrivateDir::PrivateDir(const std::string& prefix) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
  if (ec) pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern is the real path only on success.
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

PrivateDir::~PrivateDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string copyPrivately(const std::string& source, const std::string& dir,
                          const std::string& name, std::size_t maxBytes, std::string& why) {
  if (dir.empty()) {
    why = "no private directory";
    return {};
  }
  const std::optional<std::string> bytes =
      readSmallFile(source, {maxBytes, /*followLinks=*/false}, why);
  if (!bytes) return {};
  const std::string& data = *bytes;
  std::string copy = (std::filesystem::path(dir) / name).string();
  ::unlink(copy.c_str());
  // O_EXCL fails if the name was taken again after the unlink, so data goes only into a file
  // created here.
  int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    return {};
  }
  std::size_t done = 0;
  int writeError = 0;
  // A write may accept only part of the data; done moves on by that much, and an interrupted write
  // is retried.
  while (done < data.size() && writeError == 0) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      writeError = errno;
    }
  }
  // Closing can report a late write failure, but an earlier error is the one kept.
  if (::close(fd) != 0 && writeError == 0) writeError = errno;
  if (writeError != 0) {
    why = std::strerror(writeError);
    ::unlink(copy.c_str());
    return {};
  }
  return copy;
}

}  // namespace zq
