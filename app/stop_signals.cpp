#include "app/stop_signals.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace zq {

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void noteStop(int sig) {
  requested = sig;
}

extern "C" void noteBrokenPipe(int) {
  // Nothing to do: the write that raised it fails with EPIPE, and that is ignored.
}

extern "C" void raiseTerminate(int) {
  std::raise(SIGTERM);
}

void install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read returns, so the stop is seen
  sigaction(sig, &action, nullptr);
}

}  // namespace

void ignoreBrokenPipes() {
  // A handler rather than SIG_IGN: an ignored signal stays ignored in the programs the game
  // starts (the URL opener, the mail helper), a handled one goes back to its default there.
  install(SIGPIPE, noteBrokenPipe);
}

void catchStopSignals() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) install(sig, noteStop);
}

int stopSignal() {
  return requested;
}

const char* stopSignalName() {
  switch (requested) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "no signal";
  }
}

void hangUpLikeTerminate() {
  install(SIGHUP, raiseTerminate);
}

}  // namespace zq
