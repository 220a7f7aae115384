// The shapes of a running script that every form of the run loop must keep:
// whole scripts run by the real vtsrun with the output they give
// (jumps out of nested loops, "break" and "continue" in a "switch(",
// instructions into wrapping integers, floats, texts, maps and elements,
// texts appended to their own variable beside their copies,
// elements written and read by value (each kind of value and key, a missing
// key, keys beyond the dense range, a target that is no map), loop heads of
// one comparison over integers, floats and texts, each condition's
// decision (a loop left by its condition and entered again),
// functions returning from inside loops, "_retVal" across braces and where
// braces end a function or a block, one call statement calling whichever
// function its variable names, for-in, a timer firing inside a tight loop),
// and, in process, what the monitor and the debugger see: the statements a
// loop steps through, each condition's decision and "_retVal" after each
// kind of statement the same when observed, "_retVal" where a debugger
// holds a loop that ran its fast path, a breakpoint on a "}" (set
// before the run or while the braces are passed over as jumps), a breakpoint inside a function and
// a stop request ending a tight loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/compile/control_compile.h"
#include "engine/compile/expression_hook.h"
#include "engine/run/run_observer.h"
#include "engine/run/script_control.h"
#include "engine/script/script_cache.h"
#include "engine/script/tel_basic.h"
#include "tests/engine/map_check.h"
#include "tests/test_support.h"
#include "tests/vtsrun_runner.h"

namespace engine {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

struct ShapeCase {
  const char* label;
  const char* script;
  const char* out;  // the whole of stdout
};

TEST(RunShapesTest, ScriptsGiveTheirRecordedOutput) {
  const ShapeCase cases[] = {
      {"jumps out of nested loops",
       "SetPrintTo(\"\")\n"
       "i = 0\n"
       "t = 0\n"
       "while(i < 4)\n"
       "{\n"
       "  j = 0\n"
       "  while(1)\n"
       "  {\n"
       "    j = j + 1\n"
       "    if(j > i)\n"
       "    {\n"
       "      break;\n"
       "    }\n"
       "    if(j == 2)\n"
       "      continue;\n"
       "    t = t * 10 + j;\n"
       "  }\n"
       "  for(k = 0; k < 5; k++)\n"
       "  {\n"
       "    if(k == 3)\n"
       "      break;\n"
       "    t = t + k;\n"
       "  }\n"
       "  i = i + 1;\n"
       "}\n"
       "Print(t)\n"
       "Print(_retVal)\n"
       "return(0)\n",
       "0 : 34416\n"
       "0 : 0\n"},
      {"break and continue in a switch",
       "SetPrintTo(\"\")\n"
       "i = 0\n"
       "out = \"\"\n"
       "while(i < 6)\n"
       "{\n"
       "  i = i + 1;\n"
       "  s = i % 3\n"
       "  switch(s)\n"
       "  {\n"
       "    case(0)\n"
       "    {\n"
       "      out = out + \"z\";\n"
       "      continue;\n"
       "    }\n"
       "    case(1)\n"
       "    {\n"
       "      out = out + \"o\";\n"
       "      if(i > 3)\n"
       "        break;\n"
       "    }\n"
       "    default()\n"
       "    {\n"
       "      out = out + \"d\";\n"
       "    }\n"
       "  }\n"
       "  out = out + \".\";\n"
       "}\n"
       "Print(out)\n"
       "Print(i)\n"
       "return(0)\n",
       "0 : o.d.zo\n"
       "0 : 4\n"},
      {"functions returning from inside loops",
       "SetPrintTo(\"\")\n"
       "depth = 0\n"
       "function find(limit)\n"
       "{\n"
       "  n = 0\n"
       "  while(1)\n"
       "  {\n"
       "    n = n + 1;\n"
       "    for(k = 0; k < 10; k++)\n"
       "    {\n"
       "      if(n * k > limit)\n"
       "      {\n"
       "        return(n * 100 + k)\n"
       "      }\n"
       "    }\n"
       "  }\n"
       "}\n"
       "function down(x)\n"
       "{\n"
       "  depth = depth + 1;\n"
       "  if(x <= 0)\n"
       "  {\n"
       "    return(0)\n"
       "  }\n"
       "  r = down(x - 1)\n"
       "  return(r + 1)\n"
       "}\n"
       "a = find(20)\n"
       "Print(a)\n"
       "b = find(5)\n"
       "Print(b)\n"
       "c = down(30)\n"
       "Print(c)\n"
       "Print(depth)\n"
       "Print(_retVal)\n"
       "return(0)\n",
       "0 : 307\n"
       "0 : 106\n"
       "0 : 30\n"
       "0 : 31\n"
       "0 : 0\n"},
      {"_retVal across braces and calls",
       "SetPrintTo(\"\")\n"
       "function seven()\n"
       "{\n"
       "  return(7)\n"
       "}\n"
       "x = 0\n"
       "i = 0\n"
       "while(i < 3)\n"
       "{\n"
       "  i = i + 1;\n"
       "  seven()\n"
       "}\n"
       "Print(_retVal)\n"
       "seven()\n"
       "if(_retVal == 7)\n"
       "  Print(\"then\");\n"
       "else\n"
       "  Print(\"else\");\n"
       "y = 5\n"
       "while(y > 0)\n"
       "{\n"
       "  y = y - 1;\n"
       "}\n"
       "Print(_retVal)\n"
       "return(0)\n",
       "0 : 0\n"
       "0 : then\n"
       "0 : 0\n"},
      {"_retVal where a function or a block ends on braces",
       "SetPrintTo(\"\")\n"
       "function seven()\n"
       "{\n"
       "  return(7)\n"
       "}\n"
       "function falls(n)\n"
       "{\n"
       "  k = 0\n"
       "  while(k < n)\n"
       "  {\n"
       "    k = k + 1;\n"
       "    seven()\n"
       "  }\n"
       "}\n"
       "function tail(n)\n"
       "{\n"
       "  seven()\n"
       "  if(n > 0)\n"
       "  {\n"
       "    seven()\n"
       "  }\n"
       "}\n"
       "r = falls(3)\n"
       "Print(r)\n"
       "r = tail(1)\n"
       "Print(r)\n"
       "seven()\n"
       "switch(_retVal)\n"
       "{\n"
       "case(7)\n"
       "{\n"
       "  Print(\"seven\");\n"
       "  seven()\n"
       "}\n"
       "default()\n"
       "{\n"
       "  Print(\"other\");\n"
       "}\n"
       "}\n"
       "Print(_retVal)\n"
       "return(0)\n",
       "0 : 0\n"
       "0 : 0\n"
       "0 : seven\n"
       "0 : 0\n"},
      {"one call statement calling the function its variable names now",
       "SetPrintTo(\"\")\n"
       "function add(a, b)\n"
       "{\n"
       "  return(a + b)\n"
       "}\n"
       "function mul(a, b)\n"
       "{\n"
       "  return(a * b)\n"
       "}\n"
       "op = add\n"
       "t = \"\"\n"
       "i = 0\n"
       "while(i < 4)\n"
       "{\n"
       "  r = op(i, 3)\n"
       "  t = t + r + \";\";\n"
       "  if(op == add)\n"
       "  {\n"
       "    op = mul\n"
       "  }\n"
       "  else\n"
       "  {\n"
       "    op = add\n"
       "  }\n"
       "  i = i + 1\n"
       "}\n"
       "Print(t)\n"
       "return(0)\n",
       "0 : 3;3;5;9;\n"},
      {"for-in over a map and a text",
       "SetPrintTo(\"\")\n"
       "m[3] = \"c\"\n"
       "m[1] = \"a\"\n"
       "m[\"k\"] = 2.5\n"
       "m[2] = \"b\"\n"
       "t = \"\"\n"
       "for(key in m)\n"
       "{\n"
       "  if(key == 2)\n"
       "    continue;\n"
       "  v = m[key];\n"
       "  t = t + key + \"=\" + v + \";\";\n"
       "}\n"
       "Print(t)\n"
       "n = 0\n"
       "for(ch in \"abcdef\")\n"
       "{\n"
       "  n = n + 1;\n"
       "  if(ch == \"d\")\n"
       "    break;\n"
       "}\n"
       "Print(n)\n"
       "Print(m)\n"
       "return(0)\n",
       "0 : 1=a;3=c;k=2.5;\n"
       "0 : 4\n"
       "0 : {\r\n1:\"a\",\r\n2:\"b\",\r\n3:\"c\",\r\n\"k\":2.5\r\n}\n"},
      {"instructions into each kind of target, and each condition's decision",
       "SetPrintTo(\"\")\n"
       "big = 2147483647\n"
       "f = 1.5\n"
       "t = \"ab\"\n"
       "z = 0\n"
       "m[1] = 2\n"
       "e[0] = 0\n"
       "out = \"\"\n"
       "i = 0\n"
       "while(i < 3)\n"
       "{\n"
       "  a = big + i\n"
       "  b = f * i\n"
       "  c = t + i\n"
       "  d = 7 / z\n"
       "  r = 7 % z\n"
       "  w = m + i\n"
       "  e[i] = i * 3\n"
       "  p[0] = i\n"
       "  p = i + 1\n"
       "  q = i < 2\n"
       "  if(i == 0)\n"
       "  {\n"
       "    out = out + \"a\"\n"
       "  }\n"
       "  else if(i == 1)\n"
       "  {\n"
       "    out = out + \"b\"\n"
       "  }\n"
       "  else\n"
       "  {\n"
       "    out = out + \"c\"\n"
       "  }\n"
       "  switch(i)\n"
       "  {\n"
       "    case(5)\n"
       "    {\n"
       "      out = out + \"five\"\n"
       "    }\n"
       "  }\n"
       "  for(ch in i)\n"
       "  {\n"
       "    out = out + \"x\"\n"
       "  }\n"
       "  j = 0\n"
       "  while(j < i)\n"
       "  {\n"
       "    j = j + 1\n"
       "    out = out + j\n"
       "  }\n"
       "  i = i + 1\n"
       "}\n"
       "Print(a)\n"
       "Print(b)\n"
       "Print(c)\n"
       "Print(d)\n"
       "Print(r)\n"
       "Print(w)\n"
       "Print(e)\n"
       "Print(p)\n"
       "Print(q)\n"
       "Print(out)\n"
       "Print(_retVal)\n"
       "return(0)\n",
       "0 : -2147483647\n"
       "0 : 3.\n"
       "0 : ab2\n"
       "0 : 0\n"
       "0 : 0\n"
       "0 : 3\n"
       "0 : {\r\n"
       "0:0,\r\n"
       "1:3,\r\n"
       "2:6\r\n"
       "}\n"
       "0 : 3\n"
       "0 : 0\n"
       "0 : ab1c12\n"
       "0 : 0\n"},
      {"elements written and read by value, and loop heads of one comparison",
       "SetPrintTo(\"\")\n"
       "const K = 5\n"
       "f = 0.5\n"
       "txt = \"ab\"\n"
       "inner[0] = 7\n"
       "m[0] = 0\n"
       "n[0] = 0\n"
       "out = \"\"\n"
       "i = 0\n"
       "neg = 0 - 1\n"
       "while(i < 4)\n"
       "{\n"
       "  m[i] = i + 1\n"
       "  m[i] = i * f\n"
       "  m[i] = txt + i\n"
       "  m[i] = i + 1\n"
       "  notmap = 3\n"
       "  notmap[i] = i + 2\n"
       "  m[\"k\"] = i + 10\n"
       "  m[2.5] = i - 1\n"
       "  m[neg] = i + 20\n"
       "  m[100000] = i + 30\n"
       "  m[inner] = i + 40\n"
       "  n[i] = inner + 0\n"
       "  w = txt\n"
       "  w[i] = i + 1\n"
       "  t = m[i];\n"
       "  out = out + t + \",\";\n"
       "  t = m[\"k\"];\n"
       "  out = out + t + \",\";\n"
       "  t = m[2.5];\n"
       "  out = out + t + \",\";\n"
       "  t = m[neg];\n"
       "  out = out + t + \",\";\n"
       "  t = m[100000];\n"
       "  out = out + t + \",\";\n"
       "  t = m[99];\n"
       "  out = out + t + \",\";\n"
       "  t = n[i];\n"
       "  out = out + t + \",\";\n"
       "  t = txt[i];\n"
       "  out = out + t + \",\";\n"
       "  u = inner\n"
       "  u = m[i];\n"
       "  out = out + u + \";\";\n"
       "  i = i + 1\n"
       "}\n"
       "x = 0.5\n"
       "while(x < 3)\n"
       "{\n"
       "  x = x + 1\n"
       "}\n"
       "s = \"a\"\n"
       "while(s < \"aaa\")\n"
       "{\n"
       "  s = s + \"a\"\n"
       "}\n"
       "c = 0\n"
       "for(k = 0; k < 5; k++)\n"
       "{\n"
       "  c = c + k\n"
       "}\n"
       "for(k = 10; k > 5; k = k - 2)\n"
       "{\n"
       "  c = c + k\n"
       "}\n"
       "j = 2147483646\n"
       "while(j > 0)\n"
       "{\n"
       "  j = j + 1\n"
       "}\n"
       "m[5] = inner\n"
       "t = m[5];\n"
       "g = t[0] + 1;\n"
       "m[5] = g + 1\n"
       "t = m[5];\n"
       "h = inner[0] + 0;\n"
       "e = m\n"
       "Print(out)\n"
       "Print(m)\n"
       "Print(n)\n"
       "Print(K)\n"
       "Print(notmap)\n"
       "Print(w)\n"
       "Print(x)\n"
       "Print(s)\n"
       "Print(c)\n"
       "Print(j)\n"
       "Print(_retVal)\n"
       "Print(e == m)\n"
       "Print(t)\n"
       "Print(h)\n"
       "Print(inner)\n"
       "return(0)\n",
       "0 : 1,10,-1,20,30,,1,,1;2,11,0,21,31,,1,,2;3,12,1,22,32,,1,,3;4,13,2,23,33,,1,,4;\n"
       "0 : {\r\n"
       "-1:23,\r\n"
       "0:1,\r\n"
       "1:2,\r\n"
       "2:3,\r\n"
       "3:4,\r\n"
       "5:9,\r\n"
       "100000:33,\r\n"
       "\"k\":13,\r\n"
       "2.500000:2,\r\n"
       "1:43\r\n"
       "}\n"
       "0 : {\r\n"
       "0:1,\r\n"
       "1:1,\r\n"
       "2:1,\r\n"
       "3:1\r\n"
       "}\n"
       "0 : 5\n"
       "0 : {\r\n"
       "3:5\r\n"
       "}\n"
       "0 : {\r\n"
       "3:4\r\n"
       "}\n"
       "0 : 3.5\n"
       "0 : aaa\n"
       "0 : 34\n"
       "0 : -2147483648\n"
       "0 : 0\n"
       "0 : 1\n"
       "0 : 9\n"
       "0 : 7\n"
       "0 : {\r\n"
       "0:7\r\n"
       "}\n"},
      {"a timer firing inside a tight loop",
       "SetPrintTo(\"\")\n"
       "fired = 0\n"
       "x = 0\n"
       "function tick()\n"
       "{\n"
       "  fired = fired + 1;\n"
       "  if(fired == 3)\n"
       "    StopTimer(tick);\n"
       "}\n"
       "StartTimer(tick, 0.02)\n"
       "while(fired < 3)\n"
       "{\n"
       "  x = x + 1;\n"
       "}\n"
       "Print(fired)\n"
       "Print(x > 0)\n"
       "return(0)\n",
       "0 : 3\n"
       "0 : 1\n"},
      {"texts appended to their own variable, alone and in chains, beside their copies",
       "SetPrintTo(\"\")\n"
       "s = \"ab\"\n"
       "t = s\n"
       "m[1] = s\n"
       "s = s + \"cd\"\n"
       "Print(_retVal)\n"
       "Print(t)\n"
       "u = m[1];\n"
       "Print(u)\n"
       "s = s + s\n"
       "s = s + 5\n"
       "s = s + 2.5\n"
       "s = s + \"x\" + 7 + \"y\";\n"
       "Print(_retVal)\n"
       "s = s + \"z\" + s;\n"
       "Print(s)\n"
       "i = 0\n"
       "w = \"\"\n"
       "while(i < 1000)\n"
       "{\n"
       "  w = w + \"0123456789\"\n"
       "  i = i + 1\n"
       "}\n"
       "m[2] = w\n"
       "w = w + \"!\"\n"
       "n = 0\n"
       "Len(w, n)\n"
       "Print(n)\n"
       "v = m[2];\n"
       "Len(v, n)\n"
       "Print(n)\n"
       "k = \"a\"\n"
       "k = \"b\" + k\n"
       "k = \"c\" + k + k;\n"
       "Print(k)\n"
       "c = 7\n"
       "c = c + \"x\"\n"
       "Print(c)\n"
       "return(0)\n",
       "0 : 0\n"
       "0 : ab\n"
       "0 : ab\n"
       "0 : 0\n"
       "0 : abcdabcd52.5x7yzabcdabcd52.5x7y\n"
       "0 : 10001\n"
       "0 : 10000\n"
       "0 : cbaba\n"
       "0 : 7\n"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WriteFile(dir.File("s.vts"), c.script);
    const testing_support::VtsrunOutcome o =
        testing_support::RunVtsrun(dir.path(), {"--timeout", "10", "s.vts"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
  }
}

// Records the statements the run loop shows; with a limit it asks the
// line to quit at the limit-th one.
class StepRecorder : public RunObserver {
 public:
  void SetLineStatus(int32_t, std::string_view) override {}
  void OnStepMain(const TagTelBasic& script, int32_t index, std::string_view, int32_t) override {
    steps.push_back(index);
    if (steps.size() == limit) const_cast<TagTelBasic&>(script).SetQuit(1);
  }
  void OnStepSub(const TagTelBasic&, int32_t index, std::string_view, int32_t, bool,
                 bool) override {
    sub_steps.push_back(index);
  }
  void RefreshDebugVars(const TagTelBasic&) override { ++refreshes; }
  bool WatchesSteps(int32_t) const override { return watches; }

  size_t limit = 0;
  bool watches = true;
  std::vector<int32_t> steps, sub_steps;
  std::atomic<int> refreshes{0};
};

// Runs a script on a thread of its own; however a test ends, the line is
// stopped (out of a step wait too) and the run waited for.
class RunningLine {
 public:
  explicit RunningLine(TagTelBasic& script)
      : script_(script), runner_([&script] { script.Run(); }) {}
  ~RunningLine() {
    script_.SetQuit(1);
    script_.stepMode.store(0);
    runner_.join();
  }

 private:
  TagTelBasic& script_;
  std::thread runner_;
};

class RunShapesLineTest : public MapCheckTest {
 protected:
  void SetUp() override {
    MapCheckTest::SetUp();
    RegisterStatementCompiler();
    RegisterScriptControlStatements();  // calls and "return(" (another test may swap them)
    ScriptCache().Clear();
    call_.lineNo = 0;
    call_.lineKind = kLineE1;
  }
  void TearDown() override {
    SetRunObserver(nullptr);
    script_.reset();
    SetLineCompiler(nullptr);
    SetExpressionCompiler(nullptr);
    ScriptCache().Clear();
    MapCheckTest::TearDown();
  }

  void Compile(const std::string& text) {
    WriteFile("s.vts", text);
    script_ = std::make_unique<TagTelBasic>("s.vts", call_.lineNo, &call_, 1, nullptr);
    ASSERT_EQ(script_->initResult, 0) << testing_support::ReadFile(ErrorFileName(0)).value_or("");
  }
  // Compiles and runs text, with a recorder watching every statement or with
  // no observer; gives the main run's steps the recorder was shown.
  std::vector<int32_t> RunCompiled(const std::string& text, bool observed) {
    Compile(text);
    StepRecorder recorder;
    SetRunObserver(observed ? &recorder : nullptr);
    script_->Run();
    SetRunObserver(nullptr);
    return recorder.steps;
  }
  TagVar& Variable(const char* name) {
    TagVar* v = nullptr;
    script_->FindVariable(name, &v);
    EXPECT_NE(v, nullptr) << name;
    return v != nullptr ? *v : NullVar();
  }
  int32_t IndexOfKind(char kind, int nth = 0) const {
    for (int32_t i = 0; i < script_->statementCount(); ++i) {
      if (script_->statements.at(i)->kindLetter == kind && nth-- == 0) return i;
    }
    return -1;
  }

  // Runs the script, whose loop counts "x" up by calls of f, and expects
  // the breakpoint at statement index of f to hold the first two calls.
  void ExpectEachCallHeldAt(const TagTelBasic& f, int32_t index) {
    TagVar& x = Variable("x");
    RunningLine running(*script_);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      // Held again: only the next call's breakpoint sets the step mode.
      ASSERT_TRUE(testing_support::WaitUntil(
          [&] { return script_->stepMode.load() != 0 && f.currentIndex.load() == index; }));
      EXPECT_EQ(x.intValue, pass);
      script_->stepMode.store(0);
    }
  }

  TempDir dir_;
  testing_support::ScopedChdir cd_{dir_.path()};
  LineCallBase call_;
  std::unique_ptr<TagTelBasic> script_;
};

// The monitor's step hook sees every statement of a loop, braces included,
// in the order they run, and the restart at the end of the list.
TEST_F(RunShapesLineTest, TheStepHookSeesEveryStatementOfALoop) {
  Compile("i = 0\nwhile(i < 2)\n{\ni = i + 1\n}\n");
  StepRecorder recorder;
  recorder.limit = 12;
  SetRunObserver(&recorder);
  script_->Run();
  //  0 i = 0, 1 while(, 2 {, 3 i = i + 1, 4 }
  EXPECT_EQ(recorder.steps, (std::vector<int32_t>{0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 0, 1}));
}

// Each condition's decision is the same whether the loop passes its
// braces over (no observer: the decision as Execute wrote it down) or shows
// every statement (the decision as Next returns it).
TEST_F(RunShapesLineTest, ConditionsDecideAlikeWithAndWithoutAnObserver) {
  const std::string text =
      "out = \"\"\n"
      "i = 0\n"
      "while(i < 4)\n{\n"
      "  if(i == 0)\n  {\n    out = out + \"a\"\n  }\n"
      "  else if(i == 1)\n  {\n    out = out + \"b\"\n  }\n"
      "  else\n  {\n    out = out + \"c\"\n  }\n"
      "  switch(i % 3)\n  {\n    case(1)\n    {\n      out = out + \"s\"\n    }\n  }\n"
      "  for(ch in \"xy\")\n  {\n    out = out + ch\n  }\n"
      "  for(ch in i)\n  {\n    out = out + \"!\"\n  }\n"
      "  j = 0\n"
      "  while(j < i)\n  {\n    j = j + 1\n    out = out + j\n  }\n"
      "  i = i + 1\n"
      "}\n"
      "return(0)\n";
  const std::string expected = "axybsxy1cxy12cxy123";
  for (const bool observed : {false, true}) {
    SCOPED_TRACE(observed ? "observed" : "not observed");
    const std::vector<int32_t> steps = RunCompiled(text, observed);
    EXPECT_EQ(std::string(Variable("out").Bytes()), expected);
    EXPECT_EQ(steps.empty(), !observed);
  }
}

// "_retVal" as each kind of statement leaves it for a statement that reads
// it: the same whether the loop runs its fast path (statements whose
// successor writes "_retVal" first leave their own write out, braces are
// jumps) or shows every statement. x = a + b * c; leaves 2 (its
// instruction count), a single instruction 0, a brace or a head 0, a call
// its value.
TEST_F(RunShapesLineTest, RetValReadAfterEachKindOfStatementIsAsEveryStatementLeavesIt) {
  const std::string text =
      "function braces(v)\n{\n  if(v > 0)\n  {\n    w = v * 2 + 1;\n  }\n  return(_retVal)\n}\n"
      "function steps(v)\n{\n  w = v * 2 + 1;\n  return(_retVal)\n}\n"
      "function keep(v)\n{\n  return(_retVal + v)\n}\n"
      "a = 1\nb = 2\nc = 3\ni = 2\nout = \"\"\n"
      // an expression read at once; one whose write the next statement
      // overwrites
      "x = a + b * c;\nout = out + _retVal + \",\";\n"
      "x = a + b * c;\ny = x + 1\nout = out + _retVal + \",\";\n"
      // the "}" after an expression; a loop head reading what an
      // expression left, then its own 0
      "if(i == 2)\n{\n  x = a + b * c;\n}\nout = out + _retVal + \",\";\n"
      "x = a + b * c;\nn = 0\nx = a + b * c;\nwhile(_retVal == 2)\n{\n  n = n + 1\n}\n"
      "out = out + n + \",\";\n"
      // a loop body's "{" after the head, its last statement before the "}"
      "k = 0\nwhile(k < 2)\n{\n  out = out + _retVal + \",\";\n  x = a + b * c;\n  k = k + 1\n}\n"
      // functions: after a "}", after an expression, after the opening "{"
      // (whatever the last call left)
      "r = braces(1)\nout = out + r + \",\";\n"
      "r = steps(1)\nout = out + r + \",\";\n"
      "r = keep(5)\nr = keep(5)\nout = out + r + \",\";\n"
      "f = steps(1)\nout = out + _retVal + \",\";\n"
      "return(0)\n";
  const std::string expected = "2,0,0,1,0,0,0,2,5,2,";
  for (const bool observed : {false, true}) {
    SCOPED_TRACE(observed ? "observed" : "not observed");
    RunCompiled(text, observed);
    EXPECT_EQ(std::string(Variable("out").Bytes()), expected);
  }
}

// An observer that shows no statements of the line (the monitor with
// IS_DISP_SENTE 0) is told none: the loop runs as with no observer.
TEST_F(RunShapesLineTest, AnObserverThatWatchesNoStepsIsShownNone) {
  Compile("function f(v)\n{\nreturn(v + 1)\n}\ni = 0\nwhile(i < 3)\n{\ni = f(i)\n}\nreturn(0)\n");
  StepRecorder recorder;
  recorder.watches = false;
  SetRunObserver(&recorder);
  script_->Run();
  SetRunObserver(nullptr);
  EXPECT_EQ(Variable("i").intValue, 3);
  EXPECT_TRUE(recorder.steps.empty());
  EXPECT_TRUE(recorder.sub_steps.empty());
}

// A debugger holding a loop that ran its fast path finds "_retVal" as the
// statement before the held one left it, also where that statement left
// its write out (the held statement writes "_retVal" first).
TEST_F(RunShapesLineTest, ALoopHeldAfterItsFastPathShowsTheRetValOfTheStatementBefore) {
  Compile("x = 0\nwhile(1)\n{\ny = x * 2 + 1;\nx = x + 1\n}\n");
  const int32_t held = 4;  // x = x + 1, after y = x * 2 + 1 (2 instructions)
  ASSERT_EQ(script_->statements.at(held)->kindLetter, kKindAssign);
  TagVar& x = Variable("x");
  TagVar& ret_val = Variable("_retVal");
  RunningLine running(*script_);
  for (int pass = 0; pass < 20; ++pass) {
    SCOPED_TRACE(pass);
    // On the fast path again: the loop went on past the last hold.
    const int32_t from = x.intValue;
    for (int n = 0; n < 500 && x.intValue < from + 1000; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    script_->statements.at(held)->SetBreakpoint(1);
    for (int n = 0;
         n < 300 && (script_->stepMode.load() == 0 || script_->currentIndex.load() != held); ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(script_->stepMode.load(), 0);
    ASSERT_EQ(script_->currentIndex.load(), held);
    EXPECT_EQ(ret_val.kind, kVarInt);
    EXPECT_EQ(ret_val.intValue, 2);
    script_->statements.at(held)->SetBreakpoint(0);
    script_->stepMode.store(0);
  }
}

// A breakpoint on a "}" holds the loop before the "}" on every pass, with
// the monitor's current statement on it.
TEST_F(RunShapesLineTest, ABreakpointOnAClosingBraceStopsThereEachPass) {
  Compile("i = 0\nwhile(i < 3)\n{\ni = i + 1\n}\n");
  const int32_t brace = IndexOfKind(kKindBlockEnd);
  ASSERT_GT(brace, 0);
  StepRecorder recorder;
  SetRunObserver(&recorder);
  script_->statements.at(brace)->SetBreakpoint(1);
  TagVar& i = Variable("i");
  RunningLine running(*script_);
  auto held_at = [&](int refreshes) {
    for (int n = 0; n < 300 && recorder.refreshes.load() < refreshes; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return recorder.refreshes.load() >= refreshes;
  };
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(held_at(pass));
    EXPECT_EQ(script_->currentIndex.load(), brace);
    EXPECT_EQ(i.intValue, pass);
    script_->stepMode.store(0);  // "Run": on to the breakpoint's next pass
  }
  ASSERT_TRUE(held_at(3));
  EXPECT_EQ(i.intValue, 3);
}

// The tight loops of the in-process cases: a head without a comparison,
// and a head of one comparison (its direct entry) around an element
// written and read by value.
const char* const kTightLoops[] = {
    "x = 0\nwhile(1)\n{\nx = x + 1\n}\n",
    "x = 0\nn = 2000000000\nm[0] = 0\nwhile(x < n)\n{\nm[x] = x + 1\nt = m[x];\nx = x + 1\n}\n",
};

// A breakpoint set on a "}" while a loop runs with no observer (its braces
// passed over as jumps) holds the loop on that "}" from the next pass on.
TEST_F(RunShapesLineTest, ABreakpointSetWhileALoopRunsHoldsItOnTheClosingBrace) {
  for (const char* loop : kTightLoops) {
    SCOPED_TRACE(loop);
    Compile(loop);
    const int32_t brace = IndexOfKind(kKindBlockEnd);
    ASSERT_GT(brace, 0);
    TagVar& x = Variable("x");
    RunningLine running(*script_);
    while (script_->currentIndex.load() < 3) std::this_thread::yield();
    script_->statements.at(brace)->SetBreakpoint(1);
    for (int n = 0; n < 300 && script_->stepMode.load() == 0; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(script_->stepMode.load(), 0);
    EXPECT_EQ(script_->currentIndex.load(), brace);
    const int32_t held = x.intValue;
    // A stretch of time in which a loop not held would count on.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(x.intValue, held);
  }
}

// A breakpoint inside a function holds each call there, with no observer
// (calls run their statements on the fast path between breakpoints).
TEST_F(RunShapesLineTest, ABreakpointInAFunctionHoldsEachCall) {
  Compile("function bump(v)\n{\nv = v + 1\nreturn(v)\n}\nx = 0\nwhile(1)\n{\nx = bump(x)\n}\n");
  TagTelBasic* bump = script_->functions.at(0);
  ASSERT_NE(bump, nullptr);
  bump->statements.at(1)->SetBreakpoint(1);  // v = v + 1
  ExpectEachCallHeldAt(*bump, 1);
}

// A function's calls start past its opening "{" only while nothing
// attends or observes: the step hook sees the "{" of every call, and a
// breakpoint on it holds each call there with no observer.
TEST_F(RunShapesLineTest, TheStepHookSeesAFunctionsOpeningBrace) {
  Compile("function f(v)\n{\nreturn(v)\n}\nx = f(1)\nx = f(2)\nreturn(0)\n");
  StepRecorder recorder;
  SetRunObserver(&recorder);
  script_->Run();
  //  0 {, 1 return(v), twice
  EXPECT_EQ(recorder.sub_steps, (std::vector<int32_t>{0, 1, 0, 1}));
}

TEST_F(RunShapesLineTest, ABreakpointOnAFunctionsOpeningBraceHoldsEachCall) {
  Compile("function bump(v)\n{\nreturn(v + 1)\n}\nx = 0\nwhile(1)\n{\nx = bump(x)\n}\n");
  TagTelBasic* bump = script_->functions.at(0);
  ASSERT_NE(bump, nullptr);
  ASSERT_EQ(bump->statements.at(0)->kindLetter, kKindBlockStart);
  bump->statements.at(0)->SetBreakpoint(1);
  ExpectEachCallHeldAt(*bump, 0);
}

// A stop request ends a tight loop within the statement in progress: the
// run ends (no quit handler) long before the loop could, the first never,
// the second after two billion passes.
TEST_F(RunShapesLineTest, AStopRequestEndsATightLoopAtOnce) {
  for (const char* loop : kTightLoops) {
    SCOPED_TRACE(loop);
    Compile(loop);
    std::atomic<bool> done{false};
    std::thread runner([&] {
      script_->Run();
      done.store(true);
    });
    while (script_->currentIndex.load() < 3) std::this_thread::yield();
    script_->SetQuit(1);
    // A millisecond on a quiet machine; the bound is for a loaded one.
    for (int n = 0; n < 2000 && !done.load(); ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done.load()) << "the loop ran on after the stop request";
    if (!done.load()) script_->RequestEndRun();
    runner.join();
    EXPECT_LT(Variable("x").intValue, 2000000000);  // ended by the stop, not run out
  }
}

}  // namespace
}  // namespace engine
