#pragma once

#include <string>
#include <string_view>

namespace zq {

// Percent-encodes everything but the unreserved characters, so any text survives in a URL
// query unchanged.
std::string percentEncode(std::string_view text);
std::string percentDecode(std::string_view text);

}  // namespace zq
