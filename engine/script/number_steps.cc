#include "engine/script/number_steps.h"

#include "engine/script/calculate.h"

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

}  // namespace

NumberStep NumberStepFor(uint8_t opcode) { return ForOpcode<PickStep>(opcode); }

TagOper::DirectExecute InstructionEntryFor(uint8_t opcode) { return ForOpcode<PickEntry>(opcode); }

}  // namespace engine
