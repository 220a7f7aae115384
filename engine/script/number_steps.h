// NumberStep: one instruction of an expression, specialised to its opcode
// when the expression is built, for the frequent numeric cases (two
// integers; + - * / over a float and a number: NumbersResult in
// calculate.h), so that running it needs no opcode switch. A step computes
// and stores only for those operands and a plain writable target that
// holds no map; otherwise it returns false having changed nothing, and the
// instruction's general path runs (which gives the same result where the
// step would have given one).
//
// An instruction of two operands placed in a statement list by itself also
// gets a direct entry for its opcode (the run loops call it in place of its
// virtual Execute): over a plain target the step inline; over an element
// of a writable map the numeric result written into the map by value
// (TagMapObject::Write, under the map's lock); then the instruction's
// general path when that declines. A "while(" or counting "for(" whose
// condition is one instruction with a step gets one too: the head's work
// and the condition's step in one call. Each direct entry has a run entry
// beside it that also hands the run loops the next statement.
//
// Thread rules: none of its own; the operands are the running line's.
#ifndef VTTEL_ENGINE_SCRIPT_NUMBER_STEPS_H_
#define VTTEL_ENGINE_SCRIPT_NUMBER_STEPS_H_

#include <cstdint>

#include "engine/script/statement.h"
#include "engine/value/tag_var.h"

namespace engine {

using NumberStep = bool (*)(const TagVar& left, const TagVar& right, TagVar& target);

// The step of a two-operand opcode; null for the opcodes that have none
// (copies, prefix operators, elements).
NumberStep NumberStepFor(uint8_t opcode);

// The direct entry (TagOper::DirectExecute) of an instruction (a
// TagCalculate) of that opcode with a plain target; null where
// NumberStepFor is null.
TagOper::DirectExecute InstructionEntryFor(uint8_t opcode);

// The same for an instruction whose target is an element (destIndex).
TagOper::DirectExecute ElementInstructionEntryFor(uint8_t opcode);

// The direct entry of a loop head (a TagForWhile) whose condition's single
// instruction has that opcode's step; null where NumberStepFor is null.
TagOper::DirectExecute LoopHeadEntryFor(uint8_t opcode);

// The run entries (TagOper::RunEntry) of the same three: the direct entry,
// then the result and the next statement as the run loops' fast path takes
// them (ContinueAfter, LandAfter in statement.h).
TagOper::RunEntry InstructionRunEntryFor(uint8_t opcode);
TagOper::RunEntry ElementInstructionRunEntryFor(uint8_t opcode);
TagOper::RunEntry LoopHeadRunEntryFor(uint8_t opcode);

}  // namespace engine

#endif  // VTTEL_ENGINE_SCRIPT_NUMBER_STEPS_H_
