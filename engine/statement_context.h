// What a statement of the layers above the engine sees of the script it
// runs in, and all it may change there: the acting script (the run context
// of the compiling script: the owner of a function, the parent of a child)
// as the key of the line's stores, the line's number and call object, the
// line's stop request, the last outgoing call's result and the parameters
// and "_retVal" of a script function called from outside the run loop.
// The statement's own arguments and results come through ArgsStatement,
// arguments.h and StoreInt/StoreText (statement_args.h).
//
// Thread rules: on the line's thread (the statements, the stores they
// reach) unless a function says otherwise. The script must outlive the
// call; null stands for a statement built outside a script where a
// function takes a pointer.
#ifndef VTTEL_ENGINE_STATEMENT_CONTEXT_H_
#define VTTEL_ENGINE_STATEMENT_CONTEXT_H_

#include <atomic>
#include <cstdint>
#include <string_view>

#include "engine/script/script_store.h"

namespace engine {

class LineCallBase;
class ScriptFunction;
class TagTelBasic;
class TagVar;

// The acting script of a statement compiled in compiling; null for null.
TagTelBasic* ActingScript(TagTelBasic* compiling);
const TagTelBasic* ActingScript(const TagTelBasic* compiling);

// The acting script's store of slot: null outside a script or when the
// store's subsystem is absent.
ScriptStore* ActingStore(const TagTelBasic* compiling, StoreSlot slot);
// The store of slot of the main script a statement is compiled in (a
// child's own, not its parent's): what a statement uses while its line
// compiles. Null when the store's subsystem is absent.
ScriptStore* CompilingStore(const TagTelBasic& compiling, StoreSlot slot);

// The number of the script's line (a function's and a child's are their
// line's). Any thread holding the script.
int32_t LineNumber(const TagTelBasic& script);
// The acting script's call object; null without one.
LineCallBase* ActingCall(const TagTelBasic& script);

// The line is being stopped (TagTelBasic::LineStopping): every wait of a
// statement ends on it. Any thread holding the script.
bool LineStopping(const TagTelBasic& script);
// The acting script's stop flag, for the waits that poll a flag of their
// own (a process, a matcher, a sleep); null outside a script. The flag
// lives as long as the script.
const std::atomic<uint8_t>* StopFlag(const TagTelBasic* compiling);
// The script's quit request is raised. Any thread holding the script.
bool QuitRequested(const TagTelBasic& script);

// The result of the acting script's last outgoing-call statement.
void SetLastCallResult(TagTelBasic& acting, int32_t result);
// The acting script keeps its functions that nothing calls (a statement
// that calls functions by a name known only at run time). On the
// compiling thread.
void KeepUncalledFunctions(TagTelBasic& compiling);

// Reports of a statement about its script: a warning of the compile (counted,
// in the error file) and an error shown at run time (a message box, not for
// child scripts).
void CompileWarning(TagTelBasic& script, int32_t line, std::string_view text,
                    std::string_view detail);
void ShowRunError(TagTelBasic& script, int32_t line, std::string_view text,
                  std::string_view detail);

// A script function called from outside the run loop (a request of another
// line, a callback of the SIP stack): its parameter count, its parameter
// values i (0 <= i < ParamCount), its "_retVal", and its run for the
// calling script (0; -1 when the function did not compile).
int32_t ParamCount(const TagTelBasic& function);
TagVar& Param(TagTelBasic& function, int32_t i);
TagVar& ReturnValue(TagTelBasic& function);
int32_t RunFunction(TagTelBasic& function, TagTelBasic* calling);
// The function named name of the script's main script, or null.
TagTelBasic* FindScriptFunction(TagTelBasic& script, std::string_view name);
// A script function as a function value (kind 5) refers to it, and the
// script function a function value refers to (null for null).
ScriptFunction* AsFunctionValue(TagTelBasic* function);
TagTelBasic* FunctionOfValue(ScriptFunction* function);

}  // namespace engine

#endif  // VTTEL_ENGINE_STATEMENT_CONTEXT_H_
