// SimBoard: the far end of its lines (FarEnd). Each operation answers an
// empty text when done, else the reason it was refused.
#include <algorithm>
#include <utility>

#include "simboard/sim_board_entry.h"

namespace simboard {
namespace {

// Keys refuses any gap outside 0 to 60000 ms, so the furthest key of a call is due at most (digits
// − 1) × 60 s after its first.
constexpr int32_t kMaxKeyGapMs = 60000;
constexpr char kNoSuchLine[] = "no such line";

// Only a file that is not regular gets its own reason; every other failed open is answered "cannot
// open file".
std::string FileRefusal(platform::FileOpenError why) {
  return why == platform::FileOpenError::kNotRegular ? "not a regular file" : "cannot open file";
}

// The far end's hang-up and answer on an analog trunk port and on an E1
// circuit (REQUIRES: board lock held).
std::string HangUpPort(SimLine& l) {
  // Clearing both flags ends an outgoing call whether or not it was answered.
  if (!l.dialing && !l.connected) return "no call on the port";
  l.dialing = false;
  l.connected = false;
  return "";
}

std::string HangUpCircuit(SimLine& l) {
  uint8_t s = l.tup_state;
  // Only these four states hold a call; idle, blocked or already released circuits are refused and
  // left unchanged.
  if (s != kTupOffered && s != kTupConnectedIn && s != kTupConnectedOut && s != kTupCalling) {
    return "no call on the circuit";
  }
  l.tup_state = kTupFarReleased;
  return "";
}

std::string AnswerPort(SimLine& l) {
  // Answering sets connected but leaves dialing set, so a later hang-up still finds the call and
  // clears both.
  if (!l.dialing) return "no outgoing call on the port";
  l.connected = true;
  return "";
}

std::string AnswerCircuit(SimLine& l) {
  // Only a circuit in kTupCalling can be answered; a call offered to the system is not answered
  // from the far end.
  if (l.tup_state != kTupCalling) return "no outgoing call on the circuit";
  l.tup_state = kTupConnectedOut;
  return "";
}

// The sixteen DTMF keys, letters in either case.
bool IsKey(char c) {
  return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D') ||
         (c >= 'a' && c <= 'd');
}

}  // namespace

// Opens a far-end file of a line before the board's lock is taken, then
// hands it to the line under the lock; a capture that place() gives back
// (the one replaced) has its last bytes written after the lock.
template <typename File, typename Open, typename Place>
std::string SimBoard::WithFarEndFile(Address line, std::string_view file, Open open, Place place) {
  int32_t i = LineOf(line);
  if (i < 0) return kNoSuchLine;
  auto opened = std::make_shared<File>();
  platform::FileOpenError why;
  // A failed open returns before the lock is taken, so the line is untouched.
  if (!open(*opened, config_.FolderPath(file), why)) return FileRefusal(why);
  std::shared_ptr<CaptureSpool> replaced;
  {
    platform::ScopedLock<OwnedMutex> hold(mutex_);
    // place() gives back the capture it replaced, or null when nothing was replaced.
    replaced = place(lines_[i], std::move(opened));
    Clock(lines_[i]);
  }
  // The replaced capture is flushed only after the lock is released, so its writing never holds
  // the board.
  if (replaced != nullptr) replaced->Flush();
  return "";
}

std::string SimBoard::Call(Address line, std::string_view calling, std::string_view called) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  // Only an idle E1 circuit takes an offered call; longer numbers are cut to board::kTupNumberMax
  // characters, not refused.
  if (i < 0 || line.kind != Address::Kind::kE1) return "no such E1 line";
  SimLine& c = lines_[i];
  if (c.tup_state != kTupIdle) return "circuit not idle";
  c.tup_state = kTupOffered;
  c.calling = std::string(calling.substr(0, board::kTupNumberMax));
  c.called = std::string(called.substr(0, board::kTupNumberMax));
  Changed(c);
  return "";
}

// Any non-analog line goes to the circuit handler; an analog line must be a trunk port. The
// handler's answer is passed through ChangedUnless and returned.
std::string SimBoard::OnTrunkOrCircuit(Address line, std::string (*on_port)(SimLine&),
                                       std::string (*on_circuit)(SimLine&)) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  if (i < 0) return kNoSuchLine;
  SimLine& l = lines_[i];
  if (line.kind != Address::Kind::kAnalog) return ChangedUnless(l, on_circuit(l));
  if (l.port_type != kPortTrunk) return "not a trunk port";
  return ChangedUnless(l, on_port(l));
}

std::string SimBoard::Hangup(Address line) {
  return OnTrunkOrCircuit(line, HangUpPort, HangUpCircuit);
}

std::string SimBoard::Answer(Address line) {
  return OnTrunkOrCircuit(line, AnswerPort, AnswerCircuit);
}

std::string SimBoard::Reject(Address line, int32_t progress) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  if (i < 0) return kNoSuchLine;
  // The progress is checked before the line kind, so an analog trunk port refuses a bad progress
  // too.
  if (!board::IsFailedTupProgress(progress)) return "progress must be 3, 4 or 8";
  SimLine& l = lines_[i];
  if (line.kind == Address::Kind::kAnalog) {
    // A trunk port has no progress to report: its next dial fails.
    if (l.port_type != kPortTrunk) return "not a trunk port";
    if (l.dialing || l.connected) return "call on the port";
    // The flag is kept on the idle port until its next dial.
    l.refuse_dial = true;
    Changed(l);
    return "";
  }
  if (l.tup_state != kTupCalling) return "no outgoing call on the circuit";
  // The circuit stays in kTupCalling; only the progress to report is stored.
  l.progress = static_cast<uint8_t>(progress);
  Changed(l);
  return "";
}

std::string SimBoard::Block(Address line) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  if (i < 0 || line.kind != Address::Kind::kE1) return "no such E1 line";
  SimLine& l = lines_[i];
  // A block already pending counts as blocked, so a second Block is refused either way.
  if (l.tup_state == kTupBlocked || l.block_pending) return "circuit already blocked";
  if (l.tup_state == kTupIdle) {
    l.tup_state = kTupBlocked;
  } else {
    l.block_pending = true;  // takes effect when the system releases
  }
  Changed(l);
  return "";
}

std::string SimBoard::Unblock(Address line) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  if (i < 0 || line.kind != Address::Kind::kE1) return "no such E1 line";
  SimLine& l = lines_[i];
  // A pending block is checked first: cancelling it leaves the circuit's current call untouched.
  if (l.block_pending) {
    l.block_pending = false;
  } else if (l.tup_state == kTupBlocked) {
    l.tup_state = kTupIdle;
  } else {
    return "circuit not blocked";
  }
  Changed(l);
  return "";
}

std::string SimBoard::Lift(Address line) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  if (i < 0 || line.kind != Address::Kind::kAnalog) return "no such analog port";
  SimLine& l = lines_[i];
  if (l.port_type != kPortPhone) return "not a phone port";
  l.hook = true;
  l.ringing = false;  // lifting the set answers the ringing
  Changed(l);
  return "";
}

std::string SimBoard::Drop(Address line) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  if (i < 0 || line.kind != Address::Kind::kAnalog) return "no such analog port";
  SimLine& l = lines_[i];
  if (l.port_type != kPortPhone) return "not a phone port";
  // Dropping does not touch ringing.
  l.hook = false;
  Changed(l);
  return "";
}

std::string SimBoard::Keys(Address line, std::string_view digits, int32_t gap_ms) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  if (i < 0) return kNoSuchLine;
  // Every check is made before anything is queued, so refused input never leaves part of its keys
  // behind.
  if (digits.empty()) return "no keys";
  for (char c : digits) {
    if (!IsKey(c)) return "not a key: " + std::string(1, c);
  }
  if (gap_ms < 0 || gap_ms > kMaxKeyGapMs) return "gap out of range";
  SimLine& l = lines_[i];
  SimClock::time_point now = SimClock::now();
  SimClock::time_point start = now;
  // New keys follow any still queued: with the last queued key due at now+200 ms, digits "12" and
  // a gap of 100 ms, "1" is due at now+200 ms and "2" at now+300 ms, the first new key sharing the
  // last old one's time.
  if (!l.coming_keys.empty()) start = std::max(now, l.coming_keys.back().first);
  for (size_t k = 0; k < digits.size(); ++k) {
    // The product is taken in 64 bits so the gap times the key index cannot overflow an int32.
    auto due = start + std::chrono::milliseconds(gap_ms * static_cast<int64_t>(k));
    l.coming_keys.emplace_back(due, digits[k]);
  }
  Clock(l);
  // Keys already due, such as the first one when the queue was empty, are handled before the
  // answer.
  FinishDueTimers(l, now);
  return "";
}

// Far-end files are opened before the board's lock is taken, and only
// regular files: a fifo or a device would hold the control thread (and the
// board with it) until a peer came.
std::string SimBoard::Inject(Address line, std::string_view file) {
  auto open = [](VoiceFileReader& reader, const std::string& path, platform::FileOpenError& why) {
    return reader.Open(path, 0, -1, &why);
  };
  return WithFarEndFile<VoiceFileReader>(line, file, open,
                                         [](SimLine& l, std::shared_ptr<VoiceFileReader> reader) {
                                           // Injected files queue behind those already on the
                                           // line; nothing is replaced, so no capture is given
                                           // back.
                                           l.injects.push_back(std::move(reader));
                                           return std::shared_ptr<CaptureSpool>();
                                         });
}

std::string SimBoard::CaptureStart(Address line, std::string_view file) {
  auto open = [](CaptureSpool& spool, const std::string& path, platform::FileOpenError& why) {
    return spool.Open(path, 0, why);
  };
  return WithFarEndFile<CaptureSpool>(line, file, open,
                                      [](SimLine& l, std::shared_ptr<CaptureSpool> spool) {
                                        // The old capture is handed back so WithFarEndFile can
                                        // flush it after the lock.
                                        return std::exchange(l.capture, std::move(spool));
                                      });
}

std::string SimBoard::CaptureStop(Address line) {
  int32_t i = LineOf(line);
  if (i < 0) return kNoSuchLine;
  std::shared_ptr<CaptureSpool> stopped;
  {
    platform::ScopedLock<OwnedMutex> hold(mutex_);
    // Moving the capture out leaves the line without one, so a second CaptureStop is refused.
    stopped = std::move(lines_[i].capture);
  }
  if (stopped == nullptr) return "no capture on the line";
  // The flush runs after the lock is released, as in WithFarEndFile.
  stopped->Flush();  // every captured byte is in the file when the request is answered
  return "";
}

std::string SimBoard::State(Address line, std::string& fields) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  int32_t i = LineOf(line);
  if (i < 0) return kNoSuchLine;
  SimLine& l = lines_[i];
  // Due timers are finished first so the fields reflect keys and timers whose time has passed.
  FinishDueTimers(l, SimClock::now());
  auto flag = [](bool b) { return b ? "1" : "0"; };
  fields.clear();
  if (line.kind == Address::Kind::kE1) {
    // An E1 line reports its numeric circuit state; an analog port reports its hook, ringing and
    // connected flags instead.
    fields = "state=" + std::to_string(l.tup_state);
  } else {
    fields = std::string("hook=") + flag(l.hook) + " ringing=" + flag(l.ringing) +
             " connected=" + flag(l.connected);
  }
  // A voice that exists but has ended counts as not playing or recording.
  fields += std::string(" playing=") + flag(l.play != nullptr && !l.play->ended);
  fields += std::string(" recording=") + flag(l.record != nullptr && !l.record->ended);
  fields += " keys=" + std::to_string(l.keys.size());
  // A negative partner means the line is not switched and shows "-"; for example "hook=1 ringing=0
  // connected=0 playing=0 recording=0 keys=2 switched=- group=0".
  fields += " switched=" + (l.partner >= 0 ? lines_[l.partner].name : std::string("-"));
  fields += " group=" + std::to_string(l.group);
  return "";
}

}  // namespace simboard
