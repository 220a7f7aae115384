/*
 * Keeps one process-wide version text behind a mutex, so any thread may read a copy of it or
 * replace it.
 */
#include "frame/version_text.h"

#include <mutex>

#include "platform/mutex.h"

namespace frame {
namespace {

platform::Mutex version_mu;
// A function-local static, so the string exists from its first use, whatever the order of static
// initialization.
std::string& Version() {
  static std::string text GUARDED_BY(version_mu);
  return text;
}

}  // namespace

std::string VersionText() {
  platform::MutexLock lock(version_mu);
  return Version();
}

void SetVersionText(std::string_view text) {
  platform::MutexLock lock(version_mu);
  Version() = text;
}

}  // namespace frame
