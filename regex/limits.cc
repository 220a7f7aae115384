/*
 * Keeps one process-wide limit logger behind a function-local mutex and turns limit events into
 * one-line reports. SetLimitLogger swaps a shared pointer to the logger under the lock.
 * ReportLimit copies that pointer under the lock, then formats the report and calls the logger
 * after releasing it, so a logger replaced during a report stays alive until that report ends.
 */
#include "regex/limits.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/mutex.h"

namespace regex {

namespace {

platform::Mutex& LoggerMutex() {
  static platform::Mutex mu;
  return mu;
}

// A report takes a reference under the lock and
// calls it outside, so a slow logger never blocks SetLimitLogger for long.
std::shared_ptr<const LimitLogger>& CurrentLogger() REQUIRES(LoggerMutex()) {
  static std::shared_ptr<const LimitLogger> logger;
  return logger;
}

}  // namespace

std::string_view LimitName(LimitKind kind) {
  switch (kind) {
    case LimitKind::kNone: return "no";
    case LimitKind::kSteps: return "step";
    case LimitKind::kBacktrack: return "backtrack memory";
    case LimitKind::kCaptures: return "capture memory";
    case LimitKind::kStack: return "nesting depth";
    case LimitKind::kStopped: return "stop request";
  }
  // Reached only for a value outside the enumerators, because each named kind returns inside the
  // switch.
  return "unknown";
}

LimitLogger SetLimitLogger(LimitLogger logger) {
  std::shared_ptr<const LimitLogger> next;
  if (logger) next = std::make_shared<const LimitLogger>(std::move(logger));
  platform::MutexLock lock(LoggerMutex());
  std::shared_ptr<const LimitLogger> old = std::exchange(CurrentLogger(), next);
  // An empty previous slot gives back an empty function, which is the default that drops reports.
  return old ? *old : LimitLogger();
}

void ReportLimit(std::string_view what, std::string_view pattern) {
  std::shared_ptr<const LimitLogger> logger;
  {
    platform::MutexLock lock(LoggerMutex());
    logger = CurrentLogger();
  }
  if (!logger) return;
  std::string text = "regex: ";
  text.append(what);
  text.append(" limit reached, pattern \"");
  // A 100-byte pattern is quoted as its first 64 bytes followed by "..." and the closing quote.
  text.append(pattern.substr(0, kReportedPatternBytes));
  text.append(pattern.size() > kReportedPatternBytes ? "...\"" : "\"");
  (*logger)(text);
}

}  // namespace regex
