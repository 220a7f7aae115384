// OwnedList: a list of objects that the list owns, addressed by position as
// the script's lists are (statements, variables, functions, includes).
// at() answers null outside the list; count() is the number of entries (no
// count is kept beside the list). Iterating gives the raw pointers, which
// stay valid while the entry is in the list; taking an entry out (Truncate,
// RemoveIf, EraseObject) frees it. A position reads one pointer, as a plain
// vector of pointers does.
#ifndef VTTEL_ENGINE_VALUE_OWNED_LIST_H_
#define VTTEL_ENGINE_VALUE_OWNED_LIST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

template <typename T>
class OwnedList {
  using Items = std::vector<std::unique_ptr<T>>;

 public:
  // Walks the entries as raw pointers.
  class Iterator {
   public:
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    explicit Iterator(typename Items::const_iterator at) : at_(at) {}
    T* operator*() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    typename Items::const_iterator at_;
  };

  OwnedList() = default;
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;

  // The entry at i, or null when i is outside the list.
  T* at(int32_t i) const {
    return i >= 0 && i < count() ? items_[static_cast<size_t>(i)].get() : nullptr;
  }
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  bool empty() const { return items_.empty(); }
  // The last entry, or null for an empty list.
  T* back() const { return items_.empty() ? nullptr : items_.back().get(); }

  // Appends an entry (the list takes it); returns it.
  T* Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  // Frees the entries from position n on.
  void Truncate(int32_t n) {
    if (n < count()) items_.resize(static_cast<size_t>(std::max(n, 0)));
  }
  // Frees every entry for which pred(entry) holds, keeping the order of
  // the others; the number freed.
  template <typename Pred>
  int32_t RemoveIf(Pred pred) {
    const size_t before = items_.size();
    std::erase_if(items_, [&](const std::unique_ptr<T>& item) { return pred(item.get()); });
    return static_cast<int32_t>(before - items_.size());
  }
  // Frees the entry that is object, when the list holds it.
  void EraseObject(const T* object) {
    RemoveIf([object](const T* item) { return item == object; });
  }
  void Clear() { items_.clear(); }

  Iterator begin() const { return Iterator(items_.begin()); }
  Iterator end() const { return Iterator(items_.end()); }

 private:
  Items items_;
};

}  // namespace engine

#endif  // VTTEL_ENGINE_VALUE_OWNED_LIST_H_
