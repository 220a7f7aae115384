/*
 * Tests how AppendStatement links a new statement into an owned list, takes the pending arguments
 * and result target out of an AppendContext, and records line, depth, index and source text. It
 * also covers TagVarRef map writes, CollectNames over source text, breakpoints and the
 * StatementRegistry that maps keyword rows to factories. Each fixture context appends into list_
 * and falls back to ret_val_, so appended statements belong to list_ and go away with the fixture.
 * TearDown restores the process-wide sentence_mode, because one test turns it off.
 */
#include "engine/script/statement.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/script/statement_registry.h"
#include "frame/run_cfg.h"
#include "tests/engine/map_check.h"
#include "tests/engine/values.h"

namespace engine {
namespace {

// A statement that counts its executions and returns a fixed result.
class CountingStatement : public TagOper {
 public:
  // The result defaults to 0; the registry test builds it with 3, so Execute's return shows which
  // factory ran.
  explicit CountingStatement(int32_t result = 0) : result_(result) {}
  int32_t Execute() override {
    ++runs;
    return result_;
  }
  // Public so tests can read how many times it ran, for example after RunArgs reaches it as an
  // argument expression.
  int runs = 0;

 private:
  int32_t result_;
};

class StatementTest : public MapCheckTest {
 protected:
  void TearDown() override {
    // sentence_mode is process-wide; without this reset, every later test would append statements
    // with empty sourceText.
    frame::RunCfg().sentence_mode = 1;
    MapCheckTest::TearDown();
  }

  // Appends into list_, with ret_val_ as the fallback target of value statements. The source holds
  // quotes and a trailing comment, and the sentence test expects it back byte for byte.
  AppendContext Context(int32_t line, int32_t depth = 0) {
    AppendContext c;
    c.statements = &list_;
    c.retVal = &ret_val_;
    c.depth = depth;
    c.source = "Play(\"a.wav\", x); // greeting";
    c.line = line;
    return c;
  }

  OwnedList<TagOper> list_;
  TagVar ret_val_;
};

// The second append takes its depth, line and index from the context and moves the pending
// arguments and target out of it, so the context is empty for the next statement. As set up here,
// second gets first as its block opener.
TEST_F(StatementTest, AppendLinksTheList) {
  AppendContext c = Context(3);
  auto* first = new CountingStatement;
  AppendStatement(first, kKindGeneral, c);
  auto* arg = new CountingStatement;
  c.pendingArgs.emplace_back(arg);
  TagVar target;
  c.pendingTarget.Set(&target, nullptr);
  c.depth = 1;
  auto* second = new CountingStatement;
  second->blockOpener = nullptr;
  first->blockOpener = first;  // as if first opened a block
  AppendStatement(second, kKindGeneral, c);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, nullptr);
  // Index 1, since first took index 0 in this list.
  EXPECT_EQ(second->statementIndex, 1);
  EXPECT_EQ(second->blockDepth, 1);
  EXPECT_EQ(second->blockOpener, first);
  ASSERT_EQ(second->argExpressions.size(), 1u);
  EXPECT_EQ(second->argExpressions[0].get(), arg);
  EXPECT_TRUE(c.pendingArgs.empty());
  EXPECT_EQ(second->resultTarget.variable(), &target);
  EXPECT_TRUE(c.pendingTarget.empty());
  EXPECT_EQ(second->lineNumber, 3);
  EXPECT_EQ(second->Next(), nullptr);
  // RunArgs executes each argument expression once; arg's counter shows it.
  second->RunArgs();
  EXPECT_EQ(arg->runs, 1);
  // Raising c.depth after the first append leaves the statement already appended at depth 0.
  EXPECT_EQ(first->blockDepth, 0);
}

// Only kKindValue statements fall back to the context's retVal when no target is pending.
// kKindGeneral statements keep an empty target, and StoreResult on them has no effect.
TEST_F(StatementTest, ValueStatementWithoutTargetWritesRetVal) {
  AppendContext c = Context(1);
  auto* v = new CountingStatement;
  AppendStatement(v, kKindValue, c);
  EXPECT_EQ(v->resultTarget.variable(), &ret_val_);
  v->StoreResult(Str("5.00"));
  EXPECT_EQ(ret_val_.ToText(), "5.00");
  auto* g = new CountingStatement;
  AppendStatement(g, kKindGeneral, c);
  EXPECT_TRUE(g->resultTarget.empty());
  g->StoreResult(Int(1));  // nothing happens without a target
}

TEST_F(StatementTest, SourceTextOnlyWhenSentencesAreShown) {
  AppendContext c = Context(1);
  auto* shown = new CountingStatement;
  AppendStatement(shown, kKindGeneral, c);
  EXPECT_EQ(shown->sourceText, "Play(\"a.wav\", x); // greeting");
  // With sentences hidden, later appends keep an empty sourceText; statements appended earlier
  // keep their text.
  frame::RunCfg().sentence_mode = 0;
  auto* hidden = new CountingStatement;
  AppendStatement(hidden, kKindGeneral, c);
  EXPECT_EQ(hidden->sourceText, "");
}

// With an index set, Assign turns the integer variable into a map holding one element. CopyTo with
// a key not yet in the map adds a NULL element, which grows the map to 2. A ref with no variable
// set accepts Assign and CopyTo.
TEST_F(StatementTest, TargetWithIndexMakesAMap) {
  TagVar variable = Int(7), index = Str("k");
  TagVarRef ref;
  ref.Set(&variable, &index);
  ref.Assign(Int(42));
  EXPECT_EQ(variable.kind, kVarMap);
  EXPECT_EQ(variable.Length(), 1);
  TagVar out;
  ref.CopyTo(out);
  EXPECT_EQ(out.intValue, 42);
  TagVar other = Str("new");
  ref.Set(&variable, &other);
  ref.CopyTo(out);  // a missing element is created, NULL
  EXPECT_EQ(out.kind, kVarNull);
  EXPECT_EQ(variable.Length(), 2);
  TagVarRef none;
  none.Assign(Int(1));
  none.CopyTo(out);
  // Drops this variable's reference to the map it became, before the test ends.
  variable.ReleaseMap();
}

TEST_F(StatementTest, CollectNames) {
  CountingStatement s;
  s.sourceText = "r = Play(\"a b.wav\", vol+1, m[k2]) ; tail";
  std::set<std::string> names;
  // Quoted text and everything after the semicolon give no names, so "a b.wav" and "tail" are
  // skipped. The five identifiers left are counted and returned.
  EXPECT_EQ(s.CollectNames(names), 5);
  EXPECT_EQ(names, (std::set<std::string>{"r", "Play", "vol", "m", "k2"}));
  // An escaped quote stays inside the string, and .5 and 3 are numbers, not names. The set is
  // replaced rather than added to, so only x remains.
  s.sourceText = "x=\"q\\\"uote\"+.5+3";
  s.CollectNames(names);
  EXPECT_EQ(names, std::set<std::string>{"x"});
}

TEST_F(StatementTest, Breakpoint) {
  CountingStatement s;
  EXPECT_FALSE(s.IsBreakpoint());
  s.SetBreakpoint(1);
  EXPECT_TRUE(s.IsBreakpoint());
}

// A factory that ignores the build description and the error out-parameter.
TagOper* BuildCounting(const StatementBuild&, std::string*) { return new CountingStatement(3); }

TEST(StatementRegistryTest, RegisterFindAndBuild) {
  StatementRegistry registry;
  EXPECT_TRUE(registry.Register("Play(", BuildCounting));
  EXPECT_FALSE(registry.Register("Play(", BuildCounting));    // one factory a row
  EXPECT_FALSE(registry.Register("Exit(", BuildCounting));    // not found by name
  EXPECT_TRUE(registry.RegisterRow(18, BuildCounting));       // "Exit(" by row
  EXPECT_FALSE(registry.RegisterRow(kRowIf, BuildCounting));  // the compiler's own
  EXPECT_FALSE(registry.RegisterRow(kRowInclude, BuildCounting));
  // A name with no keyword row can't be registered.
  EXPECT_FALSE(registry.Register("Nothing(", BuildCounting));
  StatementBuild build;
  // Build finds the factory by the keyword row in build.row.
  build.row = Keywords().FindKeyword("Play(");
  std::string error;
  std::unique_ptr<TagOper> s(registry.Build(build, &error));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Execute(), 3);
  build.row = Keywords().FindKeyword("Dial(");
  // A known keyword with no factory gives null and puts an error text naming the keyword into
  // error.
  EXPECT_EQ(registry.Build(build, &error), nullptr);
  EXPECT_EQ(error, "语句未实现: Dial(");
  // A row outside the keyword table also gives null.
  build.row = 9999;
  EXPECT_EQ(registry.Build(build, &error), nullptr);
}

// Lists, per family, the keywords that have no statement class yet in the
// process-wide registry. It passes while families are missing; the report
// shows what is left to build.
TEST(StatementRegistryTest, ReportMissingKeywordsPerFamily) {
  int missing = 0;
  for (int f = 0; f < static_cast<int>(StatementFamily::kCount); ++f) {
    auto family = static_cast<StatementFamily>(f);
    // Statements() is the process-wide registry, not the local one built in the test above.
    std::vector<int> rows = Statements().Missing(family);
    if (rows.empty()) continue;
    std::string names;
    for (int row : rows) names += std::string(" ") + Keywords().row(row).name;
    std::printf("%-20s %3zu missing:%s\n", std::string(FamilyName(family)).c_str(), rows.size(),
                names.c_str());
    missing += static_cast<int>(rows.size());
  }
  // Only a bound: the total can't pass the number of rows from kFirstStatementRow up to
  // kKeywordCount, so the test passes however many rows are still missing.
  EXPECT_LE(missing, kKeywordCount - kFirstStatementRow);
}

}  // namespace
}  // namespace engine
