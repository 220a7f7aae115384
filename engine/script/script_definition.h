// ScriptDefinition: what the compiler builds of one script (a main script
// or a script function): its statements, its variables with the pooled
// constants, a main script's functions and loaded files, a function's
// parameter names and callers, and the symbol look-ups of the compile.
// TagTelBasic is one (tel_basic.h); the names here are the script's.
//
// Ownership: the definition owns every statement, variable, function and
// include in its lists; variables and constants are views of allVariables.
// The parameter variables handed out by FindVariable are the script's
// (given at construction) and must outlive the definition.
//
// Writers and threads: the compile of the script writes it (a function's by
// its main script's compile, on the same thread); afterwards it is
// read-only while the script runs, but for the one-line compiles of
// "RunLine(" and "Eval(" on the line's thread, which add variables and
// constants ("RunLine(" also a statement for one run, under the main
// script's shapeMutex). Readers on other threads (the debugger's window,
// the monitor) read the lists under that lock or while the line waits in a
// step.
#ifndef VTTEL_ENGINE_SCRIPT_SCRIPT_DEFINITION_H_
#define VTTEL_ENGINE_SCRIPT_SCRIPT_DEFINITION_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/script/statement.h"
#include "engine/value/owned_list.h"
#include "engine/value/pvector.h"
#include "engine/value/tag_var.h"

namespace engine {

class TagTelBasic;

// One file the main script has loaded: the path text of the request.
struct TagFInclude {
  std::string path;
};

inline constexpr int32_t kMaxParams = 40;

// Results of the look-ups.
inline constexpr int32_t kNotFound = -1;

class ScriptDefinition {
 public:
  // name: "_main_" or the function's name; owner: a function's main script
  // (null for a main script); param_values: the script's kMaxParams
  // parameter variables.
  ScriptDefinition(std::string_view name, TagTelBasic* owner, TagVar* param_values);
  ~ScriptDefinition();
  ScriptDefinition(const ScriptDefinition&) = delete;
  ScriptDefinition& operator=(const ScriptDefinition&) = delete;

  // What FindVariable (and so DeclareVariable) return for a variable that
  // is not this script's own: parameter i gives kParamIndexBase + i,
  // variable j of the owner's allVariables gives kOwnerIndexBase + j. Own
  // variables give their index in allVariables, which is below
  // kOwnerIndexBase; absent gives kNotFound (-1). Only an own index
  // addresses allVariables: use the variable out for the others.
  static constexpr int32_t kOwnerIndexBase = 0x20000000;
  static constexpr int32_t kParamIndexBase = 0x40000000;

  // --- variables ---------------------------------------------------------------
  // Appends a new variable (the definition takes it); its index.
  int32_t AddVariable(std::unique_ptr<TagVar> variable);
  // Appends a new writable integer 0; its index and *variable.
  int32_t AddIntVariable(std::string_view name, std::string_view note, TagVar** variable);
  // Own allVariables, then the parameters, then the owner's allVariables
  // (see kOwnerIndexBase). An empty name is never found. variable may be null.
  int32_t FindVariable(std::string_view name, TagVar** variable);
  int32_t FindOwnVariable(std::string_view name) const;
  int32_t FindParam(std::string_view name) const;
  // The own index of the pooled constant of operand kind (1 string, 2
  // integer, 3 float) equal to the literal text, or kNotFound.
  int32_t FindConstant(int32_t kind, std::string_view text) const;
  // FindVariable, or a new writable integer 0 of this script; kNotFound and
  // null for an empty name.
  int32_t DeclareVariable(std::string_view name, TagVar** variable, std::string_view note);
  // The new parameter count; -1 when kMaxParams are declared.
  int32_t AddParam(std::string_view name);
  // Splits allVariables into variables and constants (at the end of the
  // compile of a script or of a function body).
  void SplitVariables();

  // --- functions and their callers -----------------------------------------------
  int32_t FindFunctionIndex(std::string_view name) const;
  // Looks in the main script's functions (a function body in its owner's).
  int32_t FindFunction(std::string_view name, TagTelBasic** function);
  // One more call site by the named script (none for this function's own
  // name); returns the count for that name.
  int32_t AddCaller(std::string_view caller_name);
  // Takes the named script out of the callers of every function of the
  // main script.
  void RemoveCaller(std::string_view caller_name);

  std::string name;              // "_main_", or the function's name
  TagTelBasic* owner = nullptr;  // a function's main script

  OwnedList<TagVar> allVariables;  // every variable (see kOwnerIndexBase)
  int32_t variableCount() const { return allVariables.count(); }
  // The writable variables and the read-only ones of allVariables (not
  // owned), split after the compile (SplitVariables).
  pvector<TagVar> variables;
  int32_t writableCount() const { return variables.count(); }
  pvector<TagVar> constants;
  int32_t constantCount() const { return constants.count(); }
  int32_t namedConstantCount = 0;  // the constants with a name
  OwnedList<TagOper> statements;
  int32_t statementCount() const { return statements.count(); }
  OwnedList<TagTelBasic> functions;  // a main script's functions
  int32_t functionCount() const { return functions.count(); }
  std::map<std::string, int32_t> callers;  // a function's call sites by caller
  OwnedList<TagFInclude> includes;         // a main script's loaded files
  int32_t includeCount() const { return includes.count(); }
  int32_t paramCount = 0;
  std::string paramNames[kMaxParams];

 private:
  // The definition of the main script (this one, or the owner's).
  ScriptDefinition& MainDefinition();

  TagVar* const paramValues_;
};

}  // namespace engine

#endif  // VTTEL_ENGINE_SCRIPT_SCRIPT_DEFINITION_H_
