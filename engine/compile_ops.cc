// The compile operations of a script: cutting comments, classifying line
// shapes, splitting argument lists, resolving operands into variables and
// pooled constants, recognising increments and assignments, and finding or
// creating variables, parameters, functions and their callers.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/expression_hook.h"
#include "engine/keyword_table.h"
#include "engine/tel_basic.h"
#include "platform/gbk.h"
#include "platform/number_text.h"
#include "platform/text_trim.h"

namespace engine {
namespace {

constexpr size_t npos = std::string_view::npos;

constexpr const char* kMsgNoCommentStart = "找不到匹配的起始注释/*";
constexpr const char* kMsgCommentInNote = "//注释中的/*开始了块注释";
constexpr const char* kMsgSyntax = "语法错误";
constexpr const char* kMsgNotAssigned = "表达式中的变量没有预先赋值";
constexpr const char* kMsgBadIncrement = "自加或自减的变量名不合法";
constexpr const char* kConstantNote = "CONST";

// FindConstant compares a stored variable's kind directly with an operand kind, and NewConstant
// picks the value type from the operand kind, so the three literal kinds must coincide with the
// three value kinds.
static_assert(int32_t{kOperandString} == int32_t{kVarString} &&
                  int32_t{kOperandInteger} == int32_t{kVarInt} &&
                  int32_t{kOperandDecimal} == int32_t{kVarFloat},
              "a literal's operand kind is its value kind");

// The NUL check matters because strchr also finds the set's terminating NUL, so without it '\0'
// would count as a member of every set.
bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// The system's texts end at their first NUL byte.
std::string_view UpToNul(std::string_view text) {
  const size_t n = text.find('\0');
  return n == npos ? text : text.substr(0, n);
}

bool IsBlankText(std::string_view s) { return s.find_first_not_of(" \t") == npos; }

// Appends s without its blanks and tabs.
void AppendWithoutBlanks(std::string_view s, std::string* out) {
  for (char c : s) {
    if (!platform::IsAsciiBlank(c)) out->push_back(c);
  }
}

// The name an increment may change: ASCII letters, digits and '_', not
// starting with a digit.
// The name of an increment: a valid name without operator characters
// (GBK names included, byte by byte).
bool IsPlainName(std::string_view s) {
  // For example, "x+y" passes IsValidName, which allows operator characters, but is refused here,
  // so "x+y++" is reported as a bad increment.
  return TagTelBasic::IsValidName(s) && s.find_first_of("+-*/%<>=&|^~,.") == std::string_view::npos;
}

// Steps over a double-quoted string starting at text[i] == '"'; returns the
// position behind its closing quote, or npos when it is not closed. A
// backslash escapes the next character.
size_t SkipString(std::string_view text, size_t i) {
  // Example: for the text "a\"b" with its quotes at 0 and 5, the backslash at 2 skips the quote at
  // 3 and the result is 6. A backslash as the last character moves past the end, and the result is
  // npos.
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return npos;
}

// The first "=" outside double-quoted strings, or npos.
size_t FindAssignMark(std::string_view text) {
  // Quoted text is stepped over so that an "=" inside a string literal is not taken as the
  // assignment. An unclosed string yields npos even if an "=" came before it in the literal.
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

// The characters ClassifyLine takes as tokens of their own.
bool IsShapeChar(char c) { return IsOneOf(c, "(;{}+-*/[],%><="); }

// The last piece of an argument list: when the list ends at ';' or at the
// end of the text, trailing blanks, one ";" and then one ")" are cut.
std::string_view LastPiece(std::string_view piece, bool trim) {
  // ';' is cut before ')', so "a);" becomes "a", but "a;)" only loses the ')' and stays "a;".
  if (!trim) return piece;
  piece = platform::TrimmedViewRight(piece);
  if (!piece.empty() && piece.back() == ';')
    piece = platform::TrimmedViewRight(piece.substr(0, piece.size() - 1));
  if (!piece.empty() && piece.back() == ')')
    piece = platform::TrimmedViewRight(piece.substr(0, piece.size() - 1));
  return piece;
}

// The empty name and the final 1 (NewIntVariable passes 0) make the entry a read-only, unnamed
// value, which is what FindConstant looks for when it reuses a constant.
TagVar* NewConstant(const ExprOperand& literal) {
  auto* v = new TagVar;
  switch (literal.kind) {
    case kOperandString:
      v->InitString("", kConstantNote, literal.text, 1);
      break;
    case kOperandInteger:
      v->InitInt("", kConstantNote, platform::AtoL(literal.text), 1);
      break;
    // The default branch takes decimals; ResolveOperand calls this only for the three literal
    // kinds.
    default:
      v->InitFloat("", kConstantNote, platform::StrToD(literal.text), 1);
      break;
  }
  return v;
}

// A new writable integer 0 of the script; its index.
int32_t NewIntVariable(TagTelBasic& script, std::string_view name, std::string_view note,
                       TagVar** variable) {
  // The pointer goes to AddVariable, whose returned index is what callers later read back through
  // allVariables.at.
  auto* v = new TagVar;
  const std::string note_text(note);  // TagVar reads the note as a C string
  v->InitInt(name, note_text.c_str(), 0, 0);
  *variable = v;
  return script.AddVariable(v);
}

// Resolves an operand of an assignment or argument, reporting a failure:
// an absent operand is "语法错误" (detail: the text), a missing name
// "表达式中的变量没有预先赋值" (detail: the name). Null after a report.
TagVar* ResolveReported(TagTelBasic& script, int32_t line_no, std::string_view text,
                        const ExprOperand& operand) {
  if (operand.kind == kOperandNone) {
    script.ReportError(line_no, kMsgSyntax, text, false);
    return nullptr;
  }
  TagVar* v = nullptr;
  // Resolving a literal may append a new pooled constant to the script as a side effect.
  script.ResolveOperand(operand, &v);
  if (v == nullptr) script.ReportError(line_no, kMsgNotAssigned, operand.text, false);
  return v;
}

}  // namespace

// --- comments and line shapes -------------------------------------------

int32_t TagTelBasic::ExtractNote(std::string& line, std::string* note, int32_t line_no, bool cut) {
  const std::string_view text = UpToNul(line);
  size_t note_begin = npos;
  size_t note_end = npos;
  size_t cut_at = npos;
  bool after_line_note = false;
  // The comment-stack depth before the first "/*" behind a "//".
  size_t depth_before_trap = npos;
  // Gives the end of the line from a position, or the end of the text when no newline follows.
  auto line_end_from = [&](size_t from) {
    const size_t nl = text.find('\n', from);
    return nl == npos ? text.size() : nl;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '"') {
      const size_t behind = SkipString(text, i);
      if (behind == npos) break;  // the rest is an open string
      i = behind - 1;
      continue;
    }
    // Only the first physical line is examined; when cut is set, everything from the newline on is
    // dropped.
    if (c == '\n') {
      cut_at = std::min(cut_at, i);
      break;
    }
    if (c == '/' && next == '/') {
      cut_at = std::min(cut_at, i);
      note_begin = i + 2;
      note_end = line_end_from(note_begin);
      after_line_note = true;
      ++i;
    } else if (c == '/' && next == '*') {
      if (after_line_note && depth_before_trap == npos)
        depth_before_trap = compileState.commentStack.size();
      compileState.commentStack.push_back(line_no);
      cut_at = std::min(cut_at, i);
      note_begin = i + 2;
      note_end = std::min(text.find("*/", note_begin), line_end_from(note_begin));
      ++i;
    } else if (c == '*' && next == '/') {
      if (compileState.commentStack.empty()) {
        ReportError(line_no, kMsgNoCommentStart, line, false);
        note->clear();
        if (cut && cut_at != npos) line.resize(cut_at);
        return 0;
      }
      compileState.commentStack.pop_back();
      ++i;
    }
  }
  // A "/*" inside a "//" comment opens a block comment that swallows the
  // next lines; the log tells the author why they vanish.
  if (depth_before_trap != npos && compileState.commentStack.size() > depth_before_trap) {
    Hint(line_no, kMsgCommentInNote, line);
  }
  if (note_begin != npos) {
    note->assign(text.substr(note_begin, note_end - note_begin));
  } else {
    note->clear();
  }
  if (cut && cut_at != npos) line.resize(cut_at);
  // The return value is the note's length, so 0 means no note (or an empty one).
  return static_cast<int32_t>(note->size());
}

// Returns 1 for "name(", 2 for "name = f(" or "name[i] = f(" with call_offset just past the '=',
// -1 for a plain or indexed assignment, -2 for "word word =" with name_out the second word, -3 for
// increment-like shapes, and 0 otherwise.
int32_t TagTelBasic::ClassifyLine(std::string_view line, size_t* call_offset, std::string* name_out,
                                  std::string* index) {
  struct Token {
    char kind;  // 'v' a word, else the character itself
    size_t begin;
    size_t end;
  };
  // Seven tokens are enough for the longest pattern, "v[v]=v(", and later tokens never affect the
  // result.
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
    // A string literal becomes one word token; an unclosed one runs to the end of the text.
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
  auto shape = [&](std::string_view pattern) {
    // Only a prefix is matched. For "x = f(a) + 1" the tokens x, =, f, ( match "v=v(", giving 2
    // with call_offset 3, just past the '='.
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
  // The first word is stored before any shape is tried; the final fallthrough clears it again.
  if (count > 0 && tokens[0].kind == 'v') name_out->assign(word(0));
  // The order of the tests matters: "v=v(" must be tried before "v=", or a call assignment would
  // be classed as a plain assignment.
  if (shape("v(")) return 1;
  if (shape("v=v(")) {
    *call_offset = tokens[1].end;
    return 2;
  }
  if (shape("v[v]=v(")) {
    index->assign(word(2));
    *call_offset = tokens[4].end;
    return 2;
  }
  if (shape("v=")) return -1;
  if (shape("v[v]=")) {
    index->assign(word(2));
    return -1;
  }
  if (shape("vv=")) {
    name_out->assign(word(1));
    return -2;
  }
  // This catches any word followed by '+' or '-' ("x++", "x+=1", "x - 1") and any line starting
  // with a sign.
  if ((count >= 2 && tokens[0].kind == 'v' && (tokens[1].kind == '+' || tokens[1].kind == '-')) ||
      (count >= 1 && (tokens[0].kind == '+' || tokens[0].kind == '-'))) {
    return -3;
  }
  name_out->clear();
  return 0;
}

// --- argument lists ------------------------------------------------------

int32_t TagTelBasic::SplitArgs(std::string_view text, std::vector<std::string>* slots,
                               char separator, char terminator) {
  slots->clear();
  text = UpToNul(text);
  // With ')' or '\0' as the terminator, the terminator is never searched for: the list runs to the
  // end of the text, and LastPiece strips the trailing ';' and ')'.
  const bool to_end = terminator == ')' || terminator == '\0';
  // A blank separator treats tabs as separators too and swallows runs of blanks after each split.
  const bool blank_separator = separator == ' ';
  auto skip_blanks = [&](size_t i) {
    while (blank_separator && i < text.size() && platform::IsAsciiBlank(text[i])) ++i;
    return i;
  };
  auto add = [&](std::string_view piece) {
    // The limits are checked on every piece; callers treat any negative result as failure.
    if (slots->size() >= static_cast<size_t>(kMaxArgs)) return kArgsTooMany;
    if (piece.size() > kArgBytes) return kArgsTooLong;
    slots->emplace_back(piece);
    return 0;
  };
  // The last piece (before the terminator or the end), when not blank.
  auto add_last = [&](std::string_view piece) {
    piece = LastPiece(piece, to_end || terminator == ';');
    // A blank last piece adds nothing, so "f()" yields zero slots and a trailing separator adds no
    // empty slot.
    return IsBlankText(piece) ? 0 : add(piece);
  };
  bool found = false;
  size_t start = skip_blanks(0);
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    // Separators inside quotes do not split, and an unclosed string fails the whole list.
    if (c == '"') {
      const size_t behind = SkipString(text, i);
      if (behind == npos) return kArgsOpenString;
      i = behind - 1;
      continue;
    }
    // Braces are refused unless the separator is '+'.
    if ((c == '{' || c == '}') && separator != '+') return kArgsBrace;
    if (c == separator || (blank_separator && c == '\t')) {
      std::string_view piece = text.substr(start, i - start);
      // An empty piece between two separators, as in "a,,b", is an error. Leading blanks, tabs and
      // '=' are stripped from the pieces kept.
      if (IsBlankText(piece)) return kArgsEmpty;
      const size_t first = piece.find_first_not_of(" \t=");
      if (int32_t r = add(first == npos ? std::string_view() : piece.substr(first)); r < 0)
        return r;
      // When separator and terminator are the same character, seeing it also counts as finding the
      // terminator.
      if (separator == terminator) found = true;
      start = skip_blanks(i + 1);
      // The loop's ++i then lands exactly on the next piece's start.
      i = start - 1;
      continue;
    }
    // Text behind the terminator is ignored, and the count is returned at once.
    if (!to_end && c == terminator) {
      if (int32_t r = add_last(text.substr(start, i - start)); r < 0) return r;
      return static_cast<int32_t>(slots->size());
    }
  }
  if (to_end) {
    if (int32_t r = add_last(text.substr(std::min(start, text.size()))); r < 0) return r;
    found = true;
  }
  // Without a terminator and without the to-end mode, the list fails even when pieces were
  // collected.
  if (!found) return kArgsNoTerminator;
  return static_cast<int32_t>(slots->size());
}

int32_t TagTelBasic::ParseArgs(int32_t line_no, std::string_view line, int32_t n,
                               const std::vector<std::string>& slots, std::vector<TagVar*>* args) {
  // pendingExpressions holds only this call's compiled temporaries, in the same order as their
  // results in args.
  compileState.pendingExpressions.clear();
  args->clear();
  // n is clamped to the number of slots; zero or a negative n yields no arguments.
  const size_t count = n <= 0 ? 0 : std::min(static_cast<size_t>(n), slots.size());
  ExprOperand left, right;
  std::string message;
  for (size_t k = 0; k < count; ++k) {
    const std::string& slot = slots[k];
    char op = 0;
    const int split = SplitExpression(&left, &op, &right, slot, &message);
    // Too many operators is not an error here; such a slot goes to the expression compiler below.
    if (split != 0 && split != kSplitManyOperators) {
      ReportError(line_no, message, line, false);
      return -1;
    }
    // A lone operand is resolved directly; a literal may add a pooled constant.
    if (op == 0 && split == 0) {
      TagVar* v = ResolveReported(*this, line_no, line, left);
      if (v == nullptr) return -1;
      args->push_back(v);
      continue;
    }
    // An expression: compiled into a new temporary.
    const ExpressionCompiler compile = GetExpressionCompiler();
    if (compile == nullptr) {
      ReportError(line_no, kMsgSyntax, line, false);
      return -1;
    }
    // The temporary's name comes from the main script's counter, so it is unique across all
    // functions.
    const std::string temp = NewTempName();
    TagVar* result = nullptr;
    std::string error, warning;
    std::unique_ptr<TagOper> code(
        compile(*this, line_no, platform::TrimmedViewLeft(slot), temp, &result, &error, &warning));
    // Missing code, a missing result or any error text fails the argument. Warnings are logged but
    // do not stop it. After a failure, args may still hold the earlier arguments.
    if (code == nullptr || result == nullptr || !error.empty()) {
      ReportError(line_no, error.empty() ? std::string_view(kMsgSyntax) : std::string_view(error),
                  line, false);
      return -1;
    }
    if (!warning.empty()) Warning(line_no, warning, line);
    compileState.pendingExpressions.push_back(std::move(code));
    args->push_back(result);
  }
  return 0;
}

// --- assignments and increments ---------------------------------------------

int32_t TagTelBasic::ParseAssign(int32_t line_no, std::string_view text, TagVar** destination,
                                 TagVar** left, char* op, TagVar** right, std::string_view note,
                                 bool* created) {
  *destination = nullptr;
  *left = nullptr;
  *right = nullptr;
  *op = 0;
  *created = false;
  std::string var_name, index;
  // Unknown names become new integer variables holding 0 with the given note, and created reports
  // that this happened.
  auto find_or_create = [&] {
    TagVar* v = nullptr;
    if (FindVariable(var_name, &v) < 0) {
      NewIntVariable(*this, var_name, note, &v);
      *created = true;
    }
    return v;
  };
  char step = 0;
  // Increments are tried first: "x++" gives destination and left x, right the pooled constant 1,
  // and op '+' or '-'.
  if (IsIncDec(line_no, text, &var_name, &step)) {
    // IsIncDec returns true with step 0 when the name was bad and has already been reported.
    if (step == 0) return -1;  // reported
    *destination = *left = find_or_create();
    ResolveOperand(ExprOperand{kOperandInteger, "1"}, right);
    *op = step;
    return 0;
  }
  if (SplitAssign(text, &var_name, &index) <= 0) {
    ReportError(line_no, kMsgSyntax, text, false);
    return -1;
  }
  *destination = find_or_create();
  // SplitAssign succeeded, so an "=" outside strings exists, and the value text is everything
  // after it.
  const std::string_view value_text = UpToNul(text).substr(FindAssignMark(UpToNul(text)) + 1);
  ExprOperand left_operand, right_operand;
  char code = 0;
  std::string message;
  const int split = SplitExpression(&left_operand, &code, &right_operand, value_text, &message);
  // These two failures return without a report here; the message from SplitExpression is dropped.
  if (split == kSplitManyOperators) return -2;
  if (split < 0) return -3;
  // A unary form such as "y = -x" has no left operand, so left stays null and x becomes the right
  // operand.
  const bool prefix =
      left_operand.kind == kOperandNone && (code == '!' || code == '~' || code == '-');
  if (!prefix) {
    *left = ResolveReported(*this, line_no, text, left_operand);
    if (*left == nullptr) return -1;
  }
  // Example: "y = a + 2" gives destination y, left a, op '+' and right the pooled integer 2. An
  // operator with no right operand is a syntax error.
  if (right_operand.kind != kOperandNone) {
    *right = ResolveReported(*this, line_no, text, right_operand);
    if (*right == nullptr) return -1;
  } else if (code != 0) {
    ReportError(line_no, kMsgSyntax, text, false);
    return -1;
  }
  *op = code;
  return 0;
}

bool TagTelBasic::IsIncDec(int32_t line_no, std::string_view text, std::string* name_out,
                           char* op) {
  name_out->clear();
  *op = 0;
  text = UpToNul(text);
  const size_t first = text.find_first_not_of(" \t");
  // Text starting with a quote or a digit is never an increment.
  if (first == npos || text[first] == '"' || platform::IsAsciiDigit(text[first])) return false;
  std::string compact;
  // Blanks are dropped and the scan stops at ')', ';' or a line end, so "  i -- ;" compacts to
  // "i--".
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
  // The prefix form is checked first, so "++x++" takes body "x++", which is not a plain name and
  // is reported.
  if (s.size() >= 2 && is_step(s.substr(0, 2))) {
    sign = s[0];
    body = s.substr(2);
  } else if (s.size() >= 2 && is_step(s.substr(s.size() - 2))) {
    sign = s.back();
    body = s.substr(0, s.size() - 2);
  } else {
    return false;
  }
  name_out->assign(body);
  // The result is true with op 0 so callers can tell a failed increment from a non-increment. A
  // negative line_no suppresses the report.
  if (!IsPlainName(body)) {
    if (line_no >= 0) ReportError(line_no, kMsgBadIncrement, text, false);
    return true;
  }
  *op = sign;
  return true;
}

int32_t TagTelBasic::SplitAssign(std::string_view text, std::string* name_out, std::string* index) {
  name_out->clear();
  index->clear();
  text = UpToNul(text);
  // Returns 0 without an "=" or a name, -1 when the name starts with a quote or digit, -2 for an
  // invalid name, else the name's length. "a b = 1" gives the name "ab" and 2.
  const size_t mark = FindAssignMark(text);
  if (mark == npos) return 0;
  const std::string_view before = text.substr(0, mark);
  const size_t bracket = before.find('[');
  AppendWithoutBlanks(before.substr(0, bracket), name_out);
  // The index keeps everything after the first '[' up to the "=", trimmed only on the right.
  if (bracket != npos) index->assign(platform::TrimmedViewRight(before.substr(bracket + 1)));
  if (name_out->empty()) return 0;
  if ((*name_out)[0] == '"' || platform::IsAsciiDigit((*name_out)[0])) return -1;
  if (!IsValidName(*name_out)) return -2;
  return static_cast<int32_t>(name_out->size());
}

bool TagTelBasic::IsValidName(std::string_view text) {
  // Only NUL and the listed punctuation are refused, so operator characters and non-ASCII bytes
  // pass.
  if (text.empty() || text[0] == '"' || platform::IsAsciiDigit(text[0])) return false;
  for (char c : text) {
    if (c == '\0' || IsOneOf(c, "!\"'();[]{}")) return false;
  }
  return true;
}

int32_t TagTelBasic::SplitName(std::string_view text, std::string* name_out, std::string* rest) {
  name_out->clear();
  rest->clear();
  text = UpToNul(text);
  // The name is the text before the first '(' with blanks removed. The rest starts after the '(',
  // so it keeps the closing ')'. Without a '(' the result is -1.
  const size_t paren = text.find('(');
  if (paren == npos) return -1;
  AppendWithoutBlanks(text.substr(0, paren), name_out);
  rest->assign(text.substr(paren + 1));
  return 0;
}

int32_t TagTelBasic::QuotedName(std::string_view text, std::string* name_out) {
  name_out->clear();
  text = UpToNul(text);
  const size_t open = text.find_first_not_of(" \t");
  // The name may open with '"' or '<'; the first '"' or '>' after the opener closes it, whichever
  // opener was used.
  if (open == npos || (text[open] != '"' && text[open] != '<')) return -1;
  const size_t close = text.find_first_of("\">", open + 1);
  if (close == npos) return -2;
  name_out->assign(text.substr(open + 1, close - open - 1));
  return 0;
}

// --- operands and variables -----------------------------------------------

int32_t TagTelBasic::ResolveOperand(const ExprOperand& operand, TagVar** variable) {
  TagVar* found = nullptr;
  int32_t index = kNotFound;
  switch (operand.kind) {
    case kOperandString:
    case kOperandInteger:
    case kOperandDecimal:
      // Equal literals share one read-only entry: an existing match is reused, otherwise a new one
      // is appended, and the result is its index in allVariables.
      index = FindConstant(operand.kind, operand.text);
      if (index < 0) index = AddVariable(NewConstant(operand));
      found = allVariables.at(index);
      break;
    case kOperandName:
      index = FindVariable(operand.text, &found);
      // Naming a function variable records this script's name as a caller of that function.
      if (found != nullptr && found->kind == kVarFunction) {
        if (auto* function = dynamic_cast<TagTelBasic*>(found->function)) function->AddCaller(name);
      }
      break;
    default:
      break;
  }
  if (variable != nullptr) *variable = found;
  return index;
}

int32_t TagTelBasic::FindVariable(std::string_view var_name, TagVar** variable) {
  TagVar* found = nullptr;
  // The search order is own variables, then parameters, then the owner's own variables. Indices
  // from parameters and from the owner are offset by kParamIndexBase and kOwnerIndexBase so
  // callers can tell the source apart.
  int32_t index = FindOwnVariable(var_name);
  if (index >= 0) {
    found = allVariables.at(index);
  } else if (int32_t p = FindParam(var_name); p >= 0) {
    found = &params(p);
    index = kParamIndexBase + p;
  } else if (owner != nullptr) {
    if (int32_t j = owner->FindOwnVariable(var_name); j >= 0) {
      found = owner->allVariables.at(j);
      index = kOwnerIndexBase + j;
    }
  }
  if (variable != nullptr) *variable = found;
  return index;
}

int32_t TagTelBasic::FindOwnVariable(std::string_view var_name) const {
  // The empty-name guard is needed because pooled constants have empty names, and var_name[0]
  // would be read below.
  if (var_name.empty()) return kNotFound;
  for (int32_t i = 0; i < allVariables.count(); ++i) {
    const TagVar* v = allVariables.at(i);
    // The first bytes are compared first as a cheap filter before the full comparison.
    if (v != nullptr && v->name()[0] == var_name[0] && var_name == v->name()) return i;
  }
  return kNotFound;
}

int32_t TagTelBasic::FindParam(std::string_view param_name) const {
  if (param_name.empty()) return kNotFound;
  // The loop is bounded by both paramCount and kMaxParams.
  for (int32_t i = 0; i < paramCount && i < kMaxParams; ++i) {
    if (paramNames[i] == param_name) return i;
  }
  return kNotFound;
}

int32_t TagTelBasic::FindConstant(int32_t kind, std::string_view text) const {
  if (kind != kOperandString && kind != kOperandInteger && kind != kOperandDecimal)
    return kNotFound;
  // The literal is parsed once, before the loop, and the comparison is by value, so "7" and "007",
  // or "1.5" and "1.50", share one constant. Strings are compared byte for byte.
  const int32_t int_value = kind == kOperandInteger ? platform::AtoL(text) : 0;
  const double float_value = kind == kOperandDecimal ? platform::StrToD(text) : 0.0;
  for (int32_t i = 0; i < allVariables.count(); ++i) {
    const TagVar* v = allVariables.at(i);
    // Only read-only, unnamed entries of the same kind are candidates.
    if (v == nullptr || !v->readOnly || v->kind != kind || v->name()[0] != '\0') continue;
    const bool equal = kind == kOperandString    ? v->Bytes() == text
                       : kind == kOperandInteger ? v->intValue == int_value
                                                 : v->floatValue == float_value;
    if (equal) return i;
  }
  return kNotFound;
}

int32_t TagTelBasic::DeclareVariable(std::string_view var_name, TagVar** variable,
                                     std::string_view note) {
  TagVar* found = nullptr;
  int32_t index = kNotFound;
  if (!var_name.empty()) {
    index = FindVariable(var_name, &found);
    // A name found anywhere, including a parameter or the owner's variables, is reused rather than
    // redeclared.
    if (found == nullptr) index = NewIntVariable(*this, var_name, note, &found);
  }
  if (variable != nullptr) *variable = found;
  return index;
}

int32_t TagTelBasic::AddParam(std::string_view param_name) {
  // The result is the new parameter count, or -1 once kMaxParams names are held.
  if (paramCount >= kMaxParams) return -1;
  paramNames[paramCount].assign(param_name);
  return ++paramCount;
}

// --- functions and their callers ------------------------------------------

int32_t TagTelBasic::FindFunctionIndex(std::string_view function_name) const {
  for (int32_t i = 0; i < functions.count(); ++i) {
    const TagTelBasic* f = functions.at(i);
    if (f != nullptr && f->name == function_name) return i;
  }
  return kNotFound;
}

int32_t TagTelBasic::FindFunction(std::string_view function_name, TagTelBasic** function) {
  TagTelBasic* main = MainScript();
  // The lookup always uses the main script's function list, whichever script asks.
  const int32_t i = main->FindFunctionIndex(function_name);
  *function = main->functions.at(i);
  return i;
}

int32_t TagTelBasic::AddCaller(std::string_view caller_name) {
  std::string key(caller_name);
  // A function naming itself is not counted; its current count, or 0, is returned. Any other
  // caller's count is incremented, and the new count is returned.
  if (caller_name == name) {
    const auto it = callers.find(key);
    return it == callers.end() ? 0 : it->second;
  }
  return ++callers[std::move(key)];
}

void TagTelBasic::RemoveCaller(std::string_view caller_name) {
  const std::string key(caller_name);
  // The caller is erased from every function of the main script.
  for (TagTelBasic* f : MainScript()->functions) {
    if (f != nullptr) f->callers.erase(key);
  }
}

std::string TagTelBasic::NewTempName() {
  TagTelBasic* main = MainScript();
  const int32_t n = main->compileState.tempCounter;
  // Counting through unsigned makes the counter wrap instead of overflowing as a signed value.
  // Example: a counter of 5 yields "__m5" and becomes 6.
  main->compileState.tempCounter = static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
  return "__m" + std::to_string(n);
}

int32_t TagTelBasic::SetRetVal(const TagVar& value) {
  TagVar* ret = allVariables.at(kRetValIndex);
  // Without a return slot the value is not stored; only its integer is returned.
  if (ret == nullptr) return value.intValue;
  ret->Assign(value);
  return ret->intValue;
}

int TagTelBasic::MatchLineKeyword(std::string_view line, std::string* keyword,
                                  size_t* length) const {
  size_t offset = 0;
  // On a match, the offset reported by MatchKeyword is returned as the length; without one, the
  // keyword is empty and the length is 0.
  const int row = Keywords().MatchKeyword(line, &offset);
  if (row == kNoKeyword) {
    keyword->clear();
    *length = 0;
    return kNoKeyword;
  }
  keyword->assign(Keywords().row(row).name);
  *length = offset;
  return row;
}

}  // namespace engine
