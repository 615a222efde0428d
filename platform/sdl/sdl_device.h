#pragma once

#include <memory>
#include <string>

#include "platform/private_copy.h"
#include "platform/services.h"

namespace zq {

// The desktop's device services: URLs through the system's opener, e-mail through the
// desktop's mail helper (or a mailto: link), text messages as sms: links. The mail helper is
// handed a private copy of the attachment, never the player's file or what a link there points
// at.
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
  // The copies of attachments handed to the mail helper, for as long as the game runs.
  std::unique_ptr<PrivateDir> attachments_;
};

// Runs a program with an argument vector (never through a shell) without waiting for it, and
// without leaving it behind as a zombie when it ends. Returns false when it could not be
// started.
bool spawnDetached(const std::vector<std::string>& argv);
std::string findOnPath(const std::string& program);

}  // namespace zq
