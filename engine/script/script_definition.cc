/*
 * Holds the symbol tables that a script's compile fills. Variables and pooled constants share one
 * owned list. Variable look-ups go from the own list to the parameters and then to the owner's
 * list, and they return encoded indices. Function look-ups and caller bookkeeping always go
 * through the main script's definition. The variables and constants views are rebuilt from
 * allVariables only when SplitVariables is called, so that call comes after anything is added.
 */
#include "engine/script/script_definition.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/script/split_expression.h"
// A function is a whole script: its definition is freed with it.
#include "engine/script/tel_basic.h"
#include "platform/number_text.h"

namespace engine {

// A null owner makes this a main script; the parameter array is kept as a pointer, not copied.
ScriptDefinition::ScriptDefinition(std::string_view script_name, TagTelBasic* owner_script,
                                   TagVar* param_values)
    : name(script_name), owner(owner_script), paramValues_(param_values) {}

ScriptDefinition::~ScriptDefinition() = default;

// A function's owner is itself a definition, so functions and callers are looked up and changed in
// one shared place.
ScriptDefinition& ScriptDefinition::MainDefinition() { return owner != nullptr ? *owner : *this; }

// --- variables ----------------------------------------------------------------

int32_t ScriptDefinition::AddVariable(std::unique_ptr<TagVar> variable) {
  allVariables.Add(std::move(variable));
  // The index is the position after the append, so the third variable added gets 2.
  return allVariables.count() - 1;
}

int32_t ScriptDefinition::AddIntVariable(std::string_view var_name, std::string_view note,
                                         TagVar** variable) {
  auto v = std::make_unique<TagVar>();
  const std::string note_text(note);  // TagVar reads the note as a C string
  v->InitInt(var_name, note_text.c_str(), 0, 0);
  *variable = v.get();
  return AddVariable(std::move(v));
}

// The search goes from own to parameter to owner. For example, parameter 2 gives kParamIndexBase +
// 2 = 0x40000002, and variable 5 of the owner gives 0x20000005.
int32_t ScriptDefinition::FindVariable(std::string_view var_name, TagVar** variable) {
  TagVar* found = nullptr;
  int32_t index = FindOwnVariable(var_name);
  if (index >= 0) {
    found = allVariables.at(index);
  } else if (int32_t p = FindParam(var_name); p >= 0) {
    found = &paramValues_[p];
    index = kParamIndexBase + p;
  } else if (owner != nullptr) {
    if (int32_t j = owner->FindOwnVariable(var_name); j >= 0) {
      found = owner->allVariables.at(j);
      index = kOwnerIndexBase + j;
    }
  }
  if (variable != nullptr) *variable = found;
  return index;
}

int32_t ScriptDefinition::FindOwnVariable(std::string_view var_name) const {
  // The early return also keeps var_name[0] below from reading an empty view.
  if (var_name.empty()) return kNotFound;
  for (int32_t i = 0; i < allVariables.count(); ++i) {
    const TagVar* v = allVariables.at(i);
    // The first-character test is a cheap filter before the full compare; unnamed constants have
    // an empty name, so they never match here.
    if (v != nullptr && v->name()[0] == var_name[0] && var_name == v->name()) return i;
  }
  return kNotFound;
}

int32_t ScriptDefinition::FindParam(std::string_view param_name) const {
  if (param_name.empty()) return kNotFound;
  for (int32_t i = 0; i < paramCount && i < kMaxParams; ++i) {
    if (paramNames[i] == param_name) return i;
  }
  return kNotFound;
}

int32_t ScriptDefinition::FindConstant(int32_t kind, std::string_view text) const {
  if (kind != kOperandString && kind != kOperandInteger && kind != kOperandDecimal)
    return kNotFound;
  // Only the literal's own kind is parsed; a string is compared byte for byte.
  const int32_t int_value = kind == kOperandInteger ? platform::AtoL(text) : 0;
  const double float_value = kind == kOperandDecimal ? platform::StrToD(text) : 0.0;
  for (int32_t i = 0; i < allVariables.count(); ++i) {
    const TagVar* v = allVariables.at(i);
    // Only unnamed read-only entries of the same kind count as pooled constants. For example,
    // FindConstant(kOperandInteger, "42") finds an unnamed read-only integer 42 but never a named
    // constant holding 42.
    if (v == nullptr || !v->readOnly || v->kind != kind || v->name()[0] != '\0') continue;
    const bool equal = kind == kOperandString    ? v->Bytes() == text
                       : kind == kOperandInteger ? v->intValue == int_value
                                                 : v->floatValue == float_value;
    if (equal) return i;
  }
  return kNotFound;
}

int32_t ScriptDefinition::DeclareVariable(std::string_view var_name, TagVar** variable,
                                          std::string_view note) {
  TagVar* found = nullptr;
  int32_t index = kNotFound;
  if (!var_name.empty()) {
    index = FindVariable(var_name, &found);
    // A parameter or owner variable counts as found and keeps its encoded index; only a miss adds
    // a new own integer variable.
    if (found == nullptr) index = AddIntVariable(var_name, note, &found);
  }
  if (variable != nullptr) *variable = found;
  return index;
}

int32_t ScriptDefinition::AddParam(std::string_view param_name) {
  // When all kMaxParams slots are full, nothing is stored.
  if (paramCount >= kMaxParams) return -1;
  paramNames[paramCount].assign(param_name);
  // Returns the new count, so the first parameter gives 1 even though it sits at index 0.
  return ++paramCount;
}

void ScriptDefinition::SplitVariables() {
  // The lists are cleared first, so a second call (after a one-line compile adds variables)
  // rebuilds them instead of duplicating entries.
  variables.clear();
  constants.clear();
  namedConstantCount = 0;
  for (TagVar* v : allVariables) {
    if (v == nullptr) continue;
    if (v->readOnly) {
      constants.push_back(v);
      if (v->name()[0] != '\0') ++namedConstantCount;
    } else {
      variables.push_back(v);
    }
  }
}

// --- functions and their callers ------------------------------------------

int32_t ScriptDefinition::FindFunctionIndex(std::string_view function_name) const {
  // A linear scan; with duplicate names the first function wins.
  for (int32_t i = 0; i < functions.count(); ++i) {
    const TagTelBasic* f = functions.at(i);
    if (f != nullptr && f->name == function_name) return i;
  }
  return kNotFound;
}

int32_t ScriptDefinition::FindFunction(std::string_view function_name, TagTelBasic** function) {
  ScriptDefinition& main = MainDefinition();
  const int32_t i = main.FindFunctionIndex(function_name);
  *function = main.functions.at(i);
  return i;
}

int32_t ScriptDefinition::AddCaller(std::string_view caller_name) {
  std::string key(caller_name);
  // A function calling itself is not counted: the current count for its own name is returned
  // unchanged (0 if absent).
  if (caller_name == name) {
    const auto it = callers.find(key);
    return it == callers.end() ? 0 : it->second;
  }
  // operator[] inserts 0 for a new caller, so the first call site returns 1.
  return ++callers[std::move(key)];
}

void ScriptDefinition::RemoveCaller(std::string_view caller_name) {
  const std::string key(caller_name);
  // Erases the caller's whole entry from every function of the main script, not one count.
  for (TagTelBasic* f : MainDefinition().functions) {
    if (f != nullptr) f->callers.erase(key);
  }
}

}  // namespace engine
