#pragma once

#include <string>

#include "platform/types.h"
#include "state/identity.h"

namespace zq {

// Plays through every screen state headless and writes one PNG of each into `dir`.
int writeTour(const std::string& dir, Size screen, const std::string& platformName,
              const std::string& assetDir, const AppIdentity& identity);

}  // namespace zq
