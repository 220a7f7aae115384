/*
 * Turns one control line into a ControlRequest. ParseControlRequest splits the line on ASCII
 * blanks, finds the verb in kVerbs without regard to case and checks the word count against that
 * row's range. WAIT then goes through FillWait. Verbs other than EVENTS, PING and QUIT first parse
 * a line address, and FillArguments checks the words after it. Every failure returns nullopt with
 * a short reason in error.
 */
#include "simboard/control_request.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "board/board_numbers.h"
#include "platform/gbk.h"

namespace simboard {
namespace {

// How many words follow the request word.
struct VerbRow {
  std::string_view word;
  ControlVerb verb;
  // Inclusive bounds on the words after the verb; KEYS takes 2 or 3 because its gap is optional.
  size_t min_args;
  size_t max_args;
};

// CAPTURE is split into its START and STOP forms after the table.
constexpr std::array<VerbRow, 16> kVerbs{{
    {"CALL", ControlVerb::kCall, 3, 3},
    {"HANGUP", ControlVerb::kHangup, 1, 1},
    {"ANSWER", ControlVerb::kAnswer, 1, 1},
    {"REJECT", ControlVerb::kReject, 2, 2},
    {"BLOCK", ControlVerb::kBlock, 1, 1},
    {"UNBLOCK", ControlVerb::kUnblock, 1, 1},
    {"LIFT", ControlVerb::kLift, 1, 1},
    {"DROP", ControlVerb::kDrop, 1, 1},
    {"KEYS", ControlVerb::kKeys, 2, 3},
    {"INJECT", ControlVerb::kInject, 2, 2},
    {"CAPTURE", ControlVerb::kCaptureStart, 2, 3},
    {"STATE", ControlVerb::kState, 1, 1},
    {"WAIT", ControlVerb::kWait, 3, 3},
    {"EVENTS", ControlVerb::kEvents, 0, 0},
    {"PING", ControlVerb::kPing, 0, 0},
    {"QUIT", ControlVerb::kQuit, 0, 0},
}};

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && platform::IsAsciiBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !platform::IsAsciiBlank(line[i])) ++i;
    // Runs of blanks collapse, and a line of blanks alone yields no words.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<Address> ParseAddress(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::string upper(word);
  // Only the first character is upper-cased before Address::Parse, so a lower-case leading letter
  // is accepted.
  upper[0] = platform::AsciiUpper(upper[0]);
  return Address::Parse(upper);
}

// A decimal number of digits only; std::nullopt when it is not one or does
// not fit.
bool IsAllDigits(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int64_t> ParseNumber(std::string_view word) {
  // The digit check rejects a '-' that from_chars would accept; from_chars then fails with more
  // digits than int64_t holds.
  if (!IsAllDigits(word)) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// Keys a telephone can press, in upper case; std::nullopt for any other.
std::optional<std::string> ParseDigits(std::string_view word) {
  std::string digits;
  for (char c : word) {
    char up = platform::AsciiUpper(c);
    // Lower-case a to d become A to D.
    bool key = (up >= '0' && up <= '9') || up == '*' || up == '#' || (up >= 'A' && up <= 'D');
    if (!key) return std::nullopt;
    digits += up;
  }
  return digits;
}

// Fills the arguments of a request whose verb and word count are right.
bool FillArguments(ControlRequest& r, const std::vector<std::string_view>& args,
                   std::string& error) {
  switch (r.verb) {
    case ControlVerb::kCall:
      // args[0] is the address, already parsed into r.line.
      r.first = args[1];
      r.second = args[2];
      return true;
    case ControlVerb::kReject: {
      std::optional<int64_t> progress = ParseNumber(args[1]);
      if (!progress || !board::IsFailedTupProgress(static_cast<int32_t>(*progress))) {
        error = "bad progress (3, 4 or 8)";
        return false;
      }
      r.number = static_cast<int32_t>(*progress);
      return true;
    }
    case ControlVerb::kKeys: {
      std::optional<std::string> digits = ParseDigits(args[1]);
      if (!digits) {
        error = "bad digits";
        return false;
      }
      r.first = *digits;
      // Without a third word the gap is kControlDefaultKeyGapMs; ParseNumber never yields a
      // negative gap, so only the upper bound is checked.
      r.number = kControlDefaultKeyGapMs;
      if (args.size() == 3) {
        std::optional<int64_t> gap = ParseNumber(args[2]);
        if (!gap || *gap > kControlMaxKeyGapMs) {
          error = "bad gap";
          return false;
        }
        r.number = static_cast<int32_t>(*gap);
      }
      return true;
    }
    case ControlVerb::kInject: r.first = args[1]; return true;
    case ControlVerb::kCaptureStart:
      // The table maps CAPTURE to kCaptureStart; only the two-word STOP form becomes kCaptureStop,
      // and START without a file fails.
      if (ControlWordEquals(args[1], "START") && args.size() == 3) {
        r.first = args[2];
        return true;
      }
      if (ControlWordEquals(args[1], "STOP") && args.size() == 2) {
        r.verb = ControlVerb::kCaptureStop;
        return true;
      }
      error = "bad capture (START <file> or STOP)";
      return false;
    // The remaining verbs take nothing beyond the address.
    default: return true;
  }
}

bool HasLineArgument(ControlVerb verb) {
  // These four take no address word: WAIT's second word may name a group, and the other three take
  // no words at all.
  return verb != ControlVerb::kWait && verb != ControlVerb::kEvents && verb != ControlVerb::kPing &&
         verb != ControlVerb::kQuit;
}

bool FillWait(ControlRequest& r, const std::vector<std::string_view>& args, std::string& error) {
  // args[0] is the event type, stored without checks.
  r.first = args[0];
  // Any word: events name conference groups ("G1") besides lines.
  r.second = args[1];
  if (!IsAllDigits(args[2])) {
    error = "bad timeout";
    return false;
  }
  // Too many digits for any integer still means "as long as allowed".
  int64_t timeout = ParseNumber(args[2]).value_or(kControlMaxWaitMs);
  // A timeout above kControlMaxWaitMs is cut down to it, so the cast to int32_t stays in range.
  r.number = static_cast<int32_t>(std::min<int64_t>(timeout, kControlMaxWaitMs));
  return true;
}

}  // namespace

bool ControlWordEquals(std::string_view a, std::string_view b) {
  // The sizes are compared first, so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return platform::AsciiUpper(x) == platform::AsciiUpper(y);
         });
}

std::optional<ControlRequest> ParseControlRequest(std::string_view line, std::string& error) {
  std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) {
    error = "empty request";
    return std::nullopt;
  }
  auto row = std::find_if(kVerbs.begin(), kVerbs.end(),
                          [&](const VerbRow& v) { return ControlWordEquals(v.word, words[0]); });
  if (row == kVerbs.end()) {
    error = std::string(kErrUnknownRequest);
    return std::nullopt;
  }
  // args leaves out the verb, so the fill helpers index from the first argument.
  std::vector<std::string_view> args(words.begin() + 1, words.end());
  if (args.size() < row->min_args || args.size() > row->max_args) {
    error = "wrong argument count";
    return std::nullopt;
  }
  ControlRequest r;
  r.verb = row->verb;
  // WAIT skips address parsing because its second word need not be a line.
  if (r.verb == ControlVerb::kWait) {
    if (!FillWait(r, args, error)) return std::nullopt;
    return r;
  }
  if (HasLineArgument(r.verb)) {
    std::optional<Address> line_address = ParseAddress(args[0]);
    if (!line_address) {
      error = "bad address";
      return std::nullopt;
    }
    r.line = *line_address;
  }
  if (!FillArguments(r, args, error)) return std::nullopt;
  return r;
}

}  // namespace simboard
