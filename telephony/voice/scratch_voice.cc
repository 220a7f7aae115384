#include "telephony/voice/scratch_voice.h"

#include <charconv>
#include <set>

#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/file_search.h"
#include "platform/host_path.h"
#include "platform/mutex.h"
#include "platform/process_id.h"
#include "platform/runtime_dir.h"
#include "platform/thread_id.h"

namespace telephony {
namespace {

constexpr std::string_view kRiffMagic = "RIFF";
constexpr std::string_view kWavExtension = ".WAV";
constexpr std::string_view kAlawExtension = ".ALW";
constexpr std::string_view kNamePrefix = "memvoc-";
constexpr std::string_view kLinePart = "-L";
// How old a scratch file named without a process id must be to be removed.
constexpr int64_t kUnownedStaleSeconds = 24 * 60 * 60;

// The scratch files of this process that may exist, and the runtime folders
// already cleared of stale files. Never freed: a line thread that outlives
// the end of main may still destroy its voice.
struct ScratchFiles {
  platform::Mutex mu;
  std::set<std::string> live GUARDED_BY(mu);
  std::set<std::string> swept GUARDED_BY(mu);
};

ScratchFiles& Files() {
  static auto* files = new ScratchFiles;
  return *files;
}

// "<folder>/memvoc-<process id>-L<line>-<thread id><extension>".
std::string ScratchName(const std::string& folder, int32_t line, std::string_view bytes) {
  const bool wav = bytes.substr(0, kRiffMagic.size()) == kRiffMagic;
  std::string name = folder + "/" + std::string(kNamePrefix) +
                     std::to_string(platform::CurrentProcessId()) + std::string(kLinePart) +
                     std::to_string(line) + "-" + std::to_string(platform::CurrentThreadId());
  name += wav ? kWavExtension : kAlawExtension;
  return name;
}

enum class Owner { kNone, kProcess, kUnknown };

// Whose scratch file the name is: a process's ("memvoc-<pid>-L...", *pid
// set), an unknown one's ("memvoc-L..."), or none (not a scratch file).
Owner ScratchOwner(std::string_view name, int64_t* pid) {
  if (!name.starts_with(kNamePrefix)) return Owner::kNone;
  name.remove_prefix(kNamePrefix.size());
  if (name.starts_with('L')) return Owner::kUnknown;
  if (name.empty() || name[0] < '0' || name[0] > '9') return Owner::kNone;
  const char* end = name.data() + name.size();
  const auto [rest, ec] = std::from_chars(name.data(), end, *pid);
  if (ec != std::errc() || !std::string_view(rest, end - rest).starts_with(kLinePart)) {
    return Owner::kNone;
  }
  return Owner::kProcess;
}

bool IsStale(const platform::FoundFile& file, int64_t now) {
  int64_t pid = 0;
  switch (ScratchOwner(file.name, &pid)) {
    case Owner::kProcess: return pid != platform::CurrentProcessId() && !platform::ProcessRuns(pid);
    case Owner::kUnknown: return now - file.modified > kUnownedStaleSeconds;
    case Owner::kNone: break;
  }
  return false;
}

// Removes the scratch files in folder that no running process plays (also
// the half-written ones, whose names carry a suffix).
void RemoveStaleFiles(const std::string& folder) {
  const int64_t now = platform::NowEpochSeconds();
  const std::string pattern = folder + "/" + std::string(kNamePrefix) + "*";
  for (const platform::FoundFile& file :
       platform::FindScriptFiles(platform::ToScriptPath(pattern))) {
    if (IsStale(file, now)) platform::RemoveHostFile(folder + "/" + file.name);
  }
}

}  // namespace

ScratchVoice::ScratchVoice(int32_t line, std::string_view bytes) {
  const std::string folder = platform::RuntimeDir();
  if (folder.empty()) return;
  host_ = ScratchName(folder, line, bytes);
  script_path_ = platform::ToScriptPath(host_);
  {
    ScratchFiles& files = Files();
    platform::MutexLock lock(files.mu);
    if (files.swept.insert(folder).second) RemoveStaleFiles(folder);
    files.live.insert(host_);
  }
  written_ = platform::ReplaceHostFile(host_, bytes);
}

ScratchVoice::~ScratchVoice() {
  if (host_.empty()) return;
  {
    ScratchFiles& files = Files();
    platform::MutexLock lock(files.mu);
    files.live.erase(host_);
  }
  if (written_) platform::RemoveHostFile(host_);
}

void ScratchVoice::RemoveAllLive() {
  ScratchFiles& files = Files();
  platform::MutexLock lock(files.mu);
  for (const std::string& host : files.live) platform::RemoveHostFile(host);
  files.live.clear();
}

}  // namespace telephony
