/*
 * Sets the dispositions of SIGINT, SIGTERM, SIGHUP and SIGPIPE, and ends the process by a signal;
 * both handler setters go through SetSessionEndHandler, differing in SA_RESETHAND and in keeping
 * ignored signals.
 */
#include "platform/process_signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/process.h"

namespace platform {
namespace {

enum class Ignored { kReplace, kKeep };

void SetSessionEndHandler(void (*handler)(int), int flags, Ignored ignored) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old = {};
    // A failed query installs the handler anyway.
    if (ignored == Ignored::kKeep && sigaction(sig, nullptr, &old) == 0 &&
        old.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

void OnSessionEndSignals(void (*handler)(int)) {
  SetSessionEndHandler(handler, 0, Ignored::kReplace);
}

void OnFirstSessionEndSignals(void (*handler)(int)) {
  SetSessionEndHandler(handler, SA_RESETHAND, Ignored::kKeep);
}

void EndBySignal(int sig) {
  // Restoring the default and unblocking the signal make raise end the process even from within a
  // handler that runs with it blocked.
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(kSignalExitBase + sig);
}

}  // namespace platform
