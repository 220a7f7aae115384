/*
 * Reads the last database error text from the database store of a script's run context.
 */
#include "engine/run/run_stores.h"

#include "engine/script/tel_basic.h"

namespace engine {

std::string LastDatabaseError(const TagTelBasic& script) {
  const auto* store =
      dynamic_cast<const DatabaseErrorStore*>(script.GetRunContext()->store(StoreSlot::kDatabases));
  // An empty slot, or a store of another type, gives empty text.
  return store != nullptr ? store->lastDbError : std::string();
}

}  // namespace engine
