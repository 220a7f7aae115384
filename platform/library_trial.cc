#include "platform/library_trial.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/mutex.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// How a trial program that wrote no report ended.
std::string HowEnded(int exit_code) {
  if (exit_code == kLibraryTrialExitCalled) return "called exit()";
  if (exit_code > kSignalExitBase) {
    const char* name = ::sigabbrev_np(exit_code - kSignalExitBase);
    if (name != nullptr) return std::string("ended by SIG") + name;
  }
  return "ended with exit status " + std::to_string(exit_code);
}

LibraryTrial Refused(std::string why) { return LibraryTrial{-1, std::move(why)}; }

LibraryTrial LoadTimeCodeFailed(const std::string& why) {
  return LibraryTrial{-1, "its load-time code " + why, true};
}

LibraryTrial NoTrial(std::string why) { return LibraryTrial{-1, std::move(why), false, true}; }

LibraryTrial Stopped() {
  return LibraryTrial{-1, "its trial load was stopped", false, false, true};
}

// The trial program's report (library_trial.h) as read from fd after it
// ended; nullopt when it wrote none that reads.
std::optional<LibraryTrial> ReadReport(int fd, size_t candidates) {
  // The report comes in one write smaller than a pipe's atomic write.
  char buffer[32 + kLibraryTrialMessageBytes];
  static_assert(sizeof buffer <= PIPE_BUF);
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got <= 0) return std::nullopt;
  const std::string_view report(buffer, static_cast<size_t>(got));
  const size_t newline = report.find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  int loaded = 0;
  const char* const end = report.data() + newline;
  const auto [stop, ec] = std::from_chars(report.data(), end, loaded);
  if (ec != std::errc() || stop != end) return std::nullopt;
  if (loaded >= 0 && static_cast<size_t>(loaded) < candidates) {
    return LibraryTrial{loaded, {}};
  }
  if (loaded != -1) return std::nullopt;
  return Refused(std::string(report.substr(newline + 1)));
}

// The candidates as a passed trial remembers them: names, and the files
// copied as they were. A candidate searched by the loader has no identity
// of its own.
struct TrialKey {
  bool operator==(const TrialKey&) const = default;
  std::vector<std::string> names;
  std::vector<std::optional<FileIdentity>> files;
};

// The key of candidates; nullopt when a file changed while it was copied
// (such a trial is neither looked up nor remembered).
std::optional<TrialKey> KeyOf(const std::vector<LibraryFile>& candidates) {
  TrialKey key;
  for (const LibraryFile& c : candidates) {
    if (c.fd() >= 0 && !c.identity()) return std::nullopt;
    key.names.push_back(c.name());
    key.files.push_back(c.identity());
  }
  return key;
}

// The trials that passed, by their candidates: the one that loaded, while
// every candidate file is the same as before the trial. At most
// kMaxPassed lists are kept (then they are forgotten and tried anew).
class PassedTrials {
 public:
  std::optional<int> Find(const TrialKey& key) const {
    MutexLock lock(mu_);
    const auto it = passed_.find(key.names);
    if (it == passed_.end() || it->second.files != key.files) return std::nullopt;
    return it->second.loaded;
  }
  void Add(const TrialKey& key, int loaded) {
    MutexLock lock(mu_);
    if (passed_.size() >= kMaxPassed) passed_.clear();
    passed_[key.names] = Passed{key.files, loaded};
  }

 private:
  static constexpr size_t kMaxPassed = 256;
  struct Passed {
    std::vector<std::optional<FileIdentity>> files;
    int loaded;
  };
  mutable Mutex mu_;
  std::map<std::vector<std::string>, Passed> passed_ GUARDED_BY(mu_);
};

PassedTrials& Passed() {
  static PassedTrials* const passed = new PassedTrials;
  return *passed;
}

LibraryTrial TryLoadInProgram(const std::vector<LibraryFile>& candidates, int flags,
                              uint32_t wait_ms, const std::atomic<uint8_t>* stop) {
  const std::string program = ExecutableFolder() + "/" + kLibraryTrialProgram;
  UniqueFd read_end, write_end;
  if (!MakePipe(&read_end, &write_end, O_NONBLOCK)) {
    return NoTrial(std::string("no pipe for its trial load: ") + std::strerror(errno));
  }
  // The copies go to the program as its descriptors 3, 4, ...
  std::vector<std::string> argv{kLibraryTrialProgram, std::to_string(flags)};
  std::vector<int> copies;
  for (const LibraryFile& c : candidates) {
    if (c.fd() < 0) {
      argv.push_back(c.LoadName());
      continue;
    }
    argv.push_back("/proc/self/fd/" + std::to_string(STDERR_FILENO + 1 + copies.size()));
    copies.push_back(c.fd());
  }
  std::unique_ptr<ChildProcess> trial = ChildProcess::Spawn(program, argv, write_end.get(), copies);
  if (trial == nullptr) {
    // The reason ahead of the path: a log line keeps only its first 127 bytes.
    return NoTrial(std::string("no trial program (") + std::strerror(errno) + "): " + program);
  }
  write_end.Close();  // the program's end: the report is all that comes
  int exit_code = 0;
  switch (trial->Wait(wait_ms, stop, &exit_code)) {
    case ChildProcess::WaitEnd::kEnded: break;
    case ChildProcess::WaitEnd::kStopped: trial->Kill(); return Stopped();
    case ChildProcess::WaitEnd::kTimedOut:
      trial->Kill();
      return LoadTimeCodeFailed("did not end within " + std::to_string(wait_ms) + " ms");
  }
  std::optional<LibraryTrial> report;
  if (exit_code == 0) report = ReadReport(read_end.get(), candidates.size());
  return report ? std::move(*report) : LoadTimeCodeFailed(HowEnded(exit_code));
}

}  // namespace

LibraryTrial TrialLoad(const std::vector<LibraryFile>& candidates, int flags, uint32_t wait_ms,
                       const std::atomic<uint8_t>* stop) {
  const std::optional<TrialKey> key = KeyOf(candidates);
  if (key) {
    if (std::optional<int> loaded = Passed().Find(*key)) return LibraryTrial{*loaded, {}};
  }
  LibraryTrial trial = TryLoadInProgram(candidates, flags, wait_ms, stop);
  if (trial.loaded >= 0 && key) Passed().Add(*key, trial.loaded);
  return trial;
}

}  // namespace platform
