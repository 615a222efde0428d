#pragma once

#include <string>
#include <unordered_map>
#include <utility>

namespace zq {

// Chooses the image file for a base name: "name@2x.ext" on dense screens when it exists,
// otherwise the base file; empty when neither exists. A file found stays chosen; one that was
// missing is looked for again after forgetMissing(), since files can arrive while the game
// runs (the browser's page brings most of them after the first frame).
class ImageChooser {
 public:
  ImageChooser() = default;
  ImageChooser(std::string assetDir, bool hiRes) : assetDir_(std::move(assetDir)), hiRes_(hiRes) {}
  // A missing file is said once on stderr, as the placeholder it will be drawn as.
  std::string choose(const std::string& file);
  // The same choice for a file that may well be absent: empty then, and nothing said.
  std::string chooseIfPresent(const std::string& file);
  // Files may have arrived: the ones missing so far are looked for again when next chosen.
  void forgetMissing();

 private:
  struct Choice {
    std::string file;
    bool said = false;   // missing, and said so
    bool stale = false;  // missing when last looked for, and files have arrived since
  };
  std::string assetDir_;
  bool hiRes_ = false;
  std::string find(const std::string& file) const;
  Choice& lookUp(const std::string& file);

  std::unordered_map<std::string, Choice> chosen_;
};

std::string hiResName(const std::string& file);

}  // namespace zq
