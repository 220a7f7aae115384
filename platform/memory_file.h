// A file in memory (memfd) that a child process writes as its standard
// output, read back through a read-only mapping: its pages are shared with
// the writer, not copied through a pipe.
//
// MemoryFile owns its descriptor (close-on-exec) and, once mapped, the
// mapping; bytes() stays valid until the object dies or is made again.
// Not thread-safe: one owner at a time.
#ifndef VTTEL_PLATFORM_MEMORY_FILE_H_
#define VTTEL_PLATFORM_MEMORY_FILE_H_

#include <cstddef>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

class MemoryFile {
 public:
  MemoryFile() = default;
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Makes a new, empty file (name is what /proc shows of it), dropping
  // any earlier one; false (errno set) when none could be made.
  bool Create(const char* name);
  // The file's descriptor; -1 before Create.
  int fd() const { return fd_.get(); }
  // Maps the whole file as it is now, read-only, its pages entered at once;
  // false (errno set) on failure. An empty file gives an empty view.
  bool Map();
  // What the file held when it was mapped (empty before).
  std::string_view bytes() const { return {static_cast<const char*>(map_), size_}; }

 private:
  void Unmap();

  UniqueFd fd_;
  void* map_ = nullptr;
  size_t size_ = 0;
};

}  // namespace platform

#endif  // VTTEL_PLATFORM_MEMORY_FILE_H_
