#include "simboard/sim_board_entry.h"

namespace simboard {

SimBoard::Entry::~Entry() {
  board_.mutex_.AssertHeld();  // by hold_
  if (journaled_) {
    entry_.ordinal = ordinal_;
    entry_.library = library_;
    entry_.role = role_;
    if (entry_.result.empty()) entry_.result.assign(1, '-');
    entry_.thread = std::this_thread::get_id();
    board_.journal_.Add(std::move(entry_));
  }
  if (board_.stopped_records_.empty()) return;
  std::vector<StoppedRecord> stopped;
  stopped.swap(board_.stopped_records_);
  hold_.unlock();
  board_.FinishStoppedRecords(std::move(stopped));
}

// The calls the drive's destructor makes, without the board lock, while
// the board closes.
bool SimBoard::Entry::IsClosingEntry() const {
  return Is(board::TupEntry::kTupClose) || Is(board::FskEntry::kFskClose) ||
         Is(board::E1Entry::kFaxClose) || Is(board::E1Entry::kConfReleaseNew) ||
         Is(board::E1Entry::kConfReleaseOld) || Is(board::E1Entry::kCloseBoard);
}

std::string SimBoard::Entry::Call() const {
  return std::string(library_) + ":" + std::to_string(ordinal_) + " " + role_;
}

void SimBoard::Entry::Check() {
  board_.mutex_.AssertHeld();  // by hold_
  // Opening the board, and opening the signalling, which the drive does
  // whatever the board's opening gave.
  bool is_open_entry = Is(board::E1Entry::kOpenBoard) || Is(board::TupEntry::kTupOpen);
  if (is_open_entry || IsClosingEntry()) return;
  const std::string call = Call();
  Phase phase = board_.phase_;
  if (phase == Phase::kNotOpen) {
    board_.Violation(call + " called before the board was opened");
  } else if (phase == Phase::kClosed) {
    board_.Violation(call + " called after the board was closed");
  } else if (phase == Phase::kOpen && board_.watched_ != nullptr &&
             !board_.watched_->HeldByCurrentThread()) {
    board_.Violation(call + " called without the board lock");
  }
}

}  // namespace simboard
