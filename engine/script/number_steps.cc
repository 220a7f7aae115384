#include "engine/script/number_steps.h"

#include "engine/script/calculate.h"
#include "engine/script/control_flow.h"
#include "engine/value/map_element.h"
#include "engine/value/map_table.h"

namespace engine {
namespace {

// Flattened: the opcode is a constant here, so the numeric rules it calls
// fold to that opcode's case (no opcode switch at run time).
template <uint8_t Op>
[[gnu::flatten]] bool Step(const TagVar& left, const TagVar& right, TagVar& target) {
  if (target.readOnly != 0 || target.kind == kVarMap) return false;
  // The target may be an operand: the value is computed before it is written.
  int32_t i;
  double f;
  switch (NumbersResult(Op, left, right, i, f)) {
    case kVarInt:
      target.kind = kVarInt;
      target.intValue = i;
      return true;
    case kVarFloat:
      target.kind = kVarFloat;
      target.floatValue = f;
      return true;
    default: return false;
  }
}

// The direct entry of an instruction: its Execute with the step inline.
template <uint8_t Op>
[[gnu::flatten]] int32_t Entry(TagOper& statement) {
  const auto& c = static_cast<const TagCalculate&>(statement);
  if (c.destIndex != nullptr || !Step<Op>(*c.left, *c.right, *c.dest)) c.ExecuteGeneral();
  return 0;
}

// The direct entry of an instruction into an element: a number over two
// numbers written by value into a writable map (as StoreInt and StoreFloat
// do through the element assignments); the general path for the rest.
template <uint8_t Op>
[[gnu::flatten]] int32_t ElementEntry(TagOper& statement) {
  const auto& c = static_cast<const TagCalculate&>(statement);
  const TagVar& map = *c.dest;
  // The index is tested as Entry tests it: the compiler sets the target of
  // an instruction it copies into an expression after building it.
  if (c.destIndex != nullptr && map.kind == kVarMap && map.readOnly == 0) {
    int32_t i;
    double f;
    switch (NumbersResult(Op, *c.left, *c.right, i, f)) {
      case kVarInt: MapTable().Write(map.mapHandle, *c.destIndex, ElementWrite::Int(i)); return 0;
      case kVarFloat:
        MapTable().Write(map.mapHandle, *c.destIndex, ElementWrite::Float(f));
        return 0;
      default: break;
    }
  }
  c.ExecuteGeneral();
  return 0;
}

// The direct entry of a loop head: its Execute with the condition's step
// inline.
template <uint8_t Op>
[[gnu::flatten]] int32_t LoopHeadEntry(TagOper& statement) {
  auto& loop = static_cast<TagForWhile&>(statement);
  loop.Enter();
  TagExpre& condition = *loop.condition;
  const TagCalculate& c = *condition.SingleStepInstruction();
  loop.Decide(condition.HoldsAfterStep(Step<Op>(*c.left, *c.right, *c.dest)));
  return 0;
}

// The run entries: the direct entries, then the result and the next
// statement (an instruction's links decide its Next, a loop head's
// Execute). Their hot paths call nothing: what may call out ends them
// (a tail call), so they keep no frame of their own.

// ContinueAfter of an instruction's 0 where "_retVal" must be written.
[[gnu::noinline]] TagOper* StoreZeroAndContinue(TagOper& statement, RunFrame& frame) {
  return ContinueAfter(statement, 0, frame);
}

// An instruction whose step declined: its general path, then ContinueAfter.
[[gnu::noinline]] TagOper* GeneralInstruction(TagOper& statement, RunFrame& frame) {
  static_cast<const TagCalculate&>(statement).ExecuteGeneral();
  return ContinueAfter(statement, 0, frame);
}

// LandAfter of a 0 where "_retVal" must be written.
[[gnu::noinline]] TagOper* StoreZeroAndLand(TagOper* landing, RunFrame& frame) {
  frame.retVal->AssignInt(0);
  return landing;
}

// The end of an instruction that ran: its 0, then the next statement.
[[gnu::always_inline]] inline TagOper* InstructionDone(TagOper& statement, RunFrame& frame) {
  if (statement.storesResult != 0) return StoreZeroAndContinue(statement, frame);
  frame.result = 0;
  return statement.runNext;
}

template <uint8_t Op>
[[gnu::flatten]] TagOper* RunEntry(TagOper& statement, RunFrame& frame) {
  const auto& c = static_cast<const TagCalculate&>(statement);
  if (c.destIndex != nullptr || !Step<Op>(*c.left, *c.right, *c.dest)) {
    return GeneralInstruction(statement, frame);
  }
  return InstructionDone(statement, frame);
}

template <uint8_t Op>
[[gnu::flatten]] TagOper* ElementRunEntry(TagOper& statement, RunFrame& frame) {
  return ContinueAfter(statement, ElementEntry<Op>(statement), frame);
}

// A loop head whose Execute runs out of line (a counting loop, a
// condition its step declines): the whole direct entry, then LandAfter.
template <uint8_t Op>
[[gnu::noinline]] TagOper* LoopHeadOutOfLine(TagOper& statement, RunFrame& frame) {
  auto& loop = static_cast<TagForWhile&>(statement);
  loop.previousExecuted = frame.previous;
  const int32_t result = LoopHeadEntry<Op>(statement);
  return LandAfter(loop.fixedNext, result, frame);
}

// A "while(" over two integers: the comparison, the decision and the
// landing inline.
template <uint8_t Op>
[[gnu::flatten]] TagOper* LoopHeadRunEntry(TagOper& statement, RunFrame& frame) {
  auto& loop = static_cast<TagForWhile&>(statement);
  const TagForWhile::FastHead& head = loop.fastHead;
  if (head.target == nullptr) return LoopHeadOutOfLine<Op>(statement, frame);
  const TagVar& left = *head.left;
  const TagVar& right = *head.right;
  TagVar& target = *head.target;
  int32_t v;
  if (left.kind != kVarInt || right.kind != kVarInt || target.readOnly != 0 ||
      target.kind == kVarMap || !IntegerResult(Op, left.intValue, right.intValue, v)) {
    return LoopHeadOutOfLine<Op>(statement, frame);
  }
  target.kind = kVarInt;
  target.intValue = v;
  const bool holds = v != 0;
  loop.Decide(holds);
  // LandAfter of the head's 0, the landings kept.
  frame.result = 0;
  TagOper* const landing = holds ? head.bodyLanding : head.exitLanding;
  if (holds ? head.bodyStores : head.exitStores) return StoreZeroAndLand(landing, frame);
  return landing;
}

// Pick<opcode>::value for the opcodes that have a step, null for the others.
template <template <uint8_t> class Pick>
auto ForOpcode(uint8_t opcode) -> decltype(Pick<kOpAdd>::value) {
  switch (opcode) {
    case kOpAdd: return Pick<kOpAdd>::value;
    case kOpSub: return Pick<kOpSub>::value;
    case kOpMul: return Pick<kOpMul>::value;
    case kOpDiv: return Pick<kOpDiv>::value;
    case kOpMod: return Pick<kOpMod>::value;
    case kOpAnd: return Pick<kOpAnd>::value;
    case kOpOr: return Pick<kOpOr>::value;
    case kOpBitAnd: return Pick<kOpBitAnd>::value;
    case kOpBitOr: return Pick<kOpBitOr>::value;
    case kOpBitXor: return Pick<kOpBitXor>::value;
    case kOpShiftLeft: return Pick<kOpShiftLeft>::value;
    case kOpShiftRight: return Pick<kOpShiftRight>::value;
    case kOpEqual: return Pick<kOpEqual>::value;
    case kOpNotEqual: return Pick<kOpNotEqual>::value;
    case kOpLess: return Pick<kOpLess>::value;
    case kOpGreater: return Pick<kOpGreater>::value;
    case kOpLessEqual: return Pick<kOpLessEqual>::value;
    case kOpGreaterEqual: return Pick<kOpGreaterEqual>::value;
    default: return nullptr;
  }
}

template <uint8_t Op>
struct PickStep {
  static constexpr NumberStep value = Step<Op>;
};

template <uint8_t Op>
struct PickEntry {
  static constexpr TagOper::DirectExecute value = Entry<Op>;
};

template <uint8_t Op>
struct PickElementEntry {
  static constexpr TagOper::DirectExecute value = ElementEntry<Op>;
};

template <uint8_t Op>
struct PickLoopHeadEntry {
  static constexpr TagOper::DirectExecute value = LoopHeadEntry<Op>;
};

template <uint8_t Op>
struct PickRunEntry {
  static constexpr TagOper::RunEntry value = RunEntry<Op>;
};

template <uint8_t Op>
struct PickElementRunEntry {
  static constexpr TagOper::RunEntry value = ElementRunEntry<Op>;
};

template <uint8_t Op>
struct PickLoopHeadRunEntry {
  static constexpr TagOper::RunEntry value = LoopHeadRunEntry<Op>;
};

}  // namespace

NumberStep NumberStepFor(uint8_t opcode) { return ForOpcode<PickStep>(opcode); }

TagOper::DirectExecute InstructionEntryFor(uint8_t opcode) { return ForOpcode<PickEntry>(opcode); }

TagOper::DirectExecute ElementInstructionEntryFor(uint8_t opcode) {
  return ForOpcode<PickElementEntry>(opcode);
}

TagOper::DirectExecute LoopHeadEntryFor(uint8_t opcode) {
  return ForOpcode<PickLoopHeadEntry>(opcode);
}

TagOper::RunEntry InstructionRunEntryFor(uint8_t opcode) { return ForOpcode<PickRunEntry>(opcode); }

TagOper::RunEntry ElementInstructionRunEntryFor(uint8_t opcode) {
  return ForOpcode<PickElementRunEntry>(opcode);
}

TagOper::RunEntry LoopHeadRunEntryFor(uint8_t opcode) {
  return ForOpcode<PickLoopHeadRunEntry>(opcode);
}

}  // namespace engine
