#include "platform/process_signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/process.h"

namespace platform {
namespace {

void SetSessionEndHandler(void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

void OnSessionEndSignals(void (*handler)(int)) { SetSessionEndHandler(handler, 0); }

void OnFirstSessionEndSignals(void (*handler)(int)) {
  SetSessionEndHandler(handler, SA_RESETHAND);
}

void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(kSignalExitBase + sig);
}

}  // namespace platform
