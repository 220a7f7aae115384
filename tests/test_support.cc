/*
 * Implements the shared test helpers: scoped objects that create and remove a temporary folder,
 * set and restore an environment variable or the working directory, and lower and restore the
 * descriptor limit; whole-file I/O; polling waits; a free loopback port; and the choice of which
 * build's program folders the tests start. Each scoped object saves the old state in its
 * constructor and puts it back in its destructor, so nested ones unwind in reverse order.
 */
#include "tests/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/test_paths.h"

namespace testing_support {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable buffer; an
  // empty TMPDIR counts as unset.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/vttel-test-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = File(name);
  WriteFile(path, bytes);
  return path;
}

ScopedEnv::ScopedEnv(const std::string& name, std::optional<std::string> value) : name_(name) {
  // A variable that was unset before is unset again by the destructor, not set to an empty text.
  if (const char* old = getenv(name.c_str())) old_ = old;
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedChdir::ScopedChdir(const std::string& dir) {
  // The old folder is read before the change; if the change throws, the object never exists and
  // nothing is restored.
  old_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
}

ScopedChdir::~ScopedChdir() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // After the deadline, done() is asked once more, so a condition met during the last sleep
    // still counts as success.
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool WaitGrowth(const std::function<uint64_t()>& count, uint64_t n,
                std::chrono::milliseconds limit) {
  const uint64_t from = count();
  // The baseline is read once, at the call: with count() at 10 and n 3, the wait ends once count()
  // reaches 13.
  return WaitUntil([&] { return count() >= from + n; }, limit);
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  // Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one; on
  // any failure the port stays 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  // The port is free again once the socket closes, so another process may take it before the test
  // binds it.
  close(fd);
  return port;
}

DescriptorSqueeze::DescriptorSqueeze(int headroom) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  saved_soft_ = limit.rlim_cur;
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  // If the highest open descriptor is 9, the default headroom of 256 gives a limit of 265.
  limit_ = highest + headroom;
  limit.rlim_cur = static_cast<rlim_t>(limit_);
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

DescriptorSqueeze::~DescriptorSqueeze() {
  Release();
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(saved_soft_);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void DescriptorSqueeze::FillTo(int free) {
  taken_.reserve(static_cast<size_t>(limit_));
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // With limit 265 and free 5, descriptors up to 259 are kept and the first one at 260 or above
    // is closed again; with free 0 the loop runs until open fails.
    if (free > 0 && fd >= limit_ - free) {
      ::close(fd);
      return;
    }
    taken_.push_back(fd);
  }
}

void DescriptorSqueeze::Release() {
  for (int fd : taken_) ::close(fd);
  taken_.clear();
}

}  // namespace testing_support

namespace test_paths {
namespace {

// The folder of the build that VTTEL_TEST_PROGRAMS names, or own when the
// variable is unset.
std::string ProgramsFolder(const char* own, const char* folder) {
  const char* build = getenv("VTTEL_TEST_PROGRAMS");
  // An empty VTTEL_TEST_PROGRAMS counts as unset.
  if (build == nullptr || *build == '\0') return own;
  return std::string(build) + "/" + folder;
}

}  // namespace

const char* ToolsDir() {
  // The static is built on the first call only, so a later change to VTTEL_TEST_PROGRAMS has no
  // effect, and the returned pointer stays valid for the whole run.
  static const std::string dir = ProgramsFolder(kToolsDir, "tools");
  return dir.c_str();
}

const char* ProgramDir() {
  static const std::string dir = ProgramsFolder(kProgramDir, "vttel");
  return dir.c_str();
}

}  // namespace test_paths
