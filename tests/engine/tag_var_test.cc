/*
 * Tests TagVar, the script's dynamically typed value. It covers defaults, the fields left behind
 * when the kind changes, read-only refusal, conversions to integer, float and text, and
 * comparisons and arithmetic across kinds. Map values are held by handle in the process-wide
 * MapTable, with reference counts. Every test releases each map reference it takes, so counts read
 * in one test are not affected by another. All function values made by Fn point at the one global
 * NamedFunction.
 */
#include "engine/value/tag_var.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "engine/value/map_table.h"
#include "tests/engine/map_check.h"
#include "tests/engine/values.h"

namespace engine {
namespace {

// A minimal ScriptFunction that only reports its name; function values print as "function"
// followed by this name.
class NamedFunction : public ScriptFunction {
 public:
  explicit NamedFunction(std::string name) : name_(std::move(name)) {}
  std::string_view FunctionName() const override { return name_; }

 private:
  std::string name_;
};

// Global, so the function values Fn makes still point at a live object after any test's locals are
// gone.
NamedFunction g_function("OnCall");

TagVar Fn() {
  TagVar x;
  // As with the other Init calls, the last argument is the read-only flag; 0 leaves the value
  // writable.
  x.InitFunction("OnCall", nullptr, &g_function, 0);
  return x;
}

// A map value with n integer elements 0..n-1 (one reference held).
void MakeMap(TagVar& m, int n) {
  // Element on a value that is not a map turns it into a map and creates each key. For n = 3 the
  // keys are 0, 1, 2 and the values 0, 10, 20.
  for (int i = 0; i < n; ++i) m.Element(Int(i))->SetInt(i * 10);
  // For n == 0 one element is created and then erased. This leaves an empty map that still holds
  // its handle and its one reference.
  if (n == 0) {
    m.Element(Int(0));
    MapTable().Erase(m.mapHandle, Int(0));
  }
}

class TagVarTest : public MapCheckTest {};

TEST_F(TagVarTest, DefaultsAndLeftOverFields) {
  TagVar v;
  EXPECT_EQ(v.kind, kVarNull);
  EXPECT_STREQ(v.name(), "");
  EXPECT_STREQ(v.text(), "");
  v.SetString("hello");
  EXPECT_EQ(v.intValue, 6);  // byte length + 1
  v.SetInt(7);
  EXPECT_STREQ(v.text(), "hello");  // the text stays behind
  v.SetFloat(2.5);
  EXPECT_EQ(v.intValue, 7);  // so does the integer
  // GetInt truncates 2.5 to 2.
  EXPECT_EQ(v.GetInt(), 2);
  TagVar bytes;
  bytes.SetBytes("a\0b", 3);
  // intValue is the byte length plus one, embedded NUL included, while Length reports the 3 bytes.
  EXPECT_EQ(bytes.intValue, 4);
  EXPECT_EQ(bytes.Length(), 3);
  TagVar copy(bytes);
  // The copy keeps all 3 bytes, so copying does not stop at the NUL.
  EXPECT_EQ(copy.Bytes(), std::string_view("a\0b", 3));
}

TEST_F(TagVarTest, InitDefinesWhateverTheOldReadOnly) {
  TagVar v(1);
  EXPECT_EQ(v.InitInt("_retVal", "note", 5, 0), 5);
  EXPECT_STREQ(v.name(), "_retVal");
  // Init sets readOnly to the flag given, here 0.
  EXPECT_EQ(v.readOnly, 0);
  v.InitString("", nullptr, "const", 1);
  EXPECT_EQ(v.kind, kVarString);
  EXPECT_EQ(v.readOnly, 1);
  // SetInt on a read-only value returns 0, SetString returns nullptr, and the text stays "const".
  EXPECT_EQ(v.SetInt(9), 0);
  EXPECT_STREQ(v.text(), "const");
  EXPECT_EQ(v.SetString("x"), nullptr);
  EXPECT_EQ(v.InitFloat("pi", nullptr, 3.25, 1), 3.25);
  // InitFloat resets intValue to 0, unlike SetFloat above, which kept the old integer.
  EXPECT_EQ(v.intValue, 0);
}

// A read-only value ignores every setter and arithmetic entry. AddAssign returns -1, and Element
// returns the shared NullVar instead of turning the value into a map.
TEST_F(TagVarTest, ReadOnlyRefusesEverySetter) {
  TagVar ro;
  ro.InitInt("k", nullptr, 4, 1);
  EXPECT_EQ(ro.SetInt(1), 0);
  EXPECT_EQ(ro.SetFloat(1.5), 0);
  EXPECT_EQ(ro.SetBytes("x", 1), nullptr);
  ro.Assign(Str("x"));
  ro.AssignInt(8);
  EXPECT_EQ(ro.AddAssign(Int(1), Int(2)), -1);
  EXPECT_EQ(ro.kind, kVarInt);
  EXPECT_EQ(ro.intValue, 4);
  EXPECT_EQ(ro.Element(Int(1)), &NullVar());
  EXPECT_EQ(ro.kind, kVarInt);
}

TEST_F(TagVarTest, Conversions) {
  // Each row holds the value with its expected GetInt, GetFloat, ToText and Length. Length is 4
  // for every kind that is not a string, and the byte count for strings.
  struct {
    TagVar v;
    int32_t i;
    double f;
    const char* text;
    int32_t length;
  } cases[] = {
      {Int(-5), -5, -5.0, "-5", 4},
      {Flt(-2.7), -2, -2.7, "-2.7", 4},
      {Flt(3.0), 3, 3.0, "3.", 4},
      {Flt(0.5), 0, 0.5, "0.5", 4},
      {Flt(-2.0), -2, -2.0, "-2.", 4},
      {Flt(100.0), 100, 100.0, "100.", 4},
      {Flt(3e9), -1294967296, 3e9, "3000000000.", 4},  // low 32 bits
      {Flt(NAN), 0, NAN, "nan", 4},
      {Flt(1e30), 0, 1e30, "1000000000000000019884624838656.", 4},
      {Str(" -12abc"), -12, -12.0, " -12abc", 7},
      {Str("0x1F"), 0, 0.0, "0x1F", 4},
      {Str("99999999999"), INT_MAX, 99999999999.0, "99999999999", 11},
      {Str("1.5e2x"), 1, 150.0, "1.5e2x", 6},
      {Str("inf"), 0, 0.0, "inf", 3},
      {Str(""), 0, 0.0, "", 0},
      {TagVar(), 0, 0.0, "NULL", 4},
      {Fn(), 0, 0.0, "function OnCall", 4},
  };
  // Floats print without trailing zeros but keep the point ("3."). GetInt of a large float keeps
  // the low 32 bits: 3e9 - 2^32 = -1294967296. 1e30 as a double is a multiple of 2^47, so its low
  // 32 bits are 0.
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    // String parsing skips leading spaces, reads a sign and stops at the first character that
    // isn't a digit, so " -12abc" gives -12. Hex and "inf" give 0. An integer too large clamps to
    // INT_MAX, while GetFloat reads the exponent of "1.5e2x" and gives 150.
    EXPECT_EQ(c.v.GetInt(), c.i);
    // NaN is never equal to itself, so it is checked with isnan.
    if (std::isnan(c.f)) {
      EXPECT_TRUE(std::isnan(c.v.GetFloat()));
    } else {
      EXPECT_EQ(c.v.GetFloat(), c.f);
    }
    EXPECT_EQ(c.v.ToText(), c.text);
    EXPECT_EQ(c.v.Length(), c.length);
  }
  // ToText(true) quotes strings and leaves numbers bare.
  EXPECT_EQ(Str("ab").ToText(true), "\"ab\"");
  EXPECT_EQ(Int(3).ToText(true), "3");
}

// GetInt and GetFloat of a map give its handle number. A handle the table doesn't know gives
// Length -1 and empty text.
TEST_F(TagVarTest, MapConversions) {
  TagVar m;
  MakeMap(m, 3);
  EXPECT_EQ(m.GetInt(), m.mapHandle);
  EXPECT_EQ(m.GetFloat(), static_cast<double>(m.mapHandle));
  EXPECT_EQ(m.Length(), 3);
  TagVar stale;
  // Set by hand rather than through MapTable, so no reference is taken and none needs releasing.
  stale.kind = kVarMap;
  stale.mapHandle = 0x7ffffff0;  // names no map
  EXPECT_EQ(stale.Length(), -1);
  EXPECT_EQ(stale.ToText(), "");
  m.ReleaseMap();
}

// Comparisons across kinds: Equals, Greater, Less.
TEST_F(TagVarTest, Comparisons) {
  TagVar m1, m2, m1_alias;
  MakeMap(m1, 1);
  MakeMap(m2, 2);
  m1_alias.Assign(m1);
  TagVar nan = Flt(NAN);
  TagVar n, i0 = Int(0), i12 = Int(12), i3 = Int(3), s12 = Str("12"), sab = Str("ab"),
            sab2 = Str("ab"), sb = Str("b"), s2 = Str("2"), f2 = Flt(2.0), fn = Fn(), fn2 = Fn(),
            shigh = Str("\xb0"), sa = Str("a"), i1 = Int(1);
  // Columns: label, a, b, then expected Equals, Greater and Less. A number against a string
  // compares numerically, so "12" is greater than 3, and letters count as 0. Strings compare as
  // unsigned bytes. NULL equals only NULL. Maps are equal by handle and ordered by element count.
  // Pairs of kinds that don't mix, such as string and map, give 0 in all three columns.
  const auto cases = {
      std::tuple{"int 0 / letters", &i0, &sab, 1, 0, 0},
      std::tuple{"NULL / int 0", &n, &i0, 0, 0, 0},
      std::tuple{"NULL / NULL", &n, &n, 1, 0, 0},
      std::tuple{"float 2 / string 2", &f2, &s2, 1, 0, 0},
      std::tuple{"int 12 / string 12", &i12, &s12, 1, 0, 0},
      std::tuple{"string 12 / int 3", &s12, &i3, 0, 1, 0},
      std::tuple{"same text", &sab, &sab2, 1, 0, 0},
      std::tuple{"b / ab", &sb, &sab, 0, 1, 0},
      std::tuple{"ab / b", &sab, &sb, 0, 0, 1},
      std::tuple{"unsigned bytes", &shigh, &sa, 0, 1, 0},
      std::tuple{"string / NULL", &sab, &n, 0, 0, 0},
      std::tuple{"same map", &m1, &m1_alias, 1, 0, 0},
      std::tuple{"maps by count", &m2, &m1, 0, 1, 0},
      std::tuple{"maps by count, less", &m1, &m2, 0, 0, 1},
      std::tuple{"same function", &fn, &fn2, 1, 0, 0},
      std::tuple{"function / int 0", &fn, &i0, 0, 0, 0},
      std::tuple{"string / map", &s12, &m1, 0, 0, 0},
      std::tuple{"NULL / letters", &n, &sab, 0, 0, 0},
      std::tuple{"float 2 / int 0", &f2, &i0, 0, 1, 0},
      std::tuple{"NaN / 1", &nan, &i1, 0, 0, 1},
  };
  for (const auto& [what, a, b, eq, gt, lt] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(TagVar::Equals(*a, *b), eq);
    EXPECT_EQ(TagVar::Greater(*a, *b), gt);
    EXPECT_EQ(TagVar::Less(*a, *b), lt);
  }
  // m1_alias took its own reference through Assign, so all three releases are needed.
  m1.ReleaseMap();
  m2.ReleaseMap();
  m1_alias.ReleaseMap();
}

// The left operand picks the rule. A string on the left appends the right's text: NULL adds
// nothing, and a map or function adds "0.". An int on the left adds numbers, parsing "7" as 7 and
// letters as 0, so 3 + "ab" stays 3. A function on the left counts as 0. A NULL on the left, or
// map + string, gives NULL.
TEST_F(TagVarTest, AdditionRules) {
  TagVar m;
  MakeMap(m, 1);
  TagVar n, fn = Fn();
  const auto cases = {
      std::tuple{"string + int", Str("ab"), Int(3), kVarString, "ab3"},
      std::tuple{"string + float", Str("ab"), Flt(1.5), kVarString, "ab1.5"},
      std::tuple{"int + string", Int(3), Str("ab"), kVarInt, "3"},
      std::tuple{"string 7 + int 3", Str("7"), Int(3), kVarString, "73"},
      std::tuple{"int 3 + string 7", Int(3), Str("7"), kVarInt, "10"},
      std::tuple{"string + NULL", Str("ab"), TagVar(n), kVarString, "ab"},
      std::tuple{"string + string", Str("ab"), Str("cd"), kVarString, "abcd"},
      std::tuple{"empty + string", Str(""), Str("cd"), kVarString, "cd"},
      std::tuple{"string + map", Str("ab"), TagVar(m), kVarString, "ab0."},
      std::tuple{"string + function", Str("f"), TagVar(fn), kVarString, "f0."},
      std::tuple{"float + int", Flt(2.0), Int(3), kVarFloat, "5."},
      std::tuple{"int overflow wraps", Int(INT_MAX), Int(1), kVarInt, "-2147483648"},
      std::tuple{"NULL + NULL", TagVar(), TagVar(), kVarNull, "NULL"},
      std::tuple{"NULL + string", TagVar(), Str("ab"), kVarNull, "NULL"},
      std::tuple{"function + int", TagVar(fn), Int(1), kVarInt, "1"},
      std::tuple{"map + string", TagVar(m), Str("x"), kVarNull, "NULL"},
  };
  for (const auto& [what, a, b, kind, text] : cases) {
    SCOPED_TRACE(what);
    TagVar r;
    r.AddAssign(a, b);
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.ToText(), text);
  }
  TagVar r;
  // A map plus an int adds to the handle number, unlike map + string above.
  r.AddAssign(m, Int(2));
  EXPECT_EQ(r.intValue, m.mapHandle + 2);
  m.ReleaseMap();
}

TEST_F(TagVarTest, HugeFloatTextIsAppendedWhole) {
  TagVar r;
  r.AddAssign(Str("x"), Flt(1e300));
  EXPECT_EQ(r.Length(), 1 + 301 + 1);  // "x", 301 digits, the point
}

// A string on the left of - or * comes back unchanged. An int minus a string ignores the string,
// so 5 - "2" stays 5, unlike addition. Int results wrap: INT_MIN - 1 is INT_MAX, INT_MAX * 2 is
// -2, and INT_MIN * -1 stays INT_MIN.
TEST_F(TagVarTest, SubtractionAndMultiplicationRules) {
  const auto cases = {
      std::tuple{'-', Int(5), Flt(1.5), kVarFloat, "3.5"},
      std::tuple{'-', Int(INT_MIN), Int(1), kVarInt, "2147483647"},
      std::tuple{'-', Str("ab"), Int(1), kVarString, "ab"},
      std::tuple{'-', Int(5), Str("2"), kVarInt, "5"},
      std::tuple{'-', TagVar(), Int(1), kVarNull, "NULL"},
      std::tuple{'*', Int(3), Int(4), kVarInt, "12"},
      std::tuple{'*', Int(INT_MAX), Int(2), kVarInt, "-2"},
      std::tuple{'*', Int(INT_MIN), Int(-1), kVarInt, "-2147483648"},
      std::tuple{'*', Flt(0.5), Int(3), kVarFloat, "1.5"},
      std::tuple{'*', Str("ab"), Int(3), kVarString, "ab"},
  };
  for (const auto& [op, a, b, kind, text] : cases) {
    // The tuples carry no label, so the operands' text names each case.
    SCOPED_TRACE(std::string(1, op) + " " + a.ToText() + " " + b.ToText());
    TagVar r;
    if (op == '-') {
      r.SubtractAssign(a, b);
    } else {
      r.MultiplyAssign(a, b);
    }
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.ToText(), text);
  }
}

// Assign shares the map handle instead of copying elements, so each holder adds one to the
// handle's count.
TEST_F(TagVarTest, AssignSharesMapsAndCountsReferences) {
  TagVar a, b;
  MakeMap(a, 2);
  const int32_t h = a.mapHandle;
  EXPECT_EQ(MapTable().RefCount(h), 1);
  b.Assign(a);
  EXPECT_EQ(b.mapHandle, h);
  EXPECT_EQ(MapTable().RefCount(h), 2);
  b.Assign(a);  // equal handles change no count
  EXPECT_EQ(MapTable().RefCount(h), 2);
  b.AssignInt(1);  // assigning an integer over one releases one reference
  b.Assign(Int(1));
  EXPECT_EQ(MapTable().RefCount(h), 1);
  b.Assign(a);
  TagVar other;
  MakeMap(other, 1);
  b.Assign(other);  // a different map: the old one loses a reference
  EXPECT_EQ(MapTable().RefCount(h), 1);
  // other's map is held by other and by b, so the count is 2.
  EXPECT_EQ(MapTable().RefCount(other.mapHandle), 2);
  a.Assign(a);  // self-assignment changes nothing
  EXPECT_EQ(MapTable().RefCount(h), 1);
  a.ReleaseMap();
  // Releasing the last reference frees the map, after which RefCount reports kInvalidHandle.
  EXPECT_EQ(MapTable().RefCount(h), kInvalidHandle);
  b.ReleaseMap();
  other.ReleaseMap();
}

// There is no ReleaseMap here: AddAssign drops the target's only map reference when it writes the
// integer 3 over it.
TEST_F(TagVarTest, ArithmeticOverAMapTargetReleasesIt) {
  TagVar target;
  MakeMap(target, 1);
  target.AddAssign(Int(1), Int(2));
  EXPECT_EQ(target.kind, kVarInt);
  EXPECT_EQ(target.intValue, 3);
}

// Adding two maps builds a new map held once by the result. When the target is read-only, that map
// is not kept, so LiveMaps grows only by sum's map.
TEST_F(TagVarTest, MapResultsAreHeldOnceAndRefusedOnesReleased) {
  TagVar a, b;
  MakeMap(a, 2);
  MakeMap(b, 3);
  const size_t before = MapTable().LiveMaps();
  TagVar sum;
  sum.AddAssign(a, b);
  EXPECT_EQ(MapTable().RefCount(sum.mapHandle), 1);
  TagVar ro;
  ro.InitInt("k", nullptr, 0, 1);
  EXPECT_EQ(ro.AddAssign(a, b), -1);  // refused: no union is left behind
  EXPECT_EQ(MapTable().LiveMaps(), before + 1);
  sum.ReleaseMap();
  a.ReleaseMap();
  b.ReleaseMap();
}

// GetElement only reads: on a value that is not a map, or on a missing key, it returns the shared
// read-only NullVar. Element creates the key and turns the int into a map. Keys keep their kind,
// so Str("1") does not find Int(1).
TEST_F(TagVarTest, ElementAccess) {
  TagVar v = Int(5);
  EXPECT_EQ(v.GetElement(Int(1)), &NullVar());
  EXPECT_EQ(v.GetElement(Int(1))->SetInt(3), 0);  // the NULL value refuses writes
  EXPECT_EQ(NullVar().kind, kVarNull);
  TagVar* e = v.Element(Int(1));
  EXPECT_EQ(v.kind, kVarMap);
  EXPECT_EQ(v.Length(), 1);
  EXPECT_EQ(e->kind, kVarNull);
  e->SetString("one");
  EXPECT_EQ(v.GetElement(Int(1)), e);
  EXPECT_EQ(v.GetElement(Str("1")), &NullVar());
  TagVar key, value;
  // GetItem walks by position: 0 is the first entry, kPastLastEntry means past the end, and -1
  // means a value that is not a map.
  EXPECT_EQ(v.GetItem(0, key, value), 0);
  EXPECT_EQ(key.intValue, 1);
  EXPECT_EQ(value.ToText(), "one");
  EXPECT_EQ(v.GetItem(1, key, value), kPastLastEntry);
  EXPECT_EQ(Int(1).GetItem(0, key, value), -1);
  std::vector<TagVarP> keys;
  // GetKeys returns the number of keys, and 0 for a value that is not a map.
  EXPECT_EQ(v.GetKeys(keys), 1);
  EXPECT_EQ(Int(1).GetKeys(keys), 0);
  v.ReleaseMap();
}

// AssignMoved leaves its target as Assign does over every pair of kinds (a
// read-only target included), references of maps counted alike; a string
// source is left NULL, any other unchanged.
TEST_F(TagVarTest, AssignMovedLeavesWhatAssignLeaves) {
  TagVar m, other_map, fn = Fn();
  MakeMap(m, 2);
  MakeMap(other_map, 1);
  // Sources in kind order: NULL, string, int, float, map, function. The three middle slots are
  // filled from the named locals below.
  const TagVar* kinds[] = {&NullVar(), nullptr, nullptr, nullptr, &m, &fn};
  TagVar text = Str("moved"), number = Int(-4), real = Flt(0.5);
  kinds[1] = &text;
  kinds[2] = &number;
  kinds[3] = &real;
  for (int t = 0; t < 7; ++t) {  // the five kinds as targets, the function, read-only
    for (const TagVar* source : kinds) {
      SCOPED_TRACE(std::to_string(t) + " from " + source->ToText());
      TagVar assigned, moved, given;
      for (TagVar* v : {&assigned, &moved}) {
        // Every target starts as the float 3.5. Cases 0 and 3 leave it a float, and the other
        // cases overwrite it with the kind named in the switch.
        v->SetFloat(3.5);
        switch (t) {
          case 1: v->SetString("old"); break;
          case 2: v->SetInt(9); break;
          case 4: v->Assign(other_map); break;
          case 5: v->Assign(fn); break;
          case 6:
            v->SetString("kept");
            v->readOnly = 1;
            break;
          default: break;
        }
      }
      // given takes its own copy of the source, so AssignMoved can empty it without touching the
      // source.
      given.Assign(*source);
      assigned.Assign(*source);
      moved.AssignMoved(given);
      EXPECT_EQ(moved.kind, assigned.kind);
      EXPECT_EQ(moved.ToText(), assigned.ToText());
      EXPECT_EQ(moved.intValue, assigned.intValue);
      EXPECT_EQ(moved.floatValue, assigned.floatValue);
      EXPECT_EQ(moved.mapHandle, assigned.mapHandle);
      // A moved string leaves NULL behind, except when the read-only target refuses it. Other
      // kinds stay in given as they were copied.
      EXPECT_EQ(given.kind, source->kind == kVarString && t != 6 ? kVarNull : source->kind);
      if (source->kind == kVarMap) {
        // m, assigned, moved and given each hold m, giving 4. With a read-only target only m and
        // given hold it, giving 2.
        EXPECT_EQ(MapTable().RefCount(m.mapHandle), t == 6 ? 2 : 4);
      }
      for (TagVar* v : {&assigned, &moved, &given}) {
        v->readOnly = 0;
        v->ReleaseMap();
      }
    }
  }
  // Each case released the other_map references its targets took, which leaves only other_map's
  // own.
  EXPECT_EQ(MapTable().RefCount(other_map.mapHandle), 1);
  m.ReleaseMap();
  other_map.ReleaseMap();
}

// SetBytes may take bytes from the value's own text: "cde" survives the overwrite of "abcdef", and
// a length of 0 leaves an empty string.
TEST_F(TagVarTest, SetBytesFromItsOwnText) {
  TagVar v = Str("abcdef");
  v.SetBytes(v.text() + 2, 3);
  EXPECT_EQ(v.ToText(), "cde");
  v.SetBytes(v.text(), 0);
  EXPECT_EQ(v.ToText(), "");
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(TagVarRepeat, RepeatsAndRefusesHugeResults) {
  TagVar s;
  s.SetString("ab");
  // The return is the byte length plus one, as with intValue for strings: "ababab" gives 7.
  EXPECT_EQ(s.RepeatAssign(s, 3), 7);  // repeats its own old text
  EXPECT_EQ(s.ToText(), "ababab");
  TagVar r;
  for (int32_t n : {0, -2}) {
    // A count of zero or below gives an empty string, but still of string kind.
    r.RepeatAssign(s, n);
    EXPECT_EQ(r.kind, kVarString);
    EXPECT_EQ(r.ToText(), "");
  }
  // 6 bytes times 400 million passes the longest string: nothing changes
  // and nothing is allocated for it.
  EXPECT_EQ(r.RepeatAssign(s, 400000000), -1);
  EXPECT_EQ(r.ToText(), "");
  TagVar i;
  i.SetInt(5);
  EXPECT_EQ(r.RepeatAssign(i, 3), 1);  // a non-string unit has no bytes
}

}  // namespace
}  // namespace engine
