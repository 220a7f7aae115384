/*
 * Drives the script run loop by appending statements that run test lambdas to a script built on an
 * empty file, then checks what each run left behind: the value Run returns, the return variable,
 * statement targets, the call's state and what the observer recorded. The fixture installs a
 * recording observer and a fake clock, and makes a temporary directory current before it writes
 * "empty.vts" and builds the script. Handlers are wired by handing a statement's index to the
 * script, and they are entered when a statement sets quit or releases the call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/run/run_observer.h"
#include "engine/script/tel_basic.h"
#include "engine/value/map_table.h"
#include "platform/clock.h"
#include "platform/memory_reserve.h"
#include "tests/engine/map_check.h"
#include "tests/test_support.h"

namespace engine {
namespace {

// A statement that runs a test action and returns its result.
class ActionStatement : public TagOper {
 public:
  explicit ActionStatement(std::function<int32_t()> action) : action_(std::move(action)) {}
  int32_t Execute() override { return action_(); }

 private:
  std::function<int32_t()> action_;
};

// Records each line status as "line:status", the index of every main and sub statement stepped,
// and how many debug refreshes were asked for, so tests can compare whole sequences.
class RecordingObserver : public RunObserver {
 public:
  void SetLineStatus(int32_t line, std::string_view status) override {
    statuses.push_back(std::to_string(line) + ":" + std::string(status));
  }
  void OnStepMain(const TagTelBasic&, int32_t index, std::string_view, int32_t) override {
    steps.push_back(index);
  }
  void OnStepSub(const TagTelBasic&, int32_t index, std::string_view, int32_t, bool,
                 bool) override {
    sub_steps.push_back(index);
  }
  void RefreshDebugVars(const TagTelBasic&) override { ++refreshes; }
  std::vector<std::string> statuses;
  std::vector<int32_t> steps, sub_steps;
  int refreshes = 0;
};

class RunLoopTest : public MapCheckTest {
 protected:
  void SetUp() override {
    MapCheckTest::SetUp();
    SetRunObserver(&observer_);
    testing_support::WriteFile("empty.vts", "\n");
    call_.lineNo = 4;
    script_ = std::make_unique<TagTelBasic>("empty.vts", 4, &call_, 0, nullptr);
  }
  // Undoes SetUp in reverse order: the script goes first, then the observer is removed, then the
  // base check runs.
  void TearDown() override {
    script_.reset();
    SetRunObserver(nullptr);
    MapCheckTest::TearDown();
  }

  // Appends a statement of a kind running action.
  TagOper* Add(char kind, std::function<int32_t()> action) {
    // Append returns the new statement, so callers can give it a target or read its
    // statementIndex.
    return script_->Append(new ActionStatement(std::move(action)), kind, 0, "", "");
  }
  TagVar& RetVal() { return *script_->allVariables.at(kRetValIndex); }

  // Members are built in declaration order: cd_ reads dir_.path() and scoped_clock_ takes &clock_,
  // so each must follow the member it uses.
  testing_support::TempDir dir_;
  testing_support::ScopedChdir cd_{dir_.path()};
  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{&clock_};
  RecordingObserver observer_;
  LineCallBase call_;
  std::unique_ptr<TagTelBasic> script_;
};

TEST_F(RunLoopTest, RestartsAtTheEndUntilTheLineQuits) {
  int runs = 0;
  Add(kKindGeneral, [&] { return ++runs; });
  // Quit is set inside the third pass's second statement, so that statement's 7 is still the
  // result Run returns and the value left in the return variable.
  Add(kKindGeneral, [&] {
    if (runs == 3) script_->SetQuit(1);
    return 7;
  });
  EXPECT_EQ(script_->Run(), 7);
  EXPECT_EQ(runs, 3);  // ran off its end twice, then stopped after the statement
  EXPECT_EQ(RetVal().intValue, 7);
  EXPECT_EQ(observer_.statuses, (std::vector<std::string>{"4:运行", "4:已停止"}));
  EXPECT_EQ(observer_.steps, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(script_->notRunning().load(), 1);
}

TEST_F(RunLoopTest, ReturnEndsTheRunAndResultsFollowTheKind) {
  TagVar target, value_target;
  value_target.SetString("5.00");
  // The general statement's 3 lands in its target. The value statement's 99 is not what the return
  // variable shows: it holds the "5.00" preset in that statement's target.
  TagOper* g = Add(kKindGeneral, [] { return 3; });
  g->SetTarget(&target, nullptr);
  TagOper* v = Add(kKindValue, [] { return 99; });
  v->SetTarget(&value_target, nullptr);
  Add(kKindCall, [&] { return 42; });  // a call leaves "_retVal" as it is
  Add(kKindReturn, [] { return -5; });
  // Reaching this statement fails the test, so the return's -5 must end the run.
  Add(kKindGeneral, [] {
    ADD_FAILURE() << "ran after return";
    return 0;
  });
  EXPECT_EQ(script_->Run(), -5);
  EXPECT_EQ(target.intValue, 3);
  EXPECT_EQ(RetVal().ToText(), "5.00");  // the value statement's target
}

TEST_F(RunLoopTest, QuitJumpsToTheSysQuitHandlerOnce) {
  std::vector<std::string> trace;
  Add(kKindGeneral, [&] {
    trace.push_back("work");
    script_->SetQuit(1);
    return 0;
  });
  TagOper* handler = Add(kKindGeneral, [&] {
    trace.push_back("handler");
    // Marking the script as in its quit handler keeps the still-set quit from jumping back here,
    // so the run goes on to the cleanup statement.
    script_->SetHandlerState(HandlerState::kInSysQuitHandler);
    return 0;
  });
  script_->SetOnSysQuitIndex(handler->statementIndex);
  Add(kKindGeneral, [&] {
    trace.push_back("cleanup");
    return 0;
  });
  Add(kKindReturn, [] { return 0; });
  script_->Run();
  EXPECT_EQ(trace, (std::vector<std::string>{"work", "handler", "cleanup"}));
}

TEST_F(RunLoopTest, ReleasedCallJumpsToTheDisconnectHandler) {
  std::vector<std::string> trace;
  Add(kKindGeneral, [&] {
    trace.push_back("talk");
    call_.callState = kCallReleased;
    return 0;
  });
  TagOper* handler = Add(kKindGeneral, [&] {
    trace.push_back("disconn");
    // Moving the call to its handled state stops the run from entering the disconnect handler a
    // second time.
    call_.callState = kCallReleasedHandled;
    return 0;
  });
  script_->SetOnDisconnIndex(handler->statementIndex);
  Add(kKindReturn, [] { return 0; });
  script_->Run();
  EXPECT_EQ(trace, (std::vector<std::string>{"talk", "disconn"}));
}

TEST_F(RunLoopTest, MapVariablesAreReleasedAfterTheRun) {
  auto* m = new TagVar;
  m->SetName("m");
  script_->AddVariable(std::unique_ptr<TagVar>(m));
  Add(kKindGeneral, [&] {
    TagVar key;
    key.SetInt(1);
    m->Element(key)->SetInt(2);
    return 0;
  });
  Add(kKindReturn, [] { return 0; });
  script_->Run();
  // The run ends with m turned back into the integer 0, so the map it held does not outlive the
  // run.
  EXPECT_EQ(m->kind, kVarInt);
  EXPECT_EQ(m->intValue, 0);
}

// With the program's memory reserve given out, script data does not grow:
// a text, a new dictionary entry and a new dictionary each end the line's
// run with the log line, the data already there is given back, and the
// reserve is held again after the run.
TEST_F(RunLoopTest, ScriptDataDoesNotGrowWhileTheMemoryReserveIsOut) {
  // A reserve of 1 MiB is installed once. Each case gives it out inside its statement, and the run
  // must hold it again before the next case.
  ASSERT_TRUE(platform::InstallMemoryReserve(1 << 20));
  TagVar* m = nullptr;
  const std::pair<const char*, std::function<void()>> growths[] = {
      {"text", [&] { m->AssignString("a text that needs room of its own"); }},
      {"entry",
       [&] {
         TagVar key;
         key.SetInt(7);
         m->Element(key)->SetInt(2);
       }},
      {"dictionary", [&] { MapTable().NewMap(); }},
  };
  for (const auto& [what, grow] : growths) {
    SCOPED_TRACE(what);
    // Each case gets a new script and a new m. Assigning script_ destroys the one from the
    // previous case.
    script_ = std::make_unique<TagTelBasic>("empty.vts", 4, &call_, 0, nullptr);
    m = new TagVar;
    m->SetName("m");
    script_->AddVariable(std::unique_ptr<TagVar>(m));
    bool after = false;
    Add(kKindGeneral, [&] {
      TagVar key;
      key.SetInt(1);
      // m becomes a map before the reserve is given out, so the fault has data to hand back and m
      // ends as an integer.
      m->Element(key)->SetInt(1);  // a map the fault must give back
      platform::ReleaseMemoryReserve();
      grow();
      after = true;
      return 0;
    });
    Add(kKindReturn, [] { return 0; });
    script_->Run();
    EXPECT_FALSE(after);
    EXPECT_EQ(script_->runError(), "4 Run ended: out of memory [FILE=empty.vts:LINE=0:]");
    EXPECT_EQ(m->kind, kVarInt);
    EXPECT_FALSE(platform::MemoryLow());
  }
}

TEST_F(RunLoopTest, NoStatementsRunNothingAndUncompiledScriptsRefuse) {
  // An empty list returns 0. Once initResult is set to -2, the run refuses and returns -1.
  EXPECT_EQ(script_->Run(), 0);
  script_->initResult = -2;
  EXPECT_EQ(script_->Run(), -1);
}

TEST_F(RunLoopTest, FunctionLoopLeavesOnAReleasedCall) {
  // Built with script_ as its parent. The disconnect index is set on the main script, and the
  // released call ends the function's loop after its second statement: runs stays 1, its return
  // variable holds 11, and Run returns 0.
  auto function = std::make_unique<TagTelBasic>("empty.vts", "F", script_.get());
  int runs = 0;
  auto add = [&](TagTelBasic& s, char kind, std::function<int32_t()> action) {
    s.Append(new ActionStatement(std::move(action)), kind, 0, "", "");
  };
  add(*function, kKindGeneral, [&] { return ++runs; });
  add(*function, kKindGeneral, [&] {
    call_.callState = kCallReleased;
    return 11;
  });
  add(*function, kKindGeneral, [&] { return ++runs; });
  script_->SetOnDisconnIndex(1);
  EXPECT_EQ(function->RunSub(script_.get()), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(function->allVariables.at(kRetValIndex)->intValue, 11);
  EXPECT_EQ(function->caller(), script_.get());
  EXPECT_EQ(observer_.sub_steps, (std::vector<int32_t>{0, 1}));
}

// Runs without the fixture, so no observer is installed. The run goes on its own thread so the
// test can watch it wait.
TEST(RunLoopStep, BreakpointStopsAndStepRunsOneStatement) {
  testing_support::TempDir dir;
  testing_support::ScopedChdir cd(dir.path());
  testing_support::WriteFile("empty.vts", "\n");
  LineCallBase call;
  call.lineNo = 1;
  TagTelBasic script("empty.vts", 0, &call, 0, nullptr);
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    script.Append(new ActionStatement([&] { return ++ran; }), kKindGeneral, 0, "", "");
  }
  script.Append(new ActionStatement([] { return 0; }), kKindReturn, 0, "", "");
  // A breakpoint on statement 1 halts the run after one statement has run.
  script.statements.at(1)->SetBreakpoint(1);
  std::thread runner([&] { script.Run(); });
  // Waits until the run sits in its step wait after n statements: held
  // there, it runs no further statement until released.
  auto held_after = [&](int n) {
    // Polls up to 1000 times, 10 ms apart, and reads inStepWait only under stepWaitMutex. A count
    // that matches while the run is not yet waiting is not enough.
    for (int i = 0; i < 1000; ++i) {
      if (ran.load() == n) {
        platform::MutexLock lock(script.debugView.stepWaitMutex);
        if (script.debugView.inStepWait) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  EXPECT_TRUE(held_after(1));  // held before statement 1
  EXPECT_EQ(ran.load(), 1);
  script.ReleaseStep();        // "Step": exactly one statement
  EXPECT_TRUE(held_after(2));  // held before statement 2
  EXPECT_EQ(ran.load(), 2);
  // With step mode cleared, the run finishes the third statement and the return, so join
  // completes.
  script.stepMode = 0;  // "Run"
  runner.join();
  EXPECT_EQ(ran.load(), 3);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A reload whose "OnSysQuit(" handler runs off the end of the list ends the
// run instead of restarting the list for ever.
TEST(RunLoopReload, HandlerRunningOffTheEndEndsTheRun) {
  testing_support::TempDir dir;
  testing_support::ScopedChdir cd(dir.path());
  testing_support::WriteFile("empty.vts", "\n");
  LineCallBase call;
  call.lineNo = 2;
  TagTelBasic script("empty.vts", 0, &call, 0, nullptr);
  int first_runs = 0;
  script.Append(new ActionStatement([&] {
                  // After three passes this ends the run, so a loop that keeps restarting stops
                  // and fails the count check instead of hanging.
                  if (++first_runs > 3) script.RequestEndRun();  // a restart spin
                  script.SetReloadable(true);
                  script.SetReload(1);
                  return 0;
                }),
                kKindGeneral, 0, "", "");
  TagOper* handler = script.Append(new ActionStatement([&] {
                                     script.SetHandlerState(HandlerState::kInSysQuitHandler);
                                     return 0;
                                   }),
                                   kKindGeneral, 0, "", "");
  script.SetOnSysQuitIndex(handler->statementIndex);
  script.Run();
  // The handler ran off the end of the list and the run ended, so the first statement ran only
  // once.
  EXPECT_EQ(first_runs, 1);
}

}  // namespace
}  // namespace engine
