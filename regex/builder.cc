/*
 * Parses a pattern by recursive descent into a tree of elements, each created through New so that
 * the node list owns it. Compile runs ParseAlternation, ParseSequence, ParseRepeat and ParseAtom
 * over the tokenizer's current, next and after-next tokens, and ParseAtom branches into groups,
 * classes, anchors and back references. Flags pass by reference, so an inline flag group changes
 * them for the rest of its enclosing group, while each group body works on its own copy.
 * Recursions, named back references and conditions that may name a group are listed while parsing,
 * then resolved by FinishGroups once every group has its number.
 */
#include "regex/builder.h"

#include <algorithm>
#include <climits>
#include <typeinfo>
#include <utility>

#include "platform/gbk.h"
#include "regex/group_elements.h"
#include "regex/leaf_elements.h"
#include "regex/limits.h"
#include "regex/repeat_elements.h"

namespace regex {

namespace {

// Used as the maximum of "*", "+" and "{n,}"; MakeQuantified subtracts the minimum, so "+" gets
// INT_MAX - 1 optional rounds.
constexpr int kInfinite = INT_MAX;

// "{" counts even when no number follows it; ParseRepeat then drops the atom.
bool IsQuantifier(const Token& t) {
  return t.IsControl('*') || t.IsControl('+') || t.IsControl('?') || t.IsControl('{');
}

// None of these is consumed here: ParseAlternation takes the bar, and SkipClose takes the ")" of a
// group.
bool IsSequenceEnd(const Token& t) { return t.IsEnd() || t.IsControl('|') || t.IsControl(')'); }

// Stray syntax bytes that an atom takes as literal bytes.
bool IsStrayControl(const Token& t) {
  // Literal tokens are handled by the run loop in ParseAtom, so only control tokens are checked.
  if (t.kind != TokenKind::kControl) return false;
  switch (t.byte) {
    case '*':
    case '+':
    case '?':
    case '{':
    case '}':
    case ']':
    case '-':
    case ':': return true;
    default: return false;
  }
}

// ASCII only: no byte above 127 is a word byte.
ByteSet WordSet() {
  ByteSet s;
  s.AddRange('A', 'Z');
  s.AddRange('a', 'z');
  s.AddRange('0', '9');
  s.Add('_');
  return s;
}

// Blank, tab, CR and LF, plus bytes 12 and 11 when with_ff_vt is set.
ByteSet SpaceSet(bool with_ff_vt) {
  ByteSet s;
  for (uint8_t c : {' ', '\t', '\r', '\n'}) s.Add(c);
  if (with_ff_vt) {
    s.Add(12);
    s.Add(11);
  }
  return s;
}

ByteSet DigitSet() {
  ByteSet s;
  s.AddRange('0', '9');
  return s;
}

}  // namespace

// At most three digits are read, so n stays at or below 999; further digits remain in rest, e.g. "
// 1234 " gives 123 with rest "4 ". Without a digit, rest is the whole text, leading blanks
// included.
int ReadSyntaxNumber(std::string_view text, std::string_view* rest) {
  size_t i = 0;
  while (i < text.size() && platform::IsAsciiBlank(text[i])) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') {
    if (rest != nullptr) *rest = text;
    return -1;
  }
  int n = 0;
  for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '9';
       ++digits, ++i) {
    n = n * 10 + (text[i] - '0');
  }
  while (i < text.size() && platform::IsAsciiBlank(text[i])) ++i;
  if (rest != nullptr) *rest = text.substr(i);
  return n;
}

// Trailing blanks are already skipped by ReadSyntaxNumber, so " 12 " gives 12, while "12a" and
// "1234" give -1.
int NameNumber(std::string_view name) {
  std::string_view rest;
  int n = ReadSyntaxNumber(name, &rest);
  return (n >= 0 && rest.empty()) ? n : -1;
}

// Only A-Z are folded, by adding 32; every other byte, including those above 127, must be equal.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Destroying nodes_ frees every element, so every list and cache that points into it must be
// emptied here as well.
void CBuilderT::Clear() {
  nodes_.clear();
  root_ = nullptr;
  flags_ = 0;
  highest_group_ = 0;
  pattern_.clear();
  group_table_.clear();
  named_groups_.clear();
  recursions_.clear();
  named_backrefs_.clear();
  conditions_.clear();
  shared_.fill(nullptr);
  never_ = nullptr;
  depth_ = 0;
  depth_reported_ = false;
  nullable_repeat_ = false;
  forward_list_made_ = false;
}

void CBuilderT::Compile(const char* pattern, int length, int flags) {
  Clear();
  flags_ = flags;
  if (pattern == nullptr) return;
  pattern_.assign(pattern, length > 0 ? static_cast<size_t>(length) : 0);
  Tokenizer tokens(pattern_, (flags & kFreeSpacing) != 0);
  tokens_ = &tokens;
  // The parser reads current(), next() and after_next(); these three advances happen before any of
  // them is read.
  Advance();
  Advance();
  Advance();
  // Entry 0 stands for the whole pattern, and its element is set once root_ is known. Capture
  // groups push their entries after it in opening order.
  group_table_.push_back(GroupEntry{nullptr, 0});
  int top_flags = flags;
  // A copy, because an inline flag group at top level writes into it; flags_ keeps the caller's
  // flags.
  root_ = ParseAlternation(top_flags);  // a ")" that closes nothing ends it
  tokens_ = nullptr;
  group_table_[0].element = root_;
  FinishGroups();
  // A recursion enters a group with whatever follows the recursion, not
  // what follows the group where it stands, so no follow is known for the
  // elements of a pattern that recurses.
  if (recursions_.empty()) MarkGivesAllBack(root_, FirstBytes{ByteSet(), true}, 0);
}

// Returns the first match in order. Non-numeric names are still -1 until FinishGroups numbers
// them, so the result is only meaningful after that.
int CBuilderT::GroupNumber(std::string_view name) const {
  for (const NamedGroup& g : named_groups_) {
    if (SameName(g.name, name)) return g.number;
  }
  return -1;
}

// At the end of the pattern nothing is skipped, so an unclosed group simply ends with the pattern.
void CBuilderT::SkipClose() {
  if (current().IsControl(')')) Advance();
}

// Index 0 is the empty element, 1-8 the left-to-right elements and 9-16 their right-to-left twins.
// For example, index 11 gives kind 3, the word set built for backwards matching. The third
// CRangeElxT argument is the positive flag, so an empty set taken negatively (kind 1) matches any
// byte.
const ElxInterface* CBuilderT::Shared(int index) {
  if (shared_[index] != nullptr) return shared_[index];
  const bool reverse = index >= 9;
  const int kind = reverse ? index - 8 : index;
  const ElxInterface* e = nullptr;
  ByteSet lf;
  lf.Add('\n');
  switch (kind) {
    case 0: e = New<CEmptyElxT>(); break;
    case 1: e = New<CRangeElxT>(ByteSet(), reverse, false); break;  // any byte
    case 2: e = New<CRangeElxT>(lf, reverse, false); break;
    case 3: e = New<CRangeElxT>(WordSet(), reverse, true); break;
    case 4: e = New<CRangeElxT>(WordSet(), reverse, false); break;
    case 5: e = New<CRangeElxT>(SpaceSet(reverse), reverse, true); break;
    case 6: e = New<CRangeElxT>(SpaceSet(reverse), reverse, false); break;
    case 7: e = New<CRangeElxT>(DigitSet(), reverse, true); break;
    case 8: e = New<CRangeElxT>(DigitSet(), reverse, false); break;
  }
  shared_[index] = e;
  return e;
}

// An empty set taken positively matches no byte. One instance serves every unmatchable spot:
// groups nested too deep, unknown POSIX names and ranges.
const ElxInterface* CBuilderT::Never() {
  if (never_ == nullptr) never_ = New<CRangeElxT>(ByteSet(), false, true);
  return never_;
}

// --- Alternation, sequence, repeat

const ElxInterface* CBuilderT::ParseAlternation(int& flags) {
  // Reached, for example, for an empty pattern or for "(" as the last byte.
  if (current().IsEnd()) return Shared(0);
  const ElxInterface* first = ParseSequence(flags);
  if (!current().IsControl('|')) return first;
  std::vector<const ElxInterface*> alternatives{first};
  while (current().IsControl('|')) {
    Advance();
    // Because all alternatives share one flag variable, "(?i)" in one alternative stays in force
    // for the later alternatives of the same group.
    alternatives.push_back(ParseSequence(flags));  // one flag variable for all
  }
  return New<CAlternativeElxT>(std::move(alternatives));
}

const ElxInterface* CBuilderT::ParseSequence(int& flags) {
  std::vector<const ElxInterface*> items;
  while (!IsSequenceEnd(current())) {
    const ElxInterface* item = ParseRepeat(flags);
    // Only the shared empty element is dropped; other elements that can match the empty text are
    // kept.
    if (item != shared_[0]) items.push_back(item);  // empty elements add nothing
  }
  if (items.empty()) return Shared(0);
  if (items.size() == 1) return items[0];
  return MakeList(std::move(items), (flags & kRightToLeft) != 0);
}

// Only a left-to-right list can be a nested item, so until one exists the scan for nested items is
// skipped. Reverse lists are never flattened and are never spliced into another list.
const ElxInterface* CBuilderT::MakeList(std::vector<const ElxInterface*> items, bool reverse) {
  auto nested = [](const ElxInterface* item) {
    const CListElxT* inner = item->AsList();
    return inner != nullptr && !inner->reverse();
  };
  if (reverse || !forward_list_made_ || std::none_of(items.begin(), items.end(), nested)) {
    forward_list_made_ = forward_list_made_ || !reverse;
    return New<CListElxT>(std::move(items), reverse);
  }
  // Example: "a(b)c" left to right gives items "a", [open, b, close] and "c", so size is 5 and the
  // flat list is [a, open, b, close, c]. group_table_ still points to the three-item list.
  size_t size = 0;
  for (const ElxInterface* item : items) {
    size += nested(item) ? item->AsList()->elements().size() : 1;
  }
  std::vector<const ElxInterface*> flat;
  flat.reserve(size);
  for (const ElxInterface* item : items) {
    if (nested(item)) {
      const auto& elements = item->AsList()->elements();
      flat.insert(flat.end(), elements.begin(), elements.end());
    } else {
      flat.push_back(item);
    }
  }
  return New<CListElxT>(std::move(flat), false);
}

const ElxInterface* CBuilderT::MakeQuantified(const ElxInterface* atom, int minimum, int maximum) {
  // "{5,2}" becomes exactly five rounds, and "{0}" or "{0,0}" drops the atom.
  if (maximum < minimum) maximum = minimum;
  if (maximum == 0) return Shared(0);
  // Marks only repetitions with optional rounds whose atom can match the empty text, such as
  // "(a?)*".
  if (maximum > minimum && atom->First().nullable) nullable_repeat_ = true;
  if (minimum == maximum) {
    // For a fixed count, a following "?" or "+" is consumed and builds no separate element. The
    // last argument of the three repeat kinds below is the count of optional rounds, e.g. "{2,5}?"
    // gives CReluctantElxT(atom, 2, 3).
    if (current().IsControl('?') || current().IsControl('+')) Advance();
    if (minimum == 1) return atom;
    return New<CRepeatElxT>(atom, minimum);
  }
  if (current().IsControl('?')) {
    Advance();
    return New<CReluctantElxT>(atom, minimum, maximum - minimum);
  }
  if (current().IsControl('+')) {
    Advance();
    return New<CPossessiveElxT>(atom, minimum, maximum - minimum);
  }
  return New<CGreedyElxT>(atom, minimum, maximum - minimum);
}

// Only one quantifier is applied. A second one reaches ParseAtom as a stray byte, so "a**" is a*
// followed by a literal "*".
const ElxInterface* CBuilderT::ParseRepeat(int& flags) {
  const ElxInterface* atom = ParseAtom(flags);
  const Token& q = current();
  if (!IsQuantifier(q)) return atom;
  if (q.IsControl('*')) {
    Advance();
    return MakeQuantified(atom, 0, kInfinite);
  }
  if (q.IsControl('+')) {
    Advance();
    return MakeQuantified(atom, 1, kInfinite);
  }
  if (q.IsControl('?')) {
    Advance();
    return MakeQuantified(atom, 0, 1);
  }
  // "{": the bytes up to the next control "}".
  Advance();
  // Control bytes inside the braces are collected as well. "{,3}" has no leading number and drops
  // the atom. "{2,}" and "{2,x}" give no maximum, and "{2x}" means exactly two, because the rest
  // does not start with a comma.
  std::string text;
  while (!current().IsEnd() && !current().IsControl('}')) {
    text.push_back(static_cast<char>(current().byte));
    Advance();
  }
  if (current().IsControl('}')) Advance();
  std::string_view rest;
  int minimum = ReadSyntaxNumber(text, &rest);
  if (minimum < 0) return MakeQuantified(atom, 0, 0);  // the atom is dropped
  int maximum = minimum;
  if (!rest.empty() && rest[0] == ',') {
    int m = ReadSyntaxNumber(rest.substr(1), nullptr);
    maximum = m < 0 ? kInfinite : m;
  }
  return MakeQuantified(atom, minimum, maximum);
}

// --- Atoms

const ElxInterface* CBuilderT::ParseAtom(int& flags) {
  // A run of literal bytes becomes one string element. The run stops before a byte that carries a
  // quantifier, so "abc*" yields "ab" and then a lone "c" for the "*". A stray control byte may
  // start the run, and literals after it join it.
  std::string run;
  if (IsStrayControl(current())) {
    run.push_back(static_cast<char>(current().byte));
    Advance();
  }
  while (current().IsLiteral()) {
    if (IsQuantifier(tokens_->next())) {
      if (run.empty()) {
        run.push_back(static_cast<char>(current().byte));
        Advance();
      }
      break;
    }
    run.push_back(static_cast<char>(current().byte));
    Advance();
  }
  if (!run.empty()) {
    return New<CStringElxT>(std::move(run), (flags & kRightToLeft) != 0,
                            (flags & kIgnoreCase) != 0);
  }
  const Token& t = current();
  if (t.kind != TokenKind::kControl) return Shared(0);
  switch (t.byte) {
    case '(': return ParseGroup(flags);
    case '[':
    case '.':
    case 'w':
    case 'W':
    case 's':
    case 'S':
    case 'd':
    case 'D': return ParseClass(flags);
    case '^':
    case '$':
    case 'A':
    case 'Z':
    case 'z':
    case 'b':
    case 'B':
    case 'G': return ParseAnchor(flags);
    case '\\':
    case 'k':
    case 'g': return ParseBackref(flags);
    default:
      // ")", the bar and the end are left to the caller; anything else is a
      // byte of its own.
      if (IsSequenceEnd(t)) return Shared(0);
      // Any other control byte stands for itself as a one-byte string.
      run.push_back(static_cast<char>(t.byte));
      Advance();
      return New<CStringElxT>(std::move(run), (flags & kRightToLeft) != 0,
                              (flags & kIgnoreCase) != 0);
  }
}

// --- Groups

const ElxInterface* CBuilderT::SkipDeepGroup() {
  // The limit is reported only once per Compile. Parentheses are counted from the current "(" to
  // its match, or to the end of the pattern, and groups skipped this way are never numbered.
  if (!depth_reported_) {
    depth_reported_ = true;
    ReportLimit("group nesting", pattern_);
  }
  int open = 0;
  do {
    if (current().IsControl('(')) ++open;
    if (current().IsControl(')')) --open;
    Advance();
  } while (open > 0 && !current().IsEnd());
  return Never();
}

// depth_ is checked before the "(" is consumed, because SkipDeepGroup must start counting on it.
const ElxInterface* CBuilderT::ParseGroup(int& flags) {
  if (depth_ >= kMaxGroupNesting) return SkipDeepGroup();
  ++depth_;
  Advance();  // "("
  const ElxInterface* group;
  if (current().IsControl('?')) {
    Advance();
    group = ParseSpecialGroup(flags);
  } else {
    group = ParseCaptureGroup(flags);
  }
  --depth_;
  return group;
}

const ElxInterface* CBuilderT::MakeGroup(CBracketElxT* open, const ElxInterface* body,
                                         CBracketElxT* close, int flags) {
  if (flags & kRightToLeft) {
    return MakeList({close, body, open}, true);  // the list runs backwards: open first
  }
  return MakeList({open, body, close}, false);
}

// The number is taken before the body is parsed, so groups are numbered in the order their "("
// appears: in "((a)b)" the outer group is 1. Entries are addressed by index because nested groups
// push onto group_table_ and may reallocate it.
const ElxInterface* CBuilderT::ParseCaptureGroup(int flags) {
  const int number = ++highest_group_;
  CBracketElxT* open = New<CBracketElxT>(number, false);
  CBracketElxT* close = New<CBracketElxT>(number, true);
  group_table_.push_back(GroupEntry{nullptr, number});
  const size_t entry = group_table_.size() - 1;
  int inner = flags;
  const ElxInterface* body = ParseAlternation(inner);
  const ElxInterface* group = MakeGroup(open, body, close, flags);
  group_table_[entry].element = group;
  SkipClose();
  return group;
}

// The closer is matched by byte, whatever the token's kind. If the pattern ends first, the name
// holds every remaining byte.
std::string CBuilderT::ReadName(uint8_t closer) {
  std::string name;
  while (!current().IsEnd() && current().byte != closer) {
    name.push_back(static_cast<char>(current().byte));
    Advance();
  }
  if (!current().IsEnd()) Advance();
  return name;
}

const ElxInterface* CBuilderT::ParseSpecialGroup(int& flags) {
  // After "(?": skip blanks, then the byte decides.
  while (current().IsLiteral() && platform::IsAsciiBlank(current().byte)) Advance();
  // Copied by value because the Advance calls below replace the current token; next is read before
  // any of them.
  const Token t = current();
  const Token& next = tokens_->next();
  const ElxInterface* result = nullptr;
  if (t.IsLiteral() && (t.byte == '=' || t.byte == '!')) {
    Advance();
    // A look-ahead body is always matched left to right, even inside a right-to-left part.
    int inner = flags & ~kRightToLeft;
    result = New<CAssertElxT>(ParseAlternation(inner), t.byte == '=');
  } else if (t.IsLiteral() && t.byte == '<' && next.IsLiteral() &&
             (next.byte == '=' || next.byte == '!')) {
    const bool positive = next.byte == '=';
    Advance();
    Advance();
    // A look-behind body is built for matching backwards from the current position.
    int inner = flags | kRightToLeft;
    result = New<CAssertElxT>(ParseAlternation(inner), positive);
  } else if (t.IsLiteral() && t.byte == '>') {
    Advance();
    int inner = flags;
    result = New<CIndependentElxT>(ParseAlternation(inner));
  } else if (t.IsLiteral() && (t.byte == '<' || t.byte == '\'')) {
    // "(?<name>" and "(?'name'" name a group, but only when "<" is not followed by "=" or "!".
    Advance();
    return ParseNamedGroup(flags, t.byte == '<' ? '>' : '\'');
  } else if (t.IsLiteral() && t.byte == 'P' && next.IsLiteral() &&
             (next.byte == '<' || next.byte == '\'')) {
    const uint8_t closer = next.byte == '<' ? '>' : '\'';
    Advance();
    Advance();
    return ParseNamedGroup(flags, closer);
  } else if (t.IsControl('(')) {
    // "(?(" opens a condition; ParseCondition reads the rest, including the final ")".
    return ParseCondition(flags);
  } else if (t.IsLiteral() && (t.byte == 'R' || (t.byte >= '0' && t.byte <= '9'))) {
    // "(?R...", "(?1)" and similar: the digit itself is left to ParseRecursion.
    return ParseRecursion();
  } else {
    // Any other byte starts a flag list, and ParseFlags consumes its own ")".
    return ParseFlags(flags);
  }
  // Only the three look-around and atomic branches get here; every other branch consumes its own
  // ")".
  SkipClose();
  return result;
}

const ElxInterface* CBuilderT::ParseNamedGroup(int flags, uint8_t closer) {
  std::string name = ReadName(closer);
  int number = NameNumber(name);
  if (number <= 0) number = -1;  // "0" is a name like any other
  // The brackets carry the provisional number and are renumbered in FinishGroups. The group is not
  // in group_table_ yet and does not raise highest_group_, so groups with plain numbers are
  // numbered first.
  CBracketElxT* open = New<CBracketElxT>(number, false);
  CBracketElxT* close = New<CBracketElxT>(number, true);
  int inner = flags;
  const ElxInterface* body = ParseAlternation(inner);
  const ElxInterface* group = MakeGroup(open, body, close, flags);
  named_groups_.push_back(NamedGroup{std::move(name), group, open, close, number});
  SkipClose();
  return group;
}

const ElxInterface* CBuilderT::ParseCondition(int flags) {
  int inner = flags;
  const ElxInterface* condition = nullptr;
  int number = -1;
  std::string text;
  // Form "(?(?=...)": ParseGroup parses the look-around, and its ")" is the one that closes the
  // condition's "(".
  if (tokens_->next().IsControl('?')) {
    condition = ParseGroup(inner);  // the look-around closes the condition's "("
  } else {
    Advance();  // "("
    const int start = current().position;
    int cond_flags = flags & ~kRightToLeft;
    const ElxInterface* body = ParseAlternation(cond_flags);
    // The text runs from the first byte after "(" up to the ")" or the end of the pattern. A
    // number refers to a group; otherwise the body serves as a positive assertion, and the text
    // may still turn out to name a group.
    text.assign(pattern_, static_cast<size_t>(start),
                static_cast<size_t>(current().position - start));
    SkipClose();
    number = NameNumber(text);
    if (number < 0) condition = New<CAssertElxT>(body, true);
  }
  // The yes branch stops at the first bar and the no branch takes the rest, so "(?(1)a|b|c)" has
  // "a" as yes and "b|c" as no.
  const ElxInterface* yes = ParseSequence(inner);
  const ElxInterface* no = nullptr;
  if (current().IsControl('|')) {
    Advance();
    no = ParseAlternation(inner);
  }
  auto* element = New<CConditionElxT>(number, std::move(text), condition, yes, no);
  // Only conditions that may name a group are listed for FinishGroups; a numbered condition or a
  // look-around condition needs no lookup.
  if (number < 0 && condition != nullptr && !element->text().empty()) {
    conditions_.push_back(element);
  }
  SkipClose();
  return element;
}

const ElxInterface* CBuilderT::ParseRecursion() {
  if (current().byte == 'R') {
    Advance();
    while (current().IsLiteral() && platform::IsAsciiBlank(current().byte)) Advance();
    if (current().IsLiteral() && (current().byte == '<' || current().byte == '\'')) {
      const uint8_t closer = current().byte == '<' ? '>' : '\'';
      Advance();
      std::string name = ReadName(closer);
      const int number = NameNumber(name);
      // -3 marks a recursion to be resolved by name in FinishGroups.
      auto* d = New<CDelegateElxT>(number >= 0 ? number : -3, std::move(name));
      recursions_.push_back(d);
      SkipClose();
      return d;
    }
  }
  std::string digits;
  while (!current().IsEnd() && !current().IsControl(')')) {
    digits.push_back(static_cast<char>(current().byte));
    Advance();
  }
  // "(?R)" collects nothing and gives 0, the whole pattern. "(?2)" gives 2, and bytes that are not
  // a number give -1, which FinishGroups never resolves.
  int number = digits.empty() ? 0 : NameNumber(digits);
  auto* d = New<CDelegateElxT>(number, std::string());
  recursions_.push_back(d);
  SkipClose();
  return d;
}

// Flag letters without case, e.g. "(?i-ms)": after "-" every later letter clears its bit, and
// unknown bytes change nothing. kRightToLeft cannot be set here.
const ElxInterface* CBuilderT::ParseFlags(int& flags) {
  int changed = flags;
  bool clear = false;
  for (;;) {
    const Token& t = current();
    if (t.IsEnd()) {
      flags = changed;
      return Shared(0);
    }
    if (t.IsControl(')')) {
      flags = changed;  // for the rest of the enclosing group
      Advance();
      return Shared(0);
    }
    // "(?i:...)" parses the body with the changed flags and leaves the caller's flags as they
    // were. The body gets no brackets, so the group captures nothing; a "(" ends the flags without
    // being consumed and becomes a group inside the body.
    if ((t.IsLiteral() && t.byte == ':') || t.IsControl('(')) {
      if (t.IsLiteral()) Advance();
      int inner = changed;
      const ElxInterface* body = ParseAlternation(inner);
      SkipClose();
      return body;
    }
    int bit = 0;
    switch (t.byte) {
      case 'i':
      case 'I': bit = kIgnoreCase; break;
      case 'm':
      case 'M': bit = kMultiLine; break;
      case 's':
      case 'S': bit = kDotAll; break;
      case 'g':
      case 'G': bit = kContinue; break;
      case '-': clear = true; break;
      default: break;
    }
    if (clear) {
      changed &= ~bit;
    } else {
      changed |= bit;
    }
    Advance();
  }
}

// --- Classes, anchors, back references

const ElxInterface* CBuilderT::ParsePosix(int flags) {
  Advance();  // "["
  std::string bracket;
  while (!current().IsEnd() && !current().IsControl(']')) {
    bracket.push_back(static_cast<char>(current().byte));
    Advance();
  }
  if (current().IsControl(']')) Advance();
  // bracket is ":name:" or ":^name:" (the tokenizer checked the form).
  const bool positive = !(bracket.size() > 1 && bracket[1] == '^');
  // For ":^digit:", bracket[1] is "^", so two bytes are cut from the front and the final ":" from
  // the back, leaving "digit".
  std::string_view name(bracket);
  name.remove_prefix(positive ? 1 : 2);
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  if (!IsPosixClassName(name)) return Never();  // whichever way it is turned
  return New<CPosixElxT>(name, (flags & kRightToLeft) != 0, positive);
}

const ElxInterface* CBuilderT::ParseClass(int flags) {
  // Adding 8 to an index selects the right-to-left twin in Shared.
  const int rtl = (flags & kRightToLeft) ? 8 : 0;
  const Token t = current();
  switch (t.byte) {
    // Without kDotAll "." is index 2, every byte but LF; with kDotAll it is index 1, every byte.
    case '.': Advance(); return Shared(((flags & kDotAll) ? 1 : 2) + rtl);
    case 'w': Advance(); return Shared(3 + rtl);
    case 'W': Advance(); return Shared(4 + rtl);
    case 's': Advance(); return Shared(5 + rtl);
    case 'S': Advance(); return Shared(6 + rtl);
    case 'd': Advance(); return Shared(7 + rtl);
    case 'D': Advance(); return Shared(8 + rtl);
    default: break;
  }
  // A "[" followed by a control ":" is a POSIX class standing alone.
  if (tokens_->next().IsControl(':')) return ParsePosix(flags);
  Advance();  // "["
  bool positive = true;
  if (current().IsControl('^')) {
    positive = false;
    Advance();
  }
  ByteSet members;
  while (!current().IsEnd() && !current().IsControl(']')) {
    const Token m = current();
    int nested = -1;
    if (m.kind == TokenKind::kControl) {
      switch (m.byte) {
        case 'w': nested = 3; break;
        case 'W': nested = 4; break;
        case 's': nested = 5; break;
        case 'S': nested = 6; break;
        case 'd': nested = 7; break;
        case 'D': nested = 8; break;
        default: break;
      }
    }
    if (nested >= 0) {
      // Inside brackets, "\w" and the like contribute the bytes of their shared element's set.
      members.AddAll(*Shared(nested + rtl)->SingleByteSet());
      Advance();
    } else if (m.IsControl('[') && tokens_->next().IsControl(':')) {
      members.AddAll(*ParsePosix(flags)->SingleByteSet());
    } else if (tokens_->next().IsControl('-') && tokens_->after_next().IsLiteral()) {
      // A range needs a literal after "-"; "z-a" adds nothing but still consumes its three tokens.
      // A "-" before "]" is added as a byte of its own.
      const uint8_t high = tokens_->after_next().byte;
      if (m.byte <= high) members.AddRange(m.byte, high);  // unsigned bytes
      Advance();
      Advance();
      Advance();
    } else {
      members.Add(m.byte);
      Advance();
    }
  }
  // An unterminated class takes every byte up to the end of the pattern.
  if (current().IsControl(']')) Advance();
  return New<CRangeElxT>(members, (flags & kRightToLeft) != 0, positive);
}

const ElxInterface* CBuilderT::ParseAnchor(int flags) {
  const uint8_t b = current().byte;
  Advance();
  const bool multi = (flags & kMultiLine) != 0;
  switch (b) {
    case '^':
      return New<CBoundaryElxT>(multi ? BoundaryKind::kLineStart : BoundaryKind::kTextStart, true);
    case '$':
      return New<CBoundaryElxT>(multi ? BoundaryKind::kLineEnd : BoundaryKind::kTextEnd, true);
    case 'A': return New<CBoundaryElxT>(BoundaryKind::kTextStart, true);
    case 'z': return New<CBoundaryElxT>(BoundaryKind::kTextEnd, true);
    case 'Z': return New<CBoundaryElxT>(BoundaryKind::kTextEndOrLf, true);
    case 'b': return New<CBoundaryElxT>(BoundaryKind::kWordBoundary, true);
    case 'B': return New<CBoundaryElxT>(BoundaryKind::kWordBoundary, false);
    default:  // "G"
      // Without kContinue, "\G" is the empty element.
      if (flags & kContinue) return New<CGlobalElxT>();
      return Shared(0);
  }
}

const ElxInterface* CBuilderT::ParseBackref(int flags) {
  Advance();  // "\", "k" or "g"
  const bool reverse = (flags & kRightToLeft) != 0;
  const bool ignore_case = (flags & kIgnoreCase) != 0;
  const Token t = current();
  // "\k<name>" or "\'name'" with a number as name refers to that group directly; other names wait
  // for FinishGroups.
  if (t.byte == '<' || t.byte == '\'') {
    Advance();
    std::string name = ReadName(t.byte == '<' ? '>' : '\'');
    const int number = NameNumber(name);
    auto* ref = New<CBackrefElxT>(number, reverse, ignore_case, std::move(name));
    if (number < 0) named_backrefs_.push_back(ref);
    return ref;
  }
  int number = 0;
  // Up to three literal digits: "\1234" refers to group 123, followed by a literal "4". With no
  // digit the number stays 0.
  for (int digits = 0; digits < 3; ++digits) {
    const Token& d = current();
    if (!d.IsLiteral() || d.byte < '0' || d.byte > '9') break;
    number = number * 10 + (d.byte - '0');
    Advance();
  }
  return New<CBackrefElxT>(number, reverse, ignore_case, std::string());
}

// --- After parsing

void CBuilderT::MarkGivesAllBack(const ElxInterface* e, const FirstBytes& follow, int depth) {
  // follow holds the bytes that may come right after e, and nullable means nothing may follow.
  // Trees deeper than the bound are left unmarked.
  if (depth > 4 * kMaxGroupNesting) return;
  if (const auto* list = e->AsList()) {
    // A reverse list matches in the opposite order, so its follow bytes would not be valid; it is
    // skipped.
    if (list->reverse()) return;
    const auto& items = list->elements();
    FirstBytes after = follow;  // what may come after element i
    // Walks right to left: an item that cannot match the empty text replaces the follow, and a
    // nullable one adds its bytes to it. In "a*b" the follow of a* is {b}, which does not meet
    // {a}, so a* is marked; in "a*a" or a trailing "a*" it is not.
    for (size_t i = items.size(); i-- > 0;) {
      MarkGivesAllBack(items[i], after, depth + 1);
      FirstBytes f = items[i]->First();
      if (!f.nullable) {
        after = f;
      } else {
        after.bytes.AddAll(f.bytes);
      }
    }
  } else if (const auto* alt = e->AsAlternative()) {
    for (const ElxInterface* a : alt->alternatives()) MarkGivesAllBack(a, follow, depth + 1);
  } else if (const auto* rep = e->AsRepeat()) {
    // After one round another may start, so the element's own first bytes join the follow, and
    // nothing-follows holds only if both parts allow it.
    FirstBytes inner = rep->element()->First();  // another round may follow
    inner.bytes.AddAll(follow.bytes);
    inner.nullable = inner.nullable && follow.nullable;
    if (const ByteSet* set = rep->element()->SingleByteSet()) {
      if (!set->Intersects(follow.bytes) && !follow.nullable &&
          typeid(*rep) == typeid(CGreedyElxT)) {
        // The builder created this node itself through New, so the object is not const; only
        // exactly CGreedyElxT is marked, not reluctant or possessive repeats.
        const_cast<CGreedyElxT*>(static_cast<const CGreedyElxT*>(rep))->set_gives_all_back();
      }
    } else {
      MarkGivesAllBack(rep->element(), inner, depth + 1);
    }
  } else if (const auto* atomic = e->AsIndependent()) {
    MarkGivesAllBack(atomic->element(), follow, depth + 1);
  }
}

// Numbers start above all plain capture groups: in "(a)(?<x>b)(c)", x becomes 3. Earlier entries
// are already final when a duplicate name copies their number.
void CBuilderT::FinishGroups() {
  for (size_t i = 0; i < named_groups_.size(); ++i) {
    NamedGroup& g = named_groups_[i];
    if (g.number <= 0) {
      g.number = -1;
      for (size_t j = 0; j < i; ++j) {
        if (SameName(named_groups_[j].name, g.name)) {
          g.number = named_groups_[j].number;
          break;
        }
      }
      if (g.number < 0) g.number = ++highest_group_;
    }
    g.open->set_number(g.number);
    g.close->set_number(g.number);
    // group_table_ may hold several entries with one number; entry_of returns the first.
    group_table_.push_back(GroupEntry{g.element, g.number});
  }
  // Raises highest_group_ to any larger number given as a name, e.g. "(?<7>a)" alone gives 7.
  for (const GroupEntry& e : group_table_) {
    if (e.number > highest_group_) highest_group_ = e.number;
  }
  auto entry_of = [this](int number) -> const ElxInterface* {
    if (number == 0) return root_;
    // A missing group yields null, which Resolve receives as given.
    if (number < 0 || number > highest_group_) return nullptr;
    for (size_t i = 1; i < group_table_.size(); ++i) {
      if (group_table_[i].number == number) return group_table_[i].element;
    }
    return nullptr;
  };
  for (CDelegateElxT* d : recursions_) {
    int number = d->number();
    if (number == -3) number = GroupNumber(d->name());
    if (number >= 0) d->Resolve(entry_of(number), number);
  }
  // A name that matches no group leaves the reference at -3.
  for (CBackrefElxT* ref : named_backrefs_) {
    const int number = GroupNumber(ref->name());
    ref->set_number(number >= 0 ? number : -3);
  }
  // A condition whose text names no group keeps its assertion.
  for (CConditionElxT* c : conditions_) {
    const int number = GroupNumber(c->text());
    if (number >= 0) c->set_group(number);
  }
}

}  // namespace regex
