#include "platform/share.h"

#include "platform/url.h"

namespace zq {

std::vector<std::string> mailHelperArguments(const std::string& helper, const MailMessage& mail) {
  std::vector<std::string> argv{helper, "--utf8", "--subject", mail.subject, "--body", mail.body};
  if (!mail.attachment.empty()) {
    argv.push_back("--attach");
    argv.push_back(mail.attachment);
  }
  // The recipient is an address, never a link; an empty one leaves the field for the user.
  if (!mail.to.empty()) argv.push_back(mail.to);
  return argv;
}

std::string mailtoUrl(const MailMessage& mail) {
  return "mailto:" + percentEncode(mail.to) + "?subject=" + percentEncode(mail.subject) +
         "&body=" + percentEncode(mail.body);
}

std::string smsUrl(const std::string& body) {
  return "sms:?body=" + percentEncode(body);
}

}  // namespace zq
