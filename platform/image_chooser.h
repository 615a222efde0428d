#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zq {

// Chooses the image file for a base name: "name@2x.ext" on dense screens when it exists,
// otherwise the base file; empty when neither exists yet. A missing file is said once.
class ImageChooser {
 public:
  ImageChooser() = default;
  ImageChooser(std::string assetDir, bool hiRes) : assetDir_(std::move(assetDir)), hiRes_(hiRes) {}
  std::string choose(const std::string& file);
  // The same choice for a file that may well be absent: empty then, and nothing said.
  std::string chooseIfPresent(const std::string& file);

 private:
  std::string assetDir_;
  bool hiRes_ = false;
  std::string find(const std::string& file);

  std::unordered_map<std::string, std::string> chosen_;
  std::unordered_set<std::string> said_;  // missing files said on stderr
};

std::string hiResName(const std::string& file);

}  // namespace zq
