// The control-flow statements. All control flow is linked while the script
// compiles (statement_compiler.cc); at run time the run loop calls Execute
// and then Next, and these classes answer Next from the links and from the
// decision their Execute made.
//
// Decisions are taken in Execute and only returned by Next: the run loop
// stores a statement's result into "_retVal" and ticks the timers between
// the two, so a condition evaluated in Next would see changed values
// ("switch(_retVal)" must switch on the value the previous statement left).
// Execute also writes its decision into TagOper::fixedNext (a loop that is
// left is ready for a fresh entry at once), where the run loops read it
// while nothing observes statements; Next returns the same statement.
//
// Ownership: the statements own their condition expressions and the
// counting loop's initialisation and step; targets are statements of the
// same list. Thread rules: the line's thread only.
#ifndef VTTEL_ENGINE_SCRIPT_CONTROL_FLOW_H_
#define VTTEL_ENGINE_SCRIPT_CONTROL_FLOW_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/calculate.h"
#include "engine/script/statement.h"
#include "engine/value/map_table.h"
#include "engine/value/owned_list.h"
#include "engine/value/pvector.h"

namespace engine {

// "{", "else", "default(": nothing to do.
class TagNull : public TagOper {
 public:
  int32_t Execute() override { return 0; }
};

// "}": back to a loop head, else on to the block opener's next.
class TagEnd : public TagOper {
 public:
  int32_t Execute() override { return 0; }
  TagOper* Next() override;
};

// "if(" and "else if(". Only the head of a chain is executed: its Execute
// evaluates its condition and, when that is 0, the conditions of its
// else-ifs in order as far as needed, and keeps the target; Next returns it.
class TagIf : public TagOper {
 public:
  explicit TagIf(std::unique_ptr<TagExpre> condition);
  int32_t Execute() override;
  TagOper* Next() override;
  bool MayRead(const TagVar* v) const override;

  void SetThen(TagOper* target) { thenTarget = target; }
  void SetElse(TagOper* target) { elseTarget = target; }
  void AddElseIf(TagIf* else_if) { elseIfs.push_back(else_if); }
  // On a chain head: every else-if, and every then-target that is a
  // single-statement body, gets the head's next as its next.
  void PropagateNext();

  TagOper* thenTarget = nullptr;
  TagOper* elseTarget = nullptr;
  std::unique_ptr<TagExpre> condition;
  std::vector<TagIf*> elseIfs;  // on the head of a chain, in source order
  TagIf* chainHead = nullptr;   // on an "else if(" statement

 private:
  bool ConditionHolds() const;
  TagOper* decided_ = nullptr;
  bool executed_ = false;  // before the first Execute, Next is the next field
};

// The loop heads.
class TagWhile : public TagOper {
 public:
  void SetBody(TagOper* start) { bodyStart = start; }
  void Restart() { freshEntry = 1; }

  TagOper* bodyStart = nullptr;
  uint8_t freshEntry = 1;

 protected:
  // A fresh entry: from above (the statement run before has a lower index,
  // or none) or after the loop was left.
  void NoteEntry() {
    if (previousExecuted == nullptr || previousExecuted->statementIndex < statementIndex) {
      freshEntry = 1;
    }
  }
  // Leaving the loop: the next entry is a fresh one; returns next.
  TagOper* Leave() {
    freshEntry = 1;
    return next;
  }
};

// "while(" and the counting "for(": initialisation on a fresh entry, else
// the step; then the condition. A condition of one instruction with a
// numeric step gives the head a direct entry (number_steps.h) that runs
// Enter, the step inline and Decide, as Execute does.
class TagForWhile : public TagWhile {
 public:
  explicit TagForWhile(std::unique_ptr<TagExpre> condition);
  int32_t Execute() override;
  TagOper* Next() override;
  bool MayRead(const TagVar* v) const override;
  // A "while(" whose condition is one instruction with a step: its entry,
  // with fastHead kept (none for a counting loop).
  RunEntry OwnRunEntry() override;

  // What the entry of a "while(" of one comparison reads: the condition's
  // operands and target, and the statements it lands on with the jumps
  // passed, and whether each may read "_retVal" first (the head's 0 is
  // then written). Empty (target null) for a counting loop.
  struct FastHead {
    const TagVar* left = nullptr;
    const TagVar* right = nullptr;
    TagVar* target = nullptr;
    TagOper* bodyLanding = nullptr;
    TagOper* exitLanding = nullptr;
    bool bodyStores = true;
    bool exitStores = true;
  };
  FastHead fastHead;

  // Execute's parts: the initialisation on a fresh entry, else the step
  // (nothing for a "while(", which has neither: whether an entry is fresh
  // matters to them alone); then, once the condition is known, the
  // decision written down.
  void Enter() {
    if (init == nullptr && step == nullptr) return;
    NoteEntry();
    if (freshEntry != 0) {
      freshEntry = 0;
      if (init != nullptr) init->ExecuteNow();
    } else if (step != nullptr) {
      step->ExecuteNow();
    }
  }
  void Decide(bool holds) {
    holds_ = holds;
    fixedNext = TagForWhile::Next();
  }

  // Each builds one instruction (dest = left op right, no index; op 0 is a
  // copy of left).
  void SetInit(TagVar* dest, TagVar* dest_index, TagVar* left, uint8_t op, TagVar* right);
  void SetStep(TagVar* dest, TagVar* dest_index, TagVar* left, uint8_t op, TagVar* right);

  std::unique_ptr<TagExpre> condition;
  std::unique_ptr<TagCalculate> init;
  std::unique_ptr<TagCalculate> step;

 private:
  bool holds_ = false;
};

inline TagOper* TagForWhile::Next() { return holds_ ? bodyStart : Leave(); }

// "for(" item "in" collection: over the bytes of a text or the keys of a
// map (a snapshot of copies taken at entry).
class TagForIn : public TagWhile {
 public:
  TagForIn(TagVar* variable, TagVar* collection);
  int32_t Execute() override;
  TagOper* Next() override;

  TagVar* variable = nullptr;
  TagVar* collection = nullptr;
  int32_t lastPosition = -1;
  int32_t position = 0;
  std::vector<TagVarP> keys;
  uint8_t textFlag = 0;

 private:
  // Execute before its decision is written down.
  int32_t Advance();
  // A fresh entry: the snapshot of the collection; -1 for a collection
  // that is neither a text nor a map.
  int32_t Start();
  // The item at position into the loop variable.
  void GiveItem();

  bool more_ = false;  // Execute gave the variable an item
  std::string text_;   // the text as it was at entry
};

// "switch(": the first case value equal to the switch value, else the
// default, else the switch's next; decided in Execute.
class TagSwitch : public TagOper {
 public:
  explicit TagSwitch(TagVar* value);
  int32_t Execute() override;
  TagOper* Next() override;

  void AddCase(TagVar* value, TagOper* target);
  // -1 when a default target is set already.
  int32_t SetDefault(TagOper* target);

  pvector<TagOper> caseTargets;
  pvector<TagVar> caseValues;
  int32_t caseCount = 0;
  TagVar* value = nullptr;
  TagOper* defaultTarget = nullptr;

 private:
  TagOper* decided_ = nullptr;
  bool executed_ = false;
};

// "case(": its value is registered with the switch at the block's "{".
class TagCase : public TagNull {
 public:
  explicit TagCase(TagVar* value) : caseValue(value) {}
  TagVar* caseValue = nullptr;
};

// "break;" and "continue;": the partner is the loop head.
class TagBreak : public TagOper {
 public:
  int32_t Execute() override { return 0; }
  TagOper* Next() override;
};

class TagContinue : public TagOper {
 public:
  int32_t Execute() override { return 0; }
  TagOper* Next() override { return partner; }
};

// Marks the statements of a linked list that only pass control on and
// gives each the statement its jumps lead to (TagOper::passesOn and
// jumpLanding), each whose Next the links decide that Next (nextFrom,
// fixedNext) and the one after it with the jumps passed (runNext), the
// conditions, loop heads and "switch(" as writing theirs in Execute, the
// statements whose result is plain (plainResult) and those of them that
// write ret_val (the list's "_retVal") before they could read it
// (writesRetValFirst), then gives every statement its run entry: its own
// when it is plain and has one, else PlainRunEntry or GeneralRunEntry.
// Called once the script is linked, before its first run; a ring of such
// statements with nothing else on it stays unmarked.
void ResolveJumps(const OwnedList<TagOper>& statements, const TagVar* ret_val);

}  // namespace engine

#endif  // VTTEL_ENGINE_SCRIPT_CONTROL_FLOW_H_
