// The looks at line text that need no script: line shapes, argument lists,
// increments, assigned names, names and quoted names.
#include "engine/script/line_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine {
namespace {

// --- line shapes ------------------------------------------------------------

TEST(LineTextTest, ClassifyLineShapes) {
  // Each case gives the shape ClassifyLine must return and what it must write: the assigned name,
  // the text inside the brackets, and for a call assignment the offset where the call starts ("x =
  // Play(1)" gives 3, "x[k]=Dial(1)" gives 5).
  struct Case {
    const char* line;
    LineShape shape;
    const char* name;
    const char* index;
    size_t call_offset;
  } cases[] = {
      {"Play(\"a.wav\")", LineShape::kCall, "Play", "", 0},
      {"x = Play(1)", LineShape::kCallAssignment, "x", "", 3},
      {"x[k]=Dial(1)", LineShape::kCallAssignment, "x", "k", 5},
      {"x = 5", LineShape::kAssignment, "x", "", 0},
      {"x == 5", LineShape::kAssignment, "x", "", 0},
      {"x[\"k\"] = 5", LineShape::kAssignment, "x", "\"k\"", 0},
      {"const x = 5", LineShape::kConstant, "x", "", 0},
      {"x++", LineShape::kIncrement, "x", "", 0},
      {"x - 1", LineShape::kIncrement, "x", "", 0},
      {"--x", LineShape::kIncrement, "", "", 0},
      {"x", LineShape::kOther, "", "", 0},
      {"x y", LineShape::kOther, "", "", 0},
      {"\"abc\"", LineShape::kOther, "", "", 0},
      {"   ", LineShape::kOther, "", "", 0},
      {"x[a+1] = 5", LineShape::kOther, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    size_t offset = 99;
    // The outputs start stale so each case proves ClassifyLine overwrites them, leaving "" and 0
    // for shapes that set none.
    std::string name = "stale", index = "stale";
    EXPECT_EQ(ClassifyLine(c.line, &offset, &name, &index), c.shape);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(offset, c.call_offset);
  }
}

// --- argument lists -----------------------------------------------------------

TEST(LineTextTest, SplitArgsTable) {
  // The result is the slot count, or a negative kArgs code. Quotes shield separators, terminators
  // and escaped quotes. Nested parentheses stay inside one slot. An empty slot gives kArgsEmpty. A
  // "{" outside a string gives kArgsBrace unless "+" separates. Text after the terminator is
  // ignored, and a leading "=" is dropped.
  struct Case {
    const char* text;
    char separator;
    char terminator;
    int32_t result;
    std::vector<std::string> slots;
  } cases[] = {
      {"a, b)", ',', ')', 2, {"a", " b"}},
      {")", ',', ')', 0, {}},
      {"", ',', ')', 0, {}},
      {"x);", ',', ')', 1, {"x"}},
      {"=x, 1)", ',', ')', 2, {"x", " 1"}},
      {"\"a)b,c\", d)", ',', ')', 2, {"\"a)b,c\"", " d"}},
      {"\"a\\\",b\", d)", ',', ')', 2, {"\"a\\\",b\"", " d"}},
      {"a*(b+c))", ',', ')', 1, {"a*(b+c)"}},
      {"a,,b)", ',', ')', kArgsEmpty, {}},
      {"a, ,b)", ',', ')', kArgsEmpty, {}},
      {"\"a,b)", ',', ')', kArgsOpenString, {}},
      {"a, \"b\\\")", ',', ')', kArgsOpenString, {}},
      {"{a)", ',', ')', kArgsBrace, {}},
      {"a, \"{\")", ',', ')', 2, {"a", " \"{\""}},
      {"a + b;", ';', ';', 1, {"a + b"}},
      {"a + b; rest", ';', ';', 1, {"a + b"}},
      {"a + b", ';', ';', kArgsNoTerminator, {}},
      {"a; b;", ';', ';', 2, {"a", "b"}},
      {"x=0; x<3; x++)", ';', ')', 3, {"x=0", "x<3", " x++"}},
      {"a > 1)", ';', '\0', 1, {"a > 1"}},
      {"a+{b}+c;", '+', ';', 3, {"a", "{b}", "c"}},
      {"a+b+c", '+', ';', kArgsNoTerminator, {}},
      {"  i=0  i<3\ti++ ", ' ', '\0', 3, {"i=0", "i<3", "i++"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The stale entry shows that SplitArgs replaces the vector's contents rather than appending to
    // them.
    std::vector<std::string> slots{"stale"};
    const int32_t r = SplitArgs(c.text, &slots, c.separator, c.terminator);
    EXPECT_EQ(r, c.result);
    // On an error code the slots' contents are not checked.
    if (r >= 0) {
      EXPECT_EQ(slots, c.slots);
    }
  }
}

// list(n) builds "0,1,...,n-1)". Forty arguments fit, while forty-one give kArgsTooMany with no
// more than 40 slots kept. An argument of exactly kArgBytes fits, and one byte more gives
// kArgsTooLong wherever it stands.
TEST(LineTextTest, SplitArgsBoundsCountAndSize) {
  auto list = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(i);
    return text + ")";
  };
  std::vector<std::string> slots;
  EXPECT_EQ(SplitArgs(list(40), &slots, ',', ')'), 40);
  EXPECT_EQ(slots.back(), "39");
  EXPECT_EQ(SplitArgs(list(41), &slots, ',', ')'), kArgsTooMany);
  EXPECT_LE(slots.size(), 40u);
  const std::string fits(kArgBytes, 'a');
  EXPECT_EQ(SplitArgs(fits + ",b)", &slots, ',', ')'), 2);
  EXPECT_EQ(slots[0].size(), kArgBytes);
  const std::string too_long(kArgBytes + 1, 'a');
  EXPECT_EQ(SplitArgs(too_long + ",b)", &slots, ',', ')'), kArgsTooLong);
  EXPECT_EQ(SplitArgs("b," + too_long + ")", &slots, ',', ')'), kArgsTooLong);
}

// --- increments, assignments and names --------------------------------------

TEST(LineTextTest, IsIncDecTable) {
  // An operand that is a plain name gives op "+" or "-" plus the name, with a trailing ";" or ")"
  // allowed. Other operands such as "x[1]" or "a+b" still give true, but with op 0 and the
  // operand's text. Any further text after the operator gives false.
  struct Case {
    const char* text;
    bool result;
    char op;
    const char* name;
  } cases[] = {
      {"x++", true, '+', "x"},      {"x--;", true, '-', "x"},
      {"++ _a1", true, '+', "_a1"}, {"x++)", true, '+', "x"},
      {"x+1", false, 0, ""},        {"x++ + 1", false, 0, ""},
      {"\"x\"++", false, 0, ""},    {"1++", false, 0, ""},
      {"f(x)++", false, 0, ""},     {"x = y++", false, 0, ""},
      {"x*y++", false, 0, ""},      {"", false, 0, ""},
      {"x[1]++", true, 0, "x[1]"},  {"++", true, 0, ""},
      {"a+b++", true, 0, "a+b"},    {"\xb1\xe4++", true, '+', "\xb1\xe4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string name = "stale";
    // Both outputs start stale, so every case proves op and name are written, as 0 and "" when
    // false.
    char op = 'z';
    EXPECT_EQ(IsIncDec(c.text, &name, &op), c.result);
    EXPECT_EQ(op, c.op);
    EXPECT_EQ(name, c.name);
  }
}

// A positive result is the name's length in bytes after its blanks are removed ("my var" gives
// "myvar" and 5, the two-byte name gives 2). The index text keeps its closing bracket. 0 means no
// name or no "=", -1 a name starting with a quote or digit, and -2 any other bad character.
TEST(LineTextTest, SplitAssignTable) {
  struct Case {
    const char* text;
    int32_t result;
    const char* name;
    const char* index;
  } cases[] = {
      {"x = 1", 1, "x", ""},
      {"my var = 1", 5, "myvar", ""},
      {"x [ i + 1 ]  = 2", 1, "x", " i + 1 ]"},
      {"x[\"a=b\"] = 2", 1, "x", "\"a=b\"]"},
      {"x == 1", 1, "x", ""},
      {"x", 0, "", ""},
      {"= 1", 0, "", ""},
      {"\"s\" = 1", -1, "\"s\"", ""},
      {"1x = 1", -1, "1x", ""},
      {"f(x) = 1", -2, "f(x)", ""},
      {"x! = 1", -2, "x!", ""},
      {"\xb1\xe4 = 1", 2, "\xb1\xe4", ""},  // a GBK name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string name, index;
    EXPECT_EQ(SplitAssign(c.text, &name, &index), c.result);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(index, c.index);
  }
}

// A name is letters, digits, "_" and ".", not starting with a digit. Bytes above 0x7F pass one by
// one, so each trail byte is checked as its own character.
TEST(LineTextTest, NameTextTables) {
  struct Valid {
    const char* text;
    bool valid;
  } valid[] = {{"x", true},
               {"_a1", true},
               {"a.b", true},
               {"", false},
               {"1a", false},
               {"\"a", false},
               {"a!", false},
               {"a'", false},
               {"a(", false},
               {"a)", false},
               {"a;", false},
               {"a[", false},
               {"a]", false},
               {"a{", false},
               {"a}", false},
               // GBK names are names, byte by byte: a trail byte that is a
               // bracket makes one invalid.
               {"a\xb0\xa1", true},
               {"\xd6\xd0\xce\xc4", true},
               {"\x81\x5d", false}};
  for (const Valid& c : valid) EXPECT_EQ(IsValidName(c.text), c.valid) << c.text;
  // The embedded zero makes the name invalid, so every byte of the view is checked and none is
  // skipped as an end.
  EXPECT_FALSE(IsValidName(std::string_view("a\0b", 3)));

  // The name runs up to "(" with its blanks removed, and rest is what follows the "(". Without a
  // "(" the result is -1 and both outputs stay empty.
  struct Split {
    const char* text;
    int32_t result;
    const char* name;
    const char* rest;
  } split[] = {{"my f (a, b)", 0, "myf", "a, b)"}, {"\tf(", 0, "f", ""}, {"f", -1, "", ""}};
  for (const Split& c : split) {
    std::string name, rest;
    EXPECT_EQ(SplitName(c.text, &name, &rest), c.result) << c.text;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(rest, c.rest);
  }

  // Either opener ('"' or "<") is closed by whichever of '"' or ">" comes first ("<a\"" gives
  // "a"). Leading blanks are skipped. -1 means no opener and -2 no closer, and the name stays
  // empty on both.
  struct Quoted {
    const char* text;
    int32_t result;
    const char* name;
  } quoted[] = {{" \"lib.vts\"", 0, "lib.vts"},
                {"<lib.vts>", 0, "lib.vts"},
                {"<a\"", 0, "a"},
                {"\"a>b\"", 0, "a"},
                {"lib.vts", -1, ""},
                {"", -1, ""},
                {"\"lib.vts", -2, ""},
                {"<", -2, ""}};
  for (const Quoted& c : quoted) {
    std::string name;
    EXPECT_EQ(QuotedName(c.text, &name), c.result) << c.text;
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace
}  // namespace engine
