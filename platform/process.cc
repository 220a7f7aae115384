/*
 * Splits a script's command line into words, finds the program its first word names, and starts it
 * with posix_spawn in a session of its own, wrapping the pid in a ChildProcess. Start runs
 * SplitCommandLine, then FindProgram, then Spawn, which copies passed descriptors out of the way,
 * reserves room with the child collector, spawns and hands the pid to Adopt. Spawn releases that
 * room when the spawn fails. The destructor hands a child not yet reaped, with its pidfd, to
 * HandOverChild; otherwise it closes the pidfd and releases the room itself. reaped_ is set only
 * by TryReap or Kill, and after that pid_ is never signalled.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>

#include "platform/child_reaper.h"
#include "platform/clock.h"
#include "platform/descriptor_reserve.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/shared_library.h"
#include "platform/text_trim.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace platform {

namespace {

constexpr std::string_view kExeEnding = ".exe";
// The exit code reported when the wait for the child itself failed.
constexpr int kWaitFailedExitCode = -1;

// The program word at the start of *rest, which is left after it.
std::string ProgramWord(std::string_view* rest) {
  // Quotes only decide whether a blank ends the word and are dropped; backslashes are copied, so
  // "C:\my dir\app" x gives C:\my dir\app and leaves " x" in *rest.
  const std::string_view line = *rest;
  std::string word;
  bool quoted = false;
  size_t i = 0;
  for (; i < line.size() && (quoted || !IsAsciiBlank(line[i])); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      word.push_back(line[i]);
    }
  }
  *rest = line.substr(i);
  return word;
}

// One argument word at the start of *rest (not a blank), which is left
// after it.
std::string ArgumentWord(std::string_view* rest) {
  const std::string_view line = *rest;
  std::string word;
  bool quoted = false;
  size_t i = 0;
  while (i < line.size() && (quoted || !IsAsciiBlank(line[i]))) {
    // Counts a run of backslashes; for a\\\"b, n is 3, so one backslash is kept and the quote is
    // literal, giving a\"b.
    if (line[i] == '\\') {
      size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      // With an even n the quote is not consumed here, so the next pass treats it as opening or
      // closing a quoted part.
      if (i < line.size() && line[i] == '"') {
        word.append(n / 2, '\\');
        if (n % 2 == 1) {
          word.push_back('"');
          ++i;
        }
      } else {
        // Backslashes not followed by a quote stay as they are, so C:\dir is unchanged.
        word.append(n, '\\');
      }
      continue;
    }
    if (line[i] == '"') {
      // Inside quotes two double quotes give one and the part stays open, so "a""b" gives a"b.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        word.push_back('"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    word.push_back(line[i++]);
  }
  *rest = line.substr(i);
  return word;
}

// A regular file is required, so a searchable folder with the execute bit is not taken for a
// program.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The name must be longer than ".exe", so stripping the ending never leaves an empty name.
bool EndsWithExe(std::string_view name) {
  return name.size() > kExeEnding.size() && EndsWithIgnoreCaseGbk(name, kExeEnding);
}

std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders = {ProgramFolder(), "."};
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // An empty PATH entry stands for the working folder; an unset PATH adds no folders.
    folders.emplace_back(dir.empty() ? "." : dir);
    // A trailing colon adds no entry: rest becomes empty and the loop ends.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return folders;
}

std::optional<std::string> FindExactly(std::string_view program) {
  // A slash or backslash makes the word a path, converted by ToHostPath and never searched for in
  // folders.
  if (program.find_first_of("/\\") != std::string_view::npos) {
    std::optional<std::string> host = ToHostPath(program);
    if (host && IsExecutableFile(*host)) return host;
    return std::nullopt;
  }
  for (const std::string& folder : SearchFolders()) {
    const std::string candidate = folder + "/" + std::string(program);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

int ExitCodeOf(const siginfo_t& info) {
  // Any other code means a signal, so SIGKILL (9) gives 137.
  if (info.si_code == CLD_EXITED) return info.si_status;
  return kSignalExitBase + info.si_status;
}

// Moves each descriptor of pass above the numbers it is to take in the
// child (3 and up), so that placing one there never overwrites another
// still to be placed; the copies are closed with the vector.
bool MoveAbovePassed(const std::vector<int>& pass, std::deque<UniqueFd>* moved) {
  // With two passed descriptors, taking 3 and 4 in the child, the copies are made at 5 or above,
  // so placing fd 4 at 3 cannot overwrite fd 3 before it is moved to 4.
  const int first_free = STDERR_FILENO + 1 + static_cast<int>(pass.size());
  // On failure the copies made so far are closed when the caller's deque goes.
  for (const int fd : pass) {
    if (moved->emplace_back(fcntl(fd, F_DUPFD_CLOEXEC, first_free)).get() < 0) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> words;
  std::string_view rest = TrimmedViewLeft(command_line);
  // A blank line gives no words, and Start then returns null.
  if (rest.empty()) return words;
  words.push_back(ProgramWord(&rest));
  // Each argument starts at a non-blank, so every pass consumes at least one character; "" alone
  // gives an empty word.
  for (rest = TrimmedViewLeft(rest); !rest.empty(); rest = TrimmedViewLeft(rest)) {
    words.push_back(ArgumentWord(&rest));
  }
  return words;
}

std::optional<std::string> FindProgram(std::string_view program) {
  if (program.empty()) return std::nullopt;
  if (std::optional<std::string> found = FindExactly(program)) return found;
  // Only after the exact name is found nowhere: tool.EXE is looked for again as tool.
  if (EndsWithExe(program))
    return FindExactly(program.substr(0, program.size() - kExeEnding.size()));
  return std::nullopt;
}

std::string ExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string ProgramFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path dir;
  // An empty VTTEL_HOME counts as unset.
  if (const char* home = std::getenv("VTTEL_HOME"); home != nullptr && *home != '\0') {
    dir = home;
  } else {
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // argv0 is made absolute against the working folder.
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    dir = exe.parent_path();
  }
  if (!std::filesystem::is_directory(dir, ec)) return {};
  return std::filesystem::absolute(dir, ec).string();
}

std::unique_ptr<ChildProcess> ChildProcess::Start(std::string_view command_line,
                                                  std::string* failure) {
  // Cleared first, so an empty *failure after a null result means no start was attempted.
  if (failure != nullptr) failure->clear();
  std::vector<std::string> words = SplitCommandLine(command_line);
  if (words.empty()) return nullptr;
  const std::optional<std::string> program = FindProgram(words[0]);
  if (!program || !ScriptMayOpen(ScriptOpen::kProgram)) return nullptr;
  std::unique_ptr<ChildProcess> child = Spawn(*program, words);
  // errno is what Spawn left: posix_spawn's code, or that of a failed copy or reservation.
  if (child == nullptr && failure != nullptr) {
    *failure = std::string("not started (") + std::strerror(errno) + ")";
  }
  return child;
}

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::string& program,
                                                  const std::vector<std::string>& argv,
                                                  int stdout_fd, const std::vector<int>& pass) {
  // The copies stay open until this function returns, so posix_spawn's dup2 actions can read them.
  std::deque<UniqueFd> moved;
  if (!MoveAbovePassed(pass, &moved)) return nullptr;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child is collected when its owner lets it go running: the room for
  // that is made now, while a failure can still be reported.
  if (!ReserveChildRoom()) return nullptr;
  // Our descriptors are close-on-exec; dup2 onto 1 (and onto the passed
  // numbers) clears that flag there, and the child holds 0-2, the passed
  // descriptors and nothing else of ours.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With -1 the child keeps our standard output.
  if (stdout_fd != -1) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  int next = STDERR_FILENO + 1;
  // With pass {7, 9} the copies land at 5 or above, are placed at 3 and 4, and everything from 5
  // up is closed.
  for (const UniqueFd& fd : moved) posix_spawn_file_actions_adddup2(&actions, fd.get(), next++);
  posix_spawn_file_actions_addclosefrom_np(&actions, next);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The new session makes the child a group leader, so -pid_ is the group Kill signals.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ReleaseChildRoom();
    // posix_spawn returns its error instead of setting errno, and Start reads errno for its
    // message.
    errno = rc;
    return nullptr;
  }
  return Adopt(pid);
}

std::unique_ptr<ChildProcess> ChildProcess::Adopt(pid_t pid) {
  // When pidfd_open fails, pidfd_ is -1 and Wait sleeps in steps instead of polling.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pidfd));
}

ChildProcess::~ChildProcess() {
  // Neither the pidfd nor the reserved room is given up here; both go with the child to
  // HandOverChild.
  if (!reaped_) {
    HandOverChild(pid_, pidfd_);
    return;
  }
  if (pidfd_ >= 0) close(pidfd_);
  ReleaseChildRoom();
}

bool ChildProcess::TryReap(int* exit_code) {
  siginfo_t info{};
  // info starts zeroed, so si_pid stays 0 while the child still runs under WNOHANG.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) != 0) {
    // An interrupted wait counts as not ended; Wait simply tries again.
    if (errno == EINTR) return false;
    // The child is not ours to wait for any more: the wait failed.
    reaped_ = true;
    *exit_code = kWaitFailedExitCode;
    return true;
  }
  if (info.si_pid == 0) return false;
  reaped_ = true;
  *exit_code = ExitCodeOf(info);
  return true;
}

ChildProcess::WaitEnd ChildProcess::Wait(uint32_t ms, const std::atomic<uint8_t>* stop,
                                         int* exit_code) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (TryReap(exit_code)) return WaitEnd::kEnded;
    if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) return WaitEnd::kStopped;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // With ms of 0 the child is checked once, then kTimedOut is returned.
    if (left.count() <= 0) return WaitEnd::kTimedOut;
    // Steps of at most kStopCheckMs keep a stop request from going unseen longer than that.
    const int step = static_cast<int>(std::min<int64_t>(left.count(), kStopCheckMs));
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      // The result is ignored: the next TryReap decides, so a timeout or an interrupted poll just
      // loops.
      poll(&p, 1, step);  // readable as soon as the child has ended
    } else {
      // Without a pidfd an ended child is noticed up to one step late.
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
  }
}

void ChildProcess::Kill() {
  if (reaped_) return;
  // Not reaped yet, so both numbers are still the child's: its group, and
  // itself should it have left the group.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  siginfo_t info{};
  // A blocking wait, retried on EINTR; reaped_ is set even when it fails otherwise.
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED) != 0 && errno == EINTR) {
  }
  reaped_ = true;
}

}  // namespace platform
