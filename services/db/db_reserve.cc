/*
 * Runs a script's database open between two reserve checks; a refusal after a successful open
 * drops the new back end, whose deletion closes its descriptors.
 */
#include "services/db/db_reserve.h"

#include "platform/descriptor_reserve.h"

namespace services {

std::unique_ptr<TagDataSet> OpenDbForScript(
    const std::function<std::unique_ptr<TagDataSet>()>& open, bool* refused) {
  // *refused starts true so each early return reports a reserve refusal; only the last return
  // clears it, even when open gave null.
  if (refused != nullptr) *refused = true;
  if (!platform::ScriptMayOpen(platform::ScriptOpen::kDatabase)) return nullptr;
  std::unique_ptr<TagDataSet> data = open();
  if (data != nullptr && data->state >= 0 &&
      !platform::ScriptMayOpen(platform::ScriptOpen::kDatabase)) {
    return nullptr;
  }
  if (refused != nullptr) *refused = false;
  return data;
}

}  // namespace services
