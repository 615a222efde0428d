#pragma once

namespace zq {

// The shipped question file, built into the game as a fallback for a missing or broken copy.
extern const char* const kBuiltinBankJson;

}  // namespace zq
