// Preloaded into the game by a test: records each fsync and rename on a path under
// $ZQ_IO_TRACE_UNDER, in order, as lines in $ZQ_IO_TRACE ("fsync PATH", "rename FROM TO"), then
// does the real call.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool traced(const std::string& path) {
  const char* under = std::getenv("ZQ_IO_TRACE_UNDER");
  return under && *under && path.rfind(under, 0) == 0;
}

void record(const std::string& line) {
  const char* log = std::getenv("ZQ_IO_TRACE");
  if (!log) return;
  int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}

std::string absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  return std::string(::getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + path;
}

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    if (traced(path)) record(std::string("fsync ") + path);
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  const std::string a = absolute(from), b = absolute(to);
  if (traced(a) || traced(b)) record("rename " + a + " " + b);
  return real(from, to);
}
