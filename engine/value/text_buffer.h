// TextBuffer: bytes received or built for a script value, in storage that
// grows without being zero-filled and always keeps room for a terminator,
// so that a value takes the storage as its text without a copy (MoveInto).
//
// The storage comes from AllocateText and ReallocateText (tag_var.h): the
// engine's check of room for script data applies, and a shortage throws
// std::bad_alloc. The buffer owns its storage until a value takes it.
//
// Thread rules: none kept; one owner at a time.
#ifndef VTTEL_ENGINE_VALUE_TEXT_BUFFER_H_
#define VTTEL_ENGINE_VALUE_TEXT_BUFFER_H_

#include <cstddef>
#include <string_view>

namespace engine {

class TagVar;

class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer() { Free(); }
  TextBuffer(TextBuffer&& other) noexcept { swap(other); }
  TextBuffer& operator=(TextBuffer&& other) noexcept {
    swap(other);
    return *this;
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // The bytes held (data() is null while there is no storage).
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(data_, size_); }
  // Bytes the storage holds before the terminator's place.
  size_t capacity() const { return capacity_; }

  // Forgets the bytes and keeps the storage.
  void clear() { size_ = 0; }
  // Keeps the first n bytes (n at most size()).
  void Truncate(size_t n) { size_ = n < size_ ? n : size_; }
  // Drops the first n bytes (n at most size()); the rest move to the front.
  void Consume(size_t n);
  // Makes the storage hold at least n bytes; a storage that grows holds
  // exactly n.
  void Reserve(size_t n);
  // Room for n more bytes after those held, the storage growing at least
  // by half when it must: where to write them. Commit(k) then makes k of
  // them (k at most n) part of the bytes held.
  char* Room(size_t n);
  void Commit(size_t k) { size_ += k; }
  void Append(std::string_view bytes);
  void Assign(std::string_view bytes) {
    clear();
    Append(bytes);
  }
  // Gives the storage back; the buffer is empty.
  void Free();
  // Takes the storage of v's text in place of this buffer's when it is
  // larger (the bytes held are dropped), v keeping the empty text
  // (TagVar::ReleaseText); a read-only v keeps its text.
  void TakeStorageOf(TagVar* v);
  // Makes the bytes the string of v, which takes the storage: true, and
  // the buffer is empty without storage. False when v is read-only or the
  // bytes are more than a string holds (the buffer keeps everything).
  bool MoveInto(TagVar* v);

  void swap(TextBuffer& other) noexcept;

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace engine

#endif  // VTTEL_ENGINE_VALUE_TEXT_BUFFER_H_
