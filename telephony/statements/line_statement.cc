/*
 * Finds the acting script from the compiling script, and the call object through that acting
 * script.
 */
#include "telephony/statements/line_statement.h"

namespace telephony {

engine::TagTelBasic* LineStatement::Acting() const { return engine::ActingScript(Compiling()); }

TagVtCall* LineStatement::Call() const {
  engine::TagTelBasic* acting = Acting();
  return acting != nullptr ? LineCallOf(*acting) : nullptr;
}

}  // namespace telephony
