/*
 * Drives the call of an E1 time slot through the board's TUP signalling. Each state check pumps
 * the signalling and then the channel, reads the circuit state into tupState and maps that state
 * to online or not. An offered circuit is answered by WaitRing or IsRings: a charge message goes
 * out once (guarded by incomingPending), then the answer message, and the call is marked
 * connected. Dial first waits for an idle circuit and then places the callout. CheckDial follows
 * the circuit and its progress code to connected or failed, and Hangup releases the circuit with a
 * cause chosen by call direction.
 */
#include "telephony/board/dj_tup_call.h"

#include <cstdio>

#include "platform/clock.h"
#include "telephony/board/channel_wait.h"

namespace telephony {
namespace {

constexpr uint32_t kWaitRingPauseMs = 180;
// The longest WaitUnblocked waits for an idle circuit, polling every kUnblockPauseMs.
constexpr uint32_t kUnblockTimeoutMs = 40000;
constexpr uint32_t kUnblockPauseMs = 120;

}  // namespace

TagDjTupCall::TagDjTupCall(int32_t ch, TagDjDigitDrive* drive_of_line)
    : TagDjDigitCall(ch, drive_of_line) {}

TagDjTupCall::~TagDjTupCall() = default;

// The signalling is pumped under the board lock before the channel's own pump, so ReadState sees
// fresh state.
void TagDjTupCall::Pump() {
  {
    BoardHold hold(boardLock());
    digitDrive->tup().TupPump();
  }
  TagDjDigitCall::Pump();
}

void TagDjTupCall::ReadState() {
  uint8_t state;
  {
    BoardHold hold(boardLock());
    state = digitDrive->tup().TupCircuitState(Port(), Slot());
  }
  if (state != tupState) {
    char text[64];
    snprintf(text, sizeof text, "[%d:%d], chState=%d, 0x%x", e1Port, timeSlot, state, state);
    TraceLog(text);
  }
  tupState = state;
}

// A stopped call reports offline without pumping. A release from the far end frees the channel,
// acknowledges the release and marks the call released. States not listed count as online only
// while the call is marked connected.
bool TagDjTupCall::IsOnline() {
  if (stopFlag.load() != 0) return false;
  // The talk-time watchdog; the digit call between only says "no signalling".
  TagVtCall::IsOnline();  // NOLINT(bugprone-parent-virtual-call)
  Pump();
  ReadState();
  switch (tupState) {
    case board::kTupIdle: blocked = 0; return false;
    case board::kTupFarReleased:
      FreeCh();
      {
        BoardHold hold(boardLock());
        digitDrive->tup().TupRelease(Port(), Slot(), kReleaseAcknowledge);
      }
      callState = engine::kCallReleased;
      return false;
    case board::kTupBlocked: blocked = 1; return false;
    case board::kTupConnectedOut:
    case board::kTupOffered:
    case board::kTupConnectedIn: return true;
    default: return callState.load() == engine::kCallConnected;
  }
}

// Returns -1 for a ring count of 0 or less, without waiting. Otherwise it returns 0 both when a
// call was answered and when the line was stopped.
int32_t TagDjTupCall::WaitRing(int32_t rings) {
  ClearKeys();
  if (rings <= 0) return -1;
  callingNo.clear();
  calledNo.clear();
  // Idle lines spend their time here: asleep until their circuit changes
  // where the board tells, else all polling at the same instants.
  ChannelWait wait(*digitDrive, board::kMemberE1, channel, kWaitRingPauseMs);
  for (;;) {
    wait.BeforeLook();
    if (stopFlag.load() != 0) break;
    if (IsOnline() && tupState == board::kTupOffered) {
      // Setting incomingPending makes SetCharge send the charge message before Answer sends the
      // answer message.
      incomingPending = 1;
      SetCharge(chargeFlag);
      Answer(chargeFlag);
      MarkConnected();
      break;
    }
    wait.Pause();
  }
  ClearKeys();
  return 0;
}

// A single check with no waiting: returns 1 after answering an offered call, else 0.
int32_t TagDjTupCall::IsRings(int32_t rings) {
  if (rings <= 0 || !IsOnline() || tupState != board::kTupOffered) return 0;
  SetCharge(chargeFlag);
  Answer(chargeFlag);
  ClearKeys();
  MarkConnected();
  return 1;
}

// Both numbers are cut to kTupNumberMax characters.
void TagDjTupCall::ReadNumbers() {
  digitDrive->tup().TupCalledNumber(Port(), Slot(), calledNo);
  digitDrive->tup().TupCallingNumber(Port(), Slot(), callingNo);
  if (calledNo.size() > board::kTupNumberMax) calledNo.resize(board::kTupNumberMax);
  if (callingNo.size() > board::kTupNumberMax) callingNo.resize(board::kTupNumberMax);
}

// When no call is offered, the pending mark is cleared so that a later SetCharge sends no charge
// message.
int32_t TagDjTupCall::IsRinging(std::string& calling, std::string& called) {
  if (!IsOnline() || tupState != board::kTupOffered) {
    incomingPending = 0;
    return 0;
  }
  {
    BoardHold hold(boardLock());
    ReadNumbers();
  }
  calling = callingNo;
  called = calledNo;
  incomingPending = 1;
  return 1;
}

// The flag is stored as 0 or 1. The charge message goes out at most once per offered call.
int32_t TagDjTupCall::SetCharge(int32_t flag) {
  chargeFlag = static_cast<uint8_t>(flag != 0);
  if (incomingPending) {
    BoardHold hold(boardLock());
    digitDrive->tup().TupSendMessage(Port(), Slot(), board::kTupMessageCharge,
                                     flag ? board::kTupChargeCharged : board::kTupChargeFree);
    incomingPending = 0;
  }
  if (dialOnMode != 0) MarkConnected();
  return flag;
}

// The numbers are read again just before the answer message goes out.
int32_t TagDjTupCall::Answer(int32_t flag) {
  {
    BoardHold hold(boardLock());
    ReadNumbers();
    digitDrive->tup().TupSendMessage(Port(), Slot(), board::kTupMessageAnswer,
                                     flag ? board::kTupAnswerCharged : board::kTupAnswerFree);
  }
  MarkConnected();
  return 0;
}

// The online checks pump the signalling and can already mark a release from the far end. The
// release cause is kReleaseOutgoing for a call this line placed, else kReleaseAnswered.
void TagDjTupCall::Hangup() {
  IsOnline();
  IsOnline();
  {
    BoardHold hold(boardLock());
    digitDrive->tup().TupRelease(Port(), Slot(), outgoing ? kReleaseOutgoing : kReleaseAnswered);
  }
  StopPlay();
  outgoing = 0;
  const int32_t state = callState.load();
  if (state != engine::kCallReleased && state != engine::kCallDialFailedHandled &&
      state != engine::kCallNone && state != engine::kCallReleasedHandled) {
    IsOnline();
    IsOnline();
    callState = engine::kCallReleased;
  }
}

// Returns -1 when the circuit stays busy for 40 s or the callout is refused, and in both cases it
// hangs up first.
int32_t TagDjTupCall::Dial(std::string_view number) {
  callState = engine::kCallDialing;
  outgoing = 1;
  if (!WaitUnblocked()) {
    ErrorLog("WaitUnblocked() err, timeout");
    Hangup();
    return -1;
  }
  ClearKeys();
  // The online checks in WaitUnblocked can change callState, so it is set to dialing again.
  callState = engine::kCallDialing;
  const std::string calling = callerId.substr(0, board::kCalloutCallingMax);
  uint8_t placed;
  {
    BoardHold hold(boardLock());
    placed = digitDrive->tup().TupCallout(Port(), Slot(), number, calling);
  }
  if (placed > 0) return 0;
  Hangup();
  ErrorLog("DJNo7_Callout('" + calling + "' -> '" + std::string(number) +
           "') fail: " + std::to_string(placed) + "\n");
  return -1;
}

// The unsigned tick difference stays right across a wrap of the tick counter.
bool TagDjTupCall::WaitUnblocked() {
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCount();
  while (stopFlag.load() == 0) {
    IsOnline();
    if (tupState == board::kTupIdle) return true;
    if (clock.TickCount() - start > kUnblockTimeoutMs) return false;
    clock.Sleep(kUnblockPauseMs);
  }
  return false;
}

// Returns 1 when connected, 0 while still dialing, and -3 when the call is not dialing or the
// progress code shows a failure.
int32_t TagDjTupCall::CheckDial() {
  const int32_t state = callState.load();
  if (state == engine::kCallConnected) return 1;
  if (state != engine::kCallDialing) return -3;
  Pump();
  ReadState();
  if (tupState == board::kTupConnectedIn || tupState == board::kTupConnectedOut) {
    MarkConnected();
    return 1;
  }
  uint8_t progress;
  {
    BoardHold hold(boardLock());
    progress = digitDrive->tup().TupProgress(Port(), Slot());
  }
  if (board::IsFailedTupProgress(progress)) {
    callState = engine::kCallFailed;
    TraceLog("Connect Failed");
    return -3;
  }
  return 0;
}

}  // namespace telephony
