/*
 * Checks SplitExpression, which breaks one expression text into a left operand, a one-byte
 * operator code and a right operand, each operand tagged with a kind, or returns a nonzero code
 * with a message. One parameterized test compares every SplitCase field by field. The three tables
 * group operators, string literals and errors. Two plain tests cover the 511-byte operand limit
 * and a NUL byte ending the text.
 */
#include "engine/script/split_expression.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// A result of 0 means success. Error cases set only text and result, and their remaining defaults
// are never compared.
struct SplitCase {
  std::string text;
  int result = 0;
  int left_kind = kOperandNone;
  std::string left = {};
  char op = 0;
  int right_kind = kOperandNone;
  std::string right = {};
};

// Lets gtest show the case's expression text in failure output instead of the raw bytes of the
// struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.text; }

class SplitExpressionTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitExpressionTest, Splits) {
  const SplitCase& c = GetParam();
  ExprOperand left, right;
  // op starts as 'X' so that a case expecting 0 proves SplitExpression writes the operator even
  // when the text has none.
  char op = 'X';
  std::string message;
  int r = SplitExpression(&left, &op, &right, c.text, &message);
  ASSERT_EQ(r, c.result) << message;
  // For a failing split only a nonempty message is required; the operands are left unchecked.
  if (r != 0) {
    EXPECT_FALSE(message.empty());
    return;
  }
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(left.kind, c.left_kind);
  EXPECT_EQ(left.text, c.left);
  EXPECT_EQ(op, c.op);
  EXPECT_EQ(right.kind, c.right_kind);
  EXPECT_EQ(right.text, c.right);
}

// Short aliases for the operand kinds keep each table row on one line.
constexpr int N = kOperandNone, V = kOperandName, S = kOperandString, I = kOperandInteger,
              D = kOperandDecimal;

// The table fixes the operator codes: ">=" gives 'g', "<=" 'l', "!=" and a binary "!" '#', "&&"
// 'a', "||" 'o', ">>" 'R', "<<" 'L', and both "=" and "==" '='. A leading '!', '~' or '-' before a
// name leaves the left operand empty, while "-12" stays one integer operand with op 0. Surrounding
// spaces and a trailing ';' are dropped, and empty text succeeds with no operands.
INSTANTIATE_TEST_SUITE_P(
    Operators, SplitExpressionTest,
    ::testing::Values(
        SplitCase{"x >= 10", 0, V, "x", 'g', I, "10"}, SplitCase{"a==b", 0, V, "a", '=', V, "b"},
        SplitCase{"a=b", 0, V, "a", '=', V, "b"}, SplitCase{"a!=b", 0, V, "a", '#', V, "b"},
        SplitCase{"a!b", 0, V, "a", '#', V, "b"}, SplitCase{"!a", 0, N, "", '!', V, "a"},
        SplitCase{"~a", 0, N, "", '~', V, "a"}, SplitCase{"a<=b", 0, V, "a", 'l', V, "b"},
        SplitCase{"a&&b", 0, V, "a", 'a', V, "b"}, SplitCase{"a||b", 0, V, "a", 'o', V, "b"},
        SplitCase{"a>>2", 0, V, "a", 'R', I, "2"}, SplitCase{"a<<2", 0, V, "a", 'L', I, "2"},
        SplitCase{"a<b", 0, V, "a", '<', V, "b"}, SplitCase{"a>b", 0, V, "a", '>', V, "b"},
        SplitCase{"a+b", 0, V, "a", '+', V, "b"}, SplitCase{"a-b", 0, V, "a", '-', V, "b"},
        SplitCase{"a*b", 0, V, "a", '*', V, "b"}, SplitCase{"a/b", 0, V, "a", '/', V, "b"},
        SplitCase{"a%b", 0, V, "a", '%', V, "b"}, SplitCase{"a^b", 0, V, "a", '^', V, "b"},
        SplitCase{"a&b", 0, V, "a", '&', V, "b"}, SplitCase{"a|b", 0, V, "a", '|', V, "b"},
        SplitCase{"m[k", 0, V, "m", '[', V, "k"}, SplitCase{"-12", 0, I, "-12", 0, N, ""},
        SplitCase{"-x", 0, N, "", '-', V, "x"}, SplitCase{"+5", 0, V, "+5", 0, N, ""},
        SplitCase{"3.25", 0, D, "3.25", 0, N, ""}, SplitCase{".5", 0, D, ".5", 0, N, ""},
        SplitCase{"x - .5", 0, V, "x", '-', D, ".5"}, SplitCase{"_ab1", 0, V, "_ab1", 0, N, ""},
        SplitCase{"", 0, N, "", 0, N, ""}, SplitCase{"  x  ", 0, V, "x", 0, N, ""},
        SplitCase{"x;  ", 0, V, "x", 0, N, ""}));

// The escapes \n, \\, \", \r and \t are decoded, and an unknown one such as \q keeps both bytes.
// An operator inside quotes belongs to the string, and "" is a valid empty string operand.
INSTANTIATE_TEST_SUITE_P(
    Literals, SplitExpressionTest,
    ::testing::Values(SplitCase{"\"x\\ny\"", 0, S, "x\ny", 0, N, ""},
                      SplitCase{"\"a\\\\b\\\"c\\r\\t\"", 0, S, "a\\b\"c\r\t", 0, N, ""},
                      SplitCase{"\"a\\qb\"", 0, S, "a\\qb", 0, N, ""},
                      SplitCase{"s == \"\xd6\xd0\"", 0, V, "s", '=', S, "\xd6\xd0"},
                      SplitCase{"\"\" + x", 0, S, "", '+', V, "x"},
                      SplitCase{"\"a+b\"", 0, S, "a+b", 0, N, ""}));

// "a+b+c" has one operator too many. A name may not run into quotes, letters or a second operand.
// A name of 512 bytes, or 600 bytes inside quotes, is a syntax error.
INSTANTIATE_TEST_SUITE_P(
    Errors, SplitExpressionTest,
    ::testing::Values(SplitCase{"a+b+c", kSplitManyOperators}, SplitCase{"\"abc", kSplitOpenString},
                      SplitCase{"a ? b", kSplitBadOperator}, SplitCase{"a, b", kSplitBadOperator},
                      SplitCase{"'a'", kSplitBadOperator}, SplitCase{"a:b", kSplitBadOperator},
                      SplitCase{"a b", kSplitNoOperator}, SplitCase{"a\"b\"", kSplitSyntax},
                      SplitCase{"x; y", kSplitSyntax}, SplitCase{"12ab", kSplitSyntax},
                      SplitCase{"a.b", kSplitSyntax},  // a name never takes '.'
                      SplitCase{"a.", kSplitSyntax}, SplitCase{"x = 1 2", kSplitSyntax},
                      SplitCase{"x = \"a\"b", kSplitSyntax},
                      SplitCase{std::string(512, 'a'), kSplitSyntax},
                      SplitCase{"\"" + std::string(600, 'z') + "\"", kSplitSyntax}));

// An operand of exactly 511 bytes is kept whole, while the 512-byte name in the Errors table
// fails.
TEST(SplitExpression, OperandLimitIs511Bytes) {
  ExprOperand left, right;
  char op;
  std::string message;
  EXPECT_EQ(SplitExpression(&left, &op, &right, std::string(511, 'a') + "+1", &message), 0);
  EXPECT_EQ(left.text.size(), 511u);
}

TEST(SplitExpression, NulEndsTheText) {
  ExprOperand left, right;
  char op;
  std::string message;
  // The string holds six bytes with a NUL at index 3, so "+c" after it is ignored and the right
  // operand is just "b".
  EXPECT_EQ(SplitExpression(&left, &op, &right, std::string("a+b\0+c", 6), &message), 0);
  EXPECT_EQ(right.text, "b");
}

}  // namespace
}  // namespace engine
