// One file that a library load may take, as both its trial load
// (library_trial.h) and the process read it: a sealed private copy of the
// file (a memory file that no one, the trial program included, can write,
// grow or shrink), made from one open of its path. A link switched or a
// file rewritten after that open changes nothing of what is tried and
// loaded: the bytes the trial loaded are the bytes the process loads.
// A bare name, which the loader looks for along its own search (the
// system's libraries), is no file of ours and is taken by name.
//
// The copy is loaded through its descriptor's name (LoadName), which the
// loader keeps as the library's name: the descriptor must stay open while
// the library is loaded (shared_library.cc keeps it), so that no other
// file takes that name in the meantime.
//
// Thread rules: one owner at a time.
#ifndef VTTEL_PLATFORM_LIBRARY_FILE_H_
#define VTTEL_PLATFORM_LIBRARY_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The largest library file copied; a larger one is refused.
inline constexpr off_t kLibraryFileMaxBytes = off_t{256} << 20;

// A file as a copy remembers it: what a rewrite changes and no one can put
// back by hand (the change time moves with every write, every touch and
// every rename, and nothing sets it but the clock).
struct FileIdentity {
  bool operator==(const FileIdentity&) const = default;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
};

class LibraryFile {
 public:
  // The file at host_path (a link followed once) copied; a file with no
  // copy (valid() false, *error says why) when it cannot be opened or
  // read, is no regular file or is larger than kLibraryFileMaxBytes.
  static LibraryFile CopyOf(const std::string& host_path, std::string* error);
  // A bare name for the loader's own search.
  static LibraryFile Searched(std::string name);

  LibraryFile(LibraryFile&& other) noexcept;
  LibraryFile& operator=(LibraryFile&& other) noexcept;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  ~LibraryFile();

  // A copy was made, or the name is for the loader's search.
  bool valid() const { return fd_ >= 0 || searched_; }
  // The host path or the bare name given.
  const std::string& name() const { return name_; }
  // The sealed copy, or -1 (a searched name, or no copy).
  int fd() const { return fd_; }
  // The file copied, when it did not change while it was copied.
  const std::optional<FileIdentity>& identity() const { return identity_; }
  // The name to hand the loader: the copy's descriptor in /proc/self/fd,
  // or the searched name.
  std::string LoadName() const;
  // Hands the copy's descriptor over (to whoever keeps it while the
  // library is loaded); -1 for a searched name.
  int ReleaseFd();

 private:
  LibraryFile(std::string name, int fd, bool searched)
      : name_(std::move(name)), fd_(fd), searched_(searched) {}

  std::string name_;
  int fd_ = -1;
  bool searched_ = false;
  std::optional<FileIdentity> identity_;
};

}  // namespace platform

#endif  // VTTEL_PLATFORM_LIBRARY_FILE_H_
