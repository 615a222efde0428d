#pragma once

namespace zq {

// A console reader that goes away must not end the game: writes to a closed pipe fail
// (and are ignored) instead of raising SIGPIPE.
void ignoreBrokenPipes();

// Headless play: SIGTERM, SIGINT and SIGHUP ask the script to stop after the command it is
// running (a read of the script that is waiting returns at once), so the game ends as if the
// script had ended, saves complete.
void catchStopSignals();
// The signal that asked to stop, or 0; and its name ("SIGTERM").
int stopSignal();
const char* stopSignalName();

// The window: SDL turns SIGTERM and SIGINT into a quit event; SIGHUP is made to do the same.
void hangUpLikeTerminate();

}  // namespace zq
