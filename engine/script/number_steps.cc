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

}  // namespace

NumberStep NumberStepFor(uint8_t opcode) { return ForOpcode<PickStep>(opcode); }

TagOper::DirectExecute InstructionEntryFor(uint8_t opcode) { return ForOpcode<PickEntry>(opcode); }

TagOper::DirectExecute ElementInstructionEntryFor(uint8_t opcode) {
  return ForOpcode<PickElementEntry>(opcode);
}

TagOper::DirectExecute LoopHeadEntryFor(uint8_t opcode) {
  return ForOpcode<PickLoopHeadEntry>(opcode);
}

}  // namespace engine
