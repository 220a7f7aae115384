// The two threads of a line: the load thread compiles the line's script
// file and starts the run thread, which runs the script again and again
// and compiles it anew when a reload is pending. A run that no reload
// follows releases the call it leaves connected (as "Hangup(" does), so no
// caller stays on a line that nobody serves. A run ended by a fault (the
// script's runError) does not stop the line: the script runs again after
// kFaultRestartPauseMs. A reload keeps the call for the new run.
//
// A script that does not compile (at the load or at a reload) leaves the
// line with the status kLoadFailedStatus, and the operator is told on
// stderr and in the log that the line does not run, with its first
// kToldCompileErrors errors (the whole list is in its error file).
//
// Both threads read the drive's state only through LineRunFlags, which they
// share, so a line whose thread outlives the drive's bounded waits touches
// nothing that the drive frees.
//
// Thread rules: StartLineLoad is called by the drive's loading pass, which
// owns the line's load thread; the load thread owns the run thread. The
// flags are atomics written by the drive (SetStarted, SetHalt, which wake
// the threads waiting on them) and read by the threads.
#ifndef VTTEL_TELEPHONY_TEL_LINE_THREADS_H_
#define VTTEL_TELEPHONY_TEL_LINE_THREADS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "frame/monitor.h"
#include "platform/change_bell.h"
#include "telephony/tel_line.h"

namespace telephony {

// Status of a line whose script did not compile (the same in English).
inline constexpr std::string_view kLoadFailedStatus = frame::kLoadFailedWord;
inline constexpr std::string_view kLoadingStatus = "加载...";
// How many of the errors of a script that does not compile the operator is
// told of.
inline constexpr size_t kToldCompileErrors = 3;

// Processor gates: (tries, ms) of the wait for a quiet processor before a
// compile and before a run.
inline constexpr int kCompileGateTries = 40;
inline constexpr int kCompileGateMs = 75;
inline constexpr int kRunGateTries = 20;
inline constexpr int kRunGateMs = 65;
// Before a line's first run it waits (line number mod 10) x this.
inline constexpr uint32_t kRunStaggerMs = 100;
// Before a reload's compile.
inline constexpr uint32_t kReloadPauseMs = 35;
// Before a line runs its script again after a fault ended its run (so a
// script that fails at once does not fill the log).
inline constexpr uint32_t kFaultRestartPauseMs = 1000;

// The drive's flags that its line threads read. They are written only
// through SetStarted and SetHalt, which wake the threads waiting on them.
struct LineRunFlags {
  // Clear while the loading pass hands out lines: no script runs then.
  std::atomic<bool> started{true};
  // Set while the lines are being stopped (and for good at shutdown): no
  // thread starts a run or a compile, and their waits end early.
  std::atomic<bool> halt{false};

  void SetStarted(bool on);
  // Setting it also rings platform::WakeStopSleepers, which ends the sleeps
  // and the processor gates that wait with halt as their stop flag.
  void SetHalt(bool on);
  // Sleeps, without wakeups, until started or halt is set: true when
  // started, false when halted.
  bool WaitStarted();

 private:
  platform::ChangeBell changed_;  // rung when started or halt is set
};

// Starts the line's load thread (512 KiB stack) on the line's script file.
// False when the thread could not be started.
bool StartLineLoad(TagTelLine& line, std::shared_ptr<LineRunFlags> flags);

// The process-wide count of lines whose load thread has finished.
void ResetLoadedLineCount();
int32_t LoadedLineCount();

// WaitCpuIdle that ends early when stop is set (and WakeStopSleepers rings):
// up to tries x 10 readings at the process's gate, kCpuBusyWaitMs apart;
// after a quiet reading sleeps ms. False when stopped.
bool WaitCpuQuiet(int tries, int ms, const std::atomic<bool>& stop);

}  // namespace telephony

#endif  // VTTEL_TELEPHONY_TEL_LINE_THREADS_H_
