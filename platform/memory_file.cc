/*
 * Holds an anonymous in-memory file and a read-only private mapping of it. Create makes the file,
 * Map maps its whole current size, and Create, Map and the destructor each drop any earlier
 * mapping first.
 */
#include "platform/memory_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace platform {

MemoryFile::~MemoryFile() { Unmap(); }

bool MemoryFile::Create(const char* name) {
  Unmap();
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  fd_.Reset(fd);
  return fd >= 0;
}

bool MemoryFile::Map() {
  Unmap();
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return false;
  // An empty file succeeds with no mapping and size zero, because mmap refuses a zero length.
  if (st.st_size == 0) return true;
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_.get(), 0);
  if (map == MAP_FAILED) return false;
  map_ = map;
  size_ = size;
  return true;
}

void MemoryFile::Unmap() {
  if (map_ != nullptr) ::munmap(map_, size_);
  map_ = nullptr;
  size_ = 0;
}

}  // namespace platform
