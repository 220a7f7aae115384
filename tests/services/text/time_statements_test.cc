// The time statements on a fake clock, in fixed time zones (Asia/Shanghai
// and the daylight-saving zones America/New_York and Europe/Berlin), with
// python3's datetime and zoneinfo as the reference for calendar arithmetic,
// local times and strftime texts.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "engine/script/line_call.h"
#include "platform/clock.h"
#include "services/text/calendar.h"
#include "services/text/line_sleep.h"
#include "tests/services/statement_harness.h"
#include "tests/test_support.h"

namespace {

using services_test::Call;
using services_test::Python;

// TZ for the life of the object, with the C library told of it.
class ScopedTz {
 public:
  // Sets TZ through the ScopedEnv member and then calls tzset, so that the C library's local-time
  // conversions in the test use the named zone rather than one it read earlier.
  explicit ScopedTz(const char* zone) : env_("TZ", std::string(zone)) { tzset(); }
  ~ScopedTz() { tzset(); }

 private:
  testing_support::ScopedEnv env_;
};

// Splits the text at each '\n' with getline. A final newline adds no empty last element, and an
// empty text gives an empty vector, so the count equals the number of Python print calls.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One day at a time, as the system first computed it.
int32_t SteppedDate(int32_t date, int32_t days) {
  int y = date / 10000, m = date / 100 % 100, d = date % 100;
  int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Recomputes February's length for the current y by the Gregorian rule, under which 2000 is a
  // leap year and 2100 is not. It must run again whenever y changes, which both loops do on a year
  // change.
  auto feb = [&] { len[1] = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 29 : 28; };
  feb();
  for (int32_t i = 0; i < days; ++i) {
    if (++d > len[m - 1]) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
        feb();
      }
    }
  }
  // At most one of the two loops runs, since one of days and -days is never positive. With days of
  // 0, neither runs.
  for (int32_t i = 0; i < -days; ++i) {
    if (--d < 1) {
      if (--m < 1) {
        m = 12;
        --y;
        feb();
      }
      // The day is set after the month has moved, so it takes the new month's length: 20040301
      // minus one day gives 20040229.
      d = len[m - 1];
    }
  }
  return y * 10000 + m * 100 + d;
}

TEST(TimeStatements, AfterDaysDateDocumentedCases) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(&clock);
  struct Case {
    const char* date;  // as text; "" for the integer 0
    int32_t days, result;
    const char* text;
  } const cases[] = {
      {"20040228", 1, 20040229, "20040229"}, {"20040228", 2, 20040301, "20040301"},
      {"20030228", 1, 20030301, "20030301"}, {"20000101", -1, 19991231, "19991231"},
      {"21000228", 1, 21000301, "21000301"}, {"", 0, 20140305, "20140305"},
      {"", 1, 20140306, "20140306"},         {"20041301", 1, -1, "old"},
      {"20040001", -1, -1, "old"},           {"20040228", INT32_MAX, -1, "old"},
      {"20040228", INT32_MIN, -1, "old"},    {"20040228", 0, 20040228, "20040228"},
  };
  // An empty date text stands for the integer 0 in the date argument, which the expected results
  // show gives the fake clock's date, 20140305.
  for (const Case& c : cases) {
    Call call("AfterDaysDate(");
    if (*c.date != '\0') {
      call.Text(0, c.date);
    } else {
      call.Int(0, 0);
    }
    // The third argument starts as "old". A failing case then shows that it is left unchanged
    // while the call returns -1: a month of 13 or 00, or a day count of INT32_MAX or INT32_MIN.
    call.Int(1, c.days).Text(2, "old");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call.Run(), c.result) << c.date << " " << c.days;
    // Bounds each call at 100 ms, so the extreme day counts must be answered without walking
    // through them day by day.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(call.arg(2).Bytes(), c.text) << c.date << " " << c.days;
  }
  // The date's integer field is read; a float's truncation is not used.
  Call number("AfterDaysDate(");
  // 19991231 plus one day crosses both a month and a year, giving 20000101.
  number.Int(0, 19991231).Int(1, 1);
  EXPECT_EQ(number.Run(), 20000101);
}

// Over +-100,000 days from several starts, against python3's datetime.
TEST(TimeStatements, AfterDaysMatchesPythonDatetime) {
  const std::vector<int32_t> starts = {20040228, 19700101, 20000229, 21000228,
                                       17520914, 99991231, 10101};
  const std::vector<int32_t> days = {0,       1,     -1,     59,      365,    -366,
                                     1461,    -1461, 36524,  36525,   -36525, 100000,
                                     -100000, 12345, -54321, 2921000, 730000, -500};
  // Builds a Python program with the same two nested loops as the check below. It prints one
  // yyyymmdd result per start and day count, or "overflow" when datetime raises OverflowError. The
  // trailing comma each list gets is valid in a Python list literal.
  std::string program =
      "import datetime\n"
      "for s in " +
      [&] {
        std::string list = "[";
        for (int32_t s : starts) list += std::to_string(s) + ",";
        return list + "]";
      }() +
      ":\n"
      "  for n in " +
      [&] {
        std::string list = "[";
        for (int32_t n : days) list += std::to_string(n) + ",";
        return list + "]";
      }() +
      ":\n"
      "    d0 = datetime.date(s // 10000, s // 100 % 100, s % 100)\n"
      "    try:\n"
      "      d = d0 + datetime.timedelta(days=n); print(d.year * 10000 + d.month * 100 + d.day)\n"
      "    except OverflowError:\n"
      "      print('overflow')\n";
  const auto lines = Lines(Python(program));
  // There is one printed line per pair, in the order the C++ loops below walk them, so lines[i++]
  // pairs each result with its start and count.
  ASSERT_EQ(lines.size(), starts.size() * days.size());
  size_t i = 0;
  for (int32_t s : starts) {
    for (int32_t n : days) {
      const std::string& want = lines[i++];
      if (want == "overflow") continue;  // beyond python's year 9999
      EXPECT_EQ(services::AfterDays(s, n), std::stoi(want)) << s << " " << n;
    }
  }
}

// Days outside the month (0, or past its end) give what stepping gives.
TEST(TimeStatements, AfterDaysOfOddDaysMatchesStepping) {
  // These starts have day 0 or a day past the month's end, plus 20040331 as a valid one. For them
  // AfterDays has to agree with SteppedDate rather than with Python, whose date type refuses such
  // days.
  for (int32_t start : {20040100, 20040140, 20040299, 20041200, 20040230, 20040331}) {
    for (int32_t n : {1, 2, -1, -2, 10, -10, 38, -38, 39, -39, 40, -40, 400, -400}) {
      EXPECT_EQ(services::AfterDays(start, n), SteppedDate(start, n)) << start << " " << n;
    }
  }
}

TEST(TimeStatements, ClockStatementsReadTheFakeClock) {
  // The value given to the clock shows up only in the tick here. The date and time read back are
  // those of a default FakeClock, and 0xFFFFFFF0 read as a signed 32-bit value is -16.
  platform::FakeClock clock(0xFFFFFFF0u);
  platform::ScopedClock scoped(&clock);
  Call dt("Datetime(");
  EXPECT_EQ(dt.Run(), 20140305);
  EXPECT_EQ(dt.arg(0).intValue, 2014);
  EXPECT_EQ(dt.arg(1).intValue, 3);
  EXPECT_EQ(dt.arg(2).intValue, 5);
  // The time of day comes back as hhmmss text, not as a number.
  EXPECT_EQ(dt.arg(3).Bytes(), "081500");
  EXPECT_EQ(dt.arg(4).intValue, 3);
  Call tick("GetTick(");
  EXPECT_EQ(tick.Run(), -16);
  EXPECT_EQ(tick.arg(0).intValue, -16);
}

TEST(TimeStatements, TimeAndMakeTimeMatchZoneinfo) {
  platform::FakeClock clock;  // 2014-03-05 08:15:00 local
  platform::ScopedClock scoped(&clock);
  struct Parts {
    int32_t y, mo, d, h, mi, s;
  };
  const std::vector<Parts> parts = {
      {2014, 3, 5, 8, 15, 0},  {2014, 7, 1, 12, 0, 0},  {2014, 1, 15, 23, 59, 59},
      {2014, 3, 9, 1, 59, 59}, {2014, 3, 9, 3, 0, 0},   {2014, 10, 26, 4, 0, 0},
      {1970, 1, 1, 0, 0, 0},   {2038, 1, 19, 3, 14, 7}, {2014, 3, 5, 8, 61, 0},
  };
  for (const char* zone : {"Asia/Shanghai", "America/New_York", "Europe/Berlin"}) {
    ScopedTz tz(zone);
    // Python's t builds local midnight of the given day in the zone and adds the hours, minutes
    // and seconds as a timedelta. It then rebuilds a datetime from the resulting wall-clock fields
    // and takes its timestamp, so 8:61 becomes 9:01. The first printed line is today's midnight,
    // and the rest follow one per part, in order.
    std::string program =
        "import datetime, zoneinfo\nz = zoneinfo.ZoneInfo('" + std::string(zone) +
        "')\n"
        "def t(y, mo, d, h, mi, s):\n"
        "  b = datetime.datetime(y, mo, d, tzinfo=z) + datetime.timedelta(hours=h, minutes=mi,"
        " seconds=s)\n"
        "  return int(datetime.datetime(b.year, b.month, b.day, b.hour, b.minute, b.second,"
        " tzinfo=z).timestamp())\n"
        "print(t(2014, 3, 5, 0, 0, 0))\n";
    for (const Parts& p : parts) {
      program += "print(t(" + std::to_string(p.y) + "," + std::to_string(p.mo) + "," +
                 std::to_string(p.d) + "," + std::to_string(p.h) + "," + std::to_string(p.mi) +
                 "," + std::to_string(p.s) + "))\n";
    }
    const auto lines = Lines(Python(program));
    ASSERT_EQ(lines.size(), parts.size() + 1) << zone;
    // All six 0: today's local midnight.
    Call midnight("MakeTime(");
    for (size_t i = 0; i < 6; ++i) midnight.Int(i, 0);
    EXPECT_EQ(midnight.Run(), std::stoll(lines[0])) << zone;
    for (size_t i = 0; i < parts.size(); ++i) {
      const Parts& p = parts[i];
      Call call("MakeTime(");
      call.Int(0, p.y).Int(1, p.mo).Int(2, p.d).Int(3, p.h).Int(4, p.mi).Int(5, p.s);
      const long long want = std::stoll(lines[i + 1]);
      // A timestamp above INT32_MAX must come back as -1. For 2038-01-19 03:14:07 local, New York
      // (UTC-5 in January) gives 08:14:07 UTC, which is past INT32_MAX, so the result is -1.
      // Shanghai and Berlin give earlier UTC times that still fit.
      EXPECT_EQ(call.Run(), want > INT32_MAX ? -1 : want) << zone << " case " << i;
    }
    // "Time(" is the fake clock's local time in seconds.
    Call now("Time(");
    // The fake clock's now is compared with the first part's result, the timestamp of 2014-03-05
    // 08:15:00 in the zone.
    EXPECT_EQ(now.Run(), std::stoll(lines[1])) << zone;
  }
  ScopedTz tz("Asia/Shanghai");
  Call text_year("MakeTime(");
  // A year given as text is accepted. 1393978500 is 2014-03-05 00:15:00 UTC, which is 08:15:00 in
  // Shanghai at UTC+8.
  text_year.Text(0, "2014").Int(1, 3).Int(2, 5).Int(3, 8).Int(4, 15).Int(5, 0);
  EXPECT_EQ(text_year.Run(), 1393978500);
  Call far("MakeTime(");
  // The year 2100 lies past the signed 32-bit range of seconds, so the result is -1.
  far.Int(0, 2100).Int(1, 1).Int(2, 1).Int(3, 0).Int(4, 0).Int(5, 0);
  EXPECT_EQ(far.Run(), -1);
}

TEST(TimeStatements, GetDateStrMatchesPythonStrftime) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(&clock);
  ScopedTz tz("Europe/Berlin");
  const std::vector<std::string> formats = {"%Y-%m-%d %T", "%a %b %d %j %H%M%S %T", "%y/%m/%d",
                                            "%A %B %p %I %%", "T%T%T"};
  const std::vector<int32_t> times = {0, 1404216000, 1414285200, -86400, 2000000000};
  // For each format, g rewrites only the first %T into %H:%M:%S; for "T%T%T" the second one goes
  // to strftime as it is. Each time is printed first in UTC and then in Berlin, the order the utc
  // loop below follows with 1 and then 0.
  std::string program =
      "import datetime, zoneinfo\nz = zoneinfo.ZoneInfo('Europe/Berlin')\n"
      "u = datetime.timezone.utc\n"
      "for f in " +
      [&] {
        std::string list = "[";
        for (const std::string& f : formats) list += "'" + f + "',";
        return list + "]";
      }() +
      ":\n"
      "  g = f.replace('%T', '%H:%M:%S', 1)\n"
      "  for t in " +
      [&] {
        std::string list = "[";
        for (int32_t t : times) list += std::to_string(t) + ",";
        return list + "]";
      }() +
      ":\n"
      "    for zone in (u, z):\n"
      "      print(datetime.datetime.fromtimestamp(t, zone).strftime(g))\n";
  const auto lines = Lines(Python(program));
  ASSERT_EQ(lines.size(), formats.size() * times.size() * 2);
  size_t i = 0;
  for (const std::string& f : formats) {
    for (int32_t t : times) {
      for (int32_t utc : {1, 0}) {
        Call call("GetDateStr(");
        call.Text(0, f).Int(1, t).Int(2, utc);
        // The call returns 0 and writes the formatted text into the fourth argument.
        EXPECT_EQ(call.Run(), 0);
        EXPECT_EQ(call.arg(3).Bytes(), lines[i++]) << f << " " << t << " utc " << utc;
      }
    }
  }
  // The documented case, a NULL time (now) and a format that is no string.
  Call epoch("GetDateStr(");
  epoch.Text(0, "%Y-%m-%d %T").Int(1, 0).Int(2, 1);
  EXPECT_EQ(epoch.Run(), 0);
  EXPECT_EQ(epoch.arg(3).Bytes(), "1970-01-01 00:00:00");
  Call now("GetDateStr(");
  // The time argument is left unset, so the fake clock's now is formatted; the expected text shows
  // its local 08:15:00.
  now.Text(0, "%Y%m%d %T").Int(2, 0);
  EXPECT_EQ(now.Run(), 0);
  EXPECT_EQ(now.arg(3).Bytes(), "20140305 08:15:00");
  Call bad("GetDateStr(");
  // A number given as the format is refused with -1, and the output argument keeps its earlier
  // value.
  bad.Int(0, 5).Int(1, 0).Int(2, 1).Text(3, "old");
  EXPECT_EQ(bad.Run(), -1);
  EXPECT_EQ(bad.arg(3).Bytes(), "old");
  // Longer than 510 characters: "".
  Call longer("GetDateStr(");
  // The 300 + 2 + 300 characters expand to 300 + 8 + 300 = 608, past the 510 limit, so the output
  // is empty while the return is still 0.
  longer.Text(0, std::string(300, 'x') + "%T" + std::string(300, 'y')).Int(1, 0).Int(2, 1);
  EXPECT_EQ(longer.Run(), 0);
  EXPECT_EQ(longer.arg(3).Bytes(), "");
  Call fits("GetDateStr(");
  // 502 characters plus the 8 of 00:00:00 make exactly 510, which still fits.
  fits.Text(0, std::string(502, 'x') + "%T").Int(1, 0).Int(2, 1);
  EXPECT_EQ(fits.Run(), 0);
  EXPECT_EQ(fits.arg(3).Bytes(), std::string(502, 'x') + "00:00:00");
}

// A call object whose online check releases the call after some checks.
class ReleasingCall : public engine::LineCallBase {
 public:
  // Each IsOnline call counts left_ down, and the call is released on the check where it reaches
  // 0. Started at -1, it only moves further below 0, so that call stays connected throughout.
  explicit ReleasingCall(int checks_before_release) : left_(checks_before_release) {
    callState = engine::kCallConnected;
  }
  // Counts every check, so the test can tell how often the sleep asked.
  bool IsOnline() override {
    ++checks;
    if (--left_ == 0) callState = engine::kCallReleased;
    return callState == engine::kCallConnected;
  }
  int checks = 0;

 private:
  int left_;
};

TEST(TimeStatements, SleepEndsByTimeReleaseOrStop) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(&clock);
  ReleasingCall never(-1);
  services::SleepSeconds(0.5, &never, nullptr);
  EXPECT_GE(clock.SleptMillis(), 500u);
  EXPECT_LE(clock.SleptMillis(), 502u);
  EXPECT_EQ(never.checks, 26);  // the first pass and every 20th

  // A wait of 0 lasts until the call is released: 5 checks, 81 passes.
  platform::FakeClock clock2;
  platform::ScopedClock scoped2(&clock2);
  // The call is released on the fifth check. With checks on passes 1, 21, 41, 61 and 81, the wait
  // ends after pass 81, each pass taking one millisecond of the fake clock.
  ReleasingCall released(5);
  services::SleepSeconds(0, &released, nullptr);
  EXPECT_EQ(released.checks, 5);
  EXPECT_EQ(clock2.SleptMillis(), 81u);

  // A negative wait likewise; a raised stop flag ends it before any pass.
  ReleasingCall stopped(-1);
  // With stopFlag already set, even a negative wait ends before the first pass, so IsOnline is
  // never asked.
  stopped.stopFlag = 1;
  services::SleepSeconds(-3, &stopped, nullptr);
  EXPECT_EQ(stopped.checks, 0);
  std::atomic<uint8_t> script_stopped{1};
  // With no call object but a raised script stop flag, nothing is slept: clock2 still shows the 81
  // ms of the earlier wait.
  services::SleepSeconds(0, nullptr, &script_stopped);
  EXPECT_EQ(clock2.SleptMillis(), 81u);

  // The wait in milliseconds is truncated: 0.0019 s is 1 ms.
  platform::FakeClock clock3;
  platform::ScopedClock scoped3(&clock3);
  services::SleepSeconds(0.0019, nullptr, nullptr);
  EXPECT_EQ(clock3.SleptMillis(), 2u);
}

}  // namespace
