// TagOper: the base of every compiled statement.
//
// The compiler builds one statement object per statement line and appends
// it to its script's list (AppendStatement); the run loop takes one at a
// time: RunArgs, Execute, the integer result into "_retVal" and the result
// target, then Next. A statement holds its source text (only when the
// configuration shows sentences), its place in the list and in the block
// structure, the links control flow follows, its kind letter, its result
// target and its compiled argument expressions.
//
// Ownership: a statement belongs to the script whose list holds it. It owns
// its source text and its compiled argument expressions. Variables named by
// the target and the arguments belong to the script's variable lists.
//
// Thread rules: used by its line's thread only, except the breakpoint byte,
// which the debugger sets from the window thread (SetBreakpoint also raises
// the run loops' attention word of the script's line, run_attention.h).
#ifndef VTTEL_ENGINE_SCRIPT_STATEMENT_H_
#define VTTEL_ENGINE_SCRIPT_STATEMENT_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/run_attention.h"
#include "engine/value/owned_list.h"
#include "engine/value/tag_var.h"

namespace engine {

// Kind letters of statements.
enum KindLetter : char {
  kKindIf = 'i',
  kKindElseIf = 'E',
  kKindElse = 'e',
  kKindLoop = 'w',
  kKindSwitch = 's',
  kKindCase = 'c',
  kKindDefault = 'd',
  kKindBreak = 'b',
  kKindContinue = 'o',
  kKindBlockStart = '{',
  kKindBlockEnd = '}',
  kKindClose = 'x',
  kKindReturn = 'r',  // "_retVal" untouched; the run loop leaves after it
  kKindValue = 'v',   // writes its own value into its target
  kKindCall = 'R',    // leaves its value in "_retVal"
  kKindAssign = '=',
  kKindGeneral = 'g',
};

// Where a statement's result goes: the variable itself, or with an index
// the variable's element under the index's value (the variable becoming a
// map first when it is not one).
class TagVarRef {
 public:
  void Set(TagVar* variable, TagVar* index) {
    variable_ = variable;
    index_ = index;
  }
  bool empty() const { return variable_ == nullptr; }
  TagVar* variable() const { return variable_; }
  TagVar* index() const { return index_; }

  // Assigns value to the target; nothing without a variable.
  void Assign(const TagVar& value) const {
    if (variable_ == nullptr) return;
    if (index_ != nullptr) {
      variable_->AssignElement(*index_, value);
    } else {
      variable_->Assign(value);
    }
  }
  // Assigns the target (an element is created when missing) to dest.
  void CopyTo(TagVar& dest) const;

 private:
  TagVar* variable_ = nullptr;
  TagVar* index_ = nullptr;
};

class TagOper;

// What a run loop's fast path keeps beside its statements (run_loop.cc):
// the loop sets retVal and previous, a statement's run entry the rest.
struct RunFrame {
  TagVar* retVal = nullptr;     // "_retVal" of the script the loop runs
  TagOper* previous = nullptr;  // the statement run before this one (null: none)
  int32_t result = 0;           // the result of the statement run last
  bool returned = false;        // it was a "return(": the loop ends
};

// How a statement's Next is known to the run loops (set by ResolveJumps,
// control_flow.h).
enum class NextFrom : uint8_t {
  kLinks,    // the links decide it: fixedNext
  kExecute,  // its Execute decides it and writes it into fixedNext
  kNext,     // only its Next knows it ("break;" restarts its loop there)
};

class TagOper {
 public:
  // An entry that performs the statement as its Execute does, without the
  // virtual call (number_steps.h).
  using DirectExecute = int32_t (*)(TagOper& statement);
  // The run loops' fast path through a statement: its arguments, Execute
  // and result (frame.result; into "_retVal" and the target where the
  // statement reached next may read them), and the statement that runs
  // next with the jumps passed (null: the list's end, or frame.returned).
  // Set by ResolveJumps; a statement may offer its own (RunEntries).
  using RunEntry = TagOper* (*)(TagOper& statement, RunFrame& frame);

  TagOper() = default;
  virtual ~TagOper() = default;
  TagOper(const TagOper&) = delete;
  TagOper& operator=(const TagOper&) = delete;

  // Performs the statement: 0 or more for success, negative for failure.
  virtual int32_t Execute() = 0;
  // The statement that runs next; null ends the list.
  virtual TagOper* Next() { return next; }
  // Execute, through the direct entry when the statement has one (the run
  // loops call this).
  int32_t ExecuteNow() { return directExecute != nullptr ? directExecute(*this) : Execute(); }
  // Whether running the statement may read the variable v (its arguments,
  // operands, conditions). True unless the statement knows better.
  virtual bool MayRead(const TagVar* /*v*/) const { return true; }
  // The statement's own run entry for its shape (ResolveJumps asks once
  // every statement's flags and landing are set; the statement may keep
  // what its entry reads); null: PlainRunEntry or GeneralRunEntry serves.
  virtual RunEntry OwnRunEntry() { return nullptr; }

  // Clears the breakpoint and single-body bytes and stores the line's
  // source text (only when sentences are shown), line number, list index
  // and kind letter. The note (the line's comment) is not kept.
  void Init(std::string_view source, std::string_view note, int32_t line, int32_t index, char kind);
  void SetTarget(TagVar* variable, TagVar* index) { resultTarget.Set(variable, index); }
  void StoreResult(const TagVar& value) const { resultTarget.Assign(value); }

  // Executes every argument expression in order.
  void RunArgs() {
    for (const auto& expression : argExpressions) expression->Execute();
  }

  // Sets or clears the breakpoint byte; the run loops' attention (when the
  // statement was appended to a script) counts it and is raised.
  void SetBreakpoint(uint8_t on);
  bool IsBreakpoint() const { return breakpoint.load(std::memory_order_relaxed) != 0; }

  // The names the source text mentions (keywords too), for the debugger:
  // words separated by blanks, tabs and + - * / % > < ! = ( ) | & [ ] , ^ ~
  // that do not begin with a digit or '.'; quoted text is skipped; the
  // scan stops at the first ';'. Returns the set's size.
  int32_t CollectNames(std::set<std::string>& names) const;

  // --- what the run loops read of every statement: its first cache line ---
  // The fast path's entry (set by ResolveJumps).
  RunEntry runEntry = nullptr;
  // Set by ResolveJumps where the links decide Next: the statement that
  // runs after this one with the jumps passed (null: the list's end).
  TagOper* runNext = nullptr;
  int32_t statementIndex = 0;
  char kindLetter = kKindGeneral;
  std::atomic<uint8_t> breakpoint{0};
  // Set by ResolveJumps on a statement that only passes control on ("{",
  // "}", "else", "case(", "default(", "continue;"): jumpLanding is the
  // first statement that does more, reached from it (null: the list's end).
  uint8_t passesOn = 0;
  // Also set by ResolveJumps: where the run loops find Next (fixedNext for
  // kLinks and kExecute, so they need no call for it).
  NextFrom nextFrom = NextFrom::kNext;
  // Also set by ResolveJumps: the statement has no argument expressions and
  // no assignment target, and its result goes to "_retVal" as an integer
  // (no value, call or return statement), so the run loops store it inline.
  uint8_t plainResult = 0;
  // Also set by ResolveJumps on a plain statement: running it writes
  // "_retVal" before anything can read it (the variable is none of its
  // operands), so the value the statement before it left there is never
  // seen while the loops pass by.
  uint8_t writesRetValFirst = 0;
  // Also set by ResolveJumps on a statement whose links decide Next: the
  // statement reached next may read "_retVal", which then gets the result
  // and resultMask (0 when jumps were passed, whose result is 0); for a
  // statement that stores its own result, the jumps' 0 alone.
  uint8_t storesResult = 1;
  int32_t resultMask = -1;
  TagOper* fixedNext = nullptr;
  TagOper* jumpLanding = nullptr;
  // Set by the statements that have a direct entry (an instruction with a
  // numeric step, calculate.h); null for the others.
  DirectExecute directExecute = nullptr;

  TagVarRef resultTarget;
  // The compiled expressions of the arguments that are expressions (each
  // an expression statement that leaves its value in its result variable).
  std::vector<std::unique_ptr<TagOper>> argExpressions;

  // --- what the loops read only while they attend, and the compiler ---
  std::string sourceText;
  int32_t lineNumber = 0;
  int32_t blockDepth = 0;
  TagOper* partner = nullptr;
  TagOper* blockOpener = nullptr;
  TagOper* next = nullptr;
  // The statement run before this one, written before it runs where it is
  // read: by every statement but those with an entry that reads none.
  TagOper* previousExecuted = nullptr;
  uint8_t singleBody = 0;
  // The attention word of the run loops of the script's line (null before
  // the statement is appended).
  RunAttention* attention = nullptr;
};

// The statement that runs after the jumps from s: s itself unless it only
// passes control on; then "_retVal" gets the 0 that each passed statement
// would have stored. For the run loops while nothing observes statements.
inline TagOper* PassJumps(TagOper* s, TagVar& ret_val) {
  if (s == nullptr || s->passesOn == 0) return s;
  ret_val.AssignInt(0);
  return s->jumpLanding;
}

// The statement after s (already executed) for the run loops while nothing
// observes statements: its Next with the jumps from there passed over.
inline TagOper* FollowingStatement(TagOper& s, TagVar& ret_val) {
  return PassJumps(s.nextFrom != NextFrom::kNext ? s.fixedNext : s.Next(), ret_val);
}

// --- the fast path's ends of a plain statement (run entries) ---

// A statement whose links decide Next: the result kept, into "_retVal" when
// the statement reached next may read it.
inline TagOper* ContinueAfter(TagOper& s, int32_t result, RunFrame& frame) {
  frame.result = result;
  if (s.storesResult != 0) frame.retVal->AssignInt(result & s.resultMask);
  return s.runNext;
}

// A statement whose Execute decided target: the jumps from target passed,
// the result (or the passed jumps' 0) into "_retVal" when the statement
// reached may read it.
inline TagOper* LandAfter(TagOper* target, int32_t result, RunFrame& frame) {
  frame.result = result;
  if (target != nullptr && target->passesOn != 0) {
    result = 0;
    target = target->jumpLanding;
  }
  if (target == nullptr || target->writesRetValFirst == 0) frame.retVal->AssignInt(result);
  return target;
}

// A statement that stored its own result (no plain one) and whose links
// decide Next: the passed jumps' 0 where the statement reached may read it.
inline TagOper* ContinueAfterStored(TagOper& s, RunFrame& frame) {
  if (s.storesResult != 0 && s.resultMask == 0) frame.retVal->AssignInt(0);
  return s.runNext;
}

// The run entries of the statements that have none of their own: a plain
// statement (the result stored as ContinueAfter and LandAfter store it),
// and any other (its arguments, the result stored by its kind letter, and
// a return ends the loop).
TagOper* PlainRunEntry(TagOper& s, RunFrame& frame);
TagOper* GeneralRunEntry(TagOper& s, RunFrame& frame);

// Stores a statement's result as the run loops do, by its kind letter: a
// value statement's target into "_retVal"; a call or return leaves it; any
// other the integer result. Then "_retVal" into the statement's target.
void StoreRunResult(const TagOper& statement, int32_t result, TagVar& ret_val);

// What the compiler hands to the statement being appended.
struct AppendContext {
  OwnedList<TagOper>* statements = nullptr;           // the script's list
  std::vector<std::unique_ptr<TagOper>> pendingArgs;  // moved into the statement
  TagVarRef pendingTarget;                            // the line's assignment target
  TagVar* retVal = nullptr;                           // the script's "_retVal"
  RunAttention* attention = nullptr;                  // the line's run attention
  int32_t depth = 0;                                  // the script's brace depth
  std::string_view source;
  std::string_view note;
  int32_t line = 0;
};

// Appends a statement (the list takes it): its index is its place, the
// pending arguments and target move into it (a 'v' statement without a
// target writes into "_retVal"), its depth is the current depth, its block
// opener the previous statement's when the depth is not 0, and the previous
// statement's next becomes it.
void AppendStatement(TagOper* statement, char kind, AppendContext& context);

}  // namespace engine

#endif  // VTTEL_ENGINE_SCRIPT_STATEMENT_H_
