// Calls written inside a line: a built-in statement or a script function
// used as an argument of another statement or as part of an expression
// ("Print(Strlen(s, n))", "secs = Time() - start"). The language has no
// such calls: a statement's result is assigned alone ("n = Strlen(s, n)"),
// and such a line fails with whatever its shape gives ("操作参数太多",
// "操作参数不够", "缺少结束的分号"). The compiler then adds a hint saying so.
//
// Called on the compiling thread only.
#ifndef VTTEL_ENGINE_COMPILE_NESTED_CALL_H_
#define VTTEL_ENGINE_COMPILE_NESTED_CALL_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class TagTelBasic;

// The name, with its "(", of the first call in work (a line without its
// comment) that is not the whole statement: a call inside the arguments of
// another, or a call on the right of "=" with more than the call there.
// "" when there is none. Calls are the built-in statements and the
// functions the script defined so far; quoted text is skipped.
std::string NestedCallName(TagTelBasic& s, std::string_view work);

// After a line failed to compile: when it holds a nested call, appends the
// hint entry to the error file (TagTelBasic::ReportHint).
void HintNestedCall(TagTelBasic& s, int32_t line_no, std::string_view work);

}  // namespace engine

#endif  // VTTEL_ENGINE_COMPILE_NESTED_CALL_H_
