// RepeatFilter: writes lines that keep coming again only once, and then
// how often they came: "<line> (repeated N times)". The log and the console
// pass their lines through one each, so that a script failing the same
// way thousands of times leaves a handful of lines, not thousands.
//
// What is counted is a run of the same line, or of the same group of up
// to kMaxPeriod lines coming again and again in the same order (a failing
// statement often writes two or three lines in turn):
//   - one line: its second coming in a row starts the count;
//   - a group of P lines: once the group has come twice in a row, each
//     further line that continues it is counted.
// A line that comes again after other lines, not as part of such a run,
// is written as it is. The counts (one per line of the group, in the
// group's order, those above zero) are reported:
//   - when a line comes that does not continue the run;
//   - when the run has been counting for kReportAfterMs (a flood that
//     goes on is reported every kReportAfterMs; an owner that writes
//     nothing more asks for them with TakeDue from a periodic pass);
//   - at the end, with TakeAll.
// Times are ticks of platform::Clock (milliseconds, wrapping).
//
// Not thread-safe: the owner holds its own lock around every call. The
// report callback must not call back into the filter.
#ifndef VTTEL_PLATFORM_REPEAT_FILTER_H_
#define VTTEL_PLATFORM_REPEAT_FILTER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class RepeatFilter {
 public:
  static constexpr size_t kMaxPeriod = 4;
  static constexpr uint32_t kReportAfterMs = 5000;

  // Receives a line and how often it came again unwritten.
  using Report = std::function<void(std::string_view line, uint32_t count)>;

  RepeatFilter() = default;
  RepeatFilter(const RepeatFilter&) = delete;
  RepeatFilter& operator=(const RepeatFilter&) = delete;

  // Takes a line at tick now: the counts due are reported first; returns
  // whether the line itself is to be written (false: counted).
  bool Take(std::string_view line, uint32_t now, const Report& report);
  // Reports the counts when they have been running for kReportAfterMs.
  void TakeDue(uint32_t now, const Report& report);
  // Reports every count still running.
  void TakeAll(const Report& report);
  // Whether a count is running that TakeDue or TakeAll would report.
  bool Counting() const { return counting_; }

  // "<line> (repeated <count> times)".
  static std::string CountLine(std::string_view line, uint32_t count);
  // The text CountLine appends to the line.
  static std::string CountSuffix(uint32_t count);

 private:
  // The line taken back lines ago (1: the last one); its string keeps its
  // capacity, so lines of usual length are remembered without allocating.
  const std::string& Back(size_t back) const;
  void Remember(std::string_view line);
  // Starts counting the group of the last period lines; the line taken
  // now (equal to the first of them) is its first count.
  void StartRun(size_t period, uint32_t now);
  void Count(uint32_t now);

  std::array<std::string, kMaxPeriod> history_;
  size_t taken_ = 0;  // lines taken (history_ holds the last kMaxPeriod)
  // same_[p - 1]: how many lines in a row equalled the line p before them.
  std::array<size_t, kMaxPeriod> same_{};

  size_t period_ = 0;  // lines in the counted group; 0: none is counted
  size_t phase_ = 0;   // the group's line that comes next
  std::array<uint32_t, kMaxPeriod> counts_{};
  std::array<std::string, kMaxPeriod> group_;
  bool counting_ = false;  // a count above zero is not reported yet
  uint32_t since_ = 0;     // tick of the first count not reported
};

}  // namespace platform

#endif  // VTTEL_PLATFORM_REPEAT_FILTER_H_
