// "Ereg(", "EregRepl(" and "EregSplit(" run in-process on values the test
// owns: kinds and read-only values, binary strings, a replacement that is
// not a string, and a differential run against python3's re.sub and
// re.split on generated patterns.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/value/tag_var.h"
#include "regex/regexp.h"
#include "tests/allocation_counter.h"
#include "tests/regex/pattern_generator.h"
#include "tests/services/statement_harness.h"
#include "tests/test_support.h"

namespace {

using services_test::Call;
using services_test::HexOf;

// The text of array[key], or "<none>" when it is not a string.
std::string ElementText(const engine::TagVar& array, int32_t key) {
  engine::TagVar k;
  k.SetInt(key);
  const engine::TagVar* e = array.GetElement(k);
  return e->kind == engine::kVarString ? std::string(e->Bytes()) : "<none>";
}

TEST(RegexStatements, NonStringsAndReadOnlyValuesChangeNothing) {
  {
    Call c("EregRepl(");
    c.Int(0, 7).Text(1, "7").Text(2, "x").Int(3, -1);
    EXPECT_EQ(c.Run(), 0);
    EXPECT_EQ(c.arg(0).kind, engine::kVarInt);
  }
  {
    Call c("EregRepl(");
    c.Text(0, "abc").Text(1, "b").Text(2, "x").Int(3, -1);
    c.arg(0).readOnly = 1;  // the setter refuses: nothing was stored
    EXPECT_EQ(c.Run(), 0);
    EXPECT_EQ(c.arg(0).Bytes(), "abc");
  }
  {
    Call c("EregSplit(");
    c.Text(0, "a,b").Text(1, ",");
    c.arg(2).readOnly = 1;
    EXPECT_EQ(c.Run(), 0);
    c.arg(2).readOnly = 0;
    c.Int(1, 5);
    EXPECT_EQ(c.Run(), 0);
    EXPECT_EQ(c.arg(2).kind, engine::kVarNull);
  }
  {
    Call c("Ereg(");
    c.Text(0, "abc").Int(1, 0).Text(2, "b");
    c.arg(3).readOnly = 1;  // not written, the result is the same
    EXPECT_EQ(c.Run(), 2);
    EXPECT_EQ(c.arg(3).kind, engine::kVarNull);
    c.arg(3).readOnly = 0;
    c.Int(1, -5);  // below 0 counts as 0
    EXPECT_EQ(c.Run(), 2);
    c.Int(1, 4);  // beyond the end: no match
    EXPECT_EQ(c.Run(), 0);
    c.Float(0, 1.5);
    EXPECT_EQ(c.Run(), 0);
  }
}

// An empty script text is a pattern like any other: the empty element,
// which matches the empty text wherever a search tries it.
TEST(RegexStatements, EmptyPatternMatchesTheEmptyText) {
  const struct {
    const char* text;
    int32_t start;
    int32_t position;  // what "Ereg(" gives
  } eregs[] = {{"abc", 0, 1}, {"abc", 2, 3}, {"abc", 3, 4}, {"", 0, 1}};
  for (const auto& e : eregs) {
    SCOPED_TRACE(std::string(e.text) + " from " + std::to_string(e.start));
    Call c("Ereg(");
    c.Text(0, e.text).Int(1, e.start).Text(2, "");
    EXPECT_EQ(c.Run(), e.position);
    EXPECT_EQ(ElementText(c.arg(3), 0), "");
  }
  const struct {
    const char* text;
    const char* replaced;
  } repls[] = {{"abc", "-a-b-c-"}, {"", "-"}};
  for (const auto& r : repls) {
    Call c("EregRepl(");
    c.Text(0, r.text).Text(1, "").Text(2, "-").Int(3, -1);
    EXPECT_EQ(c.Run(), 1);
    EXPECT_EQ(c.arg(0).Bytes(), r.replaced) << r.text;
  }
  Call split("EregSplit(");
  split.Text(0, "ab").Text(1, "");
  ASSERT_EQ(split.Run(), 4);
  std::string joined;
  for (int32_t i = 0; i < 4; ++i) joined += ElementText(split.arg(2), i) + "|";
  EXPECT_EQ(joined, "|a|b||");
}

TEST(RegexStatements, BinaryStringsKeepEveryByte) {
  // 1 KB holding zero bytes comes back byte-identical from a replace that
  // matches nothing, and is replaced past its first zero byte.
  std::string binary;
  for (int i = 0; i < 1024; ++i) binary.push_back(static_cast<char>(i * 7 % 5 == 0 ? 0 : i));
  Call none("EregRepl(");
  none.Text(0, binary).Text(1, "\xFF\xFE\xFD").Text(2, "x").Int(3, -1);
  EXPECT_EQ(none.Run(), 1);
  EXPECT_EQ(none.arg(0).Bytes(), binary);

  Call tail("EregRepl(");
  tail.Text(0, std::string("a\0b", 3)).Text(1, "b").Text(2, std::string("\0c", 2)).Int(3, -1);
  EXPECT_EQ(tail.Run(), 1);
  EXPECT_EQ(tail.arg(0).Bytes(), std::string("a\0\0c", 4));

  Call split("EregSplit(");
  split.Text(0, std::string("a\0b\0c", 5)).Text(1, std::string("\0", 1));
  EXPECT_EQ(split.Run(), 3);
  EXPECT_EQ(ElementText(split.arg(2), 2), "c");

  Call ereg("Ereg(");
  ereg.Text(0, std::string("\0\0xy", 4)).Int(1, 0).Text(2, "x(y)");
  EXPECT_EQ(ereg.Run(), 3);
  EXPECT_EQ(ElementText(ereg.arg(3), 1), "y");
}

TEST(RegexStatements, ReplacementInItsTextForm) {
  const struct {
    void (*set)(engine::TagVar&);
    const char* expected;
  } cases[] = {
      {[](engine::TagVar& v) { v.SetInt(5); }, "a5c"},
      {[](engine::TagVar& v) { v.SetFloat(2.5); }, "a2.5c"},
      {[](engine::TagVar&) {}, "aNULLc"},
  };
  for (const auto& c : cases) {
    Call call("EregRepl(");
    call.Text(0, "abc").Text(1, "b").Int(3, -1);
    c.set(call.arg(2));
    EXPECT_EQ(call.Run(), 1);
    EXPECT_EQ(call.arg(0).Bytes(), c.expected);
  }
}

// One statement run again with another pattern in its variable uses the new
// pattern (the compiled pattern is kept only for the same bytes).
TEST(RegexStatements, ChangedPatternIsCompiledAgain) {
  services::RegisterServiceStatements();
  engine::TagVar text, pattern, with, count;
  engine::StatementBuild build;
  build.row = engine::Keywords().FindKeyword("EregRepl(");
  build.args = {&text, &pattern, &with, &count};
  std::string error;
  std::unique_ptr<engine::TagOper> s(engine::Statements().Build(build, &error));
  ASSERT_NE(s, nullptr) << error;
  with.SetString("_");
  count.SetInt(-1);
  const char* patterns[] = {"a", "b", "b", "[ab]", "a"};
  const char* expected[] = {"_bc", "a_c", "a_c", "__c", "_bc"};
  for (int i = 0; i < 5; ++i) {
    text.SetString("abc");
    pattern.SetString(patterns[i]);
    EXPECT_EQ(s->Execute(), 1);
    EXPECT_EQ(text.Bytes(), expected[i]) << i;
  }
}

// "Ereg(" built once and run again and again, as a script line runs it:
// the statement keeps its compiled pattern and its match memory between
// runs.
class KeptEreg {
 public:
  KeptEreg() : KeptEreg(&text_, &array_) {}
  // text and array given by the caller (an element of the array, say).
  KeptEreg(engine::TagVar* text, engine::TagVar* array) {
    services::RegisterServiceStatements();
    engine::StatementBuild build;
    build.row = engine::Keywords().FindKeyword("Ereg(");
    build.args = {text, &start_, &pattern_, array};
    std::string error;
    statement_.reset(engine::Statements().Build(build, &error));
    EXPECT_NE(statement_, nullptr) << error;
    start_.SetInt(0);
  }
  int32_t Run(std::string_view text, std::string_view pattern) {
    text_.SetString(text);
    pattern_.SetString(pattern);
    return statement_->Execute();
  }
  int32_t Run() { return statement_->Execute(); }
  engine::TagVar& pattern() { return pattern_; }
  engine::TagVar& array() { return array_; }

 private:
  engine::TagVar text_, start_, pattern_, array_;
  std::unique_ptr<engine::TagOper> statement_;
};

// array[0..3] as "a|b|c|d" (<none> for an element that is not a string).
std::string Groups(const engine::TagVar& array) {
  std::string out;
  for (int32_t k = 0; k < 4; ++k) out += (k > 0 ? "|" : "") + ElementText(array, k);
  return out;
}

// One statement, one array, run after run: a run writes only the groups
// that took part in its match, and the elements the run before wrote stay
// (fewer groups, a group that did not take part, a longer match before a
// shorter one, groups outside the whole match).
TEST(RegexStatements, EregArrayKeepsWhatAMatchDoesNotWrite) {
  const std::string longer(5000, 'x');
  struct Step {
    std::string text;
    const char* pattern;
    int32_t result;
    std::string groups;
  };
  const Step steps[] = {
      {"ab", "(a)(b)", 1, "ab|a|b|<none>"},
      {"xa", "(a)(b)?", 2, "a|a|b|<none>"},
      {"a", "(z)|(a)", 1, "a|a|a|<none>"},
      {"q", "q", 1, "q|a|a|<none>"},
      {"y" + longer + "y", "(x+)", 2, longer + "|" + longer + "|a|<none>"},
      {"abc", "a(?=(bc))", 1, "a|bc|a|<none>"},
      {"zxy", "(?<=(x))y", 3, "y|x|a|<none>"},
      {"12-34", "(\\d+)-(\\d+)(-)?(\\d)?", 1, "12-34|12|34|<none>"},
      {"none", "(z)", 0, "12-34|12|34|<none>"},
  };
  KeptEreg ereg;
  for (const Step& step : steps) {
    EXPECT_EQ(ereg.Run(step.text, step.pattern), step.result) << step.pattern;
    EXPECT_EQ(Groups(ereg.array()), step.groups) << step.pattern;
  }
}

// The text may be an element of the array, or live in a map the array's
// writes let go: the groups are still those of the text as it was.
TEST(RegexStatements, EregTextHeldByItsArray) {
  engine::TagVar array, key;
  key.SetInt(1);
  engine::TagVar* element = array.Element(key);
  element->SetString("abc");
  KeptEreg in_array(element, &array);
  in_array.pattern().SetString("(b)(c)");
  EXPECT_EQ(in_array.Run(), 2);
  EXPECT_EQ(Groups(array), "bc|b|c|<none>");

  engine::TagVar outer;
  key.SetInt(0);
  engine::TagVar* inner = outer.Element(key);    // outer[0] is a map
  engine::TagVar* nested = inner->Element(key);  // outer[0][0] is the text
  nested->SetString("key=value");
  KeptEreg in_nested(nested, &outer);
  in_nested.pattern().SetString("(\\w+)=(\\w+)");
  EXPECT_EQ(in_nested.Run(), 1);  // outer[0] becomes a string: the text's map goes
  EXPECT_EQ(Groups(outer), "key=value|key|value|<none>");
  outer.ReleaseMap();
  array.ReleaseMap();
}

// The kept pattern follows the pattern's bytes, whether the variable was
// set again (the same length reuses its text) or its bytes were written in
// place.
TEST(RegexStatements, EregCompilesAChangedPatternAgain) {
  KeptEreg ereg;
  EXPECT_EQ(ereg.Run("abcabd", "a(b)d"), 4);
  EXPECT_EQ(Groups(ereg.array()), "abd|b|<none>|<none>");
  const char* before = ereg.pattern().text();
  ereg.pattern().SetString("a(b)c");
  ASSERT_EQ(ereg.pattern().text(), before);  // the same buffer, new bytes
  EXPECT_EQ(ereg.Run(), 1);
  EXPECT_EQ(Groups(ereg.array()), "abc|b|<none>|<none>");
  ereg.pattern().MutableText()[2] = 'x';  // "a(x)c"
  EXPECT_EQ(ereg.Run(), 0);
  ereg.pattern().MutableText()[2] = 'b';  // the first pattern again
  ereg.pattern().MutableText()[4] = 'd';
  EXPECT_EQ(ereg.Run(), 4);
  EXPECT_EQ(Groups(ereg.array()), "abd|b|<none>|<none>");
}

// --- python3's re as the peer ------------------------------------------------

// The engine's syntax written for python3's re (the generator's output):
// \z is python's \Z, \Z is python's (?=\n?\Z), "$" without multi-line is
// the end of the text only (python's \Z), POSIX classes are spelled out.
// The flags go inline, as the statements compile with the flag word 0.
std::string ForPython(const std::string& pattern, bool multi_line) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '$' && !multi_line) {
      out += "\\Z";
    } else if (pattern.compare(i, 11, "[[:alpha:]]") == 0) {
      out += "[a-zA-Z]";
      i += 10;
    } else if (pattern.compare(i, 2, "\\z") == 0) {
      out += "\\Z";
      ++i;
    } else if (pattern.compare(i, 2, "\\Z") == 0) {
      out += "(?=\\n?\\Z)";
      ++i;
    } else if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      out += pattern.substr(i, 2);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

struct PeerCase {
  std::string pattern;      // with its inline flags
  std::string replacement;  // the engine's references
  std::string python_with;  // the same for re.sub (\g<n>)
  std::string text;
  int count;
};

// A replacement of literal bytes and references to the pattern's groups.
void MakeReplacement(regex_test::PatternGenerator& gen, int groups, PeerCase* c) {
  const int parts = gen.Pick(4);
  for (int i = 0; i < parts; ++i) {
    const int kind = gen.Pick(5);
    if (kind == 0) {
      c->replacement += "$&";
      c->python_with += "\\g<0>";
    } else if (kind == 1) {
      const int g = gen.Pick(groups + 1);
      c->replacement += "$" + std::to_string(g);
      c->python_with += "\\g<" + std::to_string(g) + ">";
    } else if (kind == 2) {
      c->replacement += "$$";
      c->python_with += "$";
    } else {
      const std::string literal(1, "xy-=<>"[gen.Pick(6)]);
      c->replacement += literal;
      c->python_with += literal;
    }
  }
}

int GroupCount(const std::string& pattern) {
  regex::CRegexpA re(pattern);
  return re.highest_group();
}

bool IsPossessiveOrAtomic(const std::string& pattern) {
  for (const char* marker : {"?+", "*+", "++", "}+", "(?>"}) {
    if (pattern.find(marker) != std::string::npos) return true;
  }
  return false;
}

// "EregSplit(" built once and run again and again into one array, as a
// script line runs it: each run writes array[0] to array[n - 1] and leaves
// the elements behind them; the array may be the text itself. Once its
// elements exist, a run allocates nothing: no list of pieces, no copies.
TEST(RegexStatements, EregSplitKeptStatementReusesItsElements) {
  services::RegisterServiceStatements();
  engine::TagVar text, pattern, array;
  engine::StatementBuild build;
  build.row = engine::Keywords().FindKeyword("EregSplit(");
  build.args = {&text, &pattern, &array};
  std::string error;
  std::unique_ptr<engine::TagOper> split(engine::Statements().Build(build, &error));
  ASSERT_NE(split, nullptr) << error;
  auto pieces = [&](int32_t n) {
    std::string out;
    for (int32_t k = 0; k < n; ++k) out += (k > 0 ? "|" : "") + ElementText(array, k);
    return out;
  };
  std::string fields;
  for (int i = 0; i < 300; ++i) fields += (i > 0 ? " , " : "") + std::to_string(i);
  const struct {
    std::string text;
    int32_t n;
    std::string first_five;  // array[0] to array[4] after the run
  } runs[] = {
      {fields, 300, "0|1|2|3|4"},
      {"alpha, beta ,gamma,delta", 4, "alpha|beta|gamma|delta|4"},  // array[4] stays
      {",x,", 3, "|x||delta|4"},
      {"no separator", 1, "no separator|x||delta|4"},
  };
  pattern.SetString("\\s*,\\s*");
  for (const auto& run : runs) {
    SCOPED_TRACE(run.text.substr(0, 24));
    text.SetString(run.text);
    EXPECT_EQ(split->Execute(), run.n);
    EXPECT_EQ(pieces(5), run.first_five);
  }
  EXPECT_EQ(ElementText(array, 299), "299");

  if (testing_support::AllocationCounter::Available()) {
    text.SetString(fields);
    split->Execute();
    text.SetString("alpha, beta ,gamma,delta");
    testing_support::AllocationCounter::Start();
    for (int i = 0; i < 100; ++i) split->Execute();
    text.SetString(fields);  // the text's own buffer has room
    for (int i = 0; i < 100; ++i) split->Execute();
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
    EXPECT_EQ(pieces(3), "0|1|2");
  }

  // The array is the text: the pieces are those of the text as it was.
  std::unique_ptr<engine::TagOper> self;
  build.args = {&text, &pattern, &text};
  self.reset(engine::Statements().Build(build, &error));
  ASSERT_NE(self, nullptr) << error;
  text.SetString("a , b,c");
  EXPECT_EQ(self->Execute(), 3);
  ASSERT_EQ(text.kind, engine::kVarMap);
  EXPECT_EQ(ElementText(text, 0) + "|" + ElementText(text, 1) + "|" + ElementText(text, 2),
            "a|b|c");
  text.ReleaseMap();
  array.ReleaseMap();
}

TEST(RegexStatements, ReplaceAndSplitAgreeWithPython) {
  static const char* kInline[] = {"", "", "(?i)", "(?m)", "(?s)", "(?ms)"};
  regex_test::PatternGenerator gen(20261211);
  std::vector<PeerCase> cases;
  std::string data;
  for (int i = 0; i < 1200; ++i) {
    const char* flags = kInline[gen.Pick(6)];
    const std::string body = gen.Pattern(flags == std::string("(?i)"));
    // python3.11's possessive quantifiers and atomic groups go wrong (it
    // finds matches of "((\\S{2,})(.+(ab$)))?+" without "ab"): left out.
    if (IsPossessiveOrAtomic(body)) continue;
    const int groups = GroupCount(body);
    for (int t = 0; t < 3; ++t) {
      PeerCase c;
      c.pattern = flags + body;
      c.text = gen.Text();
      // python3.11's \B never matches in an empty text.
      if (c.text.empty() && body.find("\\B") != std::string::npos) continue;
      c.count = gen.Pick(4) == 0 ? 1 + gen.Pick(2) : -1;
      MakeReplacement(gen, groups, &c);
      data += HexOf(flags + ForPython(body, std::string(flags).find('m') != std::string::npos)) +
              " " + HexOf(c.python_with) + " " + HexOf(c.text) + " " +
              std::to_string(c.count < 0 ? 0 : c.count) + "\n";
      cases.push_back(std::move(c));
    }
  }
  // One case a line: pattern, replacement and text in hex digits, count.
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.File("cases.txt"), data);
  const std::string program =
      "import re\n"
      "def h(b): return b.hex()\n"
      "for line in open('" +
      dir.File("cases.txt") +
      "'):\n"
      "  p, w, t, n = line.split(' ')\n"
      "  p, w, t, n = bytes.fromhex(p), bytes.fromhex(w), bytes.fromhex(t), int(n)\n"
      "  try:\n"
      "    r = re.compile(p)\n"
      "    sub = r.sub(w, t, count=n)\n"
      "    pieces = r.split(t)[::r.groups + 1]\n"
      "    print(h(sub) + '|' + ','.join(h(x) for x in pieces))\n"
      "  except (re.error, OverflowError) as e:\n"
      "    print('error')\n";
  const std::string answers = services_test::Python(program);
  std::vector<std::string> lines;
  for (size_t from = 0, nl; (nl = answers.find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(answers.substr(from, nl - from));
  }
  ASSERT_EQ(lines.size(), cases.size());
  int compared = 0;
  int mismatches = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const PeerCase& c = cases[i];
    if (lines[i] == "error") continue;
    Call repl("EregRepl(");
    repl.Text(0, c.text).Text(1, c.pattern).Text(2, c.replacement).Int(3, c.count);
    ASSERT_EQ(repl.Run(), 1);
    Call split("EregSplit(");
    split.Text(0, c.text).Text(1, c.pattern);
    const int32_t n = split.Run();
    std::string ours = HexOf(repl.arg(0).Bytes()) + "|";
    for (int32_t k = 0; k < n; ++k)
      ours += (k > 0 ? "," : "") + HexOf(ElementText(split.arg(2), k));
    ++compared;
    if (ours != lines[i] && ++mismatches <= 20) {
      ADD_FAILURE() << "/" << c.pattern << "/ with \"" << c.replacement << "\" count " << c.count
                    << " on \"" << c.text << "\": ours " << ours << ", python " << lines[i];
    }
  }
  EXPECT_GT(compared, static_cast<int>(cases.size()) * 3 / 4);
  std::printf("compared %d cases with python3's re (%d mismatches)\n", compared, mismatches);
}

}  // namespace
