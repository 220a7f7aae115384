/*
 * Compiles a pattern through the builder and derives search aids from the element tree: whether a
 * match can begin only at offset 0, a byte every match contains, and the set of bytes a match can
 * begin with. A search first rejects a text that lacks the required byte. It then walks candidate
 * start positions, resets the context's backtrack and capture state for each, and asks the root
 * element to match. Found turns the capture records into a result row and advances the context, so
 * a further Match(ctx) continues after the match. A MatchAbort ends the search as a failure and,
 * except for a stop request, is reported through the limit logger.
 */
#include "regex/regexp.h"

#include <cstring>

#include "regex/group_elements.h"
#include "regex/leaf_elements.h"
#include "regex/limits.h"

namespace regex {

namespace {

// Whether every match of e must begin at the start of the text.
bool AnchoredAtStart(const ElxInterface* e) {
  // A negated boundary or any other boundary kind gives no anchor.
  if (const auto* b = e->AsBoundary()) {
    return b->positive() && b->kind() == BoundaryKind::kTextStart;
  }
  // Only a forward sequence is checked, by its first element, and a nested forward sequence in
  // that place is followed recursively.
  if (const auto* list = e->AsList()) {
    return !list->reverse() && !list->elements().empty() &&
           AnchoredAtStart(list->elements().front());
  }
  return false;
}

// A byte that every match of e contains (a case-sensitive literal of the
// top-level sequence), or -1.
int RequiredByte(const ElxInterface* e) {
  // Takes the last byte of a literal. An ignore-case literal is skipped because its byte may
  // appear in the text in another case.
  auto literal = [](const ElxInterface* x) {
    const auto* s = x->AsString();
    if (s == nullptr || s->ignore_case() || s->reverse() || s->bytes().empty()) return -1;
    return static_cast<int>(static_cast<uint8_t>(s->bytes().back()));
  };
  if (const auto* list = e->AsList()) {
    if (list->reverse()) return -1;
    // Scans the sequence from its end, and the first usable literal found wins.
    for (auto it = list->elements().rbegin(); it != list->elements().rend(); ++it) {
      int b = literal(*it);
      if (b >= 0) return b;
    }
    return -1;
  }
  return literal(e);
}

}  // namespace

void CRegexpT::Compile(const char* pattern, int length, int flags) {
  builder_.Compile(pattern, length, flags);
  anchored_ = false;
  use_first_ = false;
  single_first_ = -1;
  required_ = -1;
  const ElxInterface* root = builder_.root();
  // A null root or a right-to-left pattern leaves every aid off, so NextCandidate and the
  // required-byte test change nothing.
  if (root == nullptr || (flags & kRightToLeft)) return;
  anchored_ = AnchoredAtStart(root);
  required_ = RequiredByte(root);
  FirstBytes first = root->First();
  // A pattern that can match the empty text may begin before any byte, so the first-byte set
  // cannot narrow the start positions.
  if (!first.nullable) {
    use_first_ = true;
    first_ = first.bytes;
    // With exactly one possible first byte, memchr replaces the per-byte set test during the
    // search.
    if (first_.Count() == 1) single_first_ = first_.Lowest();
  }
}

MatchResultT CRegexpT::Match(const char* text, int start, CContext* ctx) const {
  if (text == nullptr) return MatchResultT();
  return Match(std::string_view(text, std::strlen(text)), start, ctx);
}

MatchResultT CRegexpT::Match(std::string_view text, int start, CContext* ctx) const {
  CContext local;
  CContext* c = ctx != nullptr ? ctx : &local;
  PrepareMatch(c, text, start);
  return Match(c);
}

bool CRegexpT::Match(std::string_view text, int start, CContext* ctx, MatchResultT* result) const {
  PrepareMatch(ctx, text, start);
  return Match(ctx, result);
}

void CRegexpT::PrepareMatch(CContext* ctx, std::string_view text, int start) const {
  // An empty view may carry a null data pointer; pointing at a literal keeps ctx->text non-null.
  ctx->text = reinterpret_cast<const uint8_t*>(text.empty() ? "" : text.data());
  ctx->length = static_cast<int>(text.size());
  ctx->last_begin_position = -1;
  ctx->empty_at = -1;
  // A negative start means 0 for a forward search and the text length for a right-to-left one.
  if (start < 0) start = (flags() & kRightToLeft) ? ctx->length : 0;
  ctx->begin_position = start;
  ctx->position = start;
  ctx->limit_hit = LimitKind::kNone;
}

bool CRegexpT::NextCandidate(const CContext& ctx, int* pos) const {
  // An anchored pattern can begin only at 0, so any later candidate ends the search.
  if (anchored_ && *pos > 0) return false;
  if (!use_first_) return true;
  const uint8_t* t = ctx.text;
  const int len = ctx.length;
  // No byte is left at the end of the text, and a non-nullable match needs one to begin.
  if (*pos >= len) return false;
  if (single_first_ >= 0) {
    const void* hit = std::memchr(t + *pos, single_first_, static_cast<size_t>(len - *pos));
    if (hit == nullptr) return false;
    *pos = static_cast<int>(static_cast<const uint8_t*>(hit) - t);
    return true;
  }
  int p = *pos;
  while (p < len && !first_.Has(t[p])) ++p;
  *pos = p;
  return p < len;
}

void CRegexpT::Found(CContext* ctx, int start, MatchResultT* result) const {
  const int h = builder_.highest_group();
  // Record 0 was opened at the start position with end -1; the match ends at the current position.
  ctx->captures[0].end = ctx->position;
  std::vector<int>& v = result->values_;
  // The row holds two header ints plus a start and an end for groups 0..h, so h = 2 gives 8 ints,
  // all -1 until filled.
  v.assign(2 * static_cast<size_t>(h) + 4, -1);
  v[0] = 1;
  v[1] = h;
  for (int g = 0; g <= h; ++g) {
    const int index = ctx->capture_index[g];
    if (index < 0) continue;
    const CaptureRecord& r = ctx->captures[index];
    // A group with no record, or with a record still open (end -1), keeps -1 in both of its slots.
    if (r.end == -1) continue;
    // Taking the smaller and larger value makes right-to-left captures, whose start lies after
    // their end, read in order.
    v[2 + 2 * g] = r.start < r.end ? r.start : r.end;
    v[3 + 2 * g] = r.start < r.end ? r.end : r.start;
  }
  // Remembers where an empty match was found, so the next search first looks for a non-empty match
  // at that place.
  ctx->empty_at = ctx->position == start ? start : -1;
  ctx->last_begin_position = ctx->begin_position;
  ctx->begin_position = ctx->position;
}

MatchResultT CRegexpT::Match(CContext* ctx) const {
  MatchResultT result;
  Match(ctx, &result);
  return result;
}

bool CRegexpT::Match(CContext* ctx, MatchResultT* result) const {
  result->values_.clear();
  const ElxInterface* root = builder_.root();
  // A position outside [0, length] fails at once.
  if (root == nullptr || ctx->position > ctx->length || ctx->position < 0) return false;
  const bool reverse = (flags() & kRightToLeft) != 0;
  const int step = reverse ? -1 : 1;
  // A forward search tries 0..length inclusive, since an empty match can sit at the end; a
  // backward search goes down to 0.
  const int stop = reverse ? -1 : ctx->length + 1;
  const int h = builder_.highest_group();
  // The budget starts once per call and covers all start positions together, as kMaxSteps
  // describes.
  ctx->StartBudget(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  int pos = ctx->position;
  // If the required byte is absent, no start can succeed; pattern "a+z" on "aaa" fails without
  // trying any position.
  if (required_ >= 0 && pos < ctx->length &&
      std::memchr(ctx->text + pos, required_, static_cast<size_t>(ctx->length - pos)) == nullptr) {
    return false;  // a byte every match needs is not there
  }
  // At the end of the text no byte remains, so a pattern that needs one cannot match.
  if (required_ >= 0 && pos >= ctx->length) return false;
  try {
    while (pos != stop) {
      // A right-to-left search tries every position, because Compile leaves the aids off for it.
      if (!reverse && !NextCandidate(*ctx, &pos)) break;
      // Each start position gets fresh backtrack, recursion and capture state; record 0 is group
      // 0, opened at pos.
      ctx->stack.Clear();
      ctx->recursions.clear();
      ctx->capture_index.assign(static_cast<size_t>(h) + 1, -1);
      ctx->captures.clear();
      ctx->captures.push_back(CaptureRecord{0, pos, -1, 0, -1});
      ctx->capture_index[0] = 0;
      ctx->position = pos;
      bool matched = root->Match(*ctx);
      // An empty match where the search before found one: a non-empty match
      // at the same place first, else move on.
      while (matched && pos == ctx->empty_at && ctx->position == pos) {
        matched = root->MatchNext(*ctx);
      }
      if (matched) {
        Found(ctx, pos, result);
        return true;
      }
      pos += step;
    }
  } catch (const MatchAbort& abort) {
    // Records the limit in the context, so a caller can tell a limit from no match.
    ctx->limit_hit = abort.kind;
    if (abort.kind != LimitKind::kStopped) ReportLimit(LimitName(abort.kind), builder_.pattern());
  }
  // When the loop runs to stop (length + 1 forward, -1 backward), a further Match(ctx) fails at
  // the range check at once.
  ctx->position = pos;
  return false;
}

}  // namespace regex
