/*
 * Takes apart the text of one script line byte by byte, so GBK bytes pass as ordinary characters.
 * Most entry points first cut the text at a NUL byte. ClassifyLine, SplitArgs and FindAssignMark
 * skip double-quoted strings with SkipString, so nothing inside a string splits a list or marks an
 * assignment. ClassifyLine names a line's shape from its first tokens. SplitArgs, SplitAssign,
 * SplitName, IsIncDec and QuotedName then take apart a line of a given shape, each clearing its
 * outputs before it fills them.
 */
#include "engine/script/line_text.h"

#include <algorithm>
#include <cstring>

#include "platform/gbk.h"
#include "platform/text_trim.h"

namespace engine {
namespace {

constexpr size_t npos = std::string_view::npos;

// The NUL test is needed because strchr also finds the set's own terminator, so without it a NUL
// byte would belong to every set.
bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

bool IsBlankText(std::string_view s) { return s.find_first_not_of(" \t") == npos; }

// Appends s without its blanks and tabs.
void AppendWithoutBlanks(std::string_view s, std::string* out) {
  for (char c : s) {
    if (!platform::IsAsciiBlank(c)) out->push_back(c);
  }
}

// The characters ClassifyLine takes as tokens of their own.
bool IsShapeChar(char c) { return IsOneOf(c, "(;{}+-*/[],%><="); }

// The last piece of an argument list: when the list ends at ';' or at the
// end of the text, trailing blanks, one ";" and then one ")" are cut.
std::string_view LastPiece(std::string_view piece, bool trim) {
  if (!trim) return piece;
  piece = platform::TrimmedViewRight(piece);
  // For example the last piece "b );" loses its ';' and then its ')', leaving "b".
  if (!piece.empty() && piece.back() == ';')
    piece = platform::TrimmedViewRight(piece.substr(0, piece.size() - 1));
  if (!piece.empty() && piece.back() == ')')
    piece = platform::TrimmedViewRight(piece.substr(0, piece.size() - 1));
  return piece;
}

// The name of an increment: a valid name without operator characters
// (GBK names included, byte by byte).
bool IsPlainName(std::string_view s) {
  return IsValidName(s) && s.find_first_of("+-*/%<>=&|^~,.") == std::string_view::npos;
}

}  // namespace

std::string_view UpToNul(std::string_view text) {
  const size_t n = text.find('\0');
  return n == npos ? text : text.substr(0, n);
}

// i must be at an opening quote; a backslash passes over the byte after it. For the text "a\"b"x
// from 0, the escaped quote at 3 is skipped and the result is 6; npos when the string never
// closes.
size_t SkipString(std::string_view text, size_t i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return npos;
}

// The result is npos when there is no '=' or when a string before one never closes; in "x == y" it
// is the first '=', at 2.
size_t FindAssignMark(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '"') {
      i = SkipString(text, i);
      if (i == npos) return npos;
    } else if (text[i] == '=') {
      return i;
    } else {
      ++i;
    }
  }
  return npos;
}

size_t SkipLeadingBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (platform::IsAsciiBlank(text[i]) || text[i] == '=')) ++i;
  return i;
}

void TrimRight(std::string& text) {
  size_t n = text.size();
  while (n > 0 && (platform::IsAsciiBlank(text[n - 1]) || text[n - 1] == '\n')) --n;
  text.resize(n);
}

void RemoveBlanks(std::string& text) {
  size_t lf = text.find('\n');
  if (lf != std::string::npos) text.resize(lf);
  platform::RemoveAllBlanks(text);
}

bool IsLineRestEmpty(std::string_view text) {
  // A NUL byte ends the text, as it ended the compiler's line buffer.
  text = UpToNul(text);
  // The end, a '/' or a CR at i ends the check as empty. A '/' or LF two bytes ahead also ends it
  // as empty, and that test comes before the byte at i is checked for a blank.
  for (size_t i = 0;; ++i) {
    if (i >= text.size() || text[i] == '/' || text[i] == '\r') return true;
    if (i + 2 < text.size() && (text[i + 2] == '/' || text[i + 2] == '\n')) return true;
    if (!platform::IsAsciiBlank(text[i])) return false;
  }
}

// --- line shapes and argument lists -----------------------------------

LineShape ClassifyLine(std::string_view line, size_t* call_offset, std::string* name_out,
                       std::string* index) {
  struct Token {
    char kind;  // 'v' a word, else the character itself
    size_t begin;
    size_t end;
  };
  constexpr int kMaxTokens = 7;
  Token tokens[kMaxTokens];
  int count = 0;
  const std::string_view text = UpToNul(line);
  for (size_t i = 0; count < kMaxTokens && i < text.size();) {
    const char c = text[i];
    if (platform::IsAsciiBlank(c)) {
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') break;
    if (IsShapeChar(c)) {
      tokens[count++] = {c, i, i + 1};
      ++i;
      continue;
    }
    const size_t begin = i;
    if (c == '"') {
      i = std::min(SkipString(text, i), text.size());
    } else {
      while (i < text.size() && !platform::IsAsciiBlank(text[i]) && !IsShapeChar(text[i]) &&
             text[i] != '"' && text[i] != '\r' && text[i] != '\n') {
        ++i;
      }
    }
    tokens[count++] = {'v', begin, i};
  }
  // Patterns match only the first tokens, and the order of the tests below picks between shapes
  // that share a prefix. "x = Foo(1)" gives v = v ( and is a call assignment before "v=" can make
  // it a plain one.
  auto shape = [&](std::string_view pattern) {
    if (static_cast<size_t>(count) < pattern.size()) return false;
    for (size_t k = 0; k < pattern.size(); ++k) {
      if (tokens[k].kind != pattern[k]) return false;
    }
    return true;
  };
  auto word = [&](int k) { return text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin); };
  *call_offset = 0;
  name_out->clear();
  index->clear();
  if (count > 0 && tokens[0].kind == 'v') name_out->assign(word(0));
  if (shape("v(")) return LineShape::kCall;
  // The offset lands just behind the '=' token, where the call text begins: 3 for "x = Foo(1)".
  if (shape("v=v(")) {
    *call_offset = tokens[1].end;
    return LineShape::kCallAssignment;
  }
  if (shape("v[v]=v(")) {
    index->assign(word(2));
    *call_offset = tokens[4].end;
    return LineShape::kCallAssignment;
  }
  if (shape("v=")) return LineShape::kAssignment;
  if (shape("v[v]=")) {
    index->assign(word(2));
    return LineShape::kAssignment;
  }
  if (shape("vv=")) {
    name_out->assign(word(1));
    return LineShape::kConstant;
  }
  // A word followed by '+' or '-' is enough, so "x += 1" and "x - 1" both come out as increments.
  if ((count >= 2 && tokens[0].kind == 'v' && (tokens[1].kind == '+' || tokens[1].kind == '-')) ||
      (count >= 1 && (tokens[0].kind == '+' || tokens[0].kind == '-'))) {
    return LineShape::kIncrement;
  }
  name_out->clear();
  return LineShape::kOther;
}

int32_t SplitArgs(std::string_view text, std::vector<std::string>* slots, char separator,
                  char terminator) {
  slots->clear();
  text = UpToNul(text);
  // With ')' or NUL as terminator, the terminator is never searched for: pieces run to the end and
  // LastPiece cuts the last. "a,b);" split at ',' gives "a" and "b" and returns 2.
  const bool to_end = terminator == ')' || terminator == '\0';
  const bool blank_separator = separator == ' ';
  auto skip_blanks = [&](size_t i) {
    while (blank_separator && i < text.size() && platform::IsAsciiBlank(text[i])) ++i;
    return i;
  };
  auto add = [&](std::string_view piece) {
    if (slots->size() >= static_cast<size_t>(kMaxArgs)) return kArgsTooMany;
    if (piece.size() > kArgBytes) return kArgsTooLong;
    slots->emplace_back(piece);
    return 0;
  };
  // The last piece (before the terminator or the end), when not blank.
  auto add_last = [&](std::string_view piece) {
    piece = LastPiece(piece, to_end || terminator == ';');
    return IsBlankText(piece) ? 0 : add(piece);
  };
  bool found = false;
  size_t start = skip_blanks(0);
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const size_t behind = SkipString(text, i);
      if (behind == npos) return kArgsOpenString;
      i = behind - 1;
      continue;
    }
    if ((c == '{' || c == '}') && separator != '+') return kArgsBrace;
    if (c == separator || (blank_separator && c == '\t')) {
      std::string_view piece = text.substr(start, i - start);
      if (IsBlankText(piece)) return kArgsEmpty;
      const size_t first = piece.find_first_not_of(" \t=");
      if (int32_t r = add(first == npos ? std::string_view() : piece.substr(first)); r < 0)
        return r;
      // When separator and terminator are the same, every split counts as reaching the terminator,
      // and text behind the last separator is not added.
      if (separator == terminator) found = true;
      start = skip_blanks(i + 1);
      i = start - 1;
      continue;
    }
    // Otherwise the first terminator outside strings ends the list: its last piece is added unless
    // blank, and the count returns at once.
    if (!to_end && c == terminator) {
      if (int32_t r = add_last(text.substr(start, i - start)); r < 0) return r;
      return static_cast<int32_t>(slots->size());
    }
  }
  if (to_end) {
    if (int32_t r = add_last(text.substr(std::min(start, text.size()))); r < 0) return r;
    found = true;
  }
  if (!found) return kArgsNoTerminator;
  return static_cast<int32_t>(slots->size());
}

// --- increments, assignments and names ---------------------------------

bool IsIncDec(std::string_view text, std::string* name_out, char* op) {
  name_out->clear();
  *op = 0;
  text = UpToNul(text);
  const size_t first = text.find_first_not_of(" \t");
  if (first == npos || text[first] == '"' || platform::IsAsciiDigit(text[first])) return false;
  std::string compact;
  // Blanks are squeezed out and the scan stops at ')', ';', CR or LF, so " i ++ ;" compacts to
  // "i++".
  for (size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ')' || c == ';' || c == '\r' || c == '\n') break;
    if (platform::IsAsciiBlank(c)) continue;
    // An "=" makes it an assignment ("x = y++" assigns x), the others an
    // expression or a call.
    if (IsOneOf(c, "(*/{}\"=")) return false;
    compact.push_back(c);
  }
  const std::string_view s(compact);
  auto is_step = [](std::string_view two) { return two == "++" || two == "--"; };
  char sign = 0;
  std::string_view body;
  if (s.size() >= 2 && is_step(s.substr(0, 2))) {
    sign = s[0];
    body = s.substr(2);
  } else if (s.size() >= 2 && is_step(s.substr(s.size() - 2))) {
    sign = s.back();
    body = s.substr(0, s.size() - 2);
  } else {
    return false;
  }
  // True for any leading or trailing ++ or --. op is set only for a plain name, so "a+b++" gives
  // the name "a+b", op 0 and true; a leading step is tried first, so "++x++" keeps the body "x++".
  name_out->assign(body);
  if (IsPlainName(body)) *op = sign;
  return true;
}

// Returns the name's length, or 0 for no '=' or no name, -1 for a name opening with a quote or
// digit and -2 otherwise. "a [i] = 5" gives name "a" and index "i]".
int32_t SplitAssign(std::string_view text, std::string* name_out, std::string* index) {
  name_out->clear();
  index->clear();
  text = UpToNul(text);
  const size_t mark = FindAssignMark(text);
  if (mark == npos) return 0;
  const std::string_view before = text.substr(0, mark);
  const size_t bracket = before.find('[');
  AppendWithoutBlanks(before.substr(0, bracket), name_out);
  if (bracket != npos) index->assign(platform::TrimmedViewRight(before.substr(bracket + 1)));
  if (name_out->empty()) return 0;
  if ((*name_out)[0] == '"' || platform::IsAsciiDigit((*name_out)[0])) return -1;
  if (!IsValidName(*name_out)) return -2;
  return static_cast<int32_t>(name_out->size());
}

bool IsValidName(std::string_view text) {
  if (text.empty() || text[0] == '"' || platform::IsAsciiDigit(text[0])) return false;
  for (char c : text) {
    if (c == '\0' || IsOneOf(c, "!\"'();[]{}")) return false;
  }
  return true;
}

// "Foo (a, b)" gives the name "Foo" and the rest "a, b)"; -1 when no '(' exists.
int32_t SplitName(std::string_view text, std::string* name_out, std::string* rest) {
  name_out->clear();
  rest->clear();
  text = UpToNul(text);
  const size_t paren = text.find('(');
  if (paren == npos) return -1;
  AppendWithoutBlanks(text.substr(0, paren), name_out);
  rest->assign(text.substr(paren + 1));
  return 0;
}

// The first non-blank byte must be '"' or '<', else -1. The name runs to the next '"' or '>',
// whichever comes first, so "<lib.vts>" gives lib.vts; -2 when neither follows.
int32_t QuotedName(std::string_view text, std::string* name_out) {
  name_out->clear();
  text = UpToNul(text);
  const size_t open = text.find_first_not_of(" \t");
  if (open == npos || (text[open] != '"' && text[open] != '<')) return -1;
  const size_t close = text.find_first_of("\">", open + 1);
  if (close == npos) return -2;
  name_out->assign(text.substr(open + 1, close - open - 1));
  return 0;
}

}  // namespace engine
