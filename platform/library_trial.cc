#include "platform/library_trial.h"

#include <fcntl.h>
#include <sys/stat.h>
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

LibraryTrial Refused(std::string why) { return LibraryTrial{-1, std::move(why), false, false}; }

LibraryTrial LoadTimeCodeFailed(const std::string& why) {
  return LibraryTrial{-1, "its load-time code " + why, true, false};
}

LibraryTrial NoTrial(std::string why) { return LibraryTrial{-1, std::move(why), false, true}; }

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
    return LibraryTrial{loaded, {}, false, false};
  }
  if (loaded != -1) return std::nullopt;
  return Refused(std::string(report.substr(newline + 1)));
}

// A candidate file as a passed trial remembers it. A candidate without a
// folder (for the loader's own search) has no identity of its own.
struct FileIdentity {
  bool operator==(const FileIdentity&) const = default;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
};

std::vector<FileIdentity> IdentitiesOf(const std::vector<std::string>& candidates) {
  std::vector<FileIdentity> files(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    struct stat st;
    if (candidates[i].find('/') == std::string::npos || ::stat(candidates[i].c_str(), &st) != 0) {
      continue;
    }
    files[i] = {true, st.st_dev, st.st_ino, st.st_size,
                int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  }
  return files;
}

// The trials that passed, by their candidates: the one that loaded, while
// every candidate file is the same as before the trial. At most
// kMaxPassed lists are kept (then they are forgotten and tried anew).
class PassedTrials {
 public:
  std::optional<int> Find(const std::vector<std::string>& candidates,
                          const std::vector<FileIdentity>& files) const {
    MutexLock lock(mu_);
    const auto it = passed_.find(candidates);
    if (it == passed_.end() || it->second.files != files) return std::nullopt;
    return it->second.loaded;
  }
  void Add(const std::vector<std::string>& candidates, std::vector<FileIdentity> files,
           int loaded) {
    MutexLock lock(mu_);
    if (passed_.size() >= kMaxPassed) passed_.clear();
    passed_[candidates] = Passed{std::move(files), loaded};
  }

 private:
  static constexpr size_t kMaxPassed = 256;
  struct Passed {
    std::vector<FileIdentity> files;
    int loaded;
  };
  mutable Mutex mu_;
  std::map<std::vector<std::string>, Passed> passed_ GUARDED_BY(mu_);
};

PassedTrials& Passed() {
  static PassedTrials* const passed = new PassedTrials;
  return *passed;
}

LibraryTrial TryLoadInProgram(const std::vector<std::string>& candidates, int flags,
                              uint32_t wait_ms) {
  const std::string program = ExecutableFolder() + "/" + kLibraryTrialProgram;
  UniqueFd read_end, write_end;
  if (!MakePipe(&read_end, &write_end, O_NONBLOCK)) {
    return NoTrial(std::string("no pipe for its trial load: ") + std::strerror(errno));
  }
  std::vector<std::string> argv{kLibraryTrialProgram, std::to_string(flags)};
  argv.insert(argv.end(), candidates.begin(), candidates.end());
  std::unique_ptr<ChildProcess> trial = ChildProcess::Spawn(program, argv, write_end.get());
  if (trial == nullptr) {
    // The reason ahead of the path: a log line keeps only its first 127 bytes.
    return NoTrial(std::string("no trial program (") + std::strerror(errno) + "): " + program);
  }
  write_end.Close();  // the program's end: the report is all that comes
  int exit_code = 0;
  if (trial->Wait(wait_ms, nullptr, &exit_code) != ChildProcess::WaitEnd::kEnded) {
    trial->Kill();
    return LoadTimeCodeFailed("did not end within " + std::to_string(wait_ms) + " ms");
  }
  std::optional<LibraryTrial> report;
  if (exit_code == 0) report = ReadReport(read_end.get(), candidates.size());
  return report ? std::move(*report) : LoadTimeCodeFailed(HowEnded(exit_code));
}

}  // namespace

LibraryTrial TrialLoad(const std::vector<std::string>& candidates, int flags, uint32_t wait_ms) {
  // The files as they are before the trial: one changed during it is
  // tried again next time.
  std::vector<FileIdentity> files = IdentitiesOf(candidates);
  if (std::optional<int> loaded = Passed().Find(candidates, files)) {
    return LibraryTrial{*loaded, {}, false, false};
  }
  LibraryTrial trial = TryLoadInProgram(candidates, flags, wait_ms);
  if (trial.loaded >= 0) Passed().Add(candidates, std::move(files), trial.loaded);
  return trial;
}

}  // namespace platform
