#pragma once

#include <string>
#include <string_view>

namespace zq {

// Percent-encodes everything but the unreserved characters, so any text survives in a URL
// query unchanged.
std::string percentEncode(std::string_view text);
std::string percentDecode(std::string_view text);

// A host name (letters, digits and hyphens in dot-separated labels) or a dotted IPv4
// address, with an optional port: what may stand between "https://" and the path.
bool isValidHost(std::string_view host);
// An absolute http or https URL with a valid host, in URL characters only (no spaces,
// controls or bytes beyond ASCII, every '%' followed by two hex digits).
bool isValidWebUrl(std::string_view url);

}  // namespace zq
