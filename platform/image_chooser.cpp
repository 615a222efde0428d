#include "platform/image_chooser.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zq {

std::string hiResName(const std::string& file) {
  auto dot = file.rfind('.');
  if (dot == std::string::npos) return file + "@2x";
  return file.substr(0, dot) + "@2x" + file.substr(dot);
}

std::string ImageChooser::find(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (hiRes_ && fs::is_regular_file(fs::path(assetDir_) / hiResName(file), ec)) {
    return hiResName(file);
  }
  if (fs::is_regular_file(fs::path(assetDir_) / file, ec)) return file;
  return {};
}

std::string ImageChooser::choose(const std::string& file) {
  std::string result = chooseIfPresent(file);
  if (result.empty() && said_.insert(file).second) {
    std::fprintf(stderr, "zorna-quiz: image \"%s\" is missing from %s; drawing a placeholder\n",
                 file.c_str(), assetDir_.c_str());
  }
  return result;
}

// A file found is kept to; one not found is looked for again the next time, since it may come
// later (the page's second package).
std::string ImageChooser::chooseIfPresent(const std::string& file) {
  if (auto it = chosen_.find(file); it != chosen_.end()) return it->second;
  std::string result = find(file);
  if (!result.empty()) chosen_.emplace(file, result);
  return result;
}

}  // namespace zq
