#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zq {

// Reads a whole file that must be a regular file of at most `maxBytes`. Whatever else stands
// at the path (a FIFO, a device, a socket, a directory, something too large) is refused
// without blocking and without reading more than `maxBytes` + 1 bytes. On refusal, `why`
// says what was found there ("not found", "a FIFO, not a regular file", "larger than N
// bytes", ...).
struct SmallFileRead {
  std::size_t maxBytes = 0;
  bool followLinks = true;  // false: a symbolic link at the path is refused too
};
std::optional<std::string> readSmallFile(const std::string& path, SmallFileRead how,
                                         std::string& why);

// Whether nothing stands at the path (as opposed to something unreadable).
bool isNotFound(const std::string& why);

}  // namespace zq
