// vtsrun: runs one script file on a virtual line, without the line drive.
//
//   vtsrun [--line N] [--check] [--timeout SECONDS] FILE
//
// The current folder is the program folder: "VtTelRun.cfg" there is read
// for its settings, and the log, "errmsg<N>.txt" and "_stdout<N>.txt" are
// written there. FILE is compiled as the main script of line N (default 0)
// in run mode 1, as the line threads compile, and run on a line thread of
// its own until the run ends.
//
// The line table of the tool holds only line N. Its count is N + 1, so that
// "_linesCount" reads N + 1 and every look-up of line N (message queues,
// inter-line calls) finds a line in range; no other line has a script.
// The line is a virtual line (kind 0) whose call object is never connected;
// its voice goes to the sound card that VTTEL_SOUND chooses.
//
// Exit status:
//   0  the run ended: the main script's "return(", or "Exit(" (the line is
//      stopped as the line drive stops it: an "OnSysQuit(" handler runs
//      first);
//   1  the script did not compile: "errmsg<N>.txt" is written as always and
//      its entries, in UTF-8, go to stderr (one a line) and to the log;
//   2  bad usage;
//   3  the timeout (default 60 s, 0 none) passed: the line was stopped as
//      the line drive stops it (the statement in progress ends whatever it
//      waits in, an "OnSysQuit(" handler runs), and a run still going 5 s
//      later was ended without handlers.
//   4  a fault ended the run (script calls nested too deep, memory that
//      could not be had): its log line also goes to stderr, in UTF-8.
// SIGTERM, SIGINT and SIGHUP (the end of the user's session, an interrupt)
// stop the line as the timeout does, within the same bounds; the tool then
// removes what the run left in the runtime folder and ends by the same
// signal. A second signal of the same kind ends it at once; a signal
// ignored when the tool starts (nohup, a background job) stays ignored.
// --check compiles only, in run mode 0 (warnings are written too): 0
// without errors, 1 with errors; the error file goes to stderr whenever it
// holds an entry (warnings alone too).
//
// The log also receives the regular-expression engine's limit reports, as
// the program's log does.
//
// "Print(" writes "_stdout<N>.txt" (CR LF line ends) as on every line;
// after "SetPrintTo("") the prints go to stdout as "<N> : <text>", in the
// system's bytes (GBK), with LF line ends.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/client_libraries.h"
#include "engine/compile/control_compile.h"
#include "engine/compile/error_entries.h"
#include "engine/run/script_control.h"
#include "engine/run/timers.h"
#include "engine/script/line_call.h"
#include "engine/script/tel_basic.h"
#include "frame/log.h"
#include "frame/log_writer.h"
#include "frame/run_cfg.h"
#include "platform/change_bell.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "platform/host_path.h"
#include "platform/memory_reserve.h"
#include "platform/process_signals.h"
#include "platform/thread.h"
#include "regex/limits.h"
#include "services/process_stores.h"
#include "services/service_statements.h"
#include "telephony/board/vir_call.h"
#include "telephony/call/name_conf.h"
#include "telephony/call/vt_call.h"
#include "telephony/statements/telephony_statements.h"
#include "telephony/voice/scratch_voice.h"
#include "telephony/voice/wave_pc_voice.h"

namespace {

constexpr const char* kCfgFileName = "VtTelRun.cfg";
constexpr const char* kUsage = "usage: vtsrun [--line N] [--check] [--timeout SECONDS] FILE\n";

constexpr int kExitOk = 0;
constexpr int kExitCompileError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimeout = 3;
constexpr int kExitRunFault = 4;

constexpr double kDefaultTimeoutSeconds = 60;
// After the timeout's quit request: how long the handlers may take before
// the run is ended without them, and how long that end may take before the
// tool gives up on the line thread.
constexpr uint32_t kQuitGraceMs = 5000;
constexpr uint32_t kEndRunGraceMs = 5000;
constexpr uint32_t kQuitRepeatMs = 50;

struct Options {
  int32_t line = 0;
  bool check = false;
  double timeoutSeconds = kDefaultTimeoutSeconds;
  std::string file;
};

// The line table of the tool: line N alone, counted as N + 1 lines; the
// stores of line N are those of its script once it is attached.
class OneLineTable : public engine::LineTableFacts {
 public:
  explicit OneLineTable(int32_t line) : line_(line) {}
  int32_t LineCount() const override { return line_ + 1; }
  std::shared_ptr<engine::ScriptStore> LineStore(int32_t line,
                                                 engine::StoreSlot slot) const override {
    const engine::TagTelBasic* script = script_.load(std::memory_order_acquire);
    if (line != line_ || script == nullptr || script->initResult != 0) return nullptr;
    return script->SharedStore(slot);
  }
  // The compiled script of the line (null: none); it must stay attached no
  // longer than it lives.
  void Attach(const engine::TagTelBasic* script) {
    script_.store(script, std::memory_order_release);
  }

 private:
  int32_t line_;
  std::atomic<const engine::TagTelBasic*> script_{nullptr};
};

bool ParseLine(std::string_view text, int32_t* line) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *line);
  return ec == std::errc() && ptr == end && *line >= 0 && *line < INT32_MAX;
}

bool ParseSeconds(std::string_view text, double* seconds) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *seconds);
  return ec == std::errc() && ptr == end && *seconds >= 0 && *seconds < 4.0e6;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--check") {
      options->check = true;
    } else if (arg == "--line") {
      if (++i >= argc || !ParseLine(argv[i], &options->line)) return false;
    } else if (arg == "--timeout") {
      if (++i >= argc || !ParseSeconds(argv[i], &options->timeoutSeconds)) return false;
    } else if (arg.starts_with("-") || !options->file.empty() || arg.empty()) {
      return false;
    } else {
      options->file = arg;
    }
  }
  return !options->file.empty();
}

void OpenLog(const frame::TagRunCfg& cfg) {
  frame::OpenProcessLog(
      std::make_unique<frame::TagWriteLog>(cfg.log_file, static_cast<uint32_t>(cfg.log_size),
                                           cfg.immediate_log != 0, cfg.log_level <= 0));
}

// The error file of the line for the author: every entry on stderr, in
// UTF-8, and in the log.
void TellErrorFile(int32_t line) {
  const auto entries = engine::ErrorFileEntries(line);
  if (!entries) {
    std::fprintf(stderr, "vtsrun: %s cannot be read\n", engine::ErrorFileName(line).c_str());
    return;
  }
  engine::TellErrorEntries(*entries, "");
}

void RegisterStatements() {
  engine::RegisterStatementCompiler();
  engine::RegisterTimerAndPrintStatements();
  services::RegisterServiceStatements();
  services::InstallProcessStores();
  telephony::RegisterTelephonyStatements();
  engine::RegisterScriptControlStatements();
}

// The exit hook: "Exit(" asks for the program's shutdown, which for the tool
// is the stop of its one line (an "OnSysQuit(" handler then runs).
std::atomic<engine::TagTelBasic*> exiting_script{nullptr};

void OnScriptExit(int32_t) {
  if (engine::TagTelBasic* script = exiting_script.load()) script->RequestStop();
}

void InstallExitHook(engine::TagTelBasic* script) {
  exiting_script.store(script);
  engine::SetExitHandler(script != nullptr ? &OnScriptExit : nullptr);
}

// The session-end signal that came (0: none), and the bell that wakes the
// main thread for it and for the end of the run.
std::atomic<int> end_signal{0};
platform::ChangeBell main_bell;

void OnSessionEnd(int sig) {
  end_signal.store(sig);
  main_bell.Ring();
}

enum class RunEnd { kEnded, kTimedOut, kSignalled };

// Waits until the run has ended (the thread is then joined), seconds of
// real time have passed (0: no bound) or a session-end signal has come.
RunEnd WaitForRun(platform::Thread& run, const std::atomic<bool>& ended, double seconds) {
  const uint64_t start = platform::RealMonotonicMillis();
  const auto bound_ms = static_cast<uint64_t>(seconds * 1000.0);
  for (;;) {
    const uint32_t seen = main_bell.Count();
    if (ended.load()) {
      run.Join();
      return RunEnd::kEnded;
    }
    if (end_signal.load() != 0) return RunEnd::kSignalled;
    const uint64_t waited = platform::RealMonotonicMillis() - start;
    if (seconds != 0 && waited >= bound_ms) return RunEnd::kTimedOut;
    const uint64_t left = seconds != 0 ? bound_ms - waited : UINT32_MAX;
    main_bell.WaitFor(seen, static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX)));
  }
}

// Ends the process with the run's line thread still going: the scratch
// files of its plays go first.
[[noreturn]] void GiveUp() {
  std::fprintf(stderr, "vtsrun: the line thread does not end; giving up\n");
  telephony::ScratchVoice::RemoveAllLive();
  frame::CloseProcessLog();
  std::fflush(stdout);
  if (const int sig = end_signal.load(); sig != 0) platform::EndBySignal(sig);
  std::_Exit(kExitTimeout);
}

// Stops the run as the line drive stops a line, and ends the run without
// handlers when they take too long.
void StopRun(engine::TagTelBasic& script, engine::LineCallBase& call, platform::Thread& run) {
  // The request is repeated until the run ends: a run that was just starting
  // clears it once.
  for (uint32_t waited = 0; waited < kQuitGraceMs; waited += kQuitRepeatMs) {
    script.RequestStop();
    if (run.JoinFor(kQuitRepeatMs)) return;
  }
  frame::LogAlways("vtsrun: the run goes on after the quit request, ended");
  script.RaiseStopped();
  script.RequestEndRun();
  call.stopFlag.store(1);
  if (!run.JoinFor(kEndRunGraceMs)) GiveUp();
}

// Runs the script on a line thread; the main thread keeps the timeout and
// answers the session-end signals.
RunEnd RunLine(engine::TagTelBasic& script, engine::LineCallBase& call, double seconds) {
  std::atomic<bool> ended{false};
  platform::Thread run;
  const bool started = run.Start("vtsrun line", platform::kLineThreadStackBytes, [&script, &ended] {
    script.Run();
    ended.store(true);
    main_bell.Ring();
  });
  if (!started) {
    std::fprintf(stderr, "vtsrun: cannot start the line thread\n");
    std::exit(kExitUsage);
  }
  const RunEnd end = WaitForRun(run, ended, seconds);
  if (end == RunEnd::kTimedOut) frame::LogAlwaysF("vtsrun: %g s passed, quit request", seconds);
  if (end == RunEnd::kSignalled) {
    frame::LogAlwaysF("vtsrun: signal %d, quit request", end_signal.load());
  }
  if (end != RunEnd::kEnded) StopRun(script, call, run);
  return end;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  platform::IgnoreBrokenPipe();
  platform::OnFirstSessionEndSignals(OnSessionEnd);
  platform::InstallMemoryReserve();

  frame::TagRunCfg& cfg = frame::RunCfg();
  if (platform::ScriptFileExists(kCfgFileName)) frame::ReadCfgFile(kCfgFileName, &cfg);
  OpenLog(cfg);
  // The script's mistakes (a missing voice file...) reach the author on stderr too.
  frame::SetScriptMistakeEcho("vtsrun");
  // A search stopped by a limit of the regular-expression engine is logged,
  // as the program logs it.
  regex::SetLimitLogger([](std::string_view text) { frame::LogAlways(text); });
  RegisterStatements();
  // Most scripts open no database: each client library is loaded at the
  // first open of its type.
  engine::LoadClientLibraries(engine::ClientLoad::kOnFirstUse);
  OneLineTable table(options.line);
  engine::SetLineTableFacts(&table);
  telephony::TagNameConfCtrl rooms;  // the line's meeting rooms
  telephony::InstallNameConfCtrl(&rooms);

  // The line is a virtual line without a card: it plays and records on the
  // sound card that VTTEL_SOUND chooses, and finds no other line to link.
  const telephony::InstalledPcVoice pc_voice;
  telephony::TagVirCall call(options.line, nullptr);

  int status = kExitOk;
  {
    auto script = std::make_unique<engine::TagTelBasic>(options.file, options.line, &call,
                                                        options.check ? 0 : 1, nullptr);
    if (script->initResult != 0 || script->compileState.errorCount > 0) {
      TellErrorFile(options.line);
      status = kExitCompileError;
    } else if (options.check) {
      if (script->compileState.warningCount > 0) TellErrorFile(options.line);
    } else {
      table.Attach(script.get());
      InstallExitHook(script.get());
      if (RunLine(*script, call, options.timeoutSeconds) == RunEnd::kTimedOut) {
        std::fprintf(stderr, "vtsrun: %g s passed, the run was stopped\n", options.timeoutSeconds);
        status = kExitTimeout;
      } else if (!script->runError().empty()) {
        std::fprintf(stderr, "vtsrun: %s\n", platform::GbkToUtf8(script->runError()).c_str());
        status = kExitRunFault;
      }
      InstallExitHook(nullptr);
      table.Attach(nullptr);
    }
    // The run is over: the line's temporary play files go with it.
    script->LeaveLine();
  }
  engine::SetLineTableFacts(nullptr);
  telephony::InstallNameConfCtrl(nullptr);
  engine::FreeClientLibraries();
  frame::CloseProcessLog();
  std::fflush(stdout);
  if (const int sig = end_signal.load(); sig != 0) platform::EndBySignal(sig);
  return status;
}
