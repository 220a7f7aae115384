// The work of the trial program (library_trial.h). The program
// (tools/vttel_libtrial.cc) compiles this file in on its own, without the
// rest of the layer and without the build's sanitizers; no other program
// calls it.
#include "platform/library_trial.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

constexpr char kUsage[] = "usage: vttel-libtrial FLAGS CANDIDATE...\n";

// Registered before any library is loaded, so run after the exit handlers
// the load-time code registers: an exit() there ends the program with the
// status that says so.
void EndExitCalled() { _exit(kLibraryTrialExitCalled); }

bool ParseFlags(const char* text, int* flags) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 0x7fffffff) return false;
  *flags = static_cast<int>(value);
  return true;
}

// The report (library_trial.h): the candidate that loaded, or -1 and the
// loader's first message.
std::string LoadCandidates(int count, char** candidates, int flags) {
  std::string message;
  for (int i = 0; i < count; ++i) {
    if (::dlopen(candidates[i], flags) != nullptr) return std::to_string(i) + "\n";
    const char* text = ::dlerror();
    if (message.empty() && text != nullptr) message = text;
  }
  return "-1\n" + message.substr(0, kLibraryTrialMessageBytes);
}

}  // namespace

int RunLibraryTrialProgram(int argc, char** argv) {
  int flags = 0;
  if (argc < 3 || !ParseFlags(argv[1], &flags)) {
    std::fputs(kUsage, stderr);
    return kLibraryTrialBadStart;
  }
  // The report goes where the standard output was; what the load-time code
  // writes to its standard output goes to the standard error.
  const int report = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (report < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return kLibraryTrialBadStart;
  std::atexit(&EndExitCalled);
  const std::string text = LoadCandidates(argc - 2, argv + 2, flags);
  // One write smaller than a pipe's atomic write. _exit: the exit handlers
  // of the loaded library (and EndExitCalled) must not run.
  const bool written =
      ::write(report, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  _exit(written ? 0 : kLibraryTrialBadStart);
}

}  // namespace platform
