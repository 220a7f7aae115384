/*
 * Collapses lines repeating in a cycle of up to kMaxPeriod: Take compares each line with earlier
 * ones kept in the ring history_, and once a group has come twice, matching lines are counted
 * instead of written and reported when the run breaks or after kReportAfterMs.
 */
#include "platform/repeat_filter.h"

namespace platform {

const std::string& RepeatFilter::Back(size_t back) const {
  return history_[(taken_ - back) % kMaxPeriod];
}

void RepeatFilter::Remember(std::string_view line) {
  history_[taken_ % kMaxPeriod].assign(line);
  ++taken_;
}

void RepeatFilter::StartRun(size_t period, uint32_t now) {
  period_ = period;
  for (size_t i = 0; i < period; ++i) {
    group_[i] = Back(period - i);
    counts_[i] = 0;
  }
  phase_ = 0;
  Count(now);
}

void RepeatFilter::Count(uint32_t now) {
  if (!counting_) since_ = now;
  counting_ = true;
  ++counts_[phase_];
  phase_ = (phase_ + 1) % period_;
}

bool RepeatFilter::Take(std::string_view line, uint32_t now, const Report& report) {
  size_t found = 0;  // the shortest group the line completes twice
  for (size_t p = 1; p <= kMaxPeriod; ++p) {
    size_t& same = same_[p - 1];
    // For p 2 and lines a b a b, same reaches 2 at the second b.
    same = taken_ >= p && Back(p) == line ? same + 1 : 0;
    if (found == 0 && same >= p) found = p;
  }
  bool write = false;
  // A run goes on while the line matches the one a period back; anything else reports it.
  if (period_ != 0 && same_[period_ - 1] != 0) {
    Count(now);
    TakeDue(now, report);
  } else {
    TakeAll(report);
    period_ = 0;
    if (found != 0) {
      StartRun(found, now);
    } else {
      write = true;
    }
  }
  Remember(line);
  return write;
}

void RepeatFilter::TakeDue(uint32_t now, const Report& report) {
  // Unsigned subtraction keeps the elapsed time right across a wrap of now.
  if (counting_ && now - since_ >= kReportAfterMs) TakeAll(report);
}

void RepeatFilter::TakeAll(const Report& report) {
  if (!counting_) return;
  counting_ = false;
  for (size_t i = 0; i < period_; ++i) {
    if (counts_[i] != 0) report(group_[i], counts_[i]);
    counts_[i] = 0;
  }
}

std::string RepeatFilter::CountSuffix(uint32_t count) {
  return " (repeated " + std::to_string(count) + " times)";
}

std::string RepeatFilter::CountLine(std::string_view line, uint32_t count) {
  std::string text(line);
  text += CountSuffix(count);
  return text;
}

}  // namespace platform
