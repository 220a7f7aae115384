#include "frame/log_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "frame/log_format.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "platform/file_search.h"
#include "platform/host_path.h"
#include "platform/repeat_filter.h"
#include "platform/thread_id.h"

namespace frame {

// One thread's ring of records. The owning thread fills the record at
// tail and then advances tail; Flush, under the log's lock, writes the
// records from head to tail and then advances head. Both counters only
// grow; tail - head is the number of lines waiting. The thread's repeated
// lines are counted in repeats: by the owning thread as it writes, by
// Flush for the counts that are due (lock order: the log's, then
// repeat_mu; the owner never holds repeat_mu while it takes the log's).
struct TagWriteLog::ThreadLogRec {
  struct Record {
    char prefix[kLogPrefixBytes];
    char text[kLogTextBytes];
  };
  Record records[kLogRecordsPerThread];
  std::atomic<uint32_t> head{0};
  std::atomic<uint32_t> tail{0};
  platform::Mutex repeat_mu;
  platform::RepeatFilter repeats GUARDED_BY(repeat_mu);
  // Whether this ring is among the log's counting_threads_.
  bool counted GUARDED_BY(repeat_mu) = false;

  // After a use of the filter: +1 when it began counting, -1 when it
  // stopped, 0 when neither (the change to counting_threads_).
  int32_t CountingChange() REQUIRES(repeat_mu) {
    const bool counting = repeats.Counting();
    if (counting == counted) return 0;
    counted = counting;
    return counting ? 1 : -1;
  }
};

namespace {

std::atomic<uint64_t> next_instance_id{1};

// The calling thread's ring in the most recently used log.
struct ThreadCache {
  uint64_t instance = 0;
  void* rec = nullptr;
};
thread_local ThreadCache thread_cache;

// Splits a dated-mode name at the last '.' after the last '\' or '/'.
void SplitName(const std::string& name, std::string* base, std::string* ext) {
  for (size_t i = name.size(); i > 0; --i) {
    char c = name[i - 1];
    if (c == '\\' || c == '/') break;
    if (c == '.') {
      *base = name.substr(0, i - 1);
      *ext = name.substr(i - 1);
      return;
    }
  }
  *base = name;
  ext->clear();
}

std::string DatedStamp() {
  platform::WallTime t = platform::GetClock().Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return stamp;
}

void MoveToBackup(const std::string& path) {
  const std::string bak = path + ".bak";
  if (platform::RenameHostFile(path, bak)) return;
  platform::CopyHostFile(path, bak);
}

bool Exists(const std::string& path) { return platform::HostFileExists(path); }

// Copies text into a record's room (kLogTextBytes with its zero byte), cut
// so that suffix (which may be empty) always fits whole after it.
void CopyText(std::string_view text, std::string_view suffix, char* room) {
  const size_t most = kLogTextBytes - 1;
  const size_t kept_suffix = std::min(suffix.size(), most);
  const size_t kept_text = std::min(text.size(), most - kept_suffix);
  if (kept_text != 0) std::memcpy(room, text.data(), kept_text);
  if (kept_suffix != 0) std::memcpy(room + kept_text, suffix.data(), kept_suffix);
  room[kept_text + kept_suffix] = '\0';
}

// A repeated line's count as it is written: the line, cut so that the
// count is never lost, and " (repeated N times)".
struct CountText {
  std::string line;
  uint32_t count;
};

}  // namespace

TagWriteLog::TagWriteLog(std::string_view file_name, uint32_t size_limit, bool immediate,
                         bool single_file)
    : size_limit_(size_limit),
      immediate_(immediate),
      single_file_(single_file),
      instance_id_(next_instance_id.fetch_add(1)) {
  if (single_file_) {
    base_name_ = std::string(file_name);
  } else {
    SplitName(std::string(file_name), &base_name_, &extension_);
  }
  platform::MutexLock lock(mu_);
  Open();
  if (file_ != nullptr) {
    std::fputs("\nSystem Start...\n", file_);
    std::fflush(file_);
  }
}

TagWriteLog::~TagWriteLog() {
  platform::MutexLock lock(mu_);
  FlushLocked();
  WriteCounts(CountPass::kAll);
  if (file_ != nullptr) {
    std::fputs("System Closed.\n", file_);
    std::fclose(file_);
    file_ = nullptr;
  }
  if (thread_cache.instance == instance_id_) thread_cache = ThreadCache{};
}

std::string TagWriteLog::HostName(const std::string& script_name) const {
  return platform::ToHostPath(script_name).value_or(std::string());
}

void TagWriteLog::Open() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  std::string host;
  if (single_file_) {
    host = HostName(base_name_);
  } else {
    // A dated name already used within this second by a file that is full
    // gets a counter, so that a rotation never empties the file just written.
    const std::string stamped = base_name_ + DatedStamp();
    host = HostName(stamped + extension_);
    for (int n = 1; n < 1000 && !host.empty() && size_limit_ != 0 && Exists(host); ++n) {
      const std::optional<uint64_t> size = platform::HostFileSize(host);
      if (size && *size <= size_limit_) break;
      host = HostName(stamped + "_" + std::to_string(n) + extension_);
    }
  }
  long position = 0;
  if (!host.empty()) {
    file_ = platform::OpenFileAtHostPath(host, "r+b");
    if (file_ != nullptr && std::fseek(file_, 0, SEEK_END) == 0) position = std::ftell(file_);
  }
  // A file over the limit starts anew (single-file mode keeps it as ".bak");
  // a missing file is created, also when there is no limit.
  const bool too_large =
      file_ != nullptr && size_limit_ != 0 && static_cast<unsigned long>(position) > size_limit_;
  if (too_large) {
    std::fclose(file_);
    file_ = nullptr;
    if (single_file_) MoveToBackup(host);
  }
  if (!host.empty() && file_ == nullptr) file_ = platform::OpenFileAtHostPath(host, "w+b");
  path_ = file_ != nullptr ? host : std::string();
  if (file_ == nullptr && !said_no_file_) {
    said_no_file_ = true;
    std::string shown = platform::GbkToUtf8(single_file_ ? base_name_ : base_name_ + extension_);
    std::fprintf(stderr, "vttel: cannot open the log file \"%s\" (%s); going on without a log\n",
                 shown.c_str(), host.empty() ? "no such drive" : std::strerror(errno));
  }
}

TagWriteLog::ThreadLogRec* TagWriteLog::ThreadBuffer() {
  if (thread_cache.instance == instance_id_) return static_cast<ThreadLogRec*>(thread_cache.rec);
  platform::MutexLock lock(mu_);
  std::unique_ptr<ThreadLogRec>& rec = threads_[platform::CurrentThreadId()];
  if (!rec) rec = std::make_unique<ThreadLogRec>();
  thread_cache = ThreadCache{instance_id_, rec.get()};
  return rec.get();
}

void TagWriteLog::Write(std::string_view text) {
  ThreadLogRec* rec = ThreadBuffer();
  // Counts are gathered under the thread's repeat lock and written after
  // it: adding a record may flush, which takes the log's lock.
  std::vector<CountText> counts;
  bool fresh;
  {
    platform::MutexLock lock(rec->repeat_mu);
    fresh = rec->repeats.Take(text, platform::GetClock().TickCount(),
                              [&counts](std::string_view line, uint32_t count) {
                                counts.push_back({std::string(line), count});
                              });
    counting_threads_.fetch_add(rec->CountingChange(), std::memory_order_relaxed);
  }
  for (const CountText& c : counts) Add(rec, c.line, platform::RepeatFilter::CountSuffix(c.count));
  if (fresh) Add(rec, text, {});
  if (immediate_) Flush();
}

void TagWriteLog::Add(ThreadLogRec* rec, std::string_view text, std::string_view suffix) {
  uint32_t tail = rec->tail.load(std::memory_order_relaxed);
  if (tail - rec->head.load(std::memory_order_acquire) >= kLogRecordsPerThread) {
    Flush();
    platform::MutexLock lock(mu_);
    uint32_t head = rec->head.load(std::memory_order_relaxed);
    // Without a file nothing was written out: the oldest line is dropped.
    if (tail - head >= kLogRecordsPerThread) rec->head.store(head + 1, std::memory_order_release);
  }
  ThreadLogRec::Record& r = rec->records[tail % kLogRecordsPerThread];
  FormatLogPrefix(platform::GetClock().Now(), platform::CurrentThreadId(), r.prefix,
                  sizeof r.prefix);
  CopyText(text, suffix, r.text);
  // Both sequentially consistent: a flush that reads added_ before this
  // increment walks the rings after it, and so sees the new tail.
  rec->tail.store(tail + 1, std::memory_order_seq_cst);
  added_.fetch_add(1, std::memory_order_seq_cst);
}

int TagWriteLog::Flush() {
  platform::MutexLock lock(mu_);
  return FlushLocked();
}

void TagWriteLog::WriteDueCounts() {
  platform::MutexLock lock(mu_);
  WriteCounts(CountPass::kDue);
}

void TagWriteLog::WriteCounts(CountPass pass) {
  if (file_ == nullptr) return;
  // No thread counts a line: nothing can be due (a count that starts
  // meanwhile is due only kReportAfterMs later).
  if (counting_threads_.load(std::memory_order_relaxed) == 0) return;
  const uint32_t now = platform::GetClock().TickCount();
  if (pass == CountPass::kDueNowAndThen && now - last_count_pass_ < kLogCountPassMs) return;
  last_count_pass_ = now;
  // The lambda below writes under mu_, which this function holds; the
  // analysis does not follow a lock into a lambda.
  FILE* const file = file_;
  for (auto& [tid, rec] : threads_) {
    const uint32_t thread = tid;
    const auto write = [&](std::string_view line, uint32_t count) {
      char prefix[kLogPrefixBytes];
      char text[kLogTextBytes];
      FormatLogPrefix(platform::GetClock().Now(), thread, prefix, sizeof prefix);
      CopyText(line, platform::RepeatFilter::CountSuffix(count), text);
      std::fputs(prefix, file);
      std::fputs(text, file);
      std::fputs("]\n", file);
    };
    platform::MutexLock lock(rec->repeat_mu);
    if (pass == CountPass::kAll) {
      rec->repeats.TakeAll(write);
    } else {
      rec->repeats.TakeDue(now, write);
    }
    counting_threads_.fetch_add(rec->CountingChange(), std::memory_order_relaxed);
  }
  std::fflush(file_);
}

void TagWriteLog::ReleaseEndedRings() {
  const uint32_t now = platform::GetClock().TickCount();
  if (now - last_ring_release_ < kLogRingReleaseMs) return;
  last_ring_release_ = now;
  for (auto it = threads_.begin(); it != threads_.end();) {
    ThreadLogRec& rec = *it->second;
    bool idle =
        rec.head.load(std::memory_order_acquire) == rec.tail.load(std::memory_order_acquire);
    if (idle) {
      platform::MutexLock lock(rec.repeat_mu);
      idle = !rec.counted;
    }
    // A thread that has ended writes no more: nothing else holds its ring.
    if (idle && !platform::ThreadRuns(it->first)) {
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

int TagWriteLog::WriteRings() {
  // No line added since the last walk: the rings need no look.
  const uint32_t added = added_.load(std::memory_order_seq_cst);
  if (added == walked_) return 0;
  walked_ = added;
  int written = 0;
  for (auto& [tid, rec] : threads_) {
    uint32_t head = rec->head.load(std::memory_order_relaxed);
    const uint32_t tail = rec->tail.load(std::memory_order_seq_cst);
    for (; head != tail; ++head) {
      const ThreadLogRec::Record& r = rec->records[head % kLogRecordsPerThread];
      std::fputs(r.prefix, file_);
      std::fputs(r.text, file_);
      std::fputs("]\n", file_);
      ++written;
    }
    rec->head.store(tail, std::memory_order_release);
  }
  return written;
}

int TagWriteLog::FlushLocked() {
  if (file_ == nullptr) return -1;
  const int written = WriteRings();
  WriteCounts(CountPass::kDueNowAndThen);
  ReleaseEndedRings();
  if (written == 0) return 0;
  std::fflush(file_);
  long position = std::ftell(file_);
  if (size_limit_ != 0 && position > 0 && static_cast<unsigned long>(position) > size_limit_) {
    if (single_file_) {
      std::fseek(file_, 0, SEEK_SET);
    } else {
      Open();
    }
  }
  return written;
}

size_t TagWriteLog::RingCount() const {
  platform::MutexLock lock(mu_);
  return threads_.size();
}

bool TagWriteLog::has_file() const {
  platform::MutexLock lock(mu_);
  return file_ != nullptr;
}

std::string TagWriteLog::current_path() const {
  platform::MutexLock lock(mu_);
  return path_;
}

std::string LogFileInUse(const std::string& log_file) {
  if (platform::ScriptFileExists(log_file)) return log_file;
  std::string base, extension;
  SplitName(log_file, &base, &extension);
  const std::string folder = base.substr(0, platform::ScriptNameStart(base));
  std::string newest;
  int64_t newest_time = 0;
  for (const platform::FoundFile& found : platform::FindScriptFiles(base + "*" + extension)) {
    std::string found_base, found_extension;
    SplitName(found.name, &found_base, &found_extension);
    if (found_extension != extension) continue;
    const std::string path = folder + found.name;
    const int64_t time = platform::ScriptFileModifiedNanos(path).value_or(0);
    // Within one second dated mode adds "_<n>" to the stamp: of two files
    // of one time, the longer name, then the greater, is the later one.
    const size_t length = path.size(), newest_length = newest.size();
    if (newest.empty() ||
        std::tie(time, length, path) > std::tie(newest_time, newest_length, newest)) {
      newest = path;
      newest_time = time;
    }
  }
  return newest.empty() ? log_file : newest;
}

}  // namespace frame
