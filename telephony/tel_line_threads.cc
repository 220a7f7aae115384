#include "telephony/tel_line_threads.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/compile/error_entries.h"

#include "frame/cpu_gate.h"
#include "frame/cpu_load.h"
#include "frame/log.h"
#include "frame/monitor.h"
#include "platform/clock.h"
#include "platform/message_service.h"

namespace telephony {
namespace {

constexpr int32_t kRunModeLine = 1;
// A run thread waiting for the started flag looks at the flags this often
// besides the rings of SetStarted and SetHalt.
constexpr uint32_t kStartedLookMs = 3600000;

std::atomic<int32_t> g_loaded_lines{0};

bool Sleep(uint32_t ms, const LineRunFlags& flags) {
  return platform::GetClock().Sleep(ms, &flags.halt) && !flags.halt.load();
}

// A new main script of the line from its script file, run mode 1, which
// the line reloads.
std::shared_ptr<engine::TagTelBasic> CompileFor(TagTelLine& line) {
  auto script = std::make_shared<engine::TagTelBasic>(line.ScriptFile(), line.lineNo(),
                                                      &line.call(), kRunModeLine, nullptr);
  script->SetReloadable(true);
  return script;
}

// Tells the operator that the line's script did not compile and its first
// errors: "0: demo.vts did not compile (2 errors, all in errmsg0.txt); the
// line does not run.", then "0: [Error]demo.vts(3): ..." for each.
void TellCompileErrors(const TagTelLine& line, const engine::TagTelBasic& script) {
  const int32_t n = line.lineNo();
  const int32_t count = script.compileState.errorCount;
  char head[600];
  std::snprintf(
      head, sizeof head, "%d: %s did not compile (%d error%s, all in %s); the line does not run.",
      n, line.ScriptFile().c_str(), count, count == 1 ? "" : "s", engine::ErrorFileName(n).c_str());
  platform::TellOperator(head);
  std::vector<std::string> errors;
  if (const auto entries = engine::ErrorFileEntries(n)) {
    for (const std::string& entry : *entries) {
      if (errors.size() < kToldCompileErrors && engine::IsMessageEntry(entry)) {
        errors.push_back(entry);
      }
    }
  }
  engine::TellErrorEntries(errors, std::to_string(n) + ": ");
}

void ReportCompileFailure(const TagTelLine& line, const engine::TagTelBasic& script) {
  if (script.initResult == 0) return;
  frame::SetLineStatus(line.lineNo(), kLoadFailedStatus);
  TellCompileErrors(line, script);
}

// Releases the line's call as the script's "Hangup(" does when the ended
// run left it connected; true when it did.
bool ReleaseConnectedCall(TagTelLine& line) {
  TagVtCall& call = line.call();
  if (call.callState.load() != engine::kCallConnected) return false;
  call.Hangup();
  return true;
}

void RunLoop(TagTelLine& line, std::shared_ptr<LineRunFlags> flags,
             std::shared_ptr<engine::TagTelBasic> script) {
  const int32_t n = line.lineNo();
  for (;;) {
    frame::WriteRawLogF("pBasic->initRet=%d", script->initResult);
    if (script->initResult != 0) return;
    if (!flags->WaitStarted()) return;
    if (!Sleep(static_cast<uint32_t>(n % 10) * kRunStaggerMs, *flags)) return;
    if (!WaitCpuQuiet(kRunGateTries, kRunGateMs, flags->halt)) return;
    script->Run();
    if (script->reloadRequest().load() == 0 || !script->reloadable()) {
      // No run follows on this script: the call in progress is given up,
      // so the far end is not left connected to a line nobody serves.
      const bool released = ReleaseConnectedCall(line);
      if (script->runError().empty() || script->IsQuit()) {
        if (released) {
          frame::LogAlwaysF(
              "%d: the line's run has ended with its call connected; "
              "the call is released.",
              n);
        }
        return;
      }
      // A fault ended the run (logged by the run): the line runs its script
      // again, ready for the next call.
      if (!Sleep(kFaultRestartPauseMs, *flags)) return;
      continue;
    }
    if (!Sleep(kReloadPauseMs, *flags)) return;
    if (!WaitCpuQuiet(kRunGateTries, kRunGateMs, flags->halt)) return;
    // The old script goes when its last reader lets go of it.
    line.TakeScript();
    script.reset();
    script = CompileFor(line);
    line.SetScript(script);
    ReportCompileFailure(line, *script);
    frame::WriteRawLogF("LineRunThread: %d.", n);
  }
}

// The count of loaded lines; no progress print (the standard streams are
// the operator's).
void CountLoaded() { ++g_loaded_lines; }

// Compiles and attaches the script; false when the thread must end at once.
bool LoadScript(TagTelLine& line, const std::shared_ptr<LineRunFlags>& flags) {
  const int32_t n = line.lineNo();
  const std::string file = line.ScriptFile();
  try {
    auto script = CompileFor(line);
    line.SetScript(script);
    frame::WriteRawLogF("%d: new TagTelBasic(%s) OK. ret=%d", n, file.c_str(), script->initResult);
    frame::LogMsgF("%d: new TagTelBasic(%s) OK. ret=%d", n, file.c_str(), script->initResult);
    ReportCompileFailure(line, *script);
    if (script->initResult == 0 && !flags->halt.load()) {
      // The run thread holds the script only in RunLoop, which lets go of it
      // at a reload.
      line.runThread().Start(
          "line run " + std::to_string(n), platform::kLineThreadStackBytes,
          [&line, flags, script]() mutable { RunLoop(line, flags, std::move(script)); });
    }
  } catch (const std::exception& e) {
    platform::ShowMessage(e.what(), "加载脚本错误...", platform::MessageIcon::kError);
    frame::LogAlways(e.what());
    return false;
  } catch (...) {
    platform::ShowMessage("TagTelDrive::LineLoadThread()", "Error", platform::MessageIcon::kError);
  }
  return true;
}

void LoadLoop(TagTelLine& line, std::shared_ptr<LineRunFlags> flags) {
  const int32_t n = line.lineNo();
  frame::SetLineScript(n, line.ScriptFile());
  frame::SetLineStatus(n, kLoadingStatus);
  frame::LogMsgF("%d Loading...", n);
  frame::WriteRawLogF("%d Loading...", n);
  if (n != 0 && !WaitCpuQuiet(kCompileGateTries, kCompileGateMs, flags->halt)) return;
  if (flags->halt.load()) return;
  if (!LoadScript(line, flags)) return;
  CountLoaded();
  frame::WriteRawLogF("%d Loaded.", n);
}

}  // namespace

bool StartLineLoad(TagTelLine& line, std::shared_ptr<LineRunFlags> flags) {
  return line.loadThread().Start("line load " + std::to_string(line.lineNo()),
                                 platform::kLineThreadStackBytes,
                                 [&line, flags] { LoadLoop(line, flags); });
}

void ResetLoadedLineCount() { g_loaded_lines.store(0); }
int32_t LoadedLineCount() { return g_loaded_lines.load(); }

void LineRunFlags::SetStarted(bool on) {
  started.store(on);
  if (on) changed_.Ring();
}

void LineRunFlags::SetHalt(bool on) {
  halt.store(on);
  if (!on) return;
  changed_.Ring();
  platform::WakeStopSleepers();
}

bool LineRunFlags::WaitStarted() {
  for (;;) {
    const uint32_t seen = changed_.Count();  // before the look: no ring is missed
    if (halt.load()) return false;
    if (started.load()) return true;
    changed_.WaitFor(seen, kStartedLookMs);
  }
}

bool WaitCpuQuiet(int tries, int ms, const std::atomic<bool>& stop) {
  const frame::CpuGatePass pass =
      frame::ProcessCpuGate().Wait(static_cast<int64_t>(tries) * 10, &stop);
  if (pass.exit == frame::CpuGateExit::kStopped) return false;
  if (pass.exit == frame::CpuGateExit::kGaveUp) return !stop.load();
  return ms <= 0 || platform::GetClock().Sleep(static_cast<uint32_t>(ms), &stop);
}

}  // namespace telephony
