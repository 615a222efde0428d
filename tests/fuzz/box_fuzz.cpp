// Fuzz target: the save-box reader, from raw bytes and from a real file in a data directory.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_store.h"

namespace {

// One data directory for the whole run, removed at exit (kept alive until then on purpose).
const std::string& dataDir() {
  static const std::string* dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zq-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return new std::string(pattern);
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<int> parsed = zq::parseBoxValue(bytes);
  if (parsed) {
    // Only a plain decimal in range parses, and it reads back the same from its own text.
    if (*parsed < 0 || zq::parseBoxValue(std::to_string(*parsed)) != parsed) std::abort();
  }

  // The same bytes as a box file: the store reads what the parser reads, or nothing for a
  // file longer than a box can be.
  const std::string path = dataDir() + "/skips";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  zq::FileStore store(dataDir());
  // What the store says of an odd box is right, and a line per input would slow the run down.
  store.say = [](const std::string&) {};
  const std::optional<int> read = store.open("skips")->read();
  const std::optional<int> expected =
      size <= zq::FileStore::kMaxBoxBytes ? parsed : std::optional<int>();
  if (read != expected) std::abort();
  return 0;
}
