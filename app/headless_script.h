#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

#include "app/headless_session.h"

namespace zq {

// The longest script line taken (without its newline); a longer one stops the script.
inline constexpr std::size_t kMaxScriptLine = std::size_t{64} * 1024;

// The exit status of a run whose report could not be written.
inline constexpr int kReportFailed = 1;

// Runs a script of automation commands (see the README); returns the exit status.
int runScript(HeadlessSession& session, std::istream& script, std::ostream& report);

}  // namespace zq
