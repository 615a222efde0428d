#pragma once

#include <string>
#include <vector>

#include "platform/services.h"

namespace zq {

// The desktop mail helper's argument vector: subject, body and attachment as options, so no
// part of the message is ever read as a link or a command.
std::vector<std::string> mailHelperArguments(const std::string& helper, const MailMessage& mail);
// A mailto: link with every field percent-encoded (no attachment: links cannot carry one).
std::string mailtoUrl(const MailMessage& mail);
// An sms: link with the body percent-encoded.
std::string smsUrl(const std::string& body);

}  // namespace zq
