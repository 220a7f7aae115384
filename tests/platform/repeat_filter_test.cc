// RepeatFilter: lines that keep coming again are written once and counted;
// the counts come out when another line comes, after kReportAfterMs and at
// the end.
#include "platform/repeat_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/message_service.h"

namespace platform {
namespace {

// What the filter lets through, in order: lines written and count lines.
class Written {
 public:
  void Take(const std::string& line, uint32_t now) {
    if (filter_.Take(line, now, Report())) out_.push_back(line);
  }
  void TakeDue(uint32_t now) { filter_.TakeDue(now, Report()); }
  void TakeAll() { filter_.TakeAll(Report()); }
  const std::vector<std::string>& out() const { return out_; }

 private:
  RepeatFilter::Report Report() {
    return [this](std::string_view line, uint32_t count) {
      out_.push_back(RepeatFilter::CountLine(line, count));
    };
  }
  RepeatFilter filter_;
  std::vector<std::string> out_;
};

TEST(RepeatFilterTest, OneLineManyTimesIsWrittenOnceThenCounted) {
  Written w;
  for (int i = 0; i < 5013; ++i) w.Take("InitTcp: socket()...: Error #24", 1000);
  EXPECT_EQ(w.out(), std::vector<std::string>{"InitTcp: socket()...: Error #24"});
  w.Take("other", 1000);
  EXPECT_EQ(w.out(), (std::vector<std::string>{
                         "InitTcp: socket()...: Error #24",
                         "InitTcp: socket()...: Error #24 (repeated 5012 times)", "other"}));
  w.TakeAll();
  EXPECT_EQ(w.out().size(), 3u) << "nothing left to count";
}

TEST(RepeatFilterTest, AGroupOfLinesComingAgainInTurnIsCountedLineByLine) {
  // A failing statement writing three lines each time: the group is
  // written twice (the second time tells it is a run), then counted.
  Written w;
  for (int i = 0; i < 100; ++i) {
    w.Take("refused", 0);
    w.Take("beep", 0);
    w.Take("Error #24", 0);
  }
  w.Take("next", 0);
  EXPECT_EQ(w.out(),
            (std::vector<std::string>{
                "refused", "beep", "Error #24", "refused", "beep", "Error #24 (repeated 99 times)",
                "refused (repeated 98 times)", "beep (repeated 98 times)", "next"}));
}

TEST(RepeatFilterTest, LinesInterleavedWithOthersAreWrittenAsTheyCome) {
  const std::vector<std::vector<std::string>> cases = {
      {"a", "x", "a", "y", "a", "z", "a"},                 // one line among others
      {"a", "b", "a", "c", "a", "d"},                      // no group comes twice in a row
      {"1", "2", "3", "4", "5", "1", "2", "3", "4", "5"},  // a group longer than kMaxPeriod
  };
  for (const std::vector<std::string>& lines : cases) {
    Written w;
    for (const std::string& line : lines) w.Take(line, 0);
    w.TakeAll();
    EXPECT_EQ(w.out(), lines);
  }
}

TEST(RepeatFilterTest, ARunEndedByAnotherRunReportsItsCountFirst) {
  Written w;
  for (const char* line : {"a", "a", "a", "b", "b", "a"}) w.Take(line, 0);
  w.TakeAll();
  EXPECT_EQ(w.out(), (std::vector<std::string>{"a", "a (repeated 2 times)", "b",
                                               "b (repeated 1 times)", "a"}));
}

TEST(RepeatFilterTest, CountsComeOutAfterTheIntervalWhetherTheFloodGoesOnOrStops) {
  Written w;
  const uint32_t start = 0xFFFFF000u;  // the tick wraps during the flood
  w.Take("e", start);
  w.Take("e", start + 10);
  w.Take("e", start + 20);
  w.TakeDue(start + 10 + RepeatFilter::kReportAfterMs - 1);
  EXPECT_EQ(w.out(), std::vector<std::string>{"e"}) << "not due yet";
  w.TakeDue(start + 10 + RepeatFilter::kReportAfterMs);
  EXPECT_EQ(w.out(), (std::vector<std::string>{"e", "e (repeated 2 times)"}));
  // A flood that goes on reports itself every interval.
  uint32_t now = start + 10 + RepeatFilter::kReportAfterMs;
  for (int i = 0; i < 3; ++i) {
    w.Take("e", now);
    now += RepeatFilter::kReportAfterMs / 2;
    w.Take("e", now);
    now += RepeatFilter::kReportAfterMs / 2;
    w.Take("e", now);
  }
  EXPECT_EQ(w.out(), (std::vector<std::string>{"e", "e (repeated 2 times)", "e (repeated 3 times)",
                                               "e (repeated 3 times)", "e (repeated 3 times)"}));
}

// The console's stderr: a message shown again and again is written once,
// its count follows once due, and at the end.
TEST(ConsoleRepeatTest, ARepeatedMessageReachesStderrOnceThenItsCount) {
  FakeClock clock;
  ScopedClock scoped(&clock);
  ConsoleMessageService console;
  const Message error{"Error #24 occurred while creating socket!!", "InitTcp: socket()...",
                      MessageIcon::kError};
  const std::string line = "InitTcp: socket()...: Error #24 occurred while creating socket!!";
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i) console.Show(error);
  FlushRepeatedMessages(/*all=*/false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n") << "not due yet";
  testing::internal::CaptureStderr();
  clock.Advance(RepeatFilter::kReportAfterMs);
  FlushRepeatedMessages(/*all=*/false);
  console.Show(error);
  console.Show(error);
  FlushRepeatedMessages(/*all=*/true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            line + " (repeated 3 times)\n" + line + " (repeated 2 times)\n");
}

}  // namespace
}  // namespace platform
