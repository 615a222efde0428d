#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zq {

// The platforms a player can ask the game to be, read the same way on every host (the command
// line, the page's address): "android" and "ios" in any case, spelled "Android" and "iOS" from
// then on. Nothing for any other name, which a host refuses rather than play the rules of the
// wrong side.
std::optional<std::string> knownPlatform(std::string_view asked);

}  // namespace zq
