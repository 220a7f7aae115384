#include "platform/library_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/unique_fd.h"

namespace platform {
namespace {

// The longest name of a memory file (the kernel's limit less "memfd:").
constexpr size_t kCopyNameBytes = 249;
constexpr unsigned kSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

FileIdentity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
          int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
}

// The path the open descriptor names (its link followed), for the copy's
// name as /proc/<pid>/maps shows it; host_path when it cannot be read.
std::string OpenedPath(int fd, const std::string& host_path) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return host_path;
  return std::string(target, static_cast<size_t>(n));
}

// Copies size bytes of from into to; false (errno set) when fewer came.
bool CopyBytes(int from, int to, off_t size) {
  off_t offset = 0;
  while (offset < size) {
    const ssize_t n = ::sendfile(to, from, &offset, static_cast<size_t>(size - offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // the file shrank while it was read
      return false;
    }
  }
  return true;
}

std::string Failed(const std::string& host_path, const char* why) { return host_path + ": " + why; }

}  // namespace

LibraryFile LibraryFile::CopyOf(const std::string& host_path, std::string* error) {
  LibraryFile none(host_path, -1, false);
  // Not blocking: a FIFO named as a library must not hold the line.
  UniqueFd source(::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat before;
  if (source.get() < 0 || ::fstat(source.get(), &before) != 0) {
    *error = Failed(host_path, std::strerror(errno));
    return none;
  }
  if (!S_ISREG(before.st_mode)) {
    *error = Failed(host_path, "not a regular file");
    return none;
  }
  if (before.st_size > kLibraryFileMaxBytes) {
    *error = Failed(host_path, "larger than a library may be");
    return none;
  }
  const std::string name = OpenedPath(source.get(), host_path).substr(0, kCopyNameBytes);
  LibraryFile file(host_path, ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING), false);
  struct stat after;
  if (file.fd_ < 0 || !CopyBytes(source.get(), file.fd_, before.st_size) ||
      ::fcntl(file.fd_, F_ADD_SEALS, kSeals) != 0 || ::fstat(source.get(), &after) != 0) {
    *error = Failed(host_path, std::strerror(errno));
    return none;
  }
  // A file written while it was copied has no identity: no earlier
  // trial of it counts.
  if (IdentityOf(before) == IdentityOf(after)) file.identity_ = IdentityOf(before);
  return file;
}

LibraryFile LibraryFile::Searched(std::string name) {
  return LibraryFile(std::move(name), -1, true);
}

LibraryFile::LibraryFile(LibraryFile&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      searched_(other.searched_),
      identity_(other.identity_) {}

LibraryFile& LibraryFile::operator=(LibraryFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    name_ = std::move(other.name_);
    fd_ = std::exchange(other.fd_, -1);
    searched_ = other.searched_;
    identity_ = other.identity_;
  }
  return *this;
}

LibraryFile::~LibraryFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string LibraryFile::LoadName() const {
  return fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : name_;
}

int LibraryFile::ReleaseFd() { return std::exchange(fd_, -1); }

}  // namespace platform
