/*
 * Hands web, mail and text-message requests to other programs on the desktop. Mail goes first to a
 * helper looked up on PATH, with a private copy of any attachment, started as a detached process.
 * If there is no helper or it can't be started, the message becomes a mailto link and takes the
 * same route through SDL as the other URLs.
 */
#include "platform/sdl/sdl_device.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/share.h"

extern char** environ;

namespace zq {

namespace {

// A screenshot is a few megabytes at most.
constexpr std::size_t kMaxAttachmentBytes = std::size_t{32} << 20;

}  // namespace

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
  // For "/usr/bin:/bin" the first pass ends at 8 and the next starts at 9, where no colon is left,
  // so the loop breaks after trying "/bin". Empty entries are skipped, not read as the current
  // directory.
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
  if (argv.empty()) return false;
  std::vector<char*> args;
  // Built before the fork, since allocating in the child isn't async-signal-safe. The pointers
  // borrow from argv, and execve needs the closing null.
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The helper runs as a grandchild: the child that starts it ends at once and is reaped
  // here, and the helper itself belongs to init, so no finished helper lingers as a zombie.
  // A pipe that closes on exec tells whether the program could be started.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::close(report[0]);
    pid_t helper = ::fork();
    if (helper == 0) {
      ::execve(args[0], args.data(), environ);
      int error = errno;
      ssize_t ignored = ::write(report[1], &error, sizeof error);
      (void)ignored;
      ::_exit(127);
    }
    ::_exit(helper < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // With the parent's write end closed, a successful exec closes the last one and read returns 0.
  // A failed exec sends its errno first, so got is above 0 and the result is false.
  int execError = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool SdlDevice::composeMail(const MailMessage& mail) {
  std::string helper = findOnPath("xdg-email");
  if (!helper.empty()) {
    MailMessage handed = mail;
    if (!mail.attachment.empty()) {
      // Made on first use and kept as a member, because the helper may still be reading the copy
      // after this call returns.
      if (!attachments_) attachments_ = std::make_unique<PrivateDir>("zorna-quiz-mail");
      std::string why;
      handed.attachment = copyPrivately(mail.attachment, attachments_->path(),
                                        std::filesystem::path(mail.attachment).filename().string(),
                                        kMaxAttachmentBytes, why);
      // A failed copy doesn't stop the mail: it goes on with an empty attachment.
      if (handed.attachment.empty()) {
        std::fprintf(stderr, "zorna-quiz: not attaching %s: %s\n", mail.attachment.c_str(),
                     why.c_str());
      }
    }
    std::vector<std::string> argv = mailHelperArguments(helper, handed);
    if (spawnDetached(argv)) return true;
    std::fprintf(stderr, "zorna-quiz: could not start %s\n", helper.c_str());
  }
  return openUrl(mailtoUrl(mail));
}

bool SdlDevice::composeSms(const std::string& body) {
  return openUrl(smsUrl(body));
}

}  // namespace zq
