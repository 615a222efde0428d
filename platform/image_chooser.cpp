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

std::string ImageChooser::find(const std::string& file) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (hiRes_ && fs::is_regular_file(fs::path(assetDir_) / hiResName(file), ec)) {
    return hiResName(file);
  }
  if (fs::is_regular_file(fs::path(assetDir_) / file, ec)) return file;
  return {};
}

ImageChooser::Choice& ImageChooser::lookUp(const std::string& file) {
  auto it = chosen_.find(file);
  if (it == chosen_.end()) return chosen_.emplace(file, Choice{find(file)}).first->second;
  Choice& choice = it->second;
  if (choice.stale) {
    choice.file = find(file);
    choice.stale = false;
  }
  return choice;
}

std::string ImageChooser::choose(const std::string& file) {
  Choice& choice = lookUp(file);
  if (choice.file.empty() && !choice.said) {
    std::fprintf(stderr, "zorna-quiz: image \"%s\" is missing from %s; drawing a placeholder\n",
                 file.c_str(), assetDir_.c_str());
    choice.said = true;
  }
  return choice.file;
}

std::string ImageChooser::chooseIfPresent(const std::string& file) {
  return lookUp(file).file;
}

void ImageChooser::forgetMissing() {
  for (auto& [file, choice] : chosen_) {
    if (choice.file.empty()) choice.stale = true;
  }
}

}  // namespace zq
