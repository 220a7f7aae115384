// The compile operations of a script: cutting comments, compiling argument
// lists and assignments, resolving operands into variables and pooled
// constants, temporaries. The looks at line text that need no script are in
// line_text.cc, the symbol look-ups in script_definition.cc.
#include <algorithm>
#include <string>

#include "engine/compile/expression_hook.h"
#include "engine/script/keyword_table.h"
#include "engine/script/line_text.h"
#include "engine/script/tel_basic.h"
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
// The note that every pooled constant carries.
constexpr const char* kConstantNote = "CONST";

// ResolveOperand passes a literal's operand kind to FindConstant, and NewConstant picks the value
// type from it. Both depend on these pairs of numbers being equal.
static_assert(int32_t{kOperandString} == int32_t{kVarString} &&
                  int32_t{kOperandInteger} == int32_t{kVarInt} &&
                  int32_t{kOperandDecimal} == int32_t{kVarFloat},
              "a literal's operand kind is its value kind");

// Builds an unnamed variable for a literal. A string keeps its text as written, an integer goes
// through AtoL, and any other kind goes through StrToD. For example, the literal 12 becomes an int
// variable holding 12.
std::unique_ptr<TagVar> NewConstant(const ExprOperand& literal) {
  auto v = std::make_unique<TagVar>();
  switch (literal.kind) {
    case kOperandString: v->InitString("", kConstantNote, literal.text, 1); break;
    case kOperandInteger: v->InitInt("", kConstantNote, platform::AtoL(literal.text), 1); break;
    default: v->InitFloat("", kConstantNote, platform::StrToD(literal.text), 1); break;
  }
  return v;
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
  script.ResolveOperand(operand, &v);
  // ResolveOperand leaves v null when a name has no variable, and also for any operand kind it
  // does not handle.
  if (v == nullptr) script.ReportError(line_no, kMsgNotAssigned, operand.text, false);
  return v;
}

}  // namespace

// --- comments ---------------------------------------------------------------

int32_t TagTelBasic::ExtractNote(std::string& line, std::string* note, int32_t line_no, bool cut) {
  const std::string_view text = UpToNul(line);
  size_t note_begin = npos;
  size_t note_end = npos;
  size_t cut_at = npos;
  bool after_line_note = false;
  // The comment-stack depth before the first "/*" behind a "//".
  size_t depth_before_trap = npos;
  // Gives the end of the current text line from a position: either the next newline or the end of
  // the text.
  auto line_end_from = [&](size_t from) {
    const size_t nl = text.find('\n', from);
    return nl == npos ? text.size() : nl;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '"') {
      // A quoted string is skipped whole, so comment marks inside it count for nothing. Setting i
      // to behind - 1 lets the loop's ++i land on the first character after the string.
      const size_t behind = SkipString(text, i);
      if (behind == npos) break;  // the rest is an open string
      i = behind - 1;
      continue;
    }
    // Only the first text line is scanned. Putting cut_at at the newline drops the rest of the
    // text when cut is set.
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
      // A close with nothing open is reported. The note is emptied, the line is still cut at any
      // earlier comment, and the return value is 0.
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
  return static_cast<int32_t>(note->size());
}

// --- argument lists ------------------------------------------------------

int32_t TagTelBasic::ParseArgs(int32_t line_no, std::string_view line, int32_t n,
                               const std::vector<std::string>& slots, std::vector<TagVar*>* args) {
  // Cleared on every call, so it holds only the code compiled for this argument list, in the same
  // order as the arguments.
  compileState.pendingExpressions.clear();
  args->clear();
  // Takes at most n slots and never more than slots holds. An n of zero or less compiles nothing
  // and returns 0 with args empty.
  const size_t count = n <= 0 ? 0 : std::min(static_cast<size_t>(n), slots.size());
  ExprOperand left, right;
  std::string message;
  for (size_t k = 0; k < count; ++k) {
    const std::string& slot = slots[k];
    char op = 0;
    const int split = SplitExpression(&left, &op, &right, slot, &message);
    // kSplitManyOperators is not an error here. Such an argument, like any argument with an
    // operator, goes to the expression compiler.
    if (split != 0 && split != kSplitManyOperators) {
      ReportError(line_no, message, line, false);
      return -1;
    }
    // A plain operand resolves directly to a variable or a pooled constant, with no code emitted.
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
    // Each expression argument gets a fresh temporary. The compiled code writes its value there,
    // and the argument passed on is the result variable.
    const std::string temp = NewTempName();
    TagVar* result = nullptr;
    std::string error, warning;
    std::unique_ptr<TagOper> code(
        compile(*this, line_no, platform::TrimmedViewLeft(slot), temp, &result, &error, &warning));
    // A missing result or any error fails the whole list with -1. The message is the compiler's
    // own, or kMsgSyntax when the compiler gave none.
    if (code == nullptr || result == nullptr || !error.empty()) {
      ReportError(line_no, error.empty() ? std::string_view(kMsgSyntax) : std::string_view(error),
                  line, false);
      return -1;
    }
    if (!warning.empty()) Warning(line_no, warning, line);
    // The compiled code is owned by pendingExpressions from here on.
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
  // Returns the variable of that name if it exists. Otherwise it adds an int variable carrying the
  // line's note and sets *created, so a new destination is always int.
  auto find_or_create = [&] {
    TagVar* v = nullptr;
    if (FindVariable(var_name, &v) < 0) {
      AddIntVariable(var_name, note, &v);
      *created = true;
    }
    return v;
  };
  char step = 0;
  // An increment or decrement compiles as destination = same variable, op step, the pooled integer
  // constant 1. A step of 0 means the name was not valid.
  if (IsIncDec(text, &var_name, &step)) {
    if (step == 0) {
      ReportError(line_no, kMsgBadIncrement, UpToNul(text), false);
      return -1;
    }
    *destination = *left = find_or_create();
    ResolveOperand(ExprOperand{kOperandInteger, "1"}, right);
    *op = step;
    return 0;
  }
  // A result of 0 or less means the text has no assignment form.
  if (SplitAssign(text, &var_name, &index) <= 0) {
    ReportError(line_no, kMsgSyntax, text, false);
    return -1;
  }
  *destination = find_or_create();
  // The value text is everything after the assignment mark.
  const std::string_view value_text = UpToNul(text).substr(FindAssignMark(UpToNul(text)) + 1);
  ExprOperand left_operand, right_operand;
  char code = 0;
  std::string message;
  const int split = SplitExpression(&left_operand, &code, &right_operand, value_text, &message);
  // Neither -2 (more than one operator) nor -3 (a failed split) reports anything here. Each code
  // tells the caller which case occurred.
  if (split == kSplitManyOperators) return -2;
  if (split < 0) return -3;
  // A prefix form such as "-a" has no left operand, so only the right one is resolved. A form like
  // "*a" is not a prefix and fails as an absent left operand.
  const bool prefix =
      left_operand.kind == kOperandNone && (code == '!' || code == '~' || code == '-');
  if (!prefix) {
    *left = ResolveReported(*this, line_no, text, left_operand);
    if (*left == nullptr) return -1;
  }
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

// --- operands and variables -----------------------------------------------

int32_t TagTelBasic::ResolveOperand(const ExprOperand& operand, TagVar** variable) {
  TagVar* found = nullptr;
  int32_t index = kNotFound;
  switch (operand.kind) {
    case kOperandString:
    case kOperandInteger:
    case kOperandDecimal:
      // Literals are pooled: an equal constant of the same kind is reused, and otherwise a new
      // constant is added and its index used.
      index = FindConstant(operand.kind, operand.text);
      if (index < 0) index = AddVariable(NewConstant(operand));
      found = allVariables.at(index);
      break;
    case kOperandName:
      index = FindVariable(operand.text, &found);
      // Naming a function records this script's name among that function's callers.
      if (found != nullptr && found->kind == kVarFunction) {
        if (auto* function = dynamic_cast<TagTelBasic*>(found->function)) function->AddCaller(name);
      }
      break;
    default: break;
  }
  // For kOperandNone and any other kind, the result stays kNotFound and *variable is null.
  if (variable != nullptr) *variable = found;
  return index;
}

// --- temporaries and results ---------------------------------------------------

std::string TagTelBasic::NewTempName() {
  // The counter lives on the main script, so every script that shares it draws unique names:
  // "__m0", "__m1", and so on.
  TagTelBasic* main = MainScript();
  const int32_t n = main->compileState.tempCounter;
  // The increment goes through uint32_t, so reaching the maximum wraps around instead of
  // overflowing a signed value.
  main->compileState.tempCounter = static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
  return "__m" + std::to_string(n);
}

int32_t TagTelBasic::SetRetVal(const TagVar& value) {
  TagVar* ret = allVariables.at(kRetValIndex);
  // Without a return-value variable, the given value's intValue is returned unchanged.
  if (ret == nullptr) return value.intValue;
  ret->Assign(value);
  return ret->intValue;
}

int TagTelBasic::MatchLineKeyword(std::string_view line, std::string* keyword,
                                  size_t* length) const {
  size_t offset = 0;
  const int row = Keywords().MatchKeyword(line, &offset);
  // When no keyword matches, the name is emptied and the length set to 0, so the callers see no
  // stale result.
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
