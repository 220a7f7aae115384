/*
 * Finds a built-in statement or known script function that is called inside another statement or
 * an expression, and writes a hint about it to the error file. Calls scans the text left to right,
 * skipping quoted strings, and keeps each name followed by "(" that the keyword table or the main
 * script's functions know. NestedCallName compares where the first call starts with where the
 * statement proper begins. HintNestedCall puts the name it finds into the hint text twice.
 */
#include "engine/compile/nested_call.h"

#include <vector>

#include "engine/script/keyword_table.h"
#include "engine/script/line_text.h"
#include "engine/script/tel_basic.h"
#include "platform/gbk.h"

namespace engine {
namespace {

constexpr size_t npos = std::string_view::npos;

// The hint, with the call's name put in: Chinese like the compiler's own
// messages, and the same in English for authors who read that.
constexpr char kHintBefore[] =
    "语句的结果只能单独赋值给一个变量, 不能写在表达式或别的语句的参数里: 先单独写一行 v = ";
constexpr char kHintMiddle[] = "...), 再用 v (a statement's result is assigned alone: write v = ";
constexpr char kHintAfter[] = "...) on a line of its own, then use v)";

bool IsNameStart(unsigned char c) {
  return platform::IsAsciiLower(c) || platform::IsAsciiUpper(c) || c == '_';
}

bool IsNameByte(unsigned char c) { return IsNameStart(c) || platform::IsAsciiDigit(c); }

struct Call {
  size_t start = 0;  // where its name begins
  size_t open = 0;   // its "("
  std::string name;  // with the "("
};

bool IsCallName(TagTelBasic& s, const std::string& name) {
  if (Keywords().FindKeyword(name) != kNoKeyword) return true;
  // The name carries its "(": the keyword lookup takes it whole, while the function lookup drops
  // the "(".
  return s.MainScript()->FindFunctionIndex(std::string_view(name).substr(0, name.size() - 1)) >= 0;
}

// Every call of the text, in order, strings skipped.
std::vector<Call> Calls(TagTelBasic& s, std::string_view text) {
  std::vector<Call> calls;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      i = SkipString(text, i);
      if (i == npos) break;
      continue;
    }
    // A name starts only after a byte that cannot be part of a name, so in "2x(" or "ab(" no tail
    // is taken as a name of its own.
    if (!IsNameStart(c) || (i > 0 && IsNameByte(static_cast<unsigned char>(text[i - 1])))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsNameByte(static_cast<unsigned char>(text[end]))) ++end;
    size_t open = end;
    while (open < text.size() && platform::IsAsciiBlank(static_cast<unsigned char>(text[open]))) {
      ++open;
    }
    if (open < text.size() && text[open] == '(') {
      Call call{i, open, std::string(text.substr(i, end - i)) + "("};
      if (IsCallName(s, call.name)) calls.push_back(std::move(call));
    }
    // Scanning goes on behind the name, not behind the ")", so calls inside the parentheses are
    // found as well.
    i = end;
  }
  return calls;
}

// The position behind the ")" that closes the "(" at open, or npos.
size_t BehindClose(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '"') {
      i = SkipString(text, i);
      if (i == npos) return npos;
      // Stepping back makes up for the loop's increment, so the byte SkipString returns is still
      // examined.
      --i;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return npos;
}

bool OnlyBlanksAndSemicolon(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != ';') return false;
  }
  return true;
}

}  // namespace

std::string NestedCallName(TagTelBasic& s, std::string_view work) {
  const std::vector<Call> calls = Calls(s, work);
  if (calls.empty()) return "";
  // The statement proper: the line, or what an assignment assigns.
  size_t body = 0;
  const size_t mark = FindAssignMark(work);
  // An "=" only counts when it lies before the first call, so an "=" inside a call's arguments
  // does not move the body.
  if (mark != npos && mark < calls.front().start) body = mark + 1;
  while (body < work.size() && platform::IsAsciiBlank(static_cast<unsigned char>(work[body]))) {
    ++body;
  }
  const Call& first = calls.front();
  // In "secs = Time() - start" the body and the first call both begin at "Time", so the check
  // passes here. The text " - start" behind its ")" then makes it "Time(".
  if (first.start != body) return first.name;
  // In "Print(Strlen(s, n))" the first call is the statement itself, so the second one, "Strlen(",
  // is named.
  if (calls.size() > 1) return calls[1].name;
  const size_t behind = BehindClose(work, first.open);
  if (behind != npos && !OnlyBlanksAndSemicolon(work.substr(behind))) return first.name;
  // This is reached when the single call is the whole statement, or when its "(" is never closed.
  return "";
}

void HintNestedCall(TagTelBasic& s, int32_t line_no, std::string_view work) {
  const std::string name = NestedCallName(s, work);
  if (name.empty()) return;
  s.ReportHint(line_no, std::string(kHintBefore) + name + kHintMiddle + name + kHintAfter);
}

}  // namespace engine
