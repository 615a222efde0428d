#pragma once

#include <istream>
#include <ostream>

#include "app/headless_session.h"

namespace zq {

// Runs a script of automation commands (see the README); returns the exit status.
int runScript(HeadlessSession& session, std::istream& script, std::ostream& report);

}  // namespace zq
