// SimBoard: construction, the control socket, journal and strict mode, line
// lookup, and the board and analog port entries.
#include "simboard/sim_board.h"

#include <sys/stat.h>

#include "platform/g711.h"
#include "simboard/sim_board_entry.h"

namespace simboard {

SimBoard::SimBoard(SimConfig config)
    : config_(std::move(config)),
      e1_count_(config_.trunks * board::kChannelsPerTrunk),
      bells_(std::make_unique<platform::ChangeBell[]>(static_cast<size_t>(e1_count_) +
                                                      config_.analog_ports.size())),
      strict_(config_.strict),
      journal_(config_.journal),
      clock_(kTickPeriod, [this] {
        // Each tick first does the far end's file work outside the lock, then runs Tick, whose
        // result tells the clock whether it still has work or may rest.
        PumpFarEndFiles();
        return Tick();
      }) {
  // One tick's worth of the A-law code for zero signal.
  silence_.fill(platform::kAlawZero);
  // Lines are laid out E1 channels first (line index = channel), then analog ports (line index =
  // e1_count_ + port); bells_ uses the same indexes, so one index finds a line and its bell.
  lines_ = std::vector<SimLine>(static_cast<size_t>(e1_count_) + config_.analog_ports.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    SimLine& line = lines_[i];
    int32_t index = static_cast<int32_t>(i);
    if (index < e1_count_) {
      line.addr = Address{Address::Kind::kE1, index};
    } else {
      line.addr = Address{Address::Kind::kAnalog, index - e1_count_};
      line.port_type = config_.analog_ports[static_cast<size_t>(index - e1_count_)];
    }
    line.name = line.addr.Text();
  }
  // No groups exist unless a conference interface is configured.
  groups_.resize(
      static_cast<size_t>(config_.conference == ConferenceKind::kNone ? 0 : config_.conf_groups));
  faxes_.resize(static_cast<size_t>(config_.fax_resources));
  // Started last, because its tick reads lines_, groups_ and faxes_.
  clock_.Start();
}

SimBoard::~SimBoard() {
  // Order matters: the control server goes first so no far-end request arrives, then the clock so
  // no tick runs alongside, then media stop under the lock. The stopped recordings' last bytes are
  // written outside it, and the far-end file pass runs here directly because the media thread is
  // gone.
  StopControl();
  clock_.Stop();
  std::vector<StoppedRecord> stopped;
  {
    platform::ScopedLock<OwnedMutex> hold(mutex_);
    StopAllMedia();
    stopped.swap(stopped_records_);
  }
  FinishStoppedRecords(std::move(stopped));
  PumpFarEndFiles();  // the stopped captures' last bytes; closes every file
}

bool SimBoard::StartControl(std::string& error) {
  // Replaces any running server.
  StopControl();
  const std::string path = config_.SocketPath();
  const std::string folder = path.substr(0, path.rfind('/'));
  struct stat st {};
  // The folder is checked before the socket is made, so the error names the Socket setting and its
  // folder.
  if (!folder.empty() && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    error = std::string(kSimBoardIni) + ": Socket=" + config_.socket + ": the folder " + folder +
            " does not exist";
    return false;
  }
  auto server = std::make_unique<ControlServer>(*this, events_, control_log_);
  if (!server->Start(config_.SocketPath(), error)) return false;
  // control_ is set only after a successful Start; a failed start leaves no server.
  control_ = std::move(server);
  return true;
}

void SimBoard::StopControl() {
  // Stop before reset: the server's thread calls this board through FarEnd and must be joined
  // first.
  if (control_) control_->Stop();
  control_.reset();
}

std::vector<JournalEntry> SimBoard::Journal() const {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  return journal_.Entries();
}

void SimBoard::ClearJournal() {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  journal_.Clear();
}

std::vector<std::string> SimBoard::JournalOrdinals() const {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  return journal_.Ordinals();
}

void SimBoard::SetStrict(bool strict) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  strict_ = strict;
}

std::vector<std::string> SimBoard::Violations() const {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  return violations_;
}

// No lock taken here; the caller already holds mutex_.
void SimBoard::Violation(std::string text) { violations_.push_back(std::move(text)); }

void SimBoard::WatchLock(const board::BoardLock* lock) {
  platform::ScopedLock<OwnedMutex> hold(mutex_);
  watched_ = lock;
}

// Null when ChangeWait is off, so the binding offers no change counts or waits.
board::ChannelChanges* SimBoard::changes() { return config_.change_wait ? this : nullptr; }

uint32_t SimBoard::ChangeCount(int32_t type, int32_t number) {
  const int32_t line = LineOfMember(type, number);
  // An unknown member reads as count 0, and WaitChange and Nudge do nothing for it.
  return line < 0 ? 0 : bells_[static_cast<size_t>(line)].Count();
}

void SimBoard::WaitChange(int32_t type, int32_t number, uint32_t seen, uint32_t timeout_ms) {
  const int32_t line = LineOfMember(type, number);
  if (line < 0) return;
  // The deadline is SimClock::now() plus timeout_ms; the wait ends earlier once the count differs
  // from seen.
  bells_[static_cast<size_t>(line)].WaitUntil(
      seen, SimClock::now() + std::chrono::milliseconds(timeout_ms));
}

void SimBoard::Nudge(int32_t type, int32_t number) {
  const int32_t line = LineOfMember(type, number);
  // Rings the bell without a state change, so a thread waiting on that line wakes.
  if (line >= 0) bells_[static_cast<size_t>(line)].Ring();
}

// --- Line lookup. ---

int32_t SimBoard::LineOfChannel(int32_t ch) const { return ch >= 0 && ch < e1_count_ ? ch : -1; }

int32_t SimBoard::LineOfPort(int32_t port) const {
  // Ports come after the E1 channels, so port 0 is line e1_count_.
  return port >= 0 && static_cast<size_t>(port) < config_.analog_ports.size() ? e1_count_ + port
                                                                              : -1;
}

int32_t SimBoard::LineOfCircuit(uint8_t port, uint8_t slot) const {
  // The slot is checked before combining, so an out-of-range slot cannot spill into the next
  // trunk's channels; port 1, slot 5 becomes channel kChannelsPerTrunk + 5.
  if (slot >= board::kChannelsPerTrunk) return -1;
  return LineOfChannel(port * board::kChannelsPerTrunk + slot);
}

int32_t SimBoard::LineOfMember(int32_t type, int32_t number) const {
  if (type == board::kMemberE1) return LineOfChannel(number);
  if (type == board::kMemberAnalog) return LineOfPort(number);
  return -1;
}

int32_t SimBoard::LineOf(Address addr) const {
  // Every address that is not E1 is looked up as an analog port.
  return addr.kind == Address::Kind::kE1 ? LineOfChannel(addr.index) : LineOfPort(addr.index);
}

SimLine* SimBoard::PortOfType(int32_t port, int32_t type) {
  int32_t line = LineOfPort(port);
  // Null for an unknown port, or for a port of a different type than asked.
  if (line < 0 || lines_[line].port_type != type) return nullptr;
  return &lines_[line];
}

// --- Board. ---

int32_t SimBoard::OpenBoard(std::string_view text, std::string_view prompt_file) {
  // Each entry first builds an Entry, which journals and checks the call; e.Done hands the result
  // back. The phase moves to opening only when the configured open result is 0.
  Entry e(*this, board::E1Entry::kOpenBoard, text, prompt_file);
  if (config_.open_result == 0) phase_ = Phase::kOpening;
  return e.Done(config_.open_result);
}

void SimBoard::CloseBoard() {
  Entry e(*this, board::E1Entry::kCloseBoard);
  // Closing stops every play and recording on the board.
  StopAllMedia();
  phase_ = Phase::kClosed;
}

void SimBoard::PumpBoard() { Entry e(*this, board::E1Entry::kPumpBoard); }

int32_t SimBoard::TrunkCount() {
  Entry e(*this, board::E1Entry::kTrunkCount);
  return e.Done(config_.trunks);
}

int32_t SimBoard::ChannelsOfTrunks(int32_t trunks) {
  Entry e(*this, board::E1Entry::kChannelsOfTrunks, trunks);
  return e.Done(trunks * board::kChannelsPerTrunk);
}

int32_t SimBoard::AnalogPortCount(int32_t n) {
  Entry e(*this, board::E1Entry::kAnalogPortCount, n);
  return e.Done(static_cast<int32_t>(config_.analog_ports.size()));
}

int64_t SimBoard::SerialNumber(int32_t which) {
  Entry e(*this, board::E1Entry::kSerialNumber, which);
  return e.Done(config_.serial_no);
}

void SimBoard::SetAnalogParams(int32_t a, int32_t b) {
  Entry e(*this, board::E1Entry::kSetAnalogParams, a, b);
}

int32_t SimBoard::PortType(int32_t port) {
  Entry e(*this, board::E1Entry::kPortType, port);
  int32_t line = LineOfPort(port);
  return e.Done(line < 0 ? -1 : lines_[line].port_type);
}

void SimBoard::InitPort(int32_t port) { Entry e(*this, board::E1Entry::kInitPort, port); }

// --- Analog port. ---

void SimBoard::PortOffHook(int32_t port) {
  Entry e(*this, board::E1Entry::kPortOffHook, port);
  // Only trunk ports keep hook state; the call does nothing on a phone port.
  if (SimLine* line = PortOfType(port, kPortTrunk)) line->hook = true;
}

void SimBoard::PortOnHook(int32_t port) {
  Entry e(*this, board::E1Entry::kPortOnHook, port);
  if (SimLine* line = PortOfType(port, kPortTrunk)) {
    // Going on hook also clears dialing and connected, so the next dial starts from a clean line.
    line->hook = false;
    line->dialing = false;
    line->connected = false;
  }
}

int32_t SimBoard::PortStartRing(int32_t port) {
  Entry e(*this, board::E1Entry::kPortStartRing, port);
  SimLine* line = PortOfType(port, kPortPhone);
  // A port that is not a phone gets -1 and no RING event.
  if (line == nullptr) return e.Done(-1);
  line->ringing = true;
  Post("RING", line->name, "");
  return e.Done(1);
}

void SimBoard::PortStopRing(int32_t port) {
  Entry e(*this, board::E1Entry::kPortStopRing, port);
  SimLine* line = PortOfType(port, kPortPhone);
  // RINGSTOP is posted only when the port was ringing, so repeated stops give one event.
  if (line == nullptr || !line->ringing) return;
  line->ringing = false;
  Post("RINGSTOP", line->name, "");
}

int32_t SimBoard::PortIsOffHook(int32_t port) {
  Entry e(*this, board::E1Entry::kPortIsOffHook, port);
  int32_t line = LineOfPort(port);
  return e.Done(line >= 0 && lines_[line].hook ? 1 : 0);
}

void SimBoard::PortClearKeys(int32_t port) {
  Entry e(*this, board::E1Entry::kPortClearKeys, port);
  ClearLineKeys(LineOfPort(port));
}

int32_t SimBoard::PortKey(int32_t port) {
  Entry e(*this, board::E1Entry::kPortKey, port);
  return e.Done(LineKey(LineOfPort(port)));
}

int32_t SimBoard::PortDial(int32_t port, std::string_view number) {
  Entry e(*this, board::E1Entry::kPortDial, port, number);
  SimLine* line = PortOfType(port, kPortTrunk);
  // Dialing needs a trunk port off hook; otherwise 0 and no CALLOUT.
  if (line == nullptr || !line->hook) return e.Done(0);
  if (line->refuse_dial) {
    // refuse_dial fails exactly one dial and is cleared by it.
    line->refuse_dial = false;
    return e.Done(0);
  }
  line->dialing = true;
  line->connected = false;
  // "-" stands in the calling field, since a port dial gives no calling number.
  Post("CALLOUT", line->name, std::string(number) + " -");
  return e.Done(1);
}

int32_t SimBoard::PortConnected(int32_t port) {
  Entry e(*this, board::E1Entry::kPortConnected, port);
  SimLine* line = PortOfType(port, kPortTrunk);
  return e.Done(line != nullptr && line->connected ? 1 : 0);
}

int32_t SimBoard::PortPlay(int32_t port, std::string_view file, int32_t offset, int32_t length) {
  const int32_t line = LineOfPort(port);
  // The file is opened before the Entry takes the board's lock, so no file work runs under it; an
  // unknown port opens nothing.
  auto opened = line < 0 ? nullptr : OpenPlayFile(file, offset, length);
  Entry e(*this, board::E1Entry::kPortPlay, port, file, offset, length);
  return e.Done(StartLinePlay(line, std::move(opened), file, offset));
}

void SimBoard::PortStopPlay(int32_t port) {
  Entry e(*this, board::E1Entry::kPortStopPlay, port);
  StopLinePlay(LineOfPort(port));
}

int32_t SimBoard::PortRecord(int32_t port, std::string_view file, int32_t position,
                             int32_t max_bytes) {
  const int32_t line = LineOfPort(port);
  // The recording file is opened at position before the lock, as for a play.
  auto opened = line < 0 ? nullptr : OpenRecordFile(file, position);
  Entry e(*this, board::E1Entry::kPortRecord, port, file, position, max_bytes);
  return e.Done(StartLineRecord(line, std::move(opened), file, max_bytes));
}

void SimBoard::PortStopRecord(int32_t port) {
  Entry e(*this, board::E1Entry::kPortStopRecord, port);
  StopLineRecord(LineOfPort(port));
}

int32_t SimBoard::PortPlayId(int32_t port) {
  Entry e(*this, board::E1Entry::kPortPlayId, port);
  int32_t line = LineOfPort(port);
  // -1 for an unknown port; otherwise the line's current play id.
  return e.Done(line < 0 ? -1 : lines_[line].play_id);
}

int32_t SimBoard::PortRecordId(int32_t port) {
  Entry e(*this, board::E1Entry::kPortRecordId, port);
  int32_t line = LineOfPort(port);
  return e.Done(line < 0 ? -1 : lines_[line].record_id);
}

}  // namespace simboard
