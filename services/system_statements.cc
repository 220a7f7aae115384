/*
 * Four script statements, each an ArgsStatement whose Execute reads the line's arguments and
 * returns an int32 result. Two of them set the user text and colours that frame keeps for the
 * running script's line number. One starts a child process and may wait on it, leave it running or
 * kill it, and one copies four memory counters into variables. RegisterSystemStatements binds each
 * class to its statement name in the engine registry through BuildStatement.
 */
#include "services/system_statements.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/script/arguments.h"
#include "engine/statement_args.h"
#include "engine/statement_context.h"
#include "frame/log.h"
#include "frame/monitor.h"
#include "platform/memory_counters.h"
#include "platform/process.h"
#include "services/memory_report.h"

namespace services {

using engine::ArgsStatement;
using engine::BuildStatement;
using engine::StatementBuild;

namespace {

// The longest "Exec(" wait, in ms (what one wait call can take).
constexpr int64_t kMaxExecWaitMs = UINT32_MAX;
constexpr int64_t kMsPerSecond = 1000;

// The results of "Exec(": -1 when no process started, 0 when it ended within the wait, 1 when the
// wait ran out and it was killed, and 2 when it was left running.
enum ExecResult : int32_t {
  kExecNotStarted = -1,
  kExecEnded = 0,
  kExecKilled = 1,
  kExecRunsOn = 2,
};

// The line number of a statement's script; -1 without a script.
int32_t LineOf(const ArgsStatement& s) {
  // Without a script the line is -1, so DispInfo returns -1 and SetDispColor does nothing but
  // still returns 0.
  const engine::TagTelBasic* script = s.Compiling();
  return script != nullptr ? engine::LineNumber(*script) : -1;
}

// "DispInfo(" (user cell 0-2, value).
class TagDispInfo : public ArgsStatement {
 public:
  explicit TagDispInfo(const StatementBuild& b) : ArgsStatement(b) {}
  int32_t Execute() override {
    const int32_t line = LineOf(*this);
    if (line < 0) return -1;
    Argument(1).ToText(text_, /*quote=*/false);
    return frame::SetLineUserInfo(line, Argument(0).GetInt(), text_);
  }

 private:
  std::string text_;
};

// "SetDispColor(" (foreground, background colour index).
class TagSetDispColor : public ArgsStatement {
 public:
  explicit TagSetDispColor(const StatementBuild& b) : ArgsStatement(b) {}
  int32_t Execute() override {
    const int32_t line = LineOf(*this);
    if (line >= 0) frame::SetLineUserColor(line, Argument(0).GetInt(), Argument(1).GetInt());
    return 0;
  }
};

// "Exec(" (command line, wait in seconds, flag and exit-code variable).
class TagExec : public ArgsStatement {
 public:
  explicit TagExec(const StatementBuild& b) : ArgsStatement(b) {}
  int32_t Execute() override {
    const std::string_view command_line = engine::ArgText(Argument(0));
    std::string failure;
    std::unique_ptr<platform::ChildProcess> child =
        platform::ChildProcess::Start(command_line, &failure);
    if (child == nullptr) {
      // The reason ahead of the command line: a log line keeps only its
      // first 127 bytes.
      if (!failure.empty()) {
        frame::LogAlwaysF("Exec: %s: %s", failure.c_str(), std::string(command_line).c_str());
      }
      return kExecNotStarted;
    }
    // The seconds are widened before multiplying, so 3000000 s gives 3000000000 ms instead of
    // overflowing 32 bits. Larger products are held at the longest single wait.
    const int64_t wait_ms =
        std::min<int64_t>(int64_t{Argument(1).GetInt()} * kMsPerSecond, kMaxExecWaitMs);
    // A zero or negative wait returns at once with the process running, and the exit-code variable
    // is left as it was.
    if (wait_ms <= 0) return kExecRunsOn;
    int exit_code = 0;
    switch (
        child->Wait(static_cast<uint32_t>(wait_ms), engine::StopFlag(Compiling()), &exit_code)) {
      case platform::ChildProcess::WaitEnd::kEnded:
        Argument(2).AssignInt(exit_code);
        return kExecEnded;
      // When the script's stop flag ends the wait, the child keeps running and the variable is not
      // changed.
      case platform::ChildProcess::WaitEnd::kStopped: return kExecRunsOn;
      case platform::ChildProcess::WaitEnd::kTimedOut: break;
    }
    // After a timeout the third argument acts as the flag: 0 leaves the child running, and any
    // other value kills it. In both cases the variable keeps its value.
    if (Argument(2).GetInt() == 0) return kExecRunsOn;
    child->Kill();
    return kExecKilled;
  }
};

// "GetMemInfo(" (working set, peak working set, page file, peak page file).
class TagGetMemInfo : public ArgsStatement {
 public:
  explicit TagGetMemInfo(const StatementBuild& b) : ArgsStatement(b) {}
  int32_t Execute() override {
    const platform::MemoryCounters c = platform::ReadMemoryCounters();
    // The working set is also the statement's result.
    const int32_t working = ClampMemoryCounter(c.workingSetKib, "working set");
    Argument(0).AssignInt(working);
    Argument(1).AssignInt(ClampMemoryCounter(c.peakWorkingSetKib, "peak working set"));
    Argument(2).AssignInt(ClampMemoryCounter(c.pageFileKib, "page file"));
    Argument(3).AssignInt(ClampMemoryCounter(c.peakPageFileKib, "peak page file"));
    return working;
  }
};

}  // namespace

void RegisterSystemStatements() {
  engine::StatementRegistry& r = engine::Statements();
  r.Register("DispInfo(", &BuildStatement<TagDispInfo>);
  r.Register("SetDispColor(", &BuildStatement<TagSetDispColor>);
  r.Register("Exec(", &BuildStatement<TagExec>);
  r.Register("GetMemInfo(", &BuildStatement<TagGetMemInfo>);
}

}  // namespace services
