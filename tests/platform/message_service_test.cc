// The message service's console: what the operator reads on stderr and what
// the log gets.
#include "platform/message_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace platform {
namespace {

// A box's text breaks its line with a lone "\r": on the console it is a
// space (a terminal would write the rest over the start of the line); the
// log keeps the text as it is.
TEST(ConsoleTest, ABoxLineBreakIsASpaceOnStderrAndKeptInTheLog) {
  std::vector<std::string> logged;
  SetMessageLogHook([&](std::string_view line) { logged.emplace_back(line); });
  ConsoleMessageService console;
  testing::internal::CaptureStderr();
  console.Show(Message{"总错误数: 1,\r编译结束", "出错了", MessageIcon::kError});
  TellOperator("a\r\nb\r");
  const std::string err = testing::internal::GetCapturedStderr();
  SetMessageLogHook(nullptr);
  EXPECT_EQ(err, GbkToUtf8("出错了: 总错误数: 1, 编译结束\n") + "a\r\nb \n");
  EXPECT_EQ(logged, (std::vector<std::string>{"出错了: 总错误数: 1,\r编译结束", "a\r\nb\r"}));
}

}  // namespace
}  // namespace platform
