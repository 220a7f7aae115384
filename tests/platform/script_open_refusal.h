// The refusal table of the descriptor reserve: one row per kind of open a
// script has, each opened with the reserve and some more free and refused
// with only the reserve free, with the reserve's one log line. The rows of
// the platform's own opens are in descriptor_reserve_test.cc, those of the
// database opens in tests/db/db_reserve_test.cc.
#ifndef VTTEL_TESTS_PLATFORM_SCRIPT_OPEN_REFUSAL_H_
#define VTTEL_TESTS_PLATFORM_SCRIPT_OPEN_REFUSAL_H_

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor_reserve.h"
#include "platform/message_service.h"
#include "platform/mutex.h"
#include "tests/test_support.h"

namespace testing_support {

// The lines handed to the log hook while it lives.
class LogLines {
 public:
  LogLines() {
    platform::SetMessageLogHook([this](std::string_view line) {
      platform::MutexLock lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogLines() { platform::SetMessageLogHook(nullptr); }
  std::vector<std::string> lines() {
    platform::MutexLock lock(mu_);
    return lines_;
  }

 private:
  platform::Mutex mu_;
  std::vector<std::string> lines_ GUARDED_BY(mu_);
};

// A script's open: true when it got what it asked for (and let it go).
struct ScriptOpenCase {
  const char* label;
  const char* what;  // as the log line names it
  bool sets_emfile;
  std::function<bool()> open;
};

// The reserve's log line for what, under limit.
inline std::string RefusalLine(const char* what, int limit) {
  return "Out of descriptors: a script's " + std::string(what) + " is refused (fewer than " +
         std::to_string(platform::kDescriptorReserve) + " of " + std::to_string(limit) +
         " are free)";
}

// The row's open succeeds with the reserve and some more free and is
// refused with only the reserve free, with one log line. The checks come
// after each squeeze: a failing check needs descriptors of its own.
inline void ExpectRefusedWithinTheReserve(const ScriptOpenCase& c) {
  SCOPED_TRACE(c.label);
  LogLines log;
  bool opened_above = false;
  bool opened_within = true;
  int error = 0;
  int limit = 0;
  {
    DescriptorSqueeze squeeze;
    limit = squeeze.limit();
    squeeze.FillTo(platform::kDescriptorReserve + 8);
    opened_above = c.open();
    squeeze.FillTo(platform::kDescriptorReserve);
    errno = 0;
    opened_within = c.open();
    error = errno;
  }
  EXPECT_TRUE(opened_above) << "with the reserve and some more free";
  EXPECT_FALSE(opened_within) << "with only the reserve free";
  if (c.sets_emfile) {
    EXPECT_EQ(error, EMFILE);
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{RefusalLine(c.what, limit)});
}

}  // namespace testing_support

#endif  // VTTEL_TESTS_PLATFORM_SCRIPT_OPEN_REFUSAL_H_
