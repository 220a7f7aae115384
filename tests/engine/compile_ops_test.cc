// The compile operations of a script: comments, argument lists, operands
// and the constant pool, assignments and increments, variable lookup
// across functions and their owner, callers, temporaries.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/compile/expression_hook.h"
#include "engine/script/keyword_table.h"
#include "engine/script/tel_basic.h"
#include "tests/engine/map_check.h"
#include "tests/engine/values.h"
#include "tests/frame/captured_log.h"
#include "tests/test_support.h"

namespace engine {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::TempDir;

// Every test runs in a folder of its own, where "errmsg0.txt" lands: the
// scripts here have line number 0 (a function-built script without owner
// stands for a main script that compiles no file).
class CompileOpsTest : public MapCheckTest {
 protected:
  // dir_ is declared before chdir_, so the folder exists before the fixture changes into it. main_
  // has no owner, which makes it the main script that functions are added to.
  CompileOpsTest()
      : chdir_(dir_.path()), main_(std::make_unique<TagTelBasic>("main.vts", "_main_", nullptr)) {}

  // A function of the main script (the main script owns it).
  TagTelBasic* AddFunction(const std::string& name) {
    // The function gets main_ as its owner and is stored in main_'s function list. Add hands back
    // the raw pointer that the test keeps.
    TagTelBasic* f =
        main_->functions.Add(std::make_unique<TagTelBasic>("main.vts", name, main_.get()));
    // A variable of the function's name goes into the main script. Name lookups such as
    // ResolveOperand of "f" reach the function through it, as CallersAreRecordedAndRemoved checks.
    auto var = std::make_unique<TagVar>();
    var->InitFunction(name, nullptr, f, 1);
    main_->AddVariable(std::move(var));
    return f;
  }

  // A negative result from DeclareVariable fails the test without stopping it. v stays null unless
  // DeclareVariable stores a variable in it.
  TagVar* Declare(TagTelBasic& script, const std::string& name) {
    TagVar* v = nullptr;
    EXPECT_GE(script.DeclareVariable(name, &v, "note"), 0);
    return v;
  }

  // Returns an empty string when errmsg0.txt was never written, so the tests compare against "" to
  // mean no messages.
  std::string ErrorFile() const { return ReadFile(dir_.File("errmsg0.txt")).value_or(""); }

  TempDir dir_;
  ScopedChdir chdir_;
  std::unique_ptr<TagTelBasic> main_;
};

// --- comments ---------------------------------------------------------------

TEST_F(CompileOpsTest, ExtractNoteCutsCommentsOutsideStrings) {
  // cut_line is the line after ExtractNote with cutting on. note is the text of the last comment
  // on the line, as the "// a // b" case shows. open_comments is how many entries remain on
  // commentStack.
  struct Case {
    const char* line;
    const char* cut_line;
    const char* note;
    size_t open_comments;
  } cases[] = {
      {"x=1 // hi", "x=1 ", " hi", 0},
      {"x=\"a//b\" // c", "x=\"a//b\" ", " c", 0},
      {"x=\"a\\\"//b\"", "x=\"a\\\"//b\"", "", 0},
      {"x=\"open // not a note", "x=\"open // not a note", "", 0},
      {"/* abc */ x=1", "", " abc ", 0},
      {"x=1 /* open", "x=1 ", " open", 1},
      {"x=1 // a // b", "x=1 ", " b", 0},
      {"x=1 /* a */ // b", "x=1 ", " b", 0},
      {"x=1 // a /* b */", "x=1 ", " b ", 0},
      {"a\nb // c", "a", "", 0},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // note starts as "stale" to check that ExtractNote overwrites it even when the line has no
    // comment.
    std::string line = c.line, note = "stale";
    // Worked example: "x=1 // hi" is cut to "x=1 " and the call returns 3, the length of " hi".
    const int32_t n = main_->ExtractNote(line, &note, 7, true);
    EXPECT_EQ(line, c.cut_line);
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(n, static_cast<int32_t>(note.size()));
    EXPECT_EQ(main_->compileState.commentStack.size(), c.open_comments);
    main_->compileState.commentStack.clear();
    std::string kept = c.line;
    // With the last argument false, the line comes back unchanged even when it holds a comment.
    main_->ExtractNote(kept, &note, 7, false);
    EXPECT_EQ(kept, c.line);
    main_->compileState.commentStack.clear();
  }
  // None of the cases, including the unclosed quote and the unclosed block, leaves a warning or an
  // entry in the error file.
  EXPECT_EQ(main_->compileState.warningCount, 0);
  EXPECT_EQ(ErrorFile(), "");
}

TEST_F(CompileOpsTest, CloseWithoutOpenIsReportedNotCounted) {
  std::string line = "x=1 */ y", note;
  EXPECT_EQ(main_->ExtractNote(line, &note, 4, true), 0);
  EXPECT_EQ(note, "");
  EXPECT_EQ(main_->compileState.errorCount, 0);
  EXPECT_EQ(ErrorFile(), "[Error]main.vts(4): 找不到匹配的起始注释/*, x=1 */ y\r\n");
}

// A "/*" inside a "//" comment opens a block comment: the next lines are
// comment until "*/". The line that opened it gets a hint in the log; the
// counts and the error file are as without it.
TEST_F(CompileOpsTest, BlockCommentOpenedInsideLineCommentHintsInTheLog) {
  // Captures log output so the hint can be checked without appearing in the error file.
  frame_test::CapturedLog log;
  std::string line = "x = 1 // see /* here", note;
  main_->ExtractNote(line, &note, 3, true);
  EXPECT_EQ(line, "x = 1 ");
  EXPECT_EQ(note, " here");
  // The stack holds the line number passed in (3) as the place where the block comment opened.
  ASSERT_EQ(main_->compileState.commentStack, std::vector<int32_t>{3});
  EXPECT_EQ(main_->compileState.warningCount, 0);
  EXPECT_EQ(main_->compileState.errorCount, 0);
  EXPECT_EQ(ErrorFile(), "");
  EXPECT_NE(log.Text().find("[Hint]main.vts(3): //注释中的/*开始了块注释, x = 1 // see /* here"),
            std::string::npos)
      << log.Text();
  std::string next = "still comment */ y = 2";
  main_->ExtractNote(next, &note, 4, true);
  EXPECT_TRUE(main_->compileState.commentStack.empty());
  EXPECT_EQ(main_->compileState.warningCount, 0);
}

// --- operands and the constant pool ----------------------------------------------

TEST_F(CompileOpsTest, LiteralsArePooledPerKindAndValue) {
  struct Use {
    int32_t kind;
    const char* text;
    // Index into the pool vector below. Several uses share an index because they must yield the
    // same constant.
    int pool;  // which of the distinct constants it must give
  } uses[] = {
      {kOperandInteger, "5", 0},   {kOperandInteger, "5", 0},  {kOperandInteger, "05", 0},
      {kOperandDecimal, "5.0", 1}, {kOperandDecimal, "5.", 1}, {kOperandString, "5", 2},
      {kOperandString, "5", 2},    {kOperandString, "", 3},    {kOperandInteger, "-5", 4},
  };
  // Counted before the loop, so the final check covers only the constants the loop adds.
  const int32_t before = main_->variableCount();
  // There are five distinct constants: integer 5 (also written "05"), decimal 5.0 (also "5."),
  // string "5", the empty string, and integer -5.
  std::vector<TagVar*> pool(5, nullptr);
  for (const Use& u : uses) {
    SCOPED_TRACE(u.text);
    TagVar* v = nullptr;
    // ResolveOperand returns the index in allVariables and stores the variable. FindConstant must
    // report that same index.
    const int32_t i = main_->ResolveOperand(ExprOperand{u.kind, u.text}, &v);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(main_->allVariables.at(i), v);
    EXPECT_EQ(main_->FindConstant(u.kind, u.text), i);
    // The first use of a pool slot records its variable, and every later use of that slot must
    // return the same pointer.
    if (pool[u.pool] == nullptr) pool[u.pool] = v;
    EXPECT_EQ(v, pool[u.pool]);
    EXPECT_EQ(v->readOnly, 1);
    EXPECT_STREQ(v->name(), "");
    EXPECT_EQ(v->kind, u.kind);
  }
  // Nine uses add only five variables.
  EXPECT_EQ(main_->variableCount(), before + 5);
  EXPECT_EQ(pool[0]->intValue, 5);
  EXPECT_EQ(pool[1]->floatValue, 5.0);
  EXPECT_EQ(pool[2]->Bytes(), "5");
  EXPECT_EQ(pool[4]->intValue, -5);
  // A function keeps a pool of its own.
  TagTelBasic* f = AddFunction("f");
  // f starts with an empty pool, so the same literal there becomes a new variable.
  TagVar* v = nullptr;
  EXPECT_EQ(f->FindConstant(kOperandInteger, "5"), kNotFound);
  f->ResolveOperand(ExprOperand{kOperandInteger, "5"}, &v);
  EXPECT_NE(v, pool[0]);
  // Names are looked up, never created; an absent operand resolves to nothing.
  EXPECT_EQ(main_->ResolveOperand(ExprOperand{kOperandName, "nope"}, &v), kNotFound);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(main_->ResolveOperand(ExprOperand{}, &v), kNotFound);
  EXPECT_EQ(main_->FindOwnVariable("nope"), kNotFound);
}

TEST_F(CompileOpsTest, FunctionSeesParamsThenOwnThenMain) {
  TagVar* main_x = Declare(*main_, "x");
  TagVar* main_y = Declare(*main_, "y");
  TagTelBasic* f = AddFunction("f");
  // AddParam returns the new parameter count, here 1.
  EXPECT_EQ(f->AddParam("x"), 1);
  TagVar* v = nullptr;
  // Parameters are searched first and are numbered from kParamIndexBase, so the parameter x hides
  // main's x.
  EXPECT_EQ(f->FindVariable("x", &v), TagTelBasic::kParamIndexBase + 0);
  EXPECT_EQ(v, &f->params(0));
  EXPECT_NE(v, main_x);
  // A name that only the owner has comes back as kOwnerIndexBase plus its index in the owner.
  EXPECT_EQ(f->FindVariable("y", &v), TagTelBasic::kOwnerIndexBase + main_->FindOwnVariable("y"));
  EXPECT_EQ(v, main_y);
  // _retVal resolves to the function's own slot at kRetValIndex, not to the owner's.
  EXPECT_EQ(f->FindVariable("_retVal", &v), kRetValIndex);
  EXPECT_EQ(v, f->allVariables.at(kRetValIndex));
  EXPECT_NE(v, main_->allVariables.at(kRetValIndex));
  // An empty name is not found, and v is reset to null.
  EXPECT_EQ(f->FindVariable("", &v), kNotFound);
  EXPECT_EQ(v, nullptr);
  // The main script never sees a function's parameters or variables.
  Declare(*f, "local");
  EXPECT_EQ(main_->FindVariable("local", &v), kNotFound);
  EXPECT_EQ(main_->FindParam("x"), kNotFound);
  // A pooled constant (empty name) is never found by name.
  main_->ResolveOperand(ExprOperand{kOperandInteger, "1"}, &v);
  // A pooled constant's empty name does not match a lookup of "".
  EXPECT_EQ(main_->FindOwnVariable(""), kNotFound);
}

TEST_F(CompileOpsTest, ParamsStopAtForty) {
  TagTelBasic* f = AddFunction("f");
  // kMaxParams is 40, as the test name says. Each AddParam up to that limit returns the new count.
  for (int i = 0; i < kMaxParams; ++i) EXPECT_EQ(f->AddParam("p" + std::to_string(i)), i + 1);
  // One more returns -1 and leaves paramCount and the list unchanged, so "extra" is not found
  // while p39 has index 39.
  EXPECT_EQ(f->AddParam("extra"), -1);
  EXPECT_EQ(f->paramCount, kMaxParams);
  EXPECT_EQ(f->FindParam("p39"), 39);
  EXPECT_EQ(f->FindParam("extra"), kNotFound);
}

// --- assignments and increments ---------------------------------------------

// Lines compile in file order: a function body writes the main script's
// variable when the main script has it already, else makes its own.
TEST_F(CompileOpsTest, FunctionBodyAssignsMainVariableThatExists) {
  TagVar* total = Declare(*main_, "total");
  TagTelBasic* f = AddFunction("f");
  TagVar *dest, *left, *right;
  char op;
  bool created = true;
  // total already exists in main, so f writes main's variable and created is false.
  ASSERT_EQ(f->ParseAssign(2, "total = 5", &dest, &left, &op, &right, "n", &created), 0);
  EXPECT_EQ(dest, total);
  EXPECT_FALSE(created);
  // later is not in main yet, so f creates its own. Declaring later in main afterwards gives a
  // different variable.
  ASSERT_EQ(f->ParseAssign(3, "later = 1", &dest, &left, &op, &right, "n", &created), 0);
  EXPECT_TRUE(created);
  EXPECT_GE(f->FindOwnVariable("later"), 0);
  EXPECT_EQ(main_->FindOwnVariable("later"), kNotFound);
  TagVar* main_later = Declare(*main_, "later");
  EXPECT_NE(main_later, dest);
  // A parameter shadows the main script's variable of that name.
  f->AddParam("total");
  // Once f has a parameter named total, the same text writes the parameter instead.
  ASSERT_EQ(f->ParseAssign(4, "total = 6", &dest, &left, &op, &right, "n", &created), 0);
  EXPECT_EQ(dest, &f->params(0));
}

TEST_F(CompileOpsTest, ParseAssignResults) {
  TagVar* a = Declare(*main_, "a");
  TagVar* b = Declare(*main_, "b");
  struct Case {
    const char* text;
    // 0 means the line compiled. -1 means a message went to the error file. For -2 (three
    // operands) and -3 (an open string, or two operands with no operator), only the value is
    // checked.
    int32_t result;
    // A one-character operator code: '+', '-', '!', or 'g' for ">=". It is 0 when there is no
    // operator.
    char op;
    TagVar* left;  // null: a constant or nothing (checked separately)
    TagVar* right;
    const char* message;  // what the error file must then hold
  } cases[] = {
      {"x = a", 0, 0, a, nullptr, nullptr},
      {"x = a + b", 0, '+', a, b, nullptr},
      {"x[k] = a >= b", 0, 'g', a, b, nullptr},
      {"x = -b", 0, '-', nullptr, b, nullptr},
      {"x = !b", 0, '!', nullptr, b, nullptr},
      {"x = a + b + a", -2, 0, nullptr, nullptr, nullptr},
      {"x = \"a", -3, 0, nullptr, nullptr, nullptr},
      {"x = a b", -3, 0, nullptr, nullptr, nullptr},
      {"x = nope", -1, 0, nullptr, nullptr, "): 表达式中的变量没有预先赋值, nope\r\n"},
      {"x = a * nope2", -1, 0, nullptr, nullptr, "): 表达式中的变量没有预先赋值, nope2\r\n"},
      {"x = ", -1, 0, nullptr, nullptr, "): 语法错误, x = \r\n"},
      {"x = a +", -1, 0, nullptr, nullptr, "): 语法错误, x = a +\r\n"},
      {"5 = a", -1, 0, nullptr, nullptr, "): 语法错误, 5 = a\r\n"},
      {"x a", -1, 0, nullptr, nullptr, "): 语法错误, x a\r\n"},
      {"x(1) = a", -1, 0, nullptr, nullptr, "): 语法错误, x(1) = a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TagVar *dest = nullptr, *left = nullptr, *right = nullptr;
    // op starts at 'z' so the "x = a" case shows that ParseAssign writes 0.
    char op = 'z';
    bool created = false;
    EXPECT_EQ(main_->ParseAssign(1, c.text, &dest, &left, &op, &right, "", &created), c.result);
    if (c.result == 0) {
      // Every case that compiles writes x. The first one creates it, and "x[k]" targets x too.
      EXPECT_EQ(dest, main_->allVariables.at(main_->FindOwnVariable("x")));
      EXPECT_EQ(op, c.op);
      EXPECT_EQ(left, c.left);
      EXPECT_EQ(right, c.right);
    }
    if (c.message != nullptr) {
      // The error file collects messages from all cases, so each message is searched for rather
      // than compared whole.
      EXPECT_NE(ErrorFile().find(c.message), std::string::npos) << ErrorFile();
    }
  }
  TagVar *dest, *left, *right;
  char op;
  bool created;
  // A literal right-hand side becomes a pooled read-only constant returned as left, with right
  // null.
  ASSERT_EQ(main_->ParseAssign(1, "y = 7", &dest, &left, &op, &right, "", &created), 0);
  EXPECT_TRUE(created);
  EXPECT_EQ(left->readOnly, 1);
  EXPECT_EQ(left->intValue, 7);
  EXPECT_EQ(right, nullptr);
  EXPECT_EQ(main_->compileState.errorCount, 0) << "errors are counted by the caller";
}

TEST_F(CompileOpsTest, IncrementsAddTheConstantOne) {
  struct Case {
    const char* text;
    char op;
  } cases[] = {{"n++", '+'}, {"--n", '-'}, {" n -- ;", '-'}, {"++ n)", '+'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TagVar *dest, *left, *right;
    char op;
    bool created;
    ASSERT_EQ(main_->ParseAssign(1, c.text, &dest, &left, &op, &right, "", &created), 0);
    EXPECT_EQ(dest, main_->allVariables.at(main_->FindOwnVariable("n")));
    // left is the variable itself and right is the pooled integer 1, so an increment compiles like
    // "n = n + 1".
    EXPECT_EQ(left, dest);
    EXPECT_EQ(op, c.op);
    EXPECT_EQ(right, main_->allVariables.at(main_->FindConstant(kOperandInteger, "1")));
  }
  TagVar *dest, *left, *right;
  char op;
  bool created;
  EXPECT_EQ(main_->ParseAssign(9, "x[1]++", &dest, &left, &op, &right, "", &created), -1);
  EXPECT_EQ(ErrorFile(), "[Error]main.vts(9): 自加或自减的变量名不合法, x[1]++\r\n");
}

// --- arguments through the expression compiler ----------------------------------

class FakeExpression : public TagOper {
 public:
  int32_t Execute() override { return 0; }
};

// Compiles any text into a fake instruction list and a new temporary; a
// text holding "bad" fails, one holding "warn" warns.
TagOper* TestExpressionCompiler(TagTelBasic& script, int32_t, std::string_view text,
                                std::string_view temp_name, TagVar** result, std::string* error,
                                std::string* warning) {
  // The error check comes first, so a text holding both "bad" and "warn" fails without a warning.
  if (text.find("bad") != std::string_view::npos) {
    *error = "表达式错误";
    return nullptr;
  }
  if (text.find("warn") != std::string_view::npos) *warning = "表达式警告";
  // The temporary is declared in the calling script under temp_name, and its variable is stored in
  // result.
  script.DeclareVariable(temp_name, result, "");
  return new FakeExpression;
}

class ScopedExpressionCompiler {
 public:
  // Keeps the previous compiler so the destructor can restore it when the test ends.
  explicit ScopedExpressionCompiler(ExpressionCompiler c) : old_(GetExpressionCompiler()) {
    SetExpressionCompiler(c);
  }
  ~ScopedExpressionCompiler() { SetExpressionCompiler(old_); }

 private:
  ExpressionCompiler old_;
};

TEST_F(CompileOpsTest, ParseArgsResolvesNamesAndLiterals) {
  // With no expression compiler installed, only names and literals can be arguments.
  ScopedExpressionCompiler none(nullptr);
  TagVar* x = Declare(*main_, "x");
  std::vector<std::string> slots;
  // "=x" still gives the variable x, as args[0] shows.
  ASSERT_EQ(SplitArgs("=x, \"a\", 5)", &slots, ',', ')'), 3);
  std::vector<TagVar*> args;
  ASSERT_EQ(main_->ParseArgs(1, "Play(=x, \"a\", 5)", 3, slots, &args), 0);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], x);
  EXPECT_EQ(args[1]->Bytes(), "a");
  EXPECT_EQ(args[2]->intValue, 5);
  // Names and literals leave no compiled expression waiting for a statement.
  EXPECT_TRUE(main_->compileState.pendingExpressions.empty());

  EXPECT_EQ(main_->ParseArgs(2, "Play(nope)", 1, {"nope"}, &args), -1);
  EXPECT_EQ(main_->ParseArgs(3, "Play(\"a)", 1, {"\"a"}, &args), -1);
  // Without an expression compiler an expression argument cannot compile.
  EXPECT_EQ(main_->ParseArgs(4, "Play(x+1)", 1, {"x+1"}, &args), -1);
  EXPECT_EQ(ErrorFile(),
            "[Error]main.vts(2): 表达式中的变量没有预先赋值, nope\r\n"
            "[Error]main.vts(3): 语法错误: 字符串没有结束, Play(\"a)\r\n"
            "[Error]main.vts(4): 语法错误, Play(x+1)\r\n");
  // Each failure is written to the error file, but none is counted: counting is left to the
  // caller.
  EXPECT_EQ(main_->compileState.errorCount, 0);
}

TEST_F(CompileOpsTest, ParseArgsCompilesExpressionsIntoTemporaries) {
  ScopedExpressionCompiler installed(TestExpressionCompiler);
  TagVar* x = Declare(*main_, "x");
  TagTelBasic* f = AddFunction("f");
  // Taking "__m0" first shows that f draws names from main's counter. f's temporaries become
  // "__m1" and "__m2", and the counter ends at 3.
  main_->NewTempName();  // the counter is the main script's: the function takes the next
  std::vector<TagVar*> args;
  // The leading space in " x * 2" is kept in the slot text, and the plain slot "x" resolves to x
  // without a temporary.
  ASSERT_EQ(f->ParseArgs(1, "Play(x * 2, x, a+b+c)", 3, {" x * 2", "x", "a+b+c"}, &args), 0);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_STREQ(args[0]->name(), "__m1");
  EXPECT_EQ(args[1], x);
  EXPECT_STREQ(args[2]->name(), "__m2");
  // The temporary is one of f's own variables, so both lookups give the same index.
  EXPECT_EQ(f->FindOwnVariable("__m1"), f->FindVariable("__m1", nullptr));
  EXPECT_EQ(f->compileState.pendingExpressions.size(), 2u);
  EXPECT_EQ(main_->compileState.tempCounter, 3);
  // Expressions of a line that never became a statement are dropped by the next one.
  ASSERT_EQ(f->ParseArgs(2, "Play(x+1)", 1, {"x+1"}, &args), 0);
  EXPECT_EQ(f->compileState.pendingExpressions.size(), 1u);
  EXPECT_EQ(main_->compileState.warningCount, 0);

  ASSERT_EQ(f->ParseArgs(3, "Play(x+warn)", 1, {"x+warn"}, &args), 0);
  // The warning from f's expression is counted in main's compileState.
  EXPECT_EQ(main_->compileState.warningCount, 1);
  EXPECT_EQ(f->ParseArgs(4, "Play(x+bad)", 1, {"x+bad"}, &args), -1);
  // The failed expression writes its message but adds nothing to errorCount.
  EXPECT_EQ(main_->compileState.errorCount, 0);
  EXPECT_EQ(ErrorFile(),
            "[Warning]main.vts(3): 表达式警告, Play(x+warn)\r\n"
            "[Error]main.vts(4): 表达式错误, Play(x+bad)\r\n");
}

// --- functions, callers, temporaries ------------------------------------------

TEST_F(CompileOpsTest, CallersAreRecordedAndRemoved) {
  TagTelBasic* f = AddFunction("f");
  TagTelBasic* g = AddFunction("g");
  TagVar* v = nullptr;
  // Each lookup of f by name from another script adds one to that caller's count. main is recorded
  // as "_main_".
  main_->ResolveOperand(ExprOperand{kOperandName, "f"}, &v);
  main_->ResolveOperand(ExprOperand{kOperandName, "f"}, &v);
  g->ResolveOperand(ExprOperand{kOperandName, "f"}, &v);
  f->ResolveOperand(ExprOperand{kOperandName, "f"}, &v);  // a self-call is no caller
  ASSERT_EQ(v->function, f);
  EXPECT_EQ(f->callers, (std::map<std::string, int32_t>{{"_main_", 2}, {"g", 1}}));
  // AddCaller returns the caller's new count, and a self-call returns 0 without being recorded.
  EXPECT_EQ(f->AddCaller("g"), 2);
  EXPECT_EQ(f->AddCaller("f"), 0);
  f->ResolveOperand(ExprOperand{kOperandName, "g"}, &v);
  EXPECT_EQ(g->callers, (std::map<std::string, int32_t>{{"f", 1}}));

  g->RemoveCaller("g");  // through the main script's list, from any script
  // Removing g drops it from f's callers, while g's own caller f stays.
  EXPECT_EQ(f->callers, (std::map<std::string, int32_t>{{"_main_", 2}}));
  EXPECT_EQ(g->callers.size(), 1u);

  TagTelBasic* found = nullptr;
  // FindFunction returns f's index in main's list (0) and stores the function. A miss stores null.
  EXPECT_EQ(g->FindFunction("f", &found), 0);
  EXPECT_EQ(found, f);
  EXPECT_EQ(main_->FindFunction("h", &found), kNotFound);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(main_->FindFunctionIndex("g"), 1);
  // f has no functions of its own, so g is not found through it.
  EXPECT_EQ(f->FindFunctionIndex("g"), kNotFound);
}

TEST_F(CompileOpsTest, TemporariesShareTheMainCounter) {
  TagTelBasic* f = AddFunction("f");
  EXPECT_EQ(main_->NewTempName(), "__m0");
  EXPECT_EQ(f->NewTempName(), "__m1");
  EXPECT_EQ(main_->NewTempName(), "__m2");
  // f's own counter stays at 0 because every name came from main's counter.
  EXPECT_EQ(f->compileState.tempCounter, 0);
}

TEST_F(CompileOpsTest, RetValAndKeywordMatch) {
  // An integer gives back its value. The string "abc" gives back 4.
  EXPECT_EQ(main_->SetRetVal(Int(42)), 42);
  EXPECT_EQ(main_->allVariables.at(kRetValIndex)->intValue, 42);
  EXPECT_EQ(main_->SetRetVal(Str("abc")), 4);
  EXPECT_EQ(main_->allVariables.at(kRetValIndex)->Bytes(), "abc");

  std::string keyword = "stale";
  size_t length = 99;
  // Returns the keyword's code (90 for Play), the keyword with the space removed, and the length 6
  // of "Play (" as it appears in the line.
  EXPECT_EQ(main_->MatchLineKeyword("Play (\"a\")", &keyword, &length), 90);
  EXPECT_EQ(keyword, "Play(");
  EXPECT_EQ(length, 6u);
  // When nothing matches, the call returns kNoKeyword and resets both outputs.
  EXPECT_EQ(main_->MatchLineKeyword("x = 1", &keyword, &length), kNoKeyword);
  EXPECT_EQ(keyword, "");
  EXPECT_EQ(length, 0u);
}

// --- any input --------------------------------------------------------------

TEST_F(CompileOpsTest, FuzzLinesThroughEveryTextOperation) {
  // The characters are picked to hit quotes, escapes, comment marks, brackets, operators, digits,
  // names and bytes above 0x7F.
  static const char kAlphabet[] = " \t\r\n\"\\;(){}<>=!~+-*/%[],.'_#0159axyPlay\xb0\xa1";
  // Messages are lost quickly: the error file cannot be opened.
  std::filesystem::create_directory(dir_.File("errmsg0.txt"));
  // A fixed seed makes every run feed the same lines.
  std::mt19937 rng(20240611);
  std::unique_ptr<TagTelBasic> script;
  std::string line, text, note, name, index, rest;
  std::vector<std::string> slots;
  for (int i = 0; i < 100000; ++i) {
    // A fresh script now and then keeps the variable lists short.
    if (i % 2000 == 0) script = std::make_unique<TagTelBasic>("fuzz.vts", "_main_", nullptr);
    line.clear();
    // Every 500th line may be up to 1099 characters long. The others are under 24.
    const size_t n = rng() % (i % 500 == 0 ? 1100 : 24);
    for (size_t k = 0; k < n; ++k) line.push_back(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
    text = line;
    // The cut flag alternates between odd and even lines.
    script->ExtractNote(text, &note, i, (i & 1) != 0);
    if (script->compileState.commentStack.size() > 8) script->compileState.commentStack.clear();
    size_t offset = 0;
    ClassifyLine(line, &offset, &name, &index);
    // Only the bounds are asserted: the offset stays within the line, the slot count stays at or
    // below kMaxArgs, and each slot stays at or below kArgBytes.
    ASSERT_LE(offset, line.size());
    static const char kSeparators[] = {',', ';', '+', ' '};
    static const char kTerminators[] = {')', ';', '\0'};
    const int32_t count = SplitArgs(line, &slots, kSeparators[rng() % 4], kTerminators[rng() % 3]);
    ASSERT_LE(count, kMaxArgs);
    for (const std::string& s : slots) ASSERT_LE(s.size(), kArgBytes);
    char op = 0;
    // The results of these text helpers are not checked: each must only return on any input.
    IsIncDec(line, &name, &op);
    SplitAssign(line, &name, &index);
    SplitName(line, &name, &rest);
    QuotedName(line, &name);
    IsValidName(line);
    TagVar *dest, *left, *right;
    bool created;
    script->ParseAssign(i, line, &dest, &left, &op, &right, "", &created);
    // Arguments are parsed only when SplitArgs found at least one slot.
    if (count > 0) {
      std::vector<TagVar*> args;
      script->ParseArgs(i, line, count, slots, &args);
    }
  }
}

}  // namespace
}  // namespace engine
