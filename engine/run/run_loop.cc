// The run loops: Run for a main script, RunSub for a script function.
#include <cstdio>
#include <new>
#include <string>

#include "engine/run/line_random.h"
#include "engine/run/run_observer.h"
#include "engine/run/run_stores.h"
#include "engine/script/control_flow.h"
#include "engine/script/run_fault.h"
#include "engine/script/tel_basic.h"
#include "frame/cpu_load.h"
#include "frame/log.h"
#include "platform/clock.h"
#include "platform/memory_reserve.h"
#include "platform/thread_id.h"

namespace engine {
namespace {

std::atomic<RunObserver*> run_observer{nullptr};

// The run loops start on a 64-byte boundary: their hot paths keep the
// same place in the processor's decoded-instruction windows whatever code
// comes before them in the program (a 32-byte shift moved the integer loop
// by 3 %).
//
// The step of a statement is inlined into both loops whatever the
// compiler's estimate of its size: a call per statement costs the loops
// their speed.
#if defined(__GNUC__)
#define VTTEL_RUN_LOOP_ALIGN __attribute__((aligned(64)))
#define VTTEL_RUN_STEP_INLINE __attribute__((always_inline)) inline
#else
#define VTTEL_RUN_LOOP_ALIGN
#define VTTEL_RUN_STEP_INLINE inline
#endif

// After a run: every variable that holds a map gives it back (integer 0),
// except keep (a function's "_retVal", which its caller takes).
void ReleaseMapVariables(const OwnedList<TagVar>& variables, const TagVar* keep = nullptr) {
  for (TagVar* v : variables) {
    if (v != nullptr && v != keep && v->kind == kVarMap) {
      uint8_t read_only = v->readOnly;
      v->readOnly = 0;
      v->AssignInt(0);
      v->readOnly = read_only;
    }
  }
}

// Gives back the maps of a whole run: the script's variables and those of
// its functions and their parameters (a run ended by a fault left some there).
void ReleaseRunMaps(TagTelBasic& script) {
  ReleaseMapVariables(script.allVariables);
  // A map a function's run left in its "_retVal" and nobody took (a
  // timer's function) is given back with the run's other maps.
  for (TagTelBasic* f : script.functions) {
    if (f == nullptr) continue;
    ReleaseMapVariables(f->allVariables);
    for (int32_t i = 0; i < kMaxParams; ++i) {
      if (f->params(i).kind == kVarMap) f->params(i).AssignInt(0);
    }
  }
}

// The arguments and Execute of one statement: its result. Memory that
// cannot be had for the statement's data ends the line's run: the loops
// turn std::bad_alloc into a RunFault naming their current statement.
inline int32_t ExecuteStatement(TagOper& s) {
  if (!s.argExpressions.empty()) s.RunArgs();
  return s.ExecuteNow();
}

// The fast path's start at s, which may only pass control on: the landing
// of its jumps, "_retVal" getting their 0 where the landing may read it.
inline TagOper* PassJumpsFast(TagOper* s, TagVar& ret_val) {
  if (s == nullptr || s->passesOn == 0) return s;
  TagOper* landing = s->jumpLanding;
  if (landing == nullptr || landing->writesRetValFirst == 0) ret_val.AssignInt(0);
  return landing;
}

// The fast path: statements through their run entries, each named by the
// one store of the loops (index), while the attention word stays down.
// Returns the statement run last; next is the one after it (null: the
// list's end, or a return when frame.returned). Out of line: its loop
// keeps everything it touches in registers.
[[gnu::noinline]] TagOper* RunFast(TagOper* s, RunFrame& frame, std::atomic<int32_t>& index,
                                   const RunAttention& attention, TagOper*& next) {
  for (;;) {
    index.store(s->statementIndex, std::memory_order_relaxed);
    TagOper* const after = s->runEntry(*s, frame);
    frame.previous = s;
    if (after == nullptr || attention.Raised()) [[unlikely]] {
      next = after;
      return s;
    }
    s = after;
  }
}

// "_retVal" as the statement run last leaves it for the statement after it
// by its Next (the links, not the jumps): a plain statement whose fast
// path left its write out, the statement reached writing first, writes it.
// (The statements its Next passes write their own 0.)
inline void SettleResult(const TagOper& last, int32_t result, TagVar& ret_val) {
  if (last.plainResult != 0) ret_val.AssignInt(result);
}

// As SettleResult, for a run that ends in the statement after last: the
// passed jumps' 0 when its Next passes control on.
inline void SettleBeforeFault(TagOper& last, int32_t result, TagVar& ret_val) {
  if (last.plainResult == 0) return;
  const TagOper* target = last.nextFrom != NextFrom::kNext ? last.fixedNext : last.Next();
  ret_val.AssignInt(target != nullptr && target->passesOn != 0 ? 0 : result);
}

bool IsCall(const TagOper* s) { return s != nullptr && s->kindLetter == kKindCall; }

// The observer that is shown each statement of the line, null: none.
RunObserver* StepObserver(int32_t line_no) {
  RunObserver* observer = GetRunObserver();
  return observer != nullptr && observer->WatchesSteps(line_no) ? observer : nullptr;
}

// The jumps of a script's list, resolved before its first run (the list is
// linked and complete by then).
void ResolveJumpsOnce(TagTelBasic& script) {
  if (script.jumpsResolved != 0) return;
  ResolveJumps(script.statements, script.allVariables.at(kRetValIndex));
  script.jumpsResolved = 1;
}

}  // namespace

// One statement of a run loop, as Run and RunSub run it while they attend
// or an observer shows each statement: the breakpoint and the step wait
// while the loop attends, the statement and its result, then the attention
// check and the timers. The loop itself names the statement (its index,
// the observer) before the step and takes its own jumps after it; the
// fast path (RunFast) shares the frame. One object per loop, on the line's
// thread.
struct TagTelBasic::RunStep {
  // What the step tells its loop.
  enum class End {
    kReturned,  // the statement was a return: the loop ends, at stays
    kPassed,    // nothing to attend to: the loop goes on at `at` at once
    kAttended,  // at = the next statement; the loop looks at its flags
  };

  TagTelBasic& main;  // the line's script: step mode, attention word, timers
  const bool jump;    // no observer: the statements that only pass control
                      // on are jumped over, and the fast path runs
  bool attend;        // the statement gets the whole treatment
  RunFrame frame;     // "_retVal" of the script the loop runs, the previous statement

  VTTEL_RUN_STEP_INLINE End Run(TagOper& s, int32_t& result, TagOper*& at) {
    s.previousExecuted = frame.previous;
    if (attend) {
      if (s.IsBreakpoint()) {
        main.stepMode.store(1);
        main.stepRelease_.store(0);
      }
      if (main.stepMode.load(std::memory_order_relaxed)) main.WaitStep();
    }
    TagVar& ret_val = *frame.retVal;
    if (s.plainResult != 0) {
      result = s.ExecuteNow();
      ret_val.AssignInt(result);
    } else {
      result = ExecuteStatement(s);
      StoreRunResult(s, result, ret_val);
      if (s.kindLetter == kKindReturn) return End::kReturned;
    }
    frame.previous = &s;
    attend = main.attention.Raised() && main.Attend();
    if (!attend) {
      at = jump ? FollowingStatement(s, ret_val) : s.Next();
      return End::kPassed;
    }
    return Attended(s, at);
  }

  // The fast path from at until a return (kReturned, result its result),
  // the list's end or the attention word raised with something to attend
  // to (kAttended: at = the Next of the statement run last, whose result
  // is settled).
  VTTEL_RUN_STEP_INLINE End RunFastPath(std::atomic<int32_t>& index, int32_t& result,
                                        TagOper*& at) {
    TagOper* next = nullptr;
    TagOper& last = *RunFast(at, frame, index, main.attention, next);
    result = frame.result;
    if (frame.returned) return End::kReturned;
    at = next;
    attend = main.attention.Raised() && main.Attend();
    if (!attend) return End::kPassed;
    SettleResult(last, result, *frame.retVal);
    return Attended(last, at);
  }

  // After a statement s when the loop attends: the timers, then s's Next.
  End Attended(TagOper& s, TagOper*& at) {
    auto* timers = static_cast<ScriptTimers*>(main.store(StoreSlot::kTimers));
    if (timers != nullptr && timers->HasTimers()) timers->Tick(main);
    at = s.Next();
    return End::kAttended;
  }

  // On a fault in statement s (the fast path's, the one after the last
  // run): "_retVal" as it was before s, which never touches it before it
  // writes it.
  void SettleBeforeFault(const TagOper* s) {
    if (jump && s != nullptr && s->writesRetValFirst != 0 && frame.previous != nullptr) {
      engine::SettleBeforeFault(*frame.previous, frame.result, *frame.retVal);
    }
  }
};

void SetRunObserver(RunObserver* observer) { run_observer.store(observer); }

RunObserver* GetRunObserver() { return run_observer.load(); }

bool TagTelBasic::QuitConditionSlow() const {
  const TagTelBasic* s = owner != nullptr ? owner : this;
  if (s->IsQuit()) return true;
  if (s->reloadRequest_.load(std::memory_order_relaxed) != 0 && s->IsReloadPending()) return true;
  const TagTelBasic* env = s->environment;
  return env != nullptr && (env->IsQuit() || env->IsReloadPending());
}

bool TagTelBasic::LineStopping() const {
  const TagTelBasic* context = GetRunContext();
  if (context->stopped_.load(std::memory_order_relaxed) != 0) return true;
  if (context->call != nullptr && context->call->stopFlag.load(std::memory_order_relaxed) != 0) {
    return true;
  }
  return QuitCondition();
}

bool TagTelBasic::KeepsAttention() const {
  if (quitRequest_.load(std::memory_order_relaxed) != 0 ||
      reloadRequest_.load(std::memory_order_relaxed) != 0 ||
      endRun_.load(std::memory_order_relaxed) != 0 ||
      stopped_.load(std::memory_order_relaxed) != 0 ||
      stepMode.load(std::memory_order_relaxed) != 0) {
    return true;
  }
  // A child looks at its environment's requests, a disconnect handler at
  // the call state: neither raises the word, so they keep it raised.
  if (environment != nullptr || onDisconnIndex_ > 0 || call == nullptr) return true;
  if (attention.HasBreakpoints()) return true;
  const auto* timers = static_cast<const ScriptTimers*>(store(StoreSlot::kTimers));
  return timers != nullptr && timers->HasTimers();
}

bool TagTelBasic::Attend() {
  attention.Lower();
  if (!KeepsAttention()) return false;
  attention.Raise();
  return true;
}

int32_t TagTelBasic::Run() {
  caller_ = nullptr;
  if (initResult != 0) return -1;
  SeedLineRandom(platform::GetClock().TickCount());
  RunObserver* observer = GetRunObserver();
  if (observer != nullptr) observer->SetLineStatus(lineNo, "运行");
  if (!isChild) {
    frame::LogMsgF("%d Run: tId:[0x%x], '%s'", lineNo, platform::CurrentThreadId(),
                   sourcePath.c_str());
    runError_.clear();
    for (size_t i = 0; i < static_cast<size_t>(StoreSlot::kCount); ++i) {
      if (ScriptStore* s = store(static_cast<StoreSlot>(i))) s->OnRunStart();
    }
  }
  ResolveJumpsOnce(*this);
  stopped_.store(0);
  endRun_.store(0);
  if (statementCount() == 0) {
    stopped_.store(1);
    endRun_.store(1);
  } else {
    current_ = statements.at(0);
  }
  if (call != nullptr) {
    call->stopFlag.store(0);
    if (!isChild) call->callState.store(kCallNone);
  }
  notRunning_.store(0);
  quitRequest_.store(0);
  int32_t result = 0;
  try {
    try {
      RunStatements(result);
    } catch (const std::bad_alloc&) {
      throw RunFault(RunFaultKind::kMemory, *this, current_);  // RunStatements set current_
    }
  } catch (const RunFault& fault) {
    // The one way a line's run ends with an error: the run ends as any run
    // does, a child's fault goes on to its parent, and the line's own run
    // reports it.
    EndRun(observer);
    if (isChild) throw;
    ReportFault(fault);
    return result;
  }
  EndRun(observer);
  return result;
}

VTTEL_RUN_LOOP_ALIGN void TagTelBasic::RunStatements(int32_t& result) {
  RunObserver* observer = StepObserver(lineNo);
  // The first statement, and every one after the attention word was found
  // raised, gets the whole treatment; the others only what they need (the
  // fast path while no observer shows each statement: the statements that
  // only pass control on are jumped over; breakpoints and steps keep the
  // word raised, so they see every one).
  RunStep step{*this, observer == nullptr, /*attend=*/true,
               RunFrame{allVariables.at(kRetValIndex)}};
  attention.Raise();
  // The loop follows its own pointer; currentIndex names the statement
  // running (and the statement of a fault).
  TagOper* at = current_;
  try {
    for (;;) {
      if (step.attend || at == nullptr) {
        if (endRun_.load(std::memory_order_relaxed) != 0) break;
        if (at == nullptr) {
          // Off the end: the list starts again, unless the line is quitting
          // (also when a reload's handler ran off its end: no restart spin).
          if (quitRequest_.load(std::memory_order_relaxed) || QuitCondition()) break;
          at = statements.at(0);
          continue;
        }
        if (call == nullptr) {
          frame::LogMsg2("pVtCall==NULL");
          break;
        }
      }
      RunStep::End end;
      if (!step.attend && step.jump) {
        end = step.RunFastPath(currentIndex, result, at);
      } else {
        TagOper& s = *at;
        currentIndex.store(s.statementIndex, std::memory_order_relaxed);
        if (observer != nullptr)
          observer->OnStepMain(*this, s.statementIndex, s.sourceText, lineNo);
        end = step.Run(s, result, at);
      }
      if (end == RunStep::End::kReturned) break;
      if (end == RunStep::End::kPassed) continue;
      const bool in_quit_handler = handlerState_ == HandlerState::kInSysQuitHandler;
      if (onSysQuitIndex_ > 0 && !in_quit_handler && QuitCondition()) {
        if (IsReloadPending()) {
          call->TraceLog("IsReload..., quitindex=" + std::to_string(onSysQuitIndex_));
        }
        at = statements.at(onSysQuitIndex_);
      } else if (onSysQuitIndex_ <= 0 && QuitCondition()) {
        frame::LogMsg2("sysQuitIndex<=0");
        break;
      } else if (onDisconnIndex_ > 0 && !in_quit_handler &&
                 call->callState.load(std::memory_order_relaxed) == kCallReleased) {
        at = statements.at(onDisconnIndex_);
      }
    }
  } catch (const std::bad_alloc&) {
    current_ = statements.at(currentIndex.load(std::memory_order_relaxed));
    step.SettleBeforeFault(current_);
    throw;
  }
  current_ = at;
}

void TagTelBasic::EndRun(RunObserver* observer) {
  ReleaseRunMaps(*this);
  if (isChild && call != nullptr &&
      call->callState.load(std::memory_order_relaxed) == kCallReleasedHandled) {
    call->callState.store(kCallReleased);
  }
  notRunning_.store(1);
  if (!isChild && observer != nullptr) observer->SetLineStatus(lineNo, "已停止");
  // A child's prints go to its parent's output, which stays open for the
  // parent's run: only the line's own script closes it.
  if (!isChild) {
    if (auto* print = static_cast<PrintOutput*>(store(StoreSlot::kPrint))) print->Close();
  }
}

void TagTelBasic::ReportFault(const RunFault& fault) {
  // The run's maps are given back by now; should even the log line find no
  // memory, the text still reaches stderr.
  try {
    runError_ = fault.what();
    frame::LogAlways(runError_);
  } catch (const std::bad_alloc&) {
    std::fputs(fault.what(), stderr);
    std::fputc('\n', stderr);
  }
  // The data of the run is given back: the program holds its memory
  // reserve again when it can.
  if (fault.kind() == RunFaultKind::kMemory) platform::ReplenishMemoryReserve();
}

VTTEL_RUN_LOOP_ALIGN int32_t TagTelBasic::RunSub(TagTelBasic* calling) {
  caller_ = calling;
  if (initResult != 0) return -1;
  TagTelBasic* main = owner != nullptr ? owner : this;
  ResolveJumpsOnce(*this);
  // The function's own flags, polled relaxed like every stop flag: plain
  // stores (a call is frequent).
  TagOper* const first = statements.at(0);
  stopped_.store(first == nullptr ? 1 : 0, std::memory_order_relaxed);
  lineNo = main->lineNo;
  call = main->call;
  currentIndex.store(0, std::memory_order_relaxed);
  quitRequest_.store(0, std::memory_order_relaxed);
  RunObserver* observer = StepObserver(lineNo);
  TagVar& ret_val = *allVariables.at(kRetValIndex);
  // currentIndex is -1 again however the function's run ends.
  struct IndexReset {
    std::atomic<int32_t>& index;
    ~IndexReset() { index.store(-1, std::memory_order_relaxed); }
  } index_reset{currentIndex};
  // The whole treatment while the line's attention word is raised
  // (whoever needs the loops raises it, and it stays raised while a
  // breakpoint or step mode holds, so a call need not raise it), from the
  // first statement on; the fast path without observer, the opening "{"
  // passed over too.
  RunStep step{*main, observer == nullptr, main->attention.Raised(), RunFrame{&ret_val}};
  try {
    // As in Run: a pointer of the loop's own, currentIndex per statement.
    TagOper* at = first;
    if (step.jump && !step.attend) at = PassJumpsFast(at, ret_val);
    int32_t result = 0;
    while (stopped_.load(std::memory_order_relaxed) == 0 && call != nullptr && at != nullptr) {
      RunStep::End end;
      if (!step.attend && step.jump) {
        end = step.RunFastPath(currentIndex, result, at);
      } else {
        TagOper& s = *at;
        currentIndex.store(s.statementIndex, std::memory_order_relaxed);
        if (observer != nullptr) {
          observer->OnStepSub(*this, s.statementIndex, s.sourceText, lineNo, IsCall(&s),
                              IsCall(step.frame.previous));
        }
        end = step.Run(s, result, at);
      }
      if (end == RunStep::End::kReturned) break;
      if (end == RunStep::End::kPassed) continue;
      if (call == nullptr) break;
      if (QuitCondition() && main->handlerState_ != HandlerState::kInSysQuitHandler) break;
      if (main->onDisconnIndex_ > 0 &&
          call->callState.load(std::memory_order_relaxed) == kCallReleased) {
        break;
      }
    }
    current_ = at;
  } catch (const std::bad_alloc&) {
    current_ = statements.at(currentIndex.load(std::memory_order_relaxed));
    step.SettleBeforeFault(current_);
    throw RunFault(RunFaultKind::kMemory, *this, current_);
  }
  // "_retVal" keeps its value, a map too: the call statement copies it out
  // and then gives the function's reference back (whoever else runs a
  // function takes it the same way; the main run's end gives back what is
  // left). The others give theirs back: none holds one while this thread
  // took no map reference since they last did.
  const MapReferencePoint now = MapReferencesTaken();
  if (now != mapsGivenBack_) {
    ReleaseMapVariables(allVariables, &ret_val);
    mapsGivenBack_ = now;
  }
  return 0;
}

}  // namespace engine
