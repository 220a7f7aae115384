/*
 * Holds the message record and the locked queue used by the message, ACD and inter-line
 * statements. TagMsgFields is one message: sender, type, fields, and count, the number of fields
 * in use. TagMsgList keeps owned copies under mu_, in arrival order, or ordered by the keys set
 * through SetOrderBy. Sends copy a message in. Takes copy the first match into the caller's record
 * and erase it. Reads copy without removing. With keys, sorted_ false makes the next Send or
 * WriteMsg sort in full; otherwise each insert or changed message is placed by binary search.
 */
#include "services/interline/msg_list.h"

#include <algorithm>
#include <iterator>

#include "frame/settings.h"

namespace services {

using engine::TagVar;

namespace {

// The selectors of ReadMsg and WriteMsg.
constexpr int32_t kReadFirst = -1;
constexpr int32_t kReadByType = -2;

bool Same(const TagVar& a, const TagVar& b) { return TagVar::Equals(a, b) != 0; }

void GiveBack(TagVar& v) {
  if (v.kind == engine::kVarMap) v.ReleaseMap();
}

}  // namespace

// --- TagMsgFields -------------------------------------------------------------

TagMsgFields::~TagMsgFields() {
  GiveBack(type);
  for (TagVar& f : fields) GiveBack(f);
}

void TagMsgFields::CopyFrom(const TagMsgFields& from) {
  // A self-copy is skipped so Assign never reads a value it is overwriting. Only fields below the
  // source's count are copied; fields at or above it keep what this record held before.
  if (&from == this) return;
  count = from.count;
  sender = from.sender;
  type.Assign(from.type);
  for (int32_t i = 0; i < from.count; ++i) fields[i].Assign(from.fields[i]);
}

// Out-of-range counts are clamped, not refused: -3 becomes 0, and anything above kMsgFields
// becomes kMsgFields.
void TagMsgFields::SetCount(int32_t n) { count = std::clamp(n, 0, kMsgFields); }

// SetField and GetField accept any index below kMsgFields whatever count is, unlike FieldMatches,
// which ignores fields at or above count.
bool TagMsgFields::SetField(int32_t i, const TagVar& value) {
  if (i < 0 || i >= kMsgFields) return false;
  fields[i].Assign(value);
  return true;
}

bool TagMsgFields::GetField(int32_t i, TagVar& out) const {
  if (i < 0 || i >= kMsgFields) return false;
  out.Assign(fields[i]);
  return true;
}

bool TagMsgFields::FieldMatches(int32_t i, const TagVar& value) const {
  return i >= 0 && i < count && Same(fields[i], value);
}

bool TagMsgFields::TypeMatches(const TagVar& value) const { return Same(type, value); }

// --- TagMsgList: order --------------------------------------------------------

bool TagMsgList::Before(const TagMsgFields& a, const TagMsgFields& b) const {
  // Keys are compared in the order they were added, and the first column where the two differ
  // decides, so a later key only breaks ties of earlier ones. Equal on every key gives false,
  // which keeps equals in their existing order under the stable sort and the bounds searches.
  for (const TagOrderCol& key : keys_) {
    const TagVar& va = a.Column(key.column);
    const TagVar& vb = b.Column(key.column);
    if (Same(va, vb)) continue;
    return (key.descending ? TagVar::Greater(va, vb) : TagVar::Less(va, vb)) != 0;
  }
  return false;
}

void TagMsgList::SortIfStale() {
  if (sorted_) return;
  // With no keys, Before is false for every pair, so the stable sort leaves arrival order as it
  // is.
  std::stable_sort(messages_.begin(), messages_.end(),
                   [this](const Message& a, const Message& b)
                       REQUIRES(mu_) { return Before(*a, *b); });
  sorted_ = true;
}

void TagMsgList::Reposition(size_t index) {
  // Without keys a changed message stays where it is.
  if (keys_.empty()) return;
  Message moved = std::move(messages_[index]);
  messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(index));
  // Among its equals the message keeps its place: behind those that stood
  // before it, ahead of those that stood behind it.
  const auto lo = std::lower_bound(messages_.begin(), messages_.end(), moved,
                                   [this](const Message& e, const Message& m)
                                       REQUIRES(mu_) { return Before(*e, *m); });
  const auto hi = std::upper_bound(lo, messages_.end(), moved,
                                   [this](const Message& m, const Message& e)
                                       REQUIRES(mu_) { return Before(*m, *e); });
  // The old index is clamped into the run of equals. Example: keys on field 1 ascending, values
  // 1,3,3,5. If the 5 at index 3 becomes 3, then after the erase lo=1, hi=3, at=3, and it goes
  // behind both 3s. If the 1 at index 0 becomes 3, then lo=0, hi=2, at=0, and it goes ahead of
  // them.
  const auto at = messages_.begin() + static_cast<std::ptrdiff_t>(index);
  messages_.insert(std::clamp(at, lo, hi), std::move(moved));
}

int32_t TagMsgList::SetOrderBy(int32_t column, int32_t direction) {
  // Column kMsgTypeColumn orders by type and 0..kMsgFields-1 by that field. Any other column gives
  // -1 before the lock is taken.
  if (column < kMsgTypeColumn || column >= kMsgFields) return -1;
  platform::MutexLock lock(mu_);
  auto key = std::find_if(keys_.begin(), keys_.end(),
                          [column](const TagOrderCol& k) { return k.column == column; });
  // A direction of 0 means ascending, a positive one descending, and a negative one removes the
  // column's key.
  if (direction >= 0) {
    const uint8_t descending = direction != 0 ? 1 : 0;
    if (key == keys_.end()) {
      keys_.push_back({column, descending});
      // A new or flipped key only marks the list stale; it is sorted on the next Send or WriteMsg.
      sorted_ = false;
    } else if (key->descending != descending) {
      key->descending = descending;
      sorted_ = false;
    }
  } else if (key != keys_.end()) {
    keys_.erase(key);
    // With keys left the list is re-sorted later. With none left the current order simply stays;
    // it does not return to arrival order.
    sorted_ = keys_.empty();
  }
  return 0;
}

// --- TagMsgList: sending and receiving ----------------------------------------

int32_t TagMsgList::Send(const TagMsgFields& message) {
  auto copy = std::make_unique<TagMsgFields>();
  copy->CopyFrom(message);
  // A limit of 0 means no limit. The test is on the size before the insert, so with a limit of 100
  // a 101st message is still admitted and the 102nd is refused. A refused send gives 0; otherwise
  // the result is the new size.
  const uint32_t limit = frame::GetSettings().max_msg_num.load(std::memory_order_relaxed);
  platform::MutexLock lock(mu_);
  const size_t n = messages_.size();
  if (limit != 0 && n > limit) return 0;
  // Appending and then calling SortIfStale covers both cases: with no keys the message keeps
  // arrival order, and a stale list gets a full sort that also places the new message.
  if (keys_.empty() || !sorted_) {
    messages_.push_back(std::move(copy));
    SortIfStale();
  } else {
    // Behind its equals: where a stable sort of the list with the new
    // message appended puts it.
    const auto at = std::upper_bound(messages_.begin(), messages_.end(), copy,
                                     [this](const Message& m, const Message& e)
                                         REQUIRES(mu_) { return Before(*m, *e); });
    messages_.insert(at, std::move(copy));
  }
  return static_cast<int32_t>(n + 1);
}

template <typename Match>
bool TagMsgList::TakeFirst(Match match, TagMsgFields& out) {
  platform::MutexLock lock(mu_);
  const auto it =
      std::find_if(messages_.begin(), messages_.end(), [&](const Message& m) { return match(*m); });
  // The match is found, copied and erased under one lock, so two lines taking from the same queue
  // never get the same message.
  if (it == messages_.end()) return false;
  out.CopyFrom(**it);
  messages_.erase(it);
  return true;
}

bool TagMsgList::Recv(TagMsgFields& out) {
  return TakeFirst([](const TagMsgFields&) { return true; }, out);
}

bool TagMsgList::RecvForType(const TagVar& value, TagMsgFields& out) {
  return TakeFirst([&](const TagMsgFields& m) { return m.TypeMatches(value); }, out);
}

bool TagMsgList::RecvForField(int32_t i, const TagVar& value, TagMsgFields& out) {
  return TakeFirst([&](const TagMsgFields& m) { return m.FieldMatches(i, value); }, out);
}

bool TagMsgList::RecvFor2Field(int32_t index1, const TagVar& value1, int32_t or_flag,
                               int32_t index2, const TagVar& value2, TagMsgFields& out) {
  return TakeFirst(
      [&](const TagMsgFields& m) {
        // An index at or above the message's count fails the whole match, even when or_flag would
        // accept the other field alone.
        if (index1 >= m.count || index2 >= m.count) return false;
        const bool first = Same(m.Column(index1), value1);
        const bool second = Same(m.Column(index2), value2);
        return or_flag != 0 ? first || second : first && second;
      },
      out);
}

TagMsgList::Queue::iterator TagMsgList::FindForRead(int32_t selector, const TagVar& value) {
  return std::find_if(messages_.begin(), messages_.end(), [&](const Message& m) {
    // kReadFirst matches the first message and kReadByType matches the type. Any other selector is
    // a field index, so a negative one or one at or above count finds nothing.
    if (selector == kReadFirst) return true;
    if (selector == kReadByType) return m->TypeMatches(value);
    return m->FieldMatches(selector, value);
  });
}

bool TagMsgList::ReadMsg(int32_t selector, const TagVar& value, TagMsgFields& out) {
  platform::MutexLock lock(mu_);
  const auto it = FindForRead(selector, value);
  if (it == messages_.end()) return false;
  out.CopyFrom(**it);
  return true;
}

int32_t TagMsgList::WriteMsg(int32_t selector, const TagVar& value, int32_t j,
                             const TagVar& new_value) {
  platform::MutexLock lock(mu_);
  const auto it = FindForRead(selector, value);
  const bool found = it != messages_.end();
  bool changed = false;
  if (found) {
    TagMsgFields& m = **it;
    // A negative j writes the type and a j below count writes a field. A j at or above count still
    // finds the message (result 1) but changes nothing.
    if (j < 0) {
      m.type.Assign(new_value);
      changed = true;
    } else if (j < m.count) {
      m.fields[j].Assign(new_value);
      changed = true;
    }
  }
  // A stale list is sorted in full whether or not anything changed. Otherwise only the changed
  // message is moved, which keeps the rest in order.
  if (!sorted_) {
    SortIfStale();
  } else if (changed) {
    Reposition(static_cast<size_t>(it - messages_.begin()));
  }
  return found ? 1 : 0;
}

// --- TagMsgList: reading many -------------------------------------------------

int32_t TagMsgList::ReadFor(int32_t i, const TagVar& value, int32_t j, std::string* text) {
  platform::MutexLock lock(mu_);
  text->clear();
  int32_t matched = 0;
  std::string piece;
  for (const Message& m : messages_) {
    // kMsgTypeColumn matches on the type and a field below the message's count on that field. Any
    // other i matches every message.
    const bool match = i == kMsgTypeColumn      ? m->TypeMatches(value)
                       : i >= 0 && i < m->count ? m->FieldMatches(i, value)
                                                : true;
    if (!match) continue;
    if (j == kMsgTypeColumn) {
      m->type.ToText(piece);
    } else if (j >= 0 && j < m->count) {
      m->fields[j].ToText(piece);
    } else {
      piece.clear();
    }
    // A piece that would bring the text to kReadForTextLimit or beyond is left out along with its
    // comma, yet still counted. Later shorter pieces can still go in, so the result counts every
    // match even when the text lists fewer.
    if (text->size() + piece.size() < kReadForTextLimit) {
      if (matched > 0) text->push_back(',');
      text->append(piece);
    }
    ++matched;
  }
  return matched;
}

template <typename Match>
int32_t TagMsgList::RemoveAll(Match match) {
  platform::MutexLock lock(mu_);
  // The result is the number removed: 0 on an empty queue or when nothing matches.
  const size_t before = messages_.size();
  std::erase_if(messages_, [&](const Message& m) { return match(*m); });
  return static_cast<int32_t>(before - messages_.size());
}

template <typename Match>
int32_t TagMsgList::CountAll(Match match) {
  platform::MutexLock lock(mu_);
  return static_cast<int32_t>(std::count_if(messages_.begin(), messages_.end(),
                                            [&](const Message& m) { return match(*m); }));
}

int32_t TagMsgList::Clear() {
  return RemoveAll([](const TagMsgFields&) { return true; });
}

int32_t TagMsgList::ClearFrom(int32_t sender) {
  return RemoveAll([sender](const TagMsgFields& m) { return m.sender == sender; });
}

int32_t TagMsgList::ClearForType(const TagVar& value) {
  return RemoveAll([&](const TagMsgFields& m) { return m.TypeMatches(value); });
}

int32_t TagMsgList::ClearForField(int32_t i, const TagVar& value) {
  return RemoveAll([&](const TagMsgFields& m) { return m.FieldMatches(i, value); });
}

int32_t TagMsgList::GetMsgNum() {
  platform::MutexLock lock(mu_);
  return static_cast<int32_t>(messages_.size());
}

int32_t TagMsgList::CountForType(const TagVar& value) {
  return CountAll([&](const TagMsgFields& m) { return m.TypeMatches(value); });
}

int32_t TagMsgList::CountForField(int32_t i, const TagVar& value) {
  return CountAll([&](const TagMsgFields& m) { return m.FieldMatches(i, value); });
}

int32_t TagMsgList::CountMsg(int32_t i, TagVar& dictionary) {
  platform::MutexLock lock(mu_);
  int32_t started = 0;
  for (const Message& m : messages_) {
    // A non-negative i at or above a message's count skips that message.
    if (i >= 0 && i >= m->count) continue;
    const TagVar& key = m->Column(i);
    const TagVar* seen = dictionary.GetElement(key);
    // An integer entry is incremented. Any other entry is set to 1 and counted as started.
    // Example: fields a, b, a, with no integers stored under them, give a:2 and b:1 and return 2.
    if (seen->kind == engine::kVarInt) {
      // Script integers wrap as two's complement.
      const auto next = static_cast<int32_t>(static_cast<uint32_t>(seen->intValue) + 1u);
      dictionary.Element(key)->AssignInt(next);
    } else {
      dictionary.Element(key)->AssignInt(1);
      ++started;
    }
  }
  return started;
}

}  // namespace services
