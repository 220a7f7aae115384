// The trial load of a library that a script names: the library's
// load-time code (its constructors) runs first in a program of ours, the
// trial program (kLibraryTrialProgram, beside the running program's file:
// ExecutableFolder()), where a crash, an abort, an exit or a hang ends
// only that program. The caller loads the library into the process only
// after the trial program's load returned, from the same sealed copy the
// trial program loaded (library_file.h). A library unloaded and loaded
// again (a script that loads and frees it on every call) is tried once
// while its file stays the same.
//
// Why another process and not the fault guard of calls (fault_guard.h):
// the loader runs load-time code while it holds its own lock; a jump out
// of a crash in there would leave that lock held, and every later load of
// the process, on any thread, would wait for it forever. Why a program
// started anew and not a copy of the process (fork): a copy holds every
// lock that another thread held at that instant (the loader's among them)
// and every descriptor of the process (connections a script closes stay
// open to their peers while it runs); the trial program holds nothing of
// the process but descriptors 0-2.
//
// What the load-time code does besides (files it writes, programs it
// starts) it does twice: once in the trial program, once in the process.
//
// Thread-safe: each trial has its own program; a trial holds no lock of
// the process while it waits.
#ifndef VTTEL_PLATFORM_LIBRARY_TRIAL_H_
#define VTTEL_PLATFORM_LIBRARY_TRIAL_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/library_file.h"

namespace platform {

// How long a trial load may take before it is given up.
inline constexpr uint32_t kLibraryTrialMs = 30000;

// The trial program: "vttel-libtrial FLAGS CANDIDATE...". The candidates
// are names for the loader: the copies of files are passed to it as its
// descriptors 3, 4, ... and named "/proc/self/fd/N". It loads the
// candidates in order with the loader's flags (decimal) until one loads,
// and writes its report to its standard output, which it first moves away
// from descriptor 1 (what the load-time code writes there goes to its
// standard error): the index of the candidate that loaded, or -1, then a
// newline and, with -1, the loader's first message (at most
// kLibraryTrialMessageBytes). It exits with 0 after the report,
// kLibraryTrialExitCalled when the load-time code called exit(), and
// kLibraryTrialBadStart for bad arguments or a report it could not write.
inline constexpr char kLibraryTrialProgram[] = "vttel-libtrial";
inline constexpr int kLibraryTrialExitCalled = 125;
inline constexpr int kLibraryTrialBadStart = 2;
inline constexpr size_t kLibraryTrialMessageBytes = 512;

struct LibraryTrial {
  int loaded = -1;    // the first candidate that loaded in the trial, or -1
  std::string error;  // with none: the loader's first message, or how the trial ended
  // With none: the load-time code crashed, aborted, exited or did not end
  // (rather than no candidate being a library that loads).
  bool loadTimeCode = false;
  // With none: no trial could be made (the trial program missing, or not
  // started).
  bool noTrial = false;
  // With none: the line's stop flag ended the trial (its program killed).
  bool stopped = false;
};

// The trial program's main: loads and reports as above, and never returns
// but with kLibraryTrialBadStart. The program is built of this function
// and what it calls alone (no other code of the system runs in it): the
// load-time code it runs may crash, abort, exit or hang, and only the
// program ends.
int RunLibraryTrialProgram(int argc, char** argv);

// Loads the candidates in order with the loader's flags in the trial
// program until one loads; the program, and what it started, is killed
// when it has not ended within wait_ms, or when *stop (may be null)
// becomes non-zero (seen within kStopCheckMs). A trial that passed is not
// made again for the same candidate names while each candidate file is the
// same file, unchanged (identity(), library_file.h); the loader's own
// search for a bare name is taken as unchanged.
LibraryTrial TrialLoad(const std::vector<LibraryFile>& candidates, int flags, uint32_t wait_ms,
                       const std::atomic<uint8_t>* stop = nullptr);

}  // namespace platform

#endif  // VTTEL_PLATFORM_LIBRARY_TRIAL_H_
