/*
 * Holds the board-line call behaviour shared by the line kinds: error logging, the change wait on
 * the line's board channel, fax transfer through one of the drive's fax resources, and link
 * helpers that pass on to the line's TagConfLine. Each change-wait method falls back to
 * TagVtCall's own wait when the drive offers no ChannelChanges, and otherwise addresses the
 * channel by the drive's MemberType and MemberNumber for lineNo. WaitChange brackets its sleep
 * with BeginChannelWait and EndChannelWait, during which the drive's pump timer pumps the board.
 */
#include "telephony/board/dj_base_call.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frame/log.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "telephony/board/channel_wait.h"

namespace telephony {
namespace {

// Pause between stopping the line's media and taking a fax resource.
constexpr uint32_t kFaxStartPauseMs = 100;
// Pause between two reads of the fax state.
constexpr uint32_t kFaxPollMs = 120;

// The first max_bytes bytes of a GBK text, never half a character.
std::string GbkPrefix(std::string_view text, size_t max_bytes) {
  size_t end = 0;
  while (end < text.size()) {
    // Example: max_bytes 20 and 19 one-byte characters followed by a two-byte one: next is 21, so
    // the prefix ends at 19 bytes.
    size_t next = end + platform::GbkCharLength(text, end);
    if (next > max_bytes) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

}  // namespace

TagDjBaseCall::TagDjBaseCall(int32_t line_no, TagDjDigitDrive* drive_of_line,
                             const BoardLinePacing& pacing)
    : digitDrive(drive_of_line),
      confLine_(std::make_unique<TagConfLine>(drive_of_line, line_no, this)),
      pacing_(pacing) {
  lineNo = line_no;
  drive = drive_of_line;
}

TagDjBaseCall::~TagDjBaseCall() {
  stopFlag.store(1, std::memory_order_relaxed);
  // The slot is cleared only while it still points to this call, so a later call on the same line
  // keeps its slot.
  if (digitDrive != nullptr && digitDrive->calls.at(lineNo) == this) {
    digitDrive->calls[lineNo] = nullptr;
  }
  // Freed after the slot is cleared, so lookups through the drive's table no longer reach it.
  confLine_.reset();
}

void TagDjBaseCall::ErrorLog(std::string_view text) {
  std::string line = "lcnt=" + std::to_string(lineNo) + ", ";
  line.append(text);
  frame::LogAlways(line);
}

// --- The change wait. ---

uint32_t TagDjBaseCall::ChangeCount() {
  board::ChannelChanges* changes = digitDrive->changes();
  if (changes == nullptr) return TagVtCall::ChangeCount();
  return changes->ChangeCount(digitDrive->MemberType(lineNo), digitDrive->MemberNumber(lineNo));
}

void TagDjBaseCall::WaitChange(uint32_t seen, uint32_t timeout_ms) {
  board::ChannelChanges* changes = digitDrive->changes();
  if (changes == nullptr) {
    TagVtCall::WaitChange(seen, timeout_ms);
    return;
  }
  ChannelChangeSource channel(*changes, digitDrive->MemberType(lineNo),
                              digitDrive->MemberNumber(lineNo));
  digitDrive->BeginChannelWait();
  // The wait goes through the installed clock, not straight to the board.
  platform::GetClock().WaitChange(channel, seen, timeout_ms);
  digitDrive->EndChannelWait();
}

uint8_t TagDjBaseCall::ToldChanges() {
  // Without the board's wait, or while IsOnline's watchdog is busy, the line must poll.
  if (digitDrive->changes() == nullptr || !WatchdogIdle()) return 0;
  MediaHold media(mediaLock_);
  // A loop play needs its restarts polled, so it cancels the told state.
  return loopPlaying != 0 ? 0 : engine::kToldOnline;
}

void TagDjBaseCall::WakeStopWait() {
  if (board::ChannelChanges* changes = digitDrive->changes()) {
    // Nudging the channel ends a WaitChange sleeping on it, so a stop is seen at once.
    changes->Nudge(digitDrive->MemberType(lineNo), digitDrive->MemberNumber(lineNo));
  }
}

bool TagDjBaseCall::MediaWaitTold(bool for_play) {
  if ((ToldChanges() & engine::kToldOnline) == 0) return false;
  MediaHold media(mediaLock_);
  // A play wait also needs no conference play, whose end the channel does not tell.
  return !for_play || confPlayId < 0;
}

void TagDjBaseCall::WaitMediaChange(uint32_t seen, uint32_t ms) {
  // Example: ms 12000 sleeps at most 5000 ms before the wait looks anyway.
  WaitChange(seen, std::min(ms, ChannelWait::kSafetyMs));
}

bool TagDjBaseCall::IsPlayingOrRecording() {
  MediaHold media(mediaLock_);
  return playing != 0 || recording != 0;
}

// --- Fax. ---

void TagDjBaseCall::SetFaxLocalId(std::string_view text) {
  // Cut at 20 bytes on a GBK character boundary.
  faxLocalId = GbkPrefix(text, kFaxLocalIdMax);
}

int32_t TagDjBaseCall::GetFaxResource(int32_t& total, int32_t& busy) {
  return digitDrive->FaxResources(total, busy);
}

int32_t TagDjBaseCall::SendFax(std::string_view file) { return RunFax(file, true); }

int32_t TagDjBaseCall::RecvFax(std::string_view file) { return RunFax(file, false); }

int32_t TagDjBaseCall::RunFax(std::string_view file, bool send) {
  StopPlay();
  platform::GetClock().Sleep(kFaxStartPauseMs);
  faxId = digitDrive->AcquireFax(lineNo);
  if (faxId < 0) {
    const int32_t failed = faxId;
    faxId = -1;
    // faxId is reset before returning, so no resource is recorded as held.
    return failed;  // -1 none free, -2 could not be attached (left free)
  }
  if (send) digitDrive->SetFaxLocalId(faxId, faxLocalId);
  const std::string host = platform::ToHostPath(file).value_or(std::string());
  // A file with no host path gives an empty string and counts as not started.
  const int32_t started = host.empty() ? 0
                          : send       ? digitDrive->StartFaxSend(faxId, host)
                                       : digitDrive->StartFaxReceive(faxId, host);
  // Zero or negative means not started: the resource is released and -3 returned.
  if (started <= 0) {
    digitDrive->ReleaseFax(faxId, lineNo);
    faxId = -1;
    return -3;
  }
  int32_t result = WaitFax();
  // For a receive, a positive final state is replaced by the drive's receive result.
  if (!send && result > 0) result = digitDrive->FaxReceiveResult(faxId);
  digitDrive->ReleaseFax(faxId, lineNo);
  faxId = -1;
  return result;
}

int32_t TagDjBaseCall::WaitFax() {
  int32_t state = 0;
  // A stop before the first read returns 0; otherwise the last state read.
  while (stopFlag.load() == 0) {
    PollBoard();
    state = digitDrive->FaxState(faxId);
    // State 1 or any negative state ends the wait.
    if (state == 1 || state < 0) break;
    if (pacing_.faxWatchesOnline && !IsOnline()) {
      TraceLog("IsOnline(): false");
      break;
    }
    platform::GetClock().Sleep(kFaxPollMs);
  }
  return state;
}

// --- Links. ---

void TagDjBaseCall::LinkTrace(const char* what, int32_t line, int32_t mode) {
  char text[96];
  // The text is cut at 95 characters.
  snprintf(text, sizeof text, "[%d] : %s(%d, %d)", LinkTraceId(), what, line, mode);
  TraceLog(text);
}

void TagDjBaseCall::StopLinkedLineMedia(int32_t line, uint32_t pause_ms, bool only_when_busy) {
  // The other line's play or recording is stopped from this thread; its
  // media lock keeps that from racing with the other line's own thread.
  TagDjBaseCall* other = digitDrive->calls.at(line);
  // This line's own media is never stopped here.
  const bool stop =
      other != nullptr && other != this && (!only_when_busy || other->IsPlayingOrRecording());
  if (stop) other->StopPlay();
  // Example: only_when_busy true and an idle other line: nothing is stopped and no pause passes.
  if (stop || !only_when_busy) platform::GetClock().Sleep(pause_ms);
}

int32_t TagDjBaseCall::UnlinkAll() {
  char text[48];
  snprintf(text, sizeof text, "[%d] : UnlinkAll()", LinkTraceId());
  TraceLog(text);
  confLine().UnlinkAll();
  return 0;
}

int32_t TagDjBaseCall::GetLinkList(std::vector<int32_t>& lines, std::vector<int32_t>& listen_only,
                                   std::vector<int32_t>& values) {
  return confLine().GetLinkList(lines, listen_only, values);
}

}  // namespace telephony
