// TagWriteLog: the main log file with per-thread buffers.
//
// Every thread that logs gets a ring of 40 records of its own; a line is
// formatted into the calling thread's ring without the log's lock and the
// rings are written out together by Flush (the display pass, a thread whose
// ring is full, every write in immediate mode, and the destruction). Within
// one flush the lines come grouped by thread in ascending thread-id order,
// each thread's lines in the order it wrote them.
//
// A line reads "YYYY-MM-DD hh:mm:ss.mmm 0x<tid> [<text>]", the text cut to
// 127 bytes. Single-file mode keeps one file (moved to "<name>.bak" at start
// when larger than the limit, written again from its start when it passes
// the limit); dated mode names each file after its start time
// ("msg_log20140305_081500.txt") and opens a new one when it passes the limit.
//
// A thread's line that keeps coming again is written once and then counted
// (platform/repeat_filter.h): "<line> (repeated N times)" follows, under
// the thread's id, when the thread writes another line, from a flush once
// the count has run kReportAfterMs, and at destruction.
//
// Thread-safe: Write from any thread, Flush from any thread. The object must
// outlive every call; the front ends in log.h guard the process-wide one.
#ifndef VTTEL_FRAME_LOG_WRITER_H_
#define VTTEL_FRAME_LOG_WRITER_H_

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/mutex.h"

namespace frame {

inline constexpr int kLogRecordsPerThread = 40;
inline constexpr size_t kLogPrefixBytes = 45;
inline constexpr size_t kLogTextBytes = 128;  // 127 characters and a zero byte
// A flush looks for repeat counts that are due at most this often.
inline constexpr uint32_t kLogCountPassMs = 1000;
// How often a flush lets go of the rings of threads that have ended.
inline constexpr uint32_t kLogRingReleaseMs = 60000;

// The log file in use for the script path log_file (GBK): the file itself
// when it exists, else the newest file of its folder that dated mode named
// after it ("msg_log20261210_135826.txt" for "msg_log.txt"), else log_file.
// A script path. Any thread.
std::string LogFileInUse(const std::string& log_file);

class TagWriteLog {
 public:
  // file_name is a script-visible path; size_limit 0 means no limit.
  TagWriteLog(std::string_view file_name, uint32_t size_limit, bool immediate, bool single_file);
  ~TagWriteLog();
  TagWriteLog(const TagWriteLog&) = delete;
  TagWriteLog& operator=(const TagWriteLog&) = delete;

  // Buffers one line for the calling thread (flushing first when its ring
  // is full); in immediate mode writes it out at once.
  void Write(std::string_view text);

  // Writes every buffered line; returns their number, or -1 without a file
  // (the lines then stay buffered).
  int Flush();

  // Writes the repeat counts that are due (kReportAfterMs), as a flush
  // does; for the periodic pass in immediate mode, where nothing else
  // flushes while no thread writes.
  void WriteDueCounts();

  bool has_file() const;
  // The rings held (one per thread that logged and was not let go).
  size_t RingCount() const;
  // The host path of the file in use (empty without a file).
  std::string current_path() const;

 private:
  struct ThreadLogRec;

  ThreadLogRec* ThreadBuffer();
  // Adds text followed by suffix (kept whole) to the calling thread's ring,
  // flushing first when the ring is full. Called by the ring's thread only.
  void Add(ThreadLogRec* rec, std::string_view text, std::string_view suffix);
  // Which repeat counts WriteCounts writes: those due, looked for at most
  // every kLogCountPassMs (a flush) or now; or all of them.
  enum class CountPass { kDueNowAndThen, kDue, kAll };
  void WriteCounts(CountPass pass) REQUIRES(mu_);
  void Open() REQUIRES(mu_);
  int FlushLocked() REQUIRES(mu_);
  // Writes the lines waiting in the rings; returns their number.
  int WriteRings() REQUIRES(mu_);
  // Every kLogRingReleaseMs: frees the rings of threads that have ended,
  // once written out and counting no repeated line (the lines restarted
  // again and again would otherwise leave a ring per thread for good).
  void ReleaseEndedRings() REQUIRES(mu_);
  std::string HostName(const std::string& script_name) const;

  const uint32_t size_limit_;
  const bool immediate_;
  const bool single_file_;
  std::string base_name_;  // script-visible, GBK
  std::string extension_;  // ".txt" in dated mode, else empty
  const uint64_t instance_id_;

  mutable platform::Mutex mu_;
  FILE* file_ GUARDED_BY(mu_) = nullptr;
  std::string path_ GUARDED_BY(mu_);
  bool said_no_file_ GUARDED_BY(mu_) = false;
  uint32_t last_count_pass_ GUARDED_BY(mu_) = 0;
  uint32_t last_ring_release_ GUARDED_BY(mu_) = 0;
  std::map<uint32_t, std::unique_ptr<ThreadLogRec>> threads_ GUARDED_BY(mu_);
  // Lines added to the rings in all (wrapping); added_ at the last walk of
  // the rings. A flush walks them only when the two differ.
  std::atomic<uint32_t> added_{0};
  uint32_t walked_ GUARDED_BY(mu_) = 0;
  // Rings whose repeat filter holds a count not reported yet; the count
  // walk looks at the rings only while there is one.
  std::atomic<int32_t> counting_threads_{0};
};

}  // namespace frame

#endif  // VTTEL_FRAME_LOG_WRITER_H_
