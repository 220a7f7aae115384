// Database opens of scripts and the process's descriptor reserve
// (platform/descriptor_reserve.h): a back end's connection or file takes
// descriptors inside its client library, where no open can be looked at,
// so the reserve is looked at before the open and again after it. An open
// is refused when the reserve is all that is left before it, or when it
// left no more than the reserve: the back end is then deleted (its
// descriptors closed) and the reserve's log line written ("a script's
// database is refused").
//
// Thread-safe.
#ifndef VTTEL_SERVICES_DB_DB_RESERVE_H_
#define VTTEL_SERVICES_DB_DB_RESERVE_H_

#include <functional>
#include <memory>

#include "services/db/data_set.h"

namespace services {

// open's back end, or null when open gives none or the reserve refuses it
// (*refused, when given, says which). A back end whose open failed
// (state < 0) is handed back as it is.
std::unique_ptr<TagDataSet> OpenDbForScript(
    const std::function<std::unique_ptr<TagDataSet>()>& open, bool* refused = nullptr);

}  // namespace services

#endif  // VTTEL_SERVICES_DB_DB_RESERVE_H_
