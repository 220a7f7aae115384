/*
 * Implements counted, greedy, reluctant and possessive repetition without native recursion,
 * keeping the backtracking state on the context's backtrack stack. Each Match pushes records of
 * how many repetitions were taken and where extras began, and the matching MatchNext pops them to
 * try the next alternative, so the calls must pair in stack order with those of the surrounding
 * elements. When the repeated element reads one byte from a set, a 256-entry table built in the
 * constructor lets ScanRun count a run of bytes directly, and only a count is pushed. Each public
 * entry point charges a step and checks the stack through the context.
 */
#include "regex/repeat_elements.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace regex {

namespace {

// The memcpy in FillByteTable relies on byte k of a uint64_t holding bits 8k..8k+7 in memory
// order.
static_assert(std::endian::native == std::endian::little,
              "the byte table is filled eight entries at a time");

// For each value of 8 bits, 8 bytes whose byte k is bit k of the value.
constexpr std::array<uint64_t, 256> SpreadBits() {
  std::array<uint64_t, 256> spread{};
  for (int v = 0; v < 256; ++v) {
    // For v = 5 (bits 0 and 2) the entry is 0x010001: bytes 0 and 2 are 1.
    for (int k = 0; k < 8; ++k) spread[v] |= static_cast<uint64_t>((v >> k) & 1) << (8 * k);
  }
  return spread;
}
constexpr std::array<uint64_t, 256> kSpreadBits = SpreadBits();

// table[b] = 1 for each byte b of set, else 0.
void FillByteTable(const ByteSet& set, uint8_t table[256]) {
  // Each of the 4 words covers 64 byte values, and each byte of a word yields 8 table entries
  // through one lookup and one copy.
  for (int i = 0; i < 4; ++i) {
    uint64_t word = set.word(i);
    for (int k = 0; k < 8; ++k, word >>= 8) {
      std::memcpy(table + 64 * i + 8 * k, &kSpreadBits[word & 0xFF], 8);
    }
  }
}

}  // namespace

// --- CRepeatElxT

CRepeatElxT::CRepeatElxT(const ElxInterface* element, int count)
    : element_(element),
      count_(count),
      set_(element->SingleByteSet()),
      reverse_(element->reverse()) {
  // Only the one-byte form fills the table; ScanRun, which reads it, is called only when set_ is
  // non-null.
  if (set_ != nullptr) FillByteTable(*set_, in_set_);
}

int CRepeatElxT::ScanRun(const CContext& ctx, int max) const {
  const uint8_t* t = ctx.text;
  int n = 0;
  if (reverse_) {
    int p = ctx.position;
    // A backward scan tests the byte before the position and stops at the start of the text.
    while (n < max && p > 0 && in_set_[t[p - 1]] != 0) {
      --p;
      ++n;
    }
  } else {
    // Clipping max to the remaining bytes keeps a forward scan inside the text.
    int room = ctx.length - ctx.position;
    if (max > room) max = room;
    const uint8_t* p = t + ctx.position;
    while (n < max && in_set_[p[n]] != 0) ++n;
  }
  return n;
}

bool CRepeatElxT::RunForward(CContext& ctx, int i) const {
  // A repetition that fails sends control back to the previous one's MatchNext; when that finds
  // another way, matching resumes forward. If i reaches 0 with no alternative, the run fails.
  while (i < count_) {
    if (element_->Match(ctx)) {
      ++i;
      continue;
    }
    for (;;) {
      if (i == 0) return false;
      --i;
      if (element_->MatchNext(ctx)) {
        ++i;
        break;
      }
    }
  }
  return true;
}

bool CRepeatElxT::MatchMinimum(CContext& ctx) const {
  if (count_ == 0) return true;
  if (set_ != nullptr) {
    if (ScanRun(ctx, count_) < count_) return false;
    // A byte run costs one step per eight bytes, so {20} charges 2.
    ctx.Charge(count_ >> 3);
    Move(ctx, count_);
    return true;
  }
  return RunForward(ctx, 0);
}

bool CRepeatElxT::MatchNextMinimum(CContext& ctx) const {
  // A run of set bytes has only one way to match, so backtracking just moves back over it.
  if (set_ != nullptr) {  // one way only: undo
    Move(ctx, -count_);
    return false;
  }
  // Asks the last repetition for another way, then earlier ones, and replays the rest forward.
  int i = count_;
  for (;;) {
    if (i == 0) return false;
    --i;
    if (element_->MatchNext(ctx)) break;
  }
  return RunForward(ctx, i + 1);
}

bool CRepeatElxT::Match(CContext& ctx) const {
  ctx.Step();
  ctx.CheckStack();
  return MatchMinimum(ctx);
}

bool CRepeatElxT::MatchNext(CContext& ctx) const {
  ctx.Step();
  ctx.CheckStack();
  if (count_ == 0) return false;
  return MatchNextMinimum(ctx);
}

FirstBytes CRepeatElxT::First() const {
  // Zero repetitions match the empty text, so nothing constrains the first byte.
  if (count_ == 0) return FirstBytes{ByteSet(), true};
  return element_->First();
}

// --- CGreedyElxT

CGreedyElxT::CGreedyElxT(const ElxInterface* element, int minimum, int extra)
    : CRepeatElxT(element, minimum), extra_(extra) {}

FirstBytes CGreedyElxT::First() const {
  FirstBytes f = element_->First();
  // With a minimum of 0 the element may be skipped, and nullable makes Compile ignore the set.
  if (count_ == 0) f.nullable = true;
  return f;
}

int CGreedyElxT::TakeExtras(CContext& ctx, int k) const {
  while (k < extra_) {
    const int start = ctx.position;
    if (!element_->Match(ctx)) break;
    if (ctx.position == start) {
      // An empty repetition is not taken; look for a way that moves.
      bool moved = false;
      while (element_->MatchNext(ctx)) {
        if (ctx.position != start) {
          moved = true;
          break;
        }
      }
      // If no alternative moves the position, extras stop here rather than repeating empty
      // matches.
      if (!moved) break;
    }
    // The start is pushed above the repetition's own records, which is the layout MatchNext pops
    // in reverse.
    ctx.stack.Push(start);
    ++k;
  }
  return k;
}

bool CGreedyElxT::Match(CContext& ctx) const {
  ctx.Step();
  ctx.CheckStack();
  if (set_ != nullptr) {
    const int max = count_ + extra_;  // never above 2147483647
    const int n = ScanRun(ctx, max);
    if (n < count_) return false;
    ctx.Charge(n >> 3);
    Move(ctx, n);
    // Only the number of extras goes on the stack; a{2,5} over "aaaa" scans 4, moves 4 and pushes
    // 2.
    ctx.stack.Push(n - count_);
    return true;
  }
  if (!MatchMinimum(ctx)) return false;
  ctx.stack.Push(TakeExtras(ctx, 0));
  return true;
}

bool CGreedyElxT::MatchNext(CContext& ctx) const {
  ctx.Step();
  ctx.CheckStack();
  int k = ctx.stack.Pop();
  if (set_ != nullptr) {
    // With no extras left, or when giving bytes back cannot help, the whole run is undone and the
    // element fails.
    if (k == 0 || gives_all_back_) {
      Move(ctx, -(count_ + k));
      return false;
    }
    // Gives back one byte, leaving one extra fewer.
    Move(ctx, -1);
    ctx.stack.Push(k - 1);
    return true;
  }
  if (k > 0) {
    const int start = ctx.stack.Pop();
    while (element_->MatchNext(ctx)) {
      if (ctx.position != start) {
        // The last repetition matched another way: take further ones after it.
        ctx.stack.Push(start);
        ctx.stack.Push(TakeExtras(ctx, k));
        return true;
      }
    }
    // The last repetition is given up.
    ctx.stack.Push(k - 1);
    return true;
  }
  // With no extras left, the minimum part is retried another way and extras are then taken
  // greedily again.
  if (count_ == 0 || !MatchNextMinimum(ctx)) return false;
  ctx.stack.Push(TakeExtras(ctx, 0));
  return true;
}

// --- CReluctantElxT

bool CReluctantElxT::Match(CContext& ctx) const {
  ctx.Step();
  ctx.CheckStack();
  if (!MatchMinimum(ctx)) return false;
  ctx.stack.Push(0);
  return true;
}

bool CReluctantElxT::MatchNext(CContext& ctx) const {
  ctx.Step();
  ctx.CheckStack();
  int k = ctx.stack.Pop();
  if (set_ != nullptr) {
    // The one-byte form takes one more byte when the maximum allows it and the next byte is in the
    // set.
    if (k < extra_ && ScanRun(ctx, 1) == 1) {
      Move(ctx, 1);
      ctx.stack.Push(k + 1);
      return true;
    }
    Move(ctx, -(k + count_));
    return false;
  }
  const int here = ctx.position;
  // Tries one more repetition and requires it to move the position, so empty matches never loop.
  if (k < extra_ && element_->Match(ctx)) {
    bool moved = ctx.position != here;
    while (!moved && element_->MatchNext(ctx)) moved = ctx.position != here;
    if (moved) {
      ctx.stack.Push(here);
      ctx.stack.Push(k + 1);
      return true;
    }
  }
  // Without a further repetition, earlier extras are retried another way, latest first, and each
  // one without an alternative is dropped.
  while (k > 0) {
    const int start = ctx.stack.Pop();
    while (element_->MatchNext(ctx)) {
      if (ctx.position != start) {
        ctx.stack.Push(start);
        ctx.stack.Push(k);
        return true;
      }
    }
    --k;
  }
  if (count_ == 0 || !MatchNextMinimum(ctx)) return false;
  ctx.stack.Push(0);
  return true;
}

// --- CPossessiveElxT
//
// Backtrack records: the position before the match and the capture-stack
// size, nothing of the repetitions themselves.

bool CPossessiveElxT::Match(CContext& ctx) const {
  const int position = ctx.position;
  const size_t stack_size = ctx.stack.size();
  const size_t captures = ctx.captures.size();
  if (!CGreedyElxT::Match(ctx)) return false;
  // Drops the greedy records, so nothing inside can be backtracked into; only the restore point
  // stays.
  ctx.stack.Cut(stack_size);
  ctx.stack.Push(position);
  ctx.stack.Push(static_cast<int>(captures));
  return true;
}

bool CPossessiveElxT::MatchNext(CContext& ctx) const {
  // Pops the capture size and then the position, the reverse of Match's pushes, and fails because
  // no alternative exists.
  ctx.CutCaptures(static_cast<size_t>(ctx.stack.Pop()));
  ctx.position = ctx.stack.Pop();
  return false;
}

}  // namespace regex
