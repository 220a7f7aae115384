/*
 * Keeps bytes in memory under bytes_mutex_ and writes them to the file under write_mutex_.
 * WritePending swaps pending_ into writing_ while holding the short lock, then writes with only
 * write_mutex_ held, so Put never waits for disk I/O.
 */
#include "simboard/capture_spool.h"

namespace simboard {

bool CaptureSpool::Open(const std::string& path, int64_t position, platform::FileOpenError& why) {
  platform::MutexLock hold(write_mutex_);
  return file_.Open(path, position, &why);
}

void CaptureSpool::Put(const uint8_t* bytes, size_t n) {
  std::lock_guard<std::mutex> hold(bytes_mutex_);
  // A chunk that would pass kMaxCaptureBacklog is dropped whole, not trimmed to fit.
  if (pending_.size() + n > kMaxCaptureBacklog) return;
  pending_.append(reinterpret_cast<const char*>(bytes), n);
}

bool CaptureSpool::Due() const {
  std::lock_guard<std::mutex> hold(bytes_mutex_);
  return pending_.size() >= kVoiceFileBlock;
}

void CaptureSpool::Flush() {
  platform::MutexLock hold(write_mutex_);
  WritePending();
}

void CaptureSpool::Finish() {
  platform::MutexLock hold(write_mutex_);
  WritePending();
  file_.Close();
}

void CaptureSpool::WritePending() {
  {
    std::lock_guard<std::mutex> take(bytes_mutex_);
    writing_.swap(pending_);
  }
  file_.Write(reinterpret_cast<const uint8_t*>(writing_.data()), writing_.size());
  file_.Flush();
  writing_.clear();
}

}  // namespace simboard
