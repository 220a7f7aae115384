/*
 * Forwards what a statement may see or change to the script it runs in. Functions taking a pointer
 * first resolve the acting script through the compiling script's GetRunContext and give null for
 * null; those taking a reference call straight through. Stores are looked up either on the acting
 * script, at run time, or on the compiling script's owner, falling back to the script itself,
 * while the line compiles.
 */
#include "engine/statement_context.h"

#include "engine/script/tel_basic.h"

namespace engine {

TagTelBasic* ActingScript(TagTelBasic* compiling) {
  return compiling != nullptr ? compiling->GetRunContext() : nullptr;
}

const TagTelBasic* ActingScript(const TagTelBasic* compiling) {
  return compiling != nullptr ? compiling->GetRunContext() : nullptr;
}

ScriptStore* ActingStore(const TagTelBasic* compiling, StoreSlot slot) {
  const TagTelBasic* acting = ActingScript(compiling);
  return acting != nullptr ? acting->store(slot) : nullptr;
}

ScriptStore* CompilingStore(const TagTelBasic& compiling, StoreSlot slot) {
  // A script with an owner reads its owner's store; one without an owner reads its own.
  const TagTelBasic* main = compiling.owner != nullptr ? compiling.owner : &compiling;
  return main->store(slot);
}

int32_t LineNumber(const TagTelBasic& script) { return script.GetRunContext()->lineNo; }

LineCallBase* ActingCall(const TagTelBasic& script) { return script.GetRunContext()->call; }

bool LineStopping(const TagTelBasic& script) { return script.LineStopping(); }

const std::atomic<uint8_t>* StopFlag(const TagTelBasic* compiling) {
  const TagTelBasic* acting = ActingScript(compiling);
  // The address is of the acting script's own flag, so it stays valid only while that script
  // lives.
  return acting != nullptr ? &acting->stopped() : nullptr;
}

bool QuitRequested(const TagTelBasic& script) { return script.IsQuit(); }

void SetLastCallResult(TagTelBasic& acting, int32_t result) { acting.SetLastCallResult(result); }

void KeepUncalledFunctions(TagTelBasic& compiling) {
  // Pruning is switched on the run context, so a function or child sets it for the script it acts
  // for.
  compiling.GetRunContext()->SetPruneFunctions(0);
}

void CompileWarning(TagTelBasic& script, int32_t line, std::string_view text,
                    std::string_view detail) {
  script.Warning(line, text, detail);
}

void ShowRunError(TagTelBasic& script, int32_t line, std::string_view text,
                  std::string_view detail) {
  script.ShowError(line, text, detail);
}

int32_t ParamCount(const TagTelBasic& function) { return function.paramCount; }

TagVar& Param(TagTelBasic& function, int32_t i) { return function.params(i); }

TagVar& ReturnValue(TagTelBasic& function) { return *function.allVariables.at(kRetValIndex); }

int32_t RunFunction(TagTelBasic& function, TagTelBasic* calling) {
  return function.RunSub(calling);
}

TagTelBasic* FindScriptFunction(TagTelBasic& script, std::string_view name) {
  TagTelBasic* function = nullptr;
  // FindFunction signals a hit with a non-negative result; any negative result gives null.
  return script.FindFunction(name, &function) >= 0 ? function : nullptr;
}

ScriptFunction* AsFunctionValue(TagTelBasic* function) { return function; }

TagTelBasic* FunctionOfValue(ScriptFunction* function) {
  // Null both for a null value and for a function value that is no TagTelBasic.
  return dynamic_cast<TagTelBasic*>(function);
}

}  // namespace engine
