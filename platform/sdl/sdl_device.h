#pragma once

#include <string>

#include "platform/services.h"

namespace zq {

// The desktop's device services: URLs through the system's opener, e-mail through the
// desktop's mail helper (or a mailto: link), text messages as sms: links.
class SdlDevice : public Device {
 public:
  SdlDevice(std::string platformName, std::string documentsDir);
  std::string platformName() const override { return platform_; }
  bool openUrl(const std::string& url) override;
  bool composeMail(const MailMessage& mail) override;
  bool composeSms(const std::string& body) override;
  std::string documentsDir() const override { return documents_; }

 private:
  std::string platform_;
  std::string documents_;
};

// Runs a program with an argument vector (never through a shell) without waiting for it, and
// without leaving it behind as a zombie when it ends. Returns false when it could not be
// started.
bool spawnDetached(const std::vector<std::string>& argv);
std::string findOnPath(const std::string& program);

}  // namespace zq
