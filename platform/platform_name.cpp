/*
 * Compares the asked name with a fixed list, ignoring ASCII case, and returns the list's spelling:
 * "IOS" gives "iOS".
 */
#include "platform/platform_name.h"

#include <algorithm>
#include <array>

namespace zq {

std::optional<std::string> knownPlatform(std::string_view asked) {
  static constexpr std::array<std::string_view, 2> kKnown = {"Android", "iOS"};
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::string_view known : kKnown) {
    // Given both ends, equal also compares lengths, so "ios2" matches nothing.
    if (std::equal(asked.begin(), asked.end(), known.begin(), known.end(),
                   [&](char a, char b) { return lower(a) == lower(b); })) {
      return std::string(known);
    }
  }
  return std::nullopt;
}

}  // namespace zq
