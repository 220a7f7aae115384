/*
 * Wraps file-system calls by name. Routines taking a script path map it with ToHostPath and fail
 * when it cannot be mapped; host-path routines pass the path straight to POSIX or std::filesystem
 * calls. Whole-file reads open through OpenHostFd and hand the descriptor to ReadRegularFile.
 * Replacing a file writes a temporary beside the target, then renames it over the target. No state
 * is kept between calls.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_read.h"
#include "platform/host_path.h"

namespace platform {
namespace {

constexpr const char* kTempSuffix = ".tmp";

// True only for a regular file of size zero; a failing fstat counts as not empty, so the caller
// falls back to ReadRegularFile.
bool IsEmptyRegular(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal that interrupts the write before any byte went out is retried; a zero-byte write or
    // any other error stops with false, and earlier bytes stay written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

FileBytes ReadScriptFile(std::string_view script_path, int64_t max_bytes, size_t chunk,
                         EmptyFile empty) {
  FileBytes read;
  // O_NONBLOCK keeps the open from waiting on a fifo that has no writer.
  const int fd = OpenHostFd(script_path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return read;
  read.opened = true;
  // Only with kGivesEmpty does a zero-byte regular file give an empty string; otherwise
  // ReadRegularFile decides, so opened can be true while bytes stays nullopt.
  if (empty == EmptyFile::kGivesEmpty && IsEmptyRegular(fd)) {
    read.bytes.emplace();
  } else {
    read.bytes = ReadRegularFile(fd, max_bytes, chunk);
  }
  ::close(fd);
  return read;
}

bool ReplaceHostFile(const std::string& host_path, std::string_view bytes) {
  // For "a/b.cfg" the temporary is "a/b.cfg.tmp"; a file already there is truncated and reused.
  const std::string temp = host_path + kTempSuffix;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  // close runs even after a failed write, so the descriptor is not leaked; a failing close also
  // fails the replace.
  ok = (::close(fd) == 0) && ok;
  // rename swaps the new file in as one step; on any failure the temporary is unlinked and the old
  // file at host_path is left as it was.
  if (!ok || !RenameHostFile(temp, host_path)) {
    RemoveHostFile(temp);
    return false;
  }
  return true;
}

FILE* OpenFileAtHostPath(const std::string& host_path, const char* mode) {
  // The glibc mode flag 'e' opens with O_CLOEXEC, so "rb" becomes "rbe".
  const std::string close_on_exec = std::string(mode) + 'e';
  return ::fopen(host_path.c_str(), close_on_exec.c_str());
}

FILE* OpenScriptFileForUpdate(std::string_view script_path, bool keep) {
  // Without keep, O_TRUNC empties an existing file; with keep its bytes remain and the stream
  // starts at offset zero.
  const int fd = OpenHostFd(script_path, O_RDWR | O_CREAT | (keep ? 0 : O_TRUNC));
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "r+b");
  // When fdopen fails nothing owns fd, so it is closed here; on success the FILE owns it and
  // fclose closes both.
  if (file == nullptr) ::close(fd);
  return file;
}

bool RemoveScriptFile(std::string_view script_path) {
  const std::optional<std::string> host = ToHostPath(script_path);
  return host && RemoveHostFile(*host);
}

bool RemoveHostFile(const std::string& host_path) { return ::unlink(host_path.c_str()) == 0; }

bool RenameHostFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CopyHostFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  // Errors go to ec instead of throwing, and copy_file then returns false.
  return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                    ec);
}

bool SameHostFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SameScriptFile(std::string_view a, std::string_view b) {
  const std::optional<std::string> host_a = ToHostPath(a);
  const std::optional<std::string> host_b = ToHostPath(b);
  return host_a && host_b && SameHostFile(*host_a, *host_b);
}

bool HostFolderExists(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostFileExists(const std::string& host_path) {
  std::error_code ec;
  // exists follows links, so a broken symbolic link reads as missing; errors give false instead of
  // throwing.
  return std::filesystem::exists(host_path, ec);
}

std::optional<uint64_t> HostFileSize(const std::string& host_path) {
  std::error_code ec;
  // file_size fails for folders and other non-regular targets, and ec turns that into nullopt.
  const uintmax_t size = std::filesystem::file_size(host_path, ec);
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(size);
}

bool ChangeDirectory(const std::string& host_folder) { return ::chdir(host_folder.c_str()) == 0; }

std::optional<int64_t> ScriptFileModified(std::string_view script_path) {
  const std::optional<std::string> host = ToHostPath(script_path);
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  // Whole seconds only: two changes within one second give the same value.
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

std::optional<int64_t> ScriptFileModifiedNanos(std::string_view script_path) {
  constexpr int64_t kNanosPerSecond = 1000000000;
  const std::optional<std::string> host = ToHostPath(script_path);
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  // For example, 1 s and 500 ns give 1000000500; an int64 of nanoseconds lasts until about the
  // year 2262.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * kNanosPerSecond + st.st_mtim.tv_nsec;
}

bool ScriptFileExists(std::string_view script_path) {
  // Rests on stat succeeding, which follows links, so a dangling link reads as absent.
  return ScriptFileModified(script_path).has_value();
}

}  // namespace platform
