// SimBoard: fax resources and transfers, FSK caller-identification sending,
// and the timers (keys still to come, DTMF, FSK) that end in real time.
#include "simboard/sim_board_entry.h"

namespace simboard {
namespace {

// Bell 202: 1200 bit/s; a message is preceded by the channel seizure and
// the mark bits and takes 10 bits (start, 8 data, stop) a byte.
constexpr int64_t kFskBitsPerSecond = 1200;
constexpr int64_t kFskSeizureBits = 300;
constexpr int64_t kFskMarkBits = 180;
constexpr int64_t kFskBitsPerByte = 10;

// Each byte becomes two uppercase hex digits, high nibble first, so the bytes 0x3A 0x05 give
// "3A05"; n of 0 gives an empty string.
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace

// --- Timers. ---

void SimBoard::FinishDueTimers(SimLine& line, SimClock::time_point now) {
  // The loop stops at the first key whose time has not come, so keys move to the key buffer
  // strictly in queue order, and a later key waits behind an earlier one that is not yet due.
  bool changed = false;
  while (!line.coming_keys.empty() && line.coming_keys.front().first <= now) {
    line.keys.push_back(line.coming_keys.front().second);
    line.coming_keys.pop_front();
    changed = true;
  }
  // Clearing the running flag before posting means the DTMF event is posted once, however often
  // this is called after the due time.
  if (line.dtmf_running && line.dtmf_due <= now) {
    line.dtmf_running = false;
    Post("DTMF", line.name, line.dtmf);
    changed = true;
  }
  if (line.fsk_running && line.fsk_due <= now) {
    line.fsk_running = false;
    Post("FSK", line.name, line.fsk_hex);
    changed = true;
  }
  // Changed is called once per call, however many keys and timers ended.
  if (changed) Changed(line);
}

// --- Fax. ---

SimFax* SimBoard::FaxOf(int32_t fax) {
  // The negative check comes first, so the cast to size_t never turns a negative id into a large
  // valid index.
  if (fax < 0 || static_cast<size_t>(fax) >= faxes_.size()) return nullptr;
  return &faxes_[fax];
}

// An E1 line counts as connected only in one of the two connected TUP states. An analog phone port
// uses its hook flag, and any other port uses its connected flag.
bool SimBoard::LineConnected(const SimLine& line) const {
  if (line.addr.kind == Address::Kind::kE1) {
    return line.tup_state == kTupConnectedIn || line.tup_state == kTupConnectedOut;
  }
  return line.port_type == kPortPhone ? line.hook : line.connected;
}

// A received document is stored by the media thread outside the lock
// (sim_board_far_end_files.cc); the other transfers end here.
void SimBoard::FinishFax(SimFax& fax) {
  // A transfer ends only once it is running, not being written and past its due time. A send then
  // succeeds only if the line is still connected. A receive ends here only when the line has
  // nothing injected; otherwise it stays running.
  if (!fax.running || fax.writing || fax.due > SimClock::now()) return;
  const SimLine& line = lines_[fax.line];
  if (fax.sending) {
    EndFax(fax, LineConnected(line) ? kFaxDone : kFaxSendFailed);
  } else if (!line.HasInject()) {
    EndFax(fax, kFaxNothingReceived);
  }
}

// Running and writing are both cleared, so a later FinishFax or FaxState leaves the final state
// alone.
void SimBoard::EndFax(SimFax& fax, int32_t state) {
  fax.running = false;
  fax.writing = false;
  fax.state = state;
  Post("FAX", lines_[fax.line].name,
       std::string(fax.sending ? "send " : "recv ") + fax.file + " " + std::to_string(fax.state));
}

int32_t SimBoard::FaxInit(int32_t buffer) {
  Entry e(*this, board::E1Entry::kFaxInit, buffer);
  return e.Done(config_.fax_init);
}

int32_t SimBoard::FaxResourceCount() {
  Entry e(*this, board::E1Entry::kFaxResourceCount);
  // The resource count is the number of entries in faxes_; ids run from 0 to that count less one.
  return e.Done(static_cast<int32_t>(faxes_.size()));
}

void SimBoard::FaxClose() {
  Entry e(*this, board::E1Entry::kFaxClose);
  // Every resource goes back to its default, which drops attachments and any running transfer.
  for (SimFax& fax : faxes_) fax = SimFax{};
}

int32_t SimBoard::FaxFreeResource() {
  Entry e(*this, board::E1Entry::kFaxFreeResource);
  for (size_t i = 0; i < faxes_.size(); ++i) {
    // A resource whose line is negative is free; the lowest such id wins, and -1 means none is
    // free.
    if (faxes_[i].line < 0) return e.Done(static_cast<int32_t>(i));
  }
  return e.Done(-1);
}

int32_t SimBoard::AttachFax(int32_t fax, int32_t line) {
  SimFax* f = FaxOf(fax);
  // Attaching fails with 0 for a bad fax id, a channel or port without a line, or a resource that
  // is already attached. The reset clears state left from an earlier use.
  if (f == nullptr || line < 0 || f->line >= 0) return 0;
  *f = SimFax{};
  f->line = line;
  return 1;
}

int32_t SimBoard::FaxAttachChannel(int32_t fax, int32_t ch) {
  Entry e(*this, board::E1Entry::kFaxAttachChannel, fax, ch);
  // LineOfChannel gives a negative line for an unknown channel, and AttachFax then returns 0.
  return e.Done(AttachFax(fax, LineOfChannel(ch)));
}

int32_t SimBoard::FaxAttachPort(int32_t fax, int32_t port) {
  Entry e(*this, board::E1Entry::kFaxAttachPort, fax, port);
  return e.Done(AttachFax(fax, LineOfPort(port)));
}

void SimBoard::FaxDetach(int32_t fax, int32_t ch_or_port) {
  Entry e(*this, board::E1Entry::kFaxDetach, fax, ch_or_port);
  // The whole resource is reset whatever the second argument, which makes it free again for
  // FaxFreeResource.
  if (SimFax* f = FaxOf(fax)) *f = SimFax{};
}

void SimBoard::FaxRelease(int32_t fax) {
  Entry e(*this, board::E1Entry::kFaxRelease, fax);
  // Only running is cleared: the attachment, file and state stay as they were, and FinishFax no
  // longer ends the transfer.
  if (SimFax* f = FaxOf(fax)) f->running = false;
}

void SimBoard::FaxSetLocalId(int32_t fax, std::string_view id) {
  Entry e(*this, board::E1Entry::kFaxSetLocalId, fax, id);
}

int32_t SimBoard::FaxStartSend(int32_t fax, std::string_view file) {
  // The file must open; it is checked before the lock and closed by the
  // media thread.
  std::shared_ptr<VoiceFileReader> checked = OpenPlayFile(file, 0, -1);
  const bool readable = checked != nullptr;
  Entry e(*this, board::E1Entry::kFaxStartSend, fax, file);
  // The reader goes to the retired list only when it opened, and a non-empty retired list keeps
  // the clock running.
  if (readable) retired_files_.push_back(std::move(checked));
  clock_.Wake();
  SimFax* f = FaxOf(fax);
  // The file is retired even when the start fails here, for a bad id or an unattached resource.
  if (f == nullptr || f->line < 0 || !readable) return e.Done(0);
  f->running = true;
  f->sending = true;
  f->file = std::string(file);
  f->state = 0;
  // The due time is now plus fax_ms, e.g. 5000 ms; the transfer then ends at the first FinishFax
  // at least 5 s later, from Tick or from FaxState.
  f->due = SimClock::now() + std::chrono::milliseconds(config_.fax_ms);
  return e.Done(1);
}

int32_t SimBoard::FaxStartReceive(int32_t fax, std::string_view file) {
  Entry e(*this, board::E1Entry::kFaxStartReceive, fax, file);
  SimFax* f = FaxOf(fax);
  if (f == nullptr || f->line < 0) return e.Done(0);
  f->running = true;
  // Waking the clock lets Tick reach FinishFax, and ClockNeeded keeps ticking while any fax is
  // running.
  clock_.Wake();
  f->sending = false;
  f->file = std::string(file);
  f->state = 0;
  f->receive_result = 0;
  f->due = SimClock::now() + std::chrono::milliseconds(config_.fax_ms);
  return e.Done(1);
}

int32_t SimBoard::FaxState(int32_t fax) {
  Entry e(*this, board::E1Entry::kFaxState, fax);
  SimFax* f = FaxOf(fax);
  if (f == nullptr) return e.Done(-1);
  // Polling runs FinishFax, so the state can move on between ticks. It reads 0 while the transfer
  // runs and -1 for a bad id.
  FinishFax(*f);
  return e.Done(f->state);
}

int32_t SimBoard::FaxReceiveResult(int32_t fax) {
  Entry e(*this, board::E1Entry::kFaxReceiveResult, fax);
  SimFax* f = FaxOf(fax);
  // A bad id reads as 0, the same value a new receive starts with.
  return e.Done(f == nullptr ? 0 : f->receive_result);
}

// --- FSK. ---

int32_t SimBoard::FskInit(int32_t mode) {
  Entry e(*this, board::FskEntry::kFskInit, mode);
  return e.Done(config_.fsk_init);
}

int32_t SimBoard::FskSend(int32_t port, const uint8_t* message, uint16_t length, int32_t mode) {
  // The hex is built before the Entry so that the entry's record carries the message bytes; a null
  // message gives an empty string.
  std::string hex = message == nullptr ? std::string() : Hex(message, length);
  Entry e(*this, board::FskEntry::kFskSend, port, hex, length, mode);
  SimLine* line = PortOfType(port, kPortPhone);
  // The call fails with -1 for a port that is not a phone line, an empty message or a null
  // message.
  if (line == nullptr || length == 0 || message == nullptr) return e.Done(-1);
  // With a 10-byte message: 300 + 180 + 10 * 10 = 580 bits, which at 1200 bit/s is 580 * 1000000 /
  // 1200 = 483333 microseconds.
  int64_t bits = kFskSeizureBits + kFskMarkBits + kFskBitsPerByte * length;
  line->fsk_running = true;
  // Clocking the line lets Tick's FinishDueTimers post the FSK event when it is due, even if
  // nobody polls.
  Clock(*line);
  line->fsk_hex = std::move(hex);
  line->fsk_due = SimClock::now() + std::chrono::microseconds(bits * 1000000 / kFskBitsPerSecond);
  return e.Done(0);
}

int32_t SimBoard::FskIsSent(int32_t port, int32_t mode) {
  Entry e(*this, board::FskEntry::kFskIsSent, port, mode);
  int32_t line = LineOfPort(port);
  // A port without a line reports the message as sent (1).
  if (line < 0) return e.Done(1);
  FinishDueTimers(lines_[line], SimClock::now());
  return e.Done(lines_[line].fsk_running ? 0 : 1);
}

void SimBoard::FskEndSend(int32_t port, int32_t mode) {
  Entry e(*this, board::FskEntry::kFskEndSend, port, mode);
  int32_t line = LineOfPort(port);
  // Ending a send only finishes timers that are already due; a message still being sent keeps
  // running.
  if (line >= 0) FinishDueTimers(lines_[line], SimClock::now());
}

void SimBoard::FskClose() { Entry e(*this, board::FskEntry::kFskClose); }

}  // namespace simboard
