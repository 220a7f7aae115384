/*
 * Splits "left operator right" in one left-to-right pass. A Splitter tracks which side it fills,
 * whether it is inside a string literal, whether the right operand has ended, and whether a ';'
 * was seen. It sends each character to Literal or Plain. An operator switches filling to the right
 * side, and Finish checks what remains at the end. Results go straight into the caller's operands,
 * op and message.
 */
#include "engine/script/split_expression.h"

#include <cstring>

#include "platform/gbk.h"

namespace engine {
namespace {

// The '\0' check is needed because strchr also finds the string's terminator.
bool IsOperatorChar(char c) { return c != '\0' && std::strchr("*/%=!><~^|&()[]", c) != nullptr; }

// The two-character operators and their codes.
char TwoCharCode(char a, char b) {
  static const struct {
    char a, b, code;
  } kPairs[] = {{'=', '=', '='}, {'!', '=', '#'}, {'>', '=', 'g'}, {'<', '=', 'l'},
                {'&', '&', 'a'}, {'|', '|', 'o'}, {'>', '>', 'R'}, {'<', '<', 'L'}};
  for (const auto& p : kPairs) {
    if (p.a == a && p.b == b) return p.code;
  }
  // A pair that is not listed returns 0, so the single character is handled alone; '>' followed by
  // '=' gives 'g'.
  return 0;
}

char EscapedChar(char c) {
  switch (c) {
    case '\\': return '\\';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '"': return '"';
    // Unknown escapes give 0, and Literal then keeps the backslash as ordinary text.
    default: return 0;
  }
}

// One pass over the text, left to right.
class Splitter {
 public:
  Splitter(ExprOperand* left, char* op, ExprOperand* right, std::string* message)
      : sides_{left, right}, op_(op), message_(message) {}

  int Run(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    for (size_t i = 0; i < text.size(); ++i) {
      // At the end, next is '\0', so the two-character checks never read past the text.
      const char next = i + 1 < text.size() ? text[i + 1] : '\0';
      int r = in_literal_ ? Literal(text[i], next, &i) : Plain(text[i], next, &i);
      if (r != 0) return r;
    }
    return Finish();
  }

 private:
  ExprOperand& current() { return *sides_[side_]; }

  int Fail(int code, const char* message) {
    *message_ = message;
    return code;
  }

  int Store(char c) {
    // Operands hold at most kMaxOperandBytes bytes; the 512th byte fails.
    if (current().text.size() >= kMaxOperandBytes) return Fail(kSplitSyntax, "语法错误");
    current().text.push_back(c);
    return 0;
  }

  // The current operand is finished: the left one hands over to the right.
  void EndOperand() {
    if (side_ == 0) {
      side_ = 1;
    } else {
      // Marking the right operand ended makes any later operand text or quote a syntax error.
      right_ended_ = true;
    }
  }

  int Literal(char c, char next, size_t* i) {
    // Consumes both characters: backslash then 'n' inside a literal stores one newline.
    if (c == '\\' && EscapedChar(next) != 0) {
      ++*i;
      return Store(EscapedChar(next));
    }
    if (c == '"') {
      in_literal_ = false;
      EndOperand();
      return 0;
    }
    return Store(c);
  }

  int Plain(char c, char next, size_t* i) {
    // After ';', only blanks may follow.
    if (after_semicolon_) return platform::IsAsciiBlank(c) ? 0 : Fail(kSplitSyntax, "语法错误");
    if (c == ';') {
      after_semicolon_ = true;
      return 0;
    }
    if (c == '"') {
      // A quote may only start an operand that has no text and no kind, and never after the right
      // operand has ended.
      if (!current().text.empty() || current().kind != kOperandNone || right_ended_) {
        return Fail(kSplitSyntax, "语法错误");
      }
      in_literal_ = true;
      current().kind = kOperandString;
      return 0;
    }
    if (c == '\'' || c == ',' || c == ':' || c == '?')
      return Fail(kSplitBadOperator, "不支持的操作符");
    if (IsOperator(c, next)) return Operator(c, next, i);
    if (platform::IsAsciiBlank(c)) {
      // A blank ends an operand only if it has text, so leading blanks are skipped; "a b" ends up
      // as two operands and fails in Finish for lack of an operator.
      if (!current().text.empty()) EndOperand();
      return 0;
    }
    return OperandChar(c);
  }

  // '+' at the very start of the left operand belongs to it, and so does
  // '-' there when a digit follows (a negative number).
  bool IsOperator(char c, char next) {
    // For example, "-5+3" keeps "-5" as the left operand. In "a=-5", the '-' starts the right
    // side, counts as a second operator, and fails with kSplitManyOperators.
    const bool left_start = side_ == 0 && sides_[0]->text.empty();
    if (c == '+') return !left_start;
    if (c == '-') return !(left_start && platform::IsAsciiDigit(next));
    return IsOperatorChar(c);
  }

  int Operator(char c, char next, size_t* i) {
    // Only one operator is allowed; any second one fails.
    if (*op_ != 0) return Fail(kSplitManyOperators, "操作符错误: 出现多个操作符");
    if (char code = TwoCharCode(c, next); code != 0) {
      *op_ = code;
      // Skips the second character of the pair.
      ++*i;
    } else if (c == '!') {
      *op_ = sides_[0]->text.empty() && sides_[0]->kind == kOperandNone ? '!' : '#';
    } else {
      *op_ = c;
    }
    // Filling moves to the right side even when the left operand is still empty.
    side_ = 1;
    return 0;
  }

  // A '.' makes a number decimal; the first character decides number or
  // name; a number goes on with digits and '.' only, a name never takes '.'.
  int OperandChar(char c) {
    if (side_ == 1 && right_ended_) return Fail(kSplitSyntax, "语法错误");
    ExprOperand& operand = current();
    const bool first = operand.text.empty();
    if (int r = Store(c); r != 0) return r;
    if (first) {
      // The first character decides the kind: ".5" is decimal, "-3" or "7" is integer, anything
      // else is a name.
      operand.kind = c == '.'                                  ? kOperandDecimal
                     : (c == '-' || platform::IsAsciiDigit(c)) ? kOperandInteger
                                                               : kOperandName;
      return 0;
    }
    if (c == '.') {
      // A name cannot contain '.', so "a.b" fails.
      if (operand.kind == kOperandName) return Fail(kSplitSyntax, "语法错误");
      operand.kind = kOperandDecimal;
      return 0;
    }
    // Numbers take only digits after the first character, so "12x" fails.
    if ((operand.kind == kOperandInteger || operand.kind == kOperandDecimal) &&
        !platform::IsAsciiDigit(c)) {
      return Fail(kSplitSyntax, "语法错误");
    }
    return 0;
  }

  int Finish() {
    if (in_literal_) return Fail(kSplitOpenString, "语法错误: 字符串没有结束");
    // Right-side text without an operator, such as "a b", fails.
    if (*op_ == 0 && !sides_[1]->text.empty())
      return Fail(kSplitNoOperator, "语法错误: 缺少操作符");
    for (ExprOperand* operand : sides_) {
      if (operand->kind != kOperandNone || operand->text.empty()) continue;
      const char c = operand->text[0];
      operand->kind = (platform::IsAsciiDigit(c) || c == '-') ? kOperandInteger : kOperandName;
    }
    return 0;
  }

  ExprOperand* sides_[2];
  char* op_;
  std::string* message_;
  int side_ = 0;
  bool in_literal_ = false;
  bool right_ended_ = false;
  bool after_semicolon_ = false;
};

}  // namespace

int SplitExpression(ExprOperand* left, char* op, ExprOperand* right, std::string_view text,
                    std::string* message) {
  *left = ExprOperand();
  *right = ExprOperand();
  *op = 0;
  // The outputs are reset before the pass, so each call starts from empty operands, op 0 and no
  // message.
  message->clear();
  return Splitter(left, op, right, message).Run(text);
}

}  // namespace engine
