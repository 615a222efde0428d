#include "platform/sdl/sdl_device.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/share.h"

extern char** environ;

namespace zq {

SdlDevice::SdlDevice(std::string platformName, std::string documentsDir)
    : platform_(std::move(platformName)), documents_(std::move(documentsDir)) {}

bool SdlDevice::openUrl(const std::string& url) {
  if (SDL_OpenURL(url.c_str()) != 0) {
    std::fprintf(stderr, "zorna-quiz: could not open %s: %s\n", url.c_str(), SDL_GetError());
    return false;
  }
  return true;
}

std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string all = path;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty()) {
      std::string candidate = dir;
      candidate += "/";
      candidate += program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

bool spawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Reap helpers started earlier that have ended, without blocking the game.
  int status = 0;
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
  pid_t pid = 0;
  return posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) == 0;
}

bool SdlDevice::composeMail(const MailMessage& mail) {
  std::string helper = findOnPath("xdg-email");
  if (!helper.empty()) {
    std::vector<std::string> argv = mailHelperArguments(helper, mail);
    if (spawnDetached(argv)) return true;
    std::fprintf(stderr, "zorna-quiz: could not start %s\n", helper.c_str());
  }
  return openUrl(mailtoUrl(mail));
}

bool SdlDevice::composeSms(const std::string& body) {
  return openUrl(smsUrl(body));
}

}  // namespace zq
