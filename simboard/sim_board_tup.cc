// SimBoard: the SS7 TUP signalling entries. A circuit (E1 port, time slot)
// is the E1 line port * 30 + slot; its state byte moves:
//   idle 1 --far CALL--> 8 --answer message--> 9
//   idle 1 --callout--> 3 --far ANSWER--> 6     (far REJECT: progress 3/4/8)
//   8, 9, 6, 3 --far HANGUP--> 2
//   any but idle --system release--> 1, or 5 when a block is pending
//   idle --far BLOCK--> 5 --far UNBLOCK--> 1
#include "simboard/sim_board_entry.h"

namespace simboard {
namespace {

// A number longer than kTupNumberMax characters is cut to that length; a shorter one is copied
// whole.
void CopyNumber(const std::string& from, std::string& to) {
  to = from.substr(0, board::kTupNumberMax);
}

}  // namespace

SimLine* SimBoard::Circuit(uint8_t port, uint8_t slot) {
  int32_t line = LineOfCircuit(port, slot);
  return line < 0 ? nullptr : &lines_[line];
}

void SimBoard::TupOpen() {
  Entry e(*this, board::TupEntry::kTupOpen);
  // Opening only moves the board from opening to open; any other phase stays as it is.
  if (phase_ == Phase::kOpening) phase_ = Phase::kOpen;
}

void SimBoard::TupClose() {
  Entry e(*this, board::TupEntry::kTupClose);
  // Closing only starts from the open or opening phase.
  if (phase_ == Phase::kOpen || phase_ == Phase::kOpening) phase_ = Phase::kClosing;
}

void SimBoard::TupPump() { Entry e(*this, board::TupEntry::kTupPump); }

uint8_t SimBoard::TupCircuitState(uint8_t port, uint8_t slot) {
  Entry e(*this, board::TupEntry::kTupCircuitState, port, slot);
  SimLine* c = Circuit(port, slot);
  // A port and slot with no line read as kTupNone.
  return e.Done(c == nullptr ? kTupNone : c->tup_state);
}

void SimBoard::TupRelease(uint8_t port, uint8_t slot, int32_t cause) {
  Entry e(*this, board::TupEntry::kTupRelease, port, slot, cause);
  SimLine* c = Circuit(port, slot);
  if (c == nullptr) return;
  // The RELEASE event is posted even for an idle or blocked circuit, whose state then stays the
  // same.
  Post("RELEASE", c->name, std::to_string(cause));
  if (c->tup_state == kTupIdle || c->tup_state == kTupBlocked) return;
  // A block that arrived during the call takes effect now (5); otherwise the circuit goes idle
  // (1). Numbers and progress are cleared for the next call.
  c->tup_state = c->block_pending ? kTupBlocked : kTupIdle;
  c->block_pending = false;
  c->progress = 0;
  c->called.clear();
  c->calling.clear();
}

void SimBoard::TupSendMessage(uint8_t port, uint8_t slot, int32_t kind, int32_t value) {
  Entry e(*this, board::TupEntry::kTupSendMessage, port, slot, kind, value);
  SimLine* c = Circuit(port, slot);
  if (c == nullptr) return;
  // A charge message is posted in any state. An answer only moves an offered (8) or connected-in
  // (9) circuit to 9, so a repeated answer posts again. Other kinds are ignored.
  if (kind == board::kTupMessageCharge) {
    Post("CHARGE", c->name, std::to_string(value));
  } else if (kind == board::kTupMessageAnswer &&
             (c->tup_state == kTupOffered || c->tup_state == kTupConnectedIn)) {
    c->tup_state = kTupConnectedIn;
    Post("ANSWER", c->name, std::to_string(value));
  }
}

void SimBoard::TupCalledNumber(uint8_t port, uint8_t slot, std::string& number) {
  Entry e(*this, board::TupEntry::kTupCalledNumber, port, slot);
  SimLine* c = Circuit(port, slot);
  number = c == nullptr ? std::string() : c->called;
}

void SimBoard::TupCallingNumber(uint8_t port, uint8_t slot, std::string& number) {
  Entry e(*this, board::TupEntry::kTupCallingNumber, port, slot);
  SimLine* c = Circuit(port, slot);
  number = c == nullptr ? std::string() : c->calling;
}

uint8_t SimBoard::TupCallout(uint8_t port, uint8_t slot, std::string_view called,
                             std::string_view calling) {
  Entry e(*this, board::TupEntry::kTupCallout, port, slot, called, calling);
  SimLine* c = Circuit(port, slot);
  // Calling out needs an idle circuit; any other state, or no circuit, returns 0.
  if (c == nullptr || c->tup_state != kTupIdle) return e.Done<uint8_t>(0);
  c->tup_state = kTupCalling;
  c->progress = 0;
  CopyNumber(std::string(called), c->called);
  // The calling number is first cut to kCalloutCallingMax, then to kTupNumberMax. The event shows
  // "-" in its place when it is empty.
  CopyNumber(std::string(calling.substr(0, board::kCalloutCallingMax)), c->calling);
  Post("CALLOUT", c->name, c->called + " " + (c->calling.empty() ? "-" : c->calling));
  return e.Done<uint8_t>(1);
}

uint8_t SimBoard::TupProgress(uint8_t port, uint8_t slot) {
  Entry e(*this, board::TupEntry::kTupProgress, port, slot);
  SimLine* c = Circuit(port, slot);
  // Progress is 0 right after a callout and for an unknown circuit.
  return e.Done<uint8_t>(c == nullptr ? 0 : c->progress);
}

}  // namespace simboard
