/*
 * Keeps one map's integer keys in two stores: calloc'd segments of MapCells indexed directly by
 * key, and an ordered tree for every other key. Writes reach a cell through InsertCell, which
 * grows the dense range one segment at a time when MayGrowFor allows it; otherwise callers fall
 * back to TreeElement. Find and GetOrInsert promote a dense cell to its full form before handing
 * out a pointer. Erase and clear report the handles of map elements instead of releasing them.
 * denseCount_ counts present dense cells, which lets clear stop at the last one.
 */
#include "engine/value/map_int_keys.h"

#include <new>

#include "engine/value/data_room.h"
#include "platform/memory_reserve.h"

namespace engine {

bool MapIntKeys::MayGrowFor(int32_t k) const {
  const size_t s = segments_.size();
  // Only the segment right after the last one may be added. With one segment (limit 8), key 10
  // gives bit_width(10 / 8) = 1 and qualifies, while key 16 falls in segment 2 and does not.
  if (k < 0 || s >= kMaxSegments || SegmentOf(k) != s) return false;
  // At least half the dense keys must be present; at limit 8 that takes 4.
  if (denseCount_ * 2 < static_cast<size_t>(denseLimit_)) return false;
  auto in_tree = tree_.lower_bound(denseLimit_);
  // A tree key inside the new segment's range would be hidden behind its absent cell once that
  // range turns dense, so any such key blocks growth.
  return in_tree == tree_.end() || in_tree->first >= SegmentEnd(s);
}

void MapIntKeys::AddSegment() {
  const size_t s = segments_.size();
  const int32_t end = SegmentEnd(s);
  const size_t keys = static_cast<size_t>(end - denseLimit_);
  // Both vectors are reserved before allocating, so the push_back after calloc cannot throw and a
  // failure leaves the keys as they were.
  segments_.reserve(s + 1);
  keyedBases_.reserve(s + 1);
  // Zeroed cells are absent keys; the allocator maps a large segment
  // fresh, so its pages are touched only as keys arrive.
  auto* cells = static_cast<MapCell*>(std::calloc(keys, sizeof(MapCell)));
  if (cells == nullptr) {
    platform::ReleaseMemoryReserve();
    throw std::bad_alloc();
  }
  segments_.emplace_back(cells);
  // For segment 2 (keys 16-31) the base is cells less 16 cells, so Cell(20) lands on cells[4].
  keyedBases_.push_back(reinterpret_cast<uintptr_t>(cells) -
                        static_cast<uintptr_t>(SegmentStart(s)) * sizeof(MapCell));
  denseLimit_ = end;
}

MapCell* MapIntKeys::InsertCell(int32_t k) {
  if (!Dense(k)) {
    if (!MayGrowFor(k)) return nullptr;
    // The room checks run before anything changes, so a throw from them leaves the map untouched.
    CheckScriptDataRoom();
    AddSegment();
    if (!Dense(k)) return nullptr;
  }
  MapCell& cell = Cell(k);
  if (!cell.present()) {
    CheckScriptDataRoom();
    cell.Insert();
    ++denseCount_;
  }
  return &cell;
}

TagVar& MapIntKeys::TreeElement(int32_t k) {
  // One walk: the place found is where a new key goes.
  auto it = tree_.lower_bound(k);
  if (it == tree_.end() || it->first != k) {
    CheckScriptDataRoom();
    it = tree_.emplace_hint(it, k, TagVar());
  }
  return it->second;
}

TagVar* MapIntKeys::Find(int32_t k) {
  if (Dense(k)) {
    MapCell& cell = Cell(k);
    // The pointer handed out must stay valid as a TagVar, so a present compact element is promoted
    // first.
    return cell.present() ? cell.Promote() : nullptr;
  }
  auto it = tree_.find(k);
  return it == tree_.end() ? nullptr : &it->second;
}

TagVar* MapIntKeys::GetOrInsert(int32_t k) {
  MapCell* cell = CellToWrite(k);
  return cell != nullptr ? cell->Promote() : &TreeElement(k);
}

const TagVar* MapIntKeys::PeekTree(int32_t k) const {
  auto it = tree_.find(k);
  return it == tree_.end() ? nullptr : &it->second;
}

bool MapIntKeys::Erase(int32_t k, int32_t* released) {
  if (Dense(k)) {
    MapCell& cell = Cell(k);
    if (!cell.present()) return false;
    // released is written only for a map element; TagMapItem::Erase zeroes it beforehand.
    if (int32_t h = cell.HeldMap()) *released = h;
    cell.Destroy();
    --denseCount_;
    return true;
  }
  auto it = tree_.find(k);
  if (it == tree_.end()) return false;
  if (it->second.kind == kVarMap) *released = it->second.mapHandle;
  tree_.erase(it);
  return true;
}

bool MapIntKeys::IsCompact(int32_t k) const {
  return Dense(k) && Cell(k).present() && !Cell(k).full();
}

void MapIntKeys::clear(std::vector<int32_t>* held) {
  // Segment by segment (no per-key segment lookup), up to the last dense
  // key (the pages past it were never touched).
  size_t left = denseCount_;
  for (size_t s = 0; s < segments_.size() && left != 0; ++s) {
    MapCell* segment = segments_[s].get();
    const int32_t cells = SegmentEnd(s) - SegmentStart(s);
    for (int32_t i = 0; i < cells && left != 0; ++i) {
      MapCell& cell = segment[i];
      if (!cell.present()) continue;
      --left;
      if (held != nullptr) {
        if (int32_t h = cell.HeldMap()) held->push_back(h);
      }
      cell.Destroy();
    }
  }
  if (held != nullptr) {
    for (const auto& [k, v] : tree_) {
      if (v.kind == kVarMap) held->push_back(v.mapHandle);
    }
  }
  segments_.clear();
  keyedBases_.clear();
  // With the limit back at 0, the next dense key builds the segments again from segment 0.
  denseLimit_ = 0;
  denseCount_ = 0;
  tree_.clear();
}

}  // namespace engine
