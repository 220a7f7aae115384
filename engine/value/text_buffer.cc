/*
 * Implements TextBuffer's storage handling: Reserve and Room grow the storage, Append copies bytes
 * into it, Consume shifts the remaining bytes to the front, and TakeStorageOf and MoveInto pass
 * storage between the buffer and a TagVar's text.
 */
#include "engine/value/text_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/value/tag_var.h"

namespace engine {

void TextBuffer::Reserve(size_t n) {
  if (n <= capacity_) return;
  // With no bytes to keep, new storage rather than realloc's copy of the old.
  if (size_ == 0) Free();
  data_ = data_ == nullptr ? AllocateText(n) : ReallocateText(data_, n);
  capacity_ = n;
}

char* TextBuffer::Room(size_t n) {
  // Growth is at least by half. For example, capacity 100, size 90 and n 20 reserve max(110, 150),
  // which is 150.
  if (n > capacity_ - size_) Reserve(std::max(size_ + n, capacity_ + capacity_ / 2));
  return data_ + size_;
}

void TextBuffer::Consume(size_t n) {
  n = std::min(n, size_);
  // The two ranges overlap, so memmove is needed here.
  if (n < size_) std::memmove(data_, data_ + n, size_ - n);
  size_ -= n;
}

void TextBuffer::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
  Commit(bytes.size());
}

void TextBuffer::Free() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void TextBuffer::TakeStorageOf(TagVar* v) {
  if (v->readOnly || v->TextCapacity() <= capacity_) return;
  const size_t capacity = v->TextCapacity();
  Free();
  data_ = v->ReleaseText();
  capacity_ = capacity;
}

bool TextBuffer::MoveInto(TagVar* v) {
  // With no storage, v gets the empty string instead.
  if (data_ == nullptr) return v->SetBytes("", 0) != nullptr;
  // On failure nothing is cleared, so the buffer still owns its storage.
  if (!v->AdoptString(data_, size_)) return false;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return true;
}

void TextBuffer::swap(TextBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

}  // namespace engine
