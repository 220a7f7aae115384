/*
 * Formats the log line that a run fault carries and defines the per-thread nesting counter that
 * ScriptDepth checks.
 */
#include "engine/script/run_fault.h"

#include <cstdio>

#include "engine/script/statement.h"
#include "engine/script/tel_basic.h"

namespace engine {

constinit thread_local int32_t ScriptDepth::depth_ = 0;

RunFault::RunFault(RunFaultKind kind, const TagTelBasic& script, const TagOper* statement) noexcept
    : kind_(kind) {
  // A fault of any kind other than kDepth keeps this text; snprintf cuts too long a text to its
  // buffer.
  char cause[64] = "out of memory";
  if (kind == RunFaultKind::kDepth) {
    std::snprintf(cause, sizeof cause, "script calls nested deeper than %d levels",
                  kMaxScriptDepth);
  }
  // With a null statement the line number is 0 and the source text is empty.
  std::snprintf(text_, sizeof text_, "%d Run ended: %s [FILE=%s:LINE=%d:%s]", script.lineNo, cause,
                script.sourcePath.c_str(), statement != nullptr ? statement->lineNumber : 0,
                statement != nullptr ? statement->sourceText.c_str() : "");
}

}  // namespace engine
