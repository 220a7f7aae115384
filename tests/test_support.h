// Small helpers shared by the test binaries: a temporary folder removed at
// the end of the test, scoped environment variables and whole-file I/O.
#ifndef VTTEL_TESTS_TEST_SUPPORT_H_
#define VTTEL_TESTS_TEST_SUPPORT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;
  // Writes bytes into File(name) and returns that path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// Sets (or with nullopt unsets) an environment variable; restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the working directory for the life of the object.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string old_;
};

// Whole-file helpers; ReadFile returns nullopt when the file cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names in a folder, in no particular order (none when it is missing).
std::vector<std::string> FolderNames(const std::string& folder);

// How long WaitUntil waits by default: generous, since the suite runs on
// two loaded processors; only a test that is about to fail waits it out.
inline constexpr std::chrono::milliseconds kWaitLimit{20000};

// Polls done() every couple of milliseconds until it holds or limit has
// passed; returns done()'s last answer. Tests wait with it for what another
// thread or process does instead of sleeping a fixed time.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);
// WaitUntil count() has grown by n from its value at the call: for
// counters of work done elsewhere (a clock's ticks, a loop's passes).
bool WaitGrowth(const std::function<uint64_t()>& count, uint64_t n,
                std::chrono::milliseconds limit = kWaitLimit);

// A loopback TCP port nobody listens on at the moment of the call.
int FreeLoopbackPort();

// Runs the process short of descriptors: lowers the soft limit of
// descriptors to headroom above the highest one open, and FillTo takes
// descriptors until only the given number below the limit is free. The
// destructor closes them and restores the limit. One at a time, on the
// test's thread.
class DescriptorSqueeze {
 public:
  explicit DescriptorSqueeze(int headroom = 256);
  ~DescriptorSqueeze();
  DescriptorSqueeze(const DescriptorSqueeze&) = delete;
  DescriptorSqueeze& operator=(const DescriptorSqueeze&) = delete;

  int limit() const { return limit_; }
  // Opens descriptors until every number below limit() - free is taken
  // (free 0: until an open fails for want of one).
  void FillTo(int free);
  // Closes what FillTo opened (the limit stays lowered).
  void Release();

 private:
  int limit_ = 0;
  unsigned long saved_soft_ = 0;
  std::vector<int> taken_;
};

}  // namespace testing_support

#endif  // VTTEL_TESTS_TEST_SUPPORT_H_
