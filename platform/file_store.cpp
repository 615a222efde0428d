#include "platform/file_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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
    std::ifstream in(std::filesystem::path(store_.dir()) / name_, std::ios::binary);
    if (in) {
      std::ostringstream bytes;
      bytes << in.rdbuf();
      value_ = parseBoxValue(bytes.str());
    }
  }
  const std::string& name() const override { return name_; }
  std::optional<int> read() const override { return value_; }
  bool write(int value) override {
    value_ = value;
    return store_.save(name_, value);
  }

 private:
  FileStore& store_;
  std::string name_;
  std::optional<int> value_;
};

FileStore::FileStore(std::string dir) : dir_(std::move(dir)) {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
}

std::unique_ptr<Box> FileStore::open(const std::string& name) {
  return std::make_unique<FileBox>(*this, name);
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

void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool FileStore::save(const std::string& name, int value) {
  const std::string path = (std::filesystem::path(dir_) / name).string();
  const std::string temp = path + ".tmp";
  const std::string data = std::to_string(value) + "\n";
  const char* failedAt = nullptr;
  errno = 0;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failedAt = "create";
  } else {
    if (!writeAll(fd, data)) failedAt = "write";
    if (!failedAt && ::fsync(fd) != 0) failedAt = "sync";
    if (::close(fd) != 0 && !failedAt) failedAt = "close";
    if (!failedAt && beforeRename && !beforeRename()) failedAt = "rename";
    if (!failedAt && ::rename(temp.c_str(), path.c_str()) != 0) failedAt = "rename";
    if (failedAt) ::unlink(temp.c_str());
  }
  if (failedAt) {
    int err = errno;
    std::fprintf(stderr, "zorna-quiz: could not save box \"%s\" in %s (%s failed: %s)\n",
                 name.c_str(), dir_.c_str(), failedAt, err ? std::strerror(err) : "refused");
    return false;
  }
  syncDirectory(dir_);
  return true;
}

}  // namespace zq
