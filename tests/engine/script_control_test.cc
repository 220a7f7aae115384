// The script-control statements, compiled from real script files and run
// by the run loop: handlers, quit, "Exit(", "return(", script-function
// calls, "Eval(", "RunVts(", "SetRunVtsEnvt(", "RunLine(" and "Assert(".
//
// Scripts show their values through "SendMsg(" (messages are not part of
// this program): in this test binary it records its first argument's text,
// then acts by its second (1 asks the line to quit, 2 releases the call, 4
// counts a tick and yields, without recording; 5 records "maps+<n>", the
// maps made since the test began, instead) and returns its third.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/compile/control_compile.h"
#include "engine/compile/expression_hook.h"
#include "engine/run/run_stores.h"
#include "engine/run/script_control.h"
#include "engine/script/arguments.h"
#include "engine/script/script_cache.h"
#include "engine/script/statement_registry.h"
#include "engine/script/tel_basic.h"
#include "platform/clock.h"
#include "platform/message_service.h"
#include "platform/named_event.h"
#include "tests/engine/map_check.h"
#include "tests/test_support.h"

namespace engine {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;
using Notes = std::vector<std::string>;

// Second arguments of SendMsg that this test's statement acts on; any other value, such as 0, only
// records the first argument's text.
constexpr int32_t kActionQuit = 1;
constexpr int32_t kActionRelease = 2;
constexpr int32_t kActionTick = 4;
constexpr int32_t kActionCountMaps = 5;

// Recorded texts in order; the NoteStatement writes take notes_mutex, since some scripts here run
// on a thread of their own while the test thread waits.
std::mutex notes_mutex;
Notes notes;
// Raised by tick actions; atomic because the threaded test polls it while the script thread raises
// it.
std::atomic<int> ticks{0};
// Live map count taken in SetUp, so a maps+<n> note counts only the maps made by the current test.
size_t maps_at_start = 0;

// The test's build of SendMsg: it keeps the script and the compiled argument variables and reads
// the arguments at each run, not at build time.
class NoteStatement : public TagOper {
 public:
  NoteStatement(TagTelBasic* script, const std::vector<TagVar*>& args)
      : script_(script), args_(args) {}
  int32_t Execute() override {
    // The action is read first because both the choice of what to record and the after-effects
    // depend on it.
    const int32_t action = ArgInt(*args_[1]);
    if (action == kActionTick) {
      ++ticks;
      // The 1 ms sleep lets the thread that waits on ticks run between passes of the script's
      // loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else if (action == kActionCountMaps) {
      std::lock_guard<std::mutex> lock(notes_mutex);
      // Example: with 1 map live at SetUp and 3 live now, LiveMaps() minus maps_at_start is 2,
      // noted as maps+2.
      notes.push_back("maps+" + std::to_string(MapTable().LiveMaps() - maps_at_start));
    } else {
      std::lock_guard<std::mutex> lock(notes_mutex);
      notes.push_back(ArgConvertedText(*args_[0]));
    }
    // Quit and release are applied after recording, so the note is kept even when the run leaves
    // its flow at once.
    if (action == kActionQuit) script_->GetRunContext()->SetQuit(1);
    if (action == kActionRelease) script_->GetRunContext()->call->callState = kCallReleased;
    // The third argument is the statement's value, so r = SendMsg(x, 0, 8, 0) sets r to 8.
    return ArgInt(*args_[2]);
  }

 private:
  TagTelBasic* script_;
  std::vector<TagVar*> args_;
};

// Factory registered for SendMsg( in SetUp; it leaves the error string untouched because this
// build has no failing case.
TagOper* BuildNote(const StatementBuild& build, std::string*) {
  return new NoteStatement(build.script, build.args);
}

// A call object that keeps its error-log lines.
class RecordingCall : public LineCallBase {
 public:
  // Keeping the lines lets the Assert test compare the exact text written to the error log.
  void ErrorLog(std::string_view text) override { errors.emplace_back(text); }
  std::vector<std::string> errors;
};

// The text form of a map {1: first} or {1: first, 2: second} as a script
// shows it.
std::string MapText(int32_t first, const int32_t* second = nullptr) {
  // The map is built through TagVar so the expected text comes from the same ToText a script value
  // uses, not from a hand-written format.
  TagVar m, key;
  key.SetInt(1);
  m.Element(key)->SetInt(first);
  if (second != nullptr) {
    key.SetInt(2);
    m.Element(key)->SetInt(*second);
  }
  std::string text = m.ToText();
  // Released so the fixture's map check finds nothing left behind by this helper.
  m.ReleaseMap();
  return text;
}

// index -> next of every statement.
std::vector<int32_t> NextLinks(const TagTelBasic& script) {
  // Each entry is the statementIndex of the next statement, or -1 at the end; comparing two
  // snapshots shows whether any link was rewired.
  std::vector<int32_t> links;
  for (const TagOper* s : script.statements) {
    links.push_back(s->next != nullptr ? s->next->statementIndex : -1);
  }
  return links;
}

// Each test runs in a fresh temporary directory with a fake clock and a recording message service,
// set up by the member initializers in declaration order and undone in reverse order when the
// fixture ends.
class ScriptControlTest : public MapCheckTest {
 protected:
  void SetUp() override {
    MapCheckTest::SetUp();
    // The static makes the registration happen once per process; every later SetUp sees the result
    // of the first attempt.
    static const bool registered = Statements().Register("SendMsg(", &BuildNote);
    ASSERT_TRUE(registered) << "\"SendMsg(\" has another factory in this program";
    RegisterStatementCompiler();
    RegisterScriptControlStatements();  // again: another test may have swapped the call factory
    // Cleared so no compiled script from an earlier test is reused by file name.
    ScriptCache().Clear();
    notes.clear();
    ticks = 0;
    maps_at_start = MapTable().LiveMaps();
    // Line number 3 is the one the Assert test expects in its error-log text, and the one whose
    // error file Compile shows.
    call_.lineNo = 3;
  }
  void TearDown() override {
    // Hooks a test may have set are reset so the next test starts without them.
    SetExitHandler(nullptr);
    SetLineCompiler(nullptr);
    SetExpressionCompiler(nullptr);
    MapCheckTest::TearDown();
  }

  // Compiles text as the file name (a main script of line 3, run mode 1).
  std::unique_ptr<TagTelBasic> Compile(const std::string& text, const char* name = "s.vts") {
    // Cleared before every compile because the cases of one test rewrite the same file name.
    ScriptCache().Clear();
    WriteFile(name, text);
    auto script = std::make_unique<TagTelBasic>(name, call_.lineNo, &call_, 1, nullptr);
    // On a failed compile the failure message shows the line's error file, or nothing when it
    // cannot be read.
    EXPECT_EQ(script->initResult, 0) << ReadFile(ErrorFileName(call_.lineNo)).value_or("");
    return script;
  }

  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{&clock_};
  platform::RecordingMessageService messages_;
  platform::ScopedMessageService scoped_messages_{&messages_};
  RecordingCall call_;
};

// --- the run loop with the handler statements ----------------------------------

TEST_F(ScriptControlTest, MainScriptRestartsAtItsEndUntilTheLineQuits) {
  // n reads as 0 on the first pass and counts 1, 2, 3 as the script restarts; at 3 the quit action
  // stops the restart and Run gives 8, the third argument of that SendMsg.
  auto script = Compile(
      "n = n + 1\n"
      "SendMsg(n, 0, 0, 0)\n"
      "if(n == 3)\n"
      "{\n"
      "SendMsg(\"quit\", 1, 8, 0)\n"
      "}\n");
  EXPECT_EQ(script->Run(), 8);
  EXPECT_EQ(notes, (Notes{"1", "2", "3", "quit"}));
}

// One handler case: the dial result set before the run, the expected notes, Run's result and the
// call's state afterwards.
struct HandlerCase {
  const char* label;
  const char* script;
  int32_t lastCallResult;
  Notes notes;
  int32_t result;
  int32_t callState;  // after the run
};

// In the first case IsSysQuit sets q to 0 before the quit request and to 1 inside the handler; the
// handler's own quit action does not re-enter it, so cleanup still runs and Run gives 5.
TEST_F(ScriptControlTest, HandlersAreEnteredOnceAndOnlyAboveIndexZero) {
  const HandlerCase cases[] = {
      {"a quit request jumps to OnSysQuit, which is not entered again",
       "q = 5\nIsSysQuit(q)\nSendMsg(q, 0, 0, 0)\nSendMsg(\"work\", 1, 0, 0)\n"
       "SendMsg(\"skipped\", 0, 0, 0)\nOnSysQuit()\nIsSysQuit(q)\nSendMsg(q, 1, 0, 0)\n"
       "SendMsg(\"cleanup\", 0, 0, 0)\nreturn(5)\n",
       0,
       {"0", "work", "1", "cleanup"},
       5,
       kCallNone},
      {"OnSysQuit at index 0 is no handler: the run ends",
       "OnSysQuit()\nSendMsg(\"work\", 1, 0, 0)\nSendMsg(\"skipped\", 0, 0, 0)\nreturn(5)\n",
       0,
       {"work"},
       0,
       kCallNone},
      {"a release jumps to OnDisconn, which gives the last dial result",
       "SendMsg(\"talk\", 2, 0, 0)\nSendMsg(\"skipped\", 0, 0, 0)\nr = OnDisconn()\n"
       "SendMsg(r, 0, 0, 0)\nreturn(r)\n",
       9,
       {"talk", "9"},
       9,
       kCallReleasedHandled},
      {"Close() is a disconnect handler too",
       "SendMsg(\"talk\", 2, 0, 0)\nSendMsg(\"skipped\", 0, 0, 0)\nClose()\nreturn(1)\n",
       0,
       {"talk"},
       1,
       kCallReleasedHandled},
      {"OnDisconn at index 0 is no handler",
       "OnDisconn()\nSendMsg(\"talk\", 2, 0, 0)\nSendMsg(\"after\", 0, 0, 0)\nreturn(1)\n",
       0,
       {"talk", "after"},
       1,
       kCallReleased},
      {"a release inside a function leaves the function, then OnDisconn",
       "function f(a)\n{\nSendMsg(\"in f\", 2, 0, 0)\nSendMsg(\"f goes on\", 0, 0, 0)\n}\n"
       "f(1)\nSendMsg(\"after the call\", 0, 0, 0)\nOnDisconn()\n"
       "SendMsg(\"disconn\", 0, 0, 0)\nreturn(2)\n",
       0,
       {"in f", "disconn"},
       2,
       kCallReleasedHandled},
  };
  for (const HandlerCase& c : cases) {
    SCOPED_TRACE(c.label);
    notes.clear();
    auto script = Compile(c.script);
    // The dial result that OnDisconn hands back when its handler is entered.
    script->SetLastCallResult(c.lastCallResult);
    EXPECT_EQ(script->Run(), c.result);
    EXPECT_EQ(notes, c.notes);
    // callState is atomic, so it is read through load().
    EXPECT_EQ(call_.callState.load(), c.callState);
  }
}

// Two runs of one compiled script: the first gives 9 and the second 0, so the dial result is
// handed out only once.
TEST_F(ScriptControlTest, OnDisconnGivesTheDialResultOnce) {
  auto script =
      Compile("SendMsg(\"talk\", 2, 0, 0)\nr = OnDisconn()\nSendMsg(r, 0, 0, 0)\nreturn(r)\n");
  script->SetLastCallResult(9);
  const uint64_t slept = clock_.SleptMillis();
  EXPECT_EQ(script->Run(), 9);
  EXPECT_EQ(script->Run(), 0);
  EXPECT_EQ(notes, (Notes{"talk", "9", "talk", "0"}));
  // Each entry into the OnDisconn handler adds kDisconnHandlerSleepMs to the fake clock's sleep
  // total, here once per run.
  EXPECT_EQ(clock_.SleptMillis() - slept, 2 * kDisconnHandlerSleepMs);
}

TEST_F(ScriptControlTest, QuitRequestFromAnotherThreadReachesOnSysQuit) {
  // The loop never ends by itself, so only a quit from the test thread leaves it; tick actions
  // record nothing, so the handler's note is the only one.
  auto script = Compile(
      "while(1)\n{\nSendMsg(\"tick\", 4, 0, 0)\n}\n"
      "OnSysQuit()\nSendMsg(\"handler\", 0, 0, 0)\nreturn(3)\n");
  int32_t result = 0;
  std::thread runner([&] { result = script->Run(); });
  // Waits up to about 2000 ms for three ticks, so a script that never starts fails the check below
  // instead of hanging the test.
  for (int i = 0; i < 2000 && ticks.load() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The quit request comes from the test thread while the runner thread is inside the loop.
  script->SetQuit(1);
  runner.join();
  EXPECT_GE(ticks.load(), 3);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(notes, (Notes{"handler"}));
}

TEST_F(ScriptControlTest, MapVariablesAreGivenBackAfterTheRun) {
  // m and k share one map, and f's t refers to it as well and adds key 2, so k shows {1: 5, 2: 6}.
  auto script = Compile(
      "m[1] = 5\nk = m\nfunction f(a)\n{\nt = a\nt[2] = 6\n}\nf(m)\nSendMsg(k, 0, 0, 0)\n"
      "return(0)\n");
  script->Run();
  const int32_t six = 6;
  EXPECT_EQ(notes, (Notes{MapText(5, &six)}));
  // After the run each of the map variables is reset to the integer 0.
  for (const char* name : {"m", "k"}) {
    TagVar* v = nullptr;
    script->FindVariable(name, &v);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, kVarInt) << name;
    EXPECT_EQ(v->intValue, 0) << name;
  }
  // The fixture checks that no map is left in the table.
}

// --- script-function calls ----------------------------------------------------

struct CallCase {
  const char* label;
  const char* script;
  Notes notes;
};

TEST_F(ScriptControlTest, CallsPassArgumentsByValueResult) {
  // Passed by address to MapText for the expected texts with two keys.
  const int32_t eight = 8;
  // In the recursion case down(4) adds 4, 3, 2 and 1 for a total of 10, and each call writes its
  // parameter back to the caller's n, so 0 reaches k. A SendMsg returning 5 runs first in the
  // failure cases, so a -1 or -2 seen afterwards can only come from the failed call.
  const CallCase cases[] = {
      {"a changed parameter changes the caller's variable; a literal is not written",
       "function inc(a)\n{\na = a + 1\n}\nx = 1\ninc(x)\nSendMsg(x, 0, 0, 0)\ninc(5)\n"
       "y = 5\nSendMsg(y, 0, 0, 0)\nreturn(0)\n",
       {"2", "5"}},
      {"a string result reaches the call's target and \"_retVal\"",
       "function s(a)\n{\nreturn(\"ab\")\n}\nv = s(1)\nSendMsg(v, 0, 0, 0)\ns(1)\n"
       "SendMsg(_retVal, 0, 0, 0)\nreturn(0)\n",
       {"ab", "ab"}},
      {"a map built in a function is handed to the caller",
       "function mk(a)\n{\nt[1] = a\nreturn(t)\n}\nr = mk(7)\nSendMsg(r, 0, 0, 0)\n"
       "r = mk(8)\nr[2] = 8\nSendMsg(r, 0, 0, 0)\nreturn(0)\n",
       {MapText(7), MapText(8, &eight)}},
      {"the call leaves no reference behind on the returned map",
       "function mk(a)\n{\nt[1] = a\nreturn(t)\n}\nr = mk(7)\nSendMsg(0, 5, 0, 0)\nr = 0\n"
       "SendMsg(0, 5, 0, 0)\nreturn(0)\n",
       {"maps+1", "maps+0"}},
      {"a map argument is shared and the parameter's reference given back",
       "function put(a)\n{\na[2] = 8\n}\nm[1] = 7\nput(m)\nSendMsg(m, 0, 0, 0)\nreturn(0)\n",
       {MapText(7, &eight)}},
      {"recursion: the parameter is its own argument",
       "total = 0\nfunction down(n)\n{\nif(n > 0)\n{\ntotal = total + n\nn = n - 1\ndown(n)\n}\n}\n"
       "k = 4\ndown(k)\nSendMsg(total, 0, 0, 0)\nSendMsg(k, 0, 0, 0)\nreturn(0)\n",
       {"10", "0"}},
      {"a function's variables give back their maps after every call, the first or not",
       "function g(a)\n{\nt = a\nif(a == 2)\n{\nu[1] = a\n}\n}\ng(0)\nm[1] = 5\ng(m)\nm = 0\n"
       "SendMsg(0, 5, 0, 0)\ng(2)\nSendMsg(0, 5, 0, 0)\ng(3)\nSendMsg(0, 5, 0, 0)\nreturn(0)\n",
       {"maps+0", "maps+0", "maps+0"}},
      {"recursion: the inner call's end gives back the maps the outer call's variables hold",
       "function r(n)\n{\nif(n == 1)\n{\nt[1] = 5\nr(0)\nSendMsg(t, 0, 0, 0)\n}\n}\nr(0)\n"
       "r(1)\nSendMsg(0, 5, 0, 0)\nreturn(0)\n",
       {"0", "maps+0"}},
      {"a call of a value that is no function gives -1 into \"_retVal\"",
       "x = 1\nSendMsg(\"a\", 0, 5, 0)\nr = x(2)\nSendMsg(_retVal, 0, 0, 0)\nSendMsg(r, 0, 0, 0)\n"
       "return(0)\n",
       {"a", "-1", "-1"}},
      {"a wrong argument count at run time gives -2 into \"_retVal\"",
       "function f(a)\n{\nreturn(a)\n}\nh = f\nf(1)\nSendMsg(\"a\", 0, 5, 0)\nh(1, 2)\n"
       "SendMsg(_retVal, 0, 0, 0)\nr = h(4)\nSendMsg(r, 0, 0, 0)\nreturn(0)\n",
       {"a", "-2", "4"}},
      {"a failed call hands its target the failure, not what \"_retVal\" held before",
       "function s(a)\n{\nreturn(77)\n}\nh = s\nx = 1\ns(1)\nq = x(2)\nSendMsg(q, 0, 0, 0)\n"
       "s(1)\nq = h(1, 2)\nSendMsg(q, 0, 0, 0)\nreturn(0)\n",
       {"-1", "-2"}},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.label);
    notes.clear();
    // Each case compiles anew, so no variable carries over between cases.
    auto script = Compile(c.script);
    script->Run();
    EXPECT_EQ(notes, c.notes);
  }
}

TEST_F(ScriptControlTest, EvalRunsInTheScopeOfItsScriptAndReusesItsTemporaries) {
  // Eval text sees the variables of the scope it runs in: inside g(2) the parameter a is 2 and b
  // is 20, so a + b gives 22 while the main a stays 100; an unknown name gives NULL.
  auto script = Compile(
      "a = 100\n"
      "function g(a)\n{\nb = a * 10\nv = Eval(\"a + b\")\nreturn(v)\n}\n"
      "r = Eval(\"1+2*3\")\nSendMsg(r, 0, 0, 0)\n"
      "r = Eval(\"nosuch + 1\")\nSendMsg(r, 0, 0, 0)\n"
      "r = g(2)\nSendMsg(r, 0, 0, 0)\nSendMsg(a, 0, 0, 0)\nreturn(0)\n");
  // The temporary counter and the variable counts are compared across runs to show that Eval adds
  // neither temporaries nor variables at each run.
  const int32_t counter = script->compileState.tempCounter;
  script->Run();
  EXPECT_EQ(notes, (Notes{"7", "NULL", "22", "100"}));
  EXPECT_EQ(script->compileState.tempCounter, counter);
  const int32_t main_variables = script->allVariables.count();
  // Function 0 is g, the script's only function.
  const int32_t g_variables = script->functions.at(0)->allVariables.count();
  script->Run();
  EXPECT_EQ(script->allVariables.count(), main_variables);
  EXPECT_EQ(script->functions.at(0)->allVariables.count(), g_variables);
}

// --- "RunLine(" -----------------------------------------------------------------

struct RunLineCase {
  const char* text;
  Notes notes;  // what the line noted, r, x, y, and the branch taken
};

TEST_F(ScriptControlTest, RunLineRunsOnePlainStatementAndLeavesTheListAsItWas) {
  // Each text is wrapped in RunLine inside the same script; a refused text gives -999, and a
  // call's target, as in y = SendMsg(...), is not written.
  const RunLineCase cases[] = {
      {"x = 41 + 1", {"0", "42", "0", "ran"}},
      {"SendMsg(7, 0, 6, 0)", {"7", "6", "0", "0", "ran"}},
      {"y = SendMsg(9, 0, 4, 0)", {"9", "4", "0", "0", "ran"}},  // its target is not written
      {"f(5)", {"10", "5", "0", "ran"}},                         // not pruned: called by name
      {"if(1)", {"-999", "0", "0", "refused"}},
      {"{", {"-999", "0", "0", "refused"}},
      {"// a note", {"-999", "0", "0", "refused"}},
      {"/* open", {"-999", "0", "0", "refused"}},
      {"const k = 3", {"-999", "0", "0", "refused"}},
      {"#include <a.vts>", {"-999", "0", "0", "refused"}},
      {"function h(a)", {"-999", "0", "0", "refused"}},
      {"x = while(1)", {"-999", "0", "0", "refused"}},
      {"OnDisconn()", {"-999", "0", "0", "refused"}},
      {"nosuch(1)", {"-999", "0", "0", "refused"}},
  };
  // a.vts exists, so the #include case names a file that could be read.
  WriteFile("a.vts", "x = 77\n");
  for (const RunLineCase& c : cases) {
    SCOPED_TRACE(c.text);
    notes.clear();
    // The list ends with an if chain: linking a statement behind it would
    // rewire the chain.
    auto script = Compile(std::string("x = 0\ny = 0\nfunction f(a)\n{\nx = a\nreturn(a * 2)\n}\n"
                                      "r = RunLine(\"") +
                          c.text +
                          "\")\nSendMsg(r, 0, 0, 0)\nSendMsg(x, 0, 0, 0)\nSendMsg(y, 0, 0, 0)\n"
                          "if(r == -999)\n{\nSendMsg(\"refused\", 1, 0, 0)\n}\n"
                          "else\n{\nSendMsg(\"ran\", 1, 0, 0)\n}\n");
    // Snapshot taken before the run: RunLine must leave the links, the function count, the
    // OnDisconn index, the comment stack and the constants as they were.
    const std::vector<int32_t> links = NextLinks(*script);
    const int32_t functions = script->functionCount();
    script->Run();
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(NextLinks(*script), links);
    EXPECT_EQ(script->functionCount(), functions);
    // Even the OnDisconn text installs no handler.
    EXPECT_EQ(script->onDisconnIndex(), -1);
    EXPECT_TRUE(script->compileState.commentStack.empty());
    // The refused const line must not leave k behind.
    EXPECT_EQ(script->FindOwnVariable("k"), kNotFound);
  }
}

// --- child scripts ----------------------------------------------------------------

// A print output that counts its closes; a child's forwards to its parent's,
// as a child's prints go to the line's output.
class CountingPrint : public PrintOutput {
 public:
  explicit CountingPrint(CountingPrint* parent) : parent_(parent) {}
  // A child's close goes up to the root, so only the line's own output counts closes.
  void Close() override {
    if (parent_ != nullptr) {
      parent_->Close();
    } else {
      ++closes;
    }
  }
  int closes = 0;

 private:
  CountingPrint* parent_;
};

// Print store factory: a script with an environment gets a print tied to its environment's print.
// The static_cast holds because this factory makes the print stores while RunVtsTest has it
// registered.
std::unique_ptr<ScriptStore> MakeCountingPrint(TagTelBasic& script) {
  CountingPrint* parent = nullptr;
  if (script.environment != nullptr) {
    parent = static_cast<CountingPrint*>(script.environment->store(StoreSlot::kPrint));
  }
  return std::make_unique<CountingPrint>(parent);
}

class RunVtsTest : public ScriptControlTest {
 protected:
  void SetUp() override {
    ScriptControlTest::SetUp();
    // Kept so TearDown can put the original factory back for later tests.
    saved_print_ = FindStoreFactory(StoreSlot::kPrint);
    RegisterStoreFactory(StoreSlot::kPrint, &MakeCountingPrint);
  }
  void TearDown() override {
    RegisterStoreFactory(StoreSlot::kPrint, saved_print_);
    ScriptControlTest::TearDown();
  }
  StoreFactory saved_print_ = nullptr;
};

struct RunVtsCase {
  const char* label;
  const char* parent;
  const char* child;
  Notes notes;
};

TEST_F(RunVtsTest, ChildScriptsRunWithAndWithoutTheParentsVariables) {
  const int32_t six = 6;
  // In the second case the child reads m, a name it does not have, and RunVts gives -999 with no
  // child note; in the fourth the child fails to compile after importing m, and the fixture's map
  // check shows the imported map was given back.
  const RunVtsCase cases[] = {
      {"a child runs to its return; the parent's variables are not its own",
       "m = 1\nr = RunVts(\"c.vts\")\nSendMsg(r, 0, 0, 0)\nreturn(0)\n",
       "SendMsg(\"child\", 0, 0, 0)\nm = 2\nreturn(4)\n",
       {"child", "4"}},
      {"without SetRunVtsEnvt a child does not see the parent's names",
       "m = 1\nr = RunVts(\"c.vts\")\nSendMsg(r, 0, 0, 0)\nreturn(0)\n",
       "SendMsg(m, 0, 0, 0)\nreturn(4)\n",
       {"-999"}},
      {"an imported map is shared and still the parent's after the child's run",
       "m[1] = 5\nSetRunVtsEnvt(1)\nr = RunVts(\"c.vts\")\nSendMsg(m, 0, 0, 0)\n"
       "SendMsg(r, 0, 0, 0)\nreturn(0)\n",
       "SendMsg(m, 0, 0, 0)\nm[2] = 6\nreturn(1)\n",
       {MapText(5), MapText(5, &six), "1"}},
      {"a child that does not compile gives back the maps it imported",
       "m[1] = 5\nSetRunVtsEnvt(1)\nr = RunVts(\"c.vts\")\nSendMsg(r, 0, 0, 0)\nreturn(0)\n",
       "SendMsg(m, 0, 0, 0)\nnosuch(1)\n",
       {"-999"}},
      {"a child that does not exist",
       "r = RunVts(\"none.vts\")\nSendMsg(r, 0, 0, 0)\nreturn(0)\n",
       "",
       {"-999"}},
  };
  for (const RunVtsCase& c : cases) {
    SCOPED_TRACE(c.label);
    notes.clear();
    WriteFile("c.vts", c.child);
    auto script = Compile(c.parent);
    script->Run();
    EXPECT_EQ(notes, c.notes);
    // No child is left recorded as running once the parent's run is over.
    EXPECT_EQ(script->runningChild(), nullptr);
    // A child's Close would add to this count too, so 1 also shows that no child run closed it.
    EXPECT_EQ(static_cast<CountingPrint*>(script->store(StoreSlot::kPrint))->closes, 1)
        << "the line's print output is closed once, at the end of its own run";
  }
}

// A store that notes the child runs it hears of.
class ChildRunNotes : public ScriptStore {
 public:
  void OnChildRunStart() override { notes.push_back("start"); }
  void OnChildRunEnd() override { notes.push_back("end"); }
};

TEST_F(RunVtsTest, TheLinesStoresHearOfEveryChildRunNestedOrNot) {
  RegisterStoreFactory(StoreSlot::kLineSettings, [](TagTelBasic&) -> std::unique_ptr<ScriptStore> {
    return std::make_unique<ChildRunNotes>();
  });
  WriteFile("c.vts", "SendMsg(\"child\", 0, 0, 0)\nRunVts(\"d.vts\")\nreturn(0)\n");
  WriteFile("d.vts", "SendMsg(\"grandchild\", 0, 0, 0)\nreturn(0)\n");
  auto script = Compile("RunVts(\"c.vts\")\nRunVts(\"none.vts\")\nreturn(0)\n");
  script->Run();
  // Reset so later tests make no such store.
  RegisterStoreFactory(StoreSlot::kLineSettings, nullptr);
  EXPECT_EQ(notes, (Notes{"start", "child", "start", "grandchild", "end", "end", "start", "end"}));
}

// The release inside the child jumps to the child's OnDisconn; after RunVts returns, the parent
// skips its next statement, enters its own OnDisconn and gives 2.
TEST_F(RunVtsTest, ChildHandlesTheReleaseAndTheParentSeesIt) {
  WriteFile("c.vts",
            "SendMsg(\"child\", 2, 0, 0)\nSendMsg(\"skipped\", 0, 0, 0)\nOnDisconn()\n"
            "SendMsg(\"child disconn\", 0, 0, 0)\nreturn(1)\n");
  auto script = Compile(
      "RunVts(\"c.vts\")\nSendMsg(\"parent skipped\", 0, 0, 0)\nOnDisconn()\n"
      "SendMsg(\"parent disconn\", 0, 0, 0)\nreturn(2)\n");
  EXPECT_EQ(script->Run(), 2);
  EXPECT_EQ(notes, (Notes{"child", "child disconn", "parent disconn"}));
}

// --- "Exit(" and "Assert(" -------------------------------------------------------

std::atomic<int32_t> exit_value{-1};
// Exit hook of the hook case; exit_value stays -1 when it is not called.
void RecordExit(int32_t value) { exit_value = value; }

// One Exit case: the value, whether the auto-run quit event exists, whether the hook is set, and
// the expected signal, sleep and notes.
struct ExitCase {
  const char* label;
  int32_t value;
  bool eventExists;
  bool hook;
  bool signalled;
  uint64_t slept;
  Notes notes;
};

TEST_F(ScriptControlTest, ExitSignalsAutoRunQuitForANonZeroValueAndQuits) {
  // A non-zero value with the event present signals it and sleeps kAutoRunQuitWaitMs; with the
  // hook set the script goes on to return 9 and the hook receives the value.
  const ExitCase cases[] = {
      {"non-zero with the event", 3, true, false, true, kAutoRunQuitWaitMs, {"before"}},
      {"zero with the event: no signal", 0, true, false, false, 0, {"before"}},
      {"non-zero without the event", 3, false, false, false, 0, {"before"}},
      {"the program's hook instead of the line's quit",
       3,
       false,
       true,
       false,
       0,
       {"before", "after"}},
  };
  TempDir runtime;
  // Points the runtime directory at a fresh temporary path for the cases' named events.
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path());
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.label);
    notes.clear();
    exit_value = -1;
    SetExitHandler(c.hook ? &RecordExit : nullptr);
    // A new event object per case, created only where the case needs it.
    platform::NamedEvent event;
    if (c.eventExists) {
      ASSERT_TRUE(event.Create(platform::kAutoRunQuitEventName));
    }
    auto script = Compile("SendMsg(\"before\", 0, 0, 0)\nExit(" + std::to_string(c.value) +
                          ")\nSendMsg(\"after\", 0, 0, 0)\nreturn(9)\n");
    const uint64_t slept = clock_.SleptMillis();  // the compile waits for a quiet processor
    const int32_t result = script->Run();
    EXPECT_EQ(notes, c.notes);
    // Without a hook Run gives Exit's value; with it, the script's own return of 9.
    EXPECT_EQ(result, c.hook ? 9 : c.value);
    EXPECT_EQ(clock_.SleptMillis() - slept, c.slept);
    EXPECT_EQ(exit_value.load(), c.hook ? c.value : -1);
    if (c.eventExists) {
      EXPECT_EQ(event.IsSet(), c.signalled);
    }
  }
}

TEST_F(ScriptControlTest, AssertPassesItsValueOrLogsTheLine) {
  // Assert gives its argument back; only the zero one writes the error log, naming line=3.
  auto script = Compile(
      "a = Assert(7)\nSendMsg(a, 0, 0, 0)\nb = Assert(0)\nSendMsg(b, 0, 0, 0)\nreturn(0)\n");
  script->Run();
  EXPECT_EQ(notes, (Notes{"7", "0"}));
  EXPECT_EQ(call_.errors, (std::vector<std::string>{"Assert Failed: line=3"}));
}

}  // namespace
}  // namespace engine
