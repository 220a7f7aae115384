// SimBoard::Entry: the frame of every call the system makes into the
// simulated board. It takes the board's lock, checks the calling rules in
// strict mode, and at the end writes the call with its result into the
// journal (when the board keeps one), releases the lock and writes the last
// bytes of the recordings the call stopped. Private to the board's sources.
#ifndef VTTEL_SIMBOARD_SIM_BOARD_ENTRY_H_
#define VTTEL_SIMBOARD_SIM_BOARD_ENTRY_H_

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "board/board_numbers.h"
#include "simboard/sim_board.h"

namespace simboard {

// The journal's names of the board's libraries.
inline constexpr const char* kLibE1 = "e1";
inline constexpr const char* kLibTup = "tup";
inline constexpr const char* kLibFsk = "fsk";

inline const char* Library(board::E1Entry) { return kLibE1; }
inline const char* Library(board::TupEntry) { return kLibTup; }
inline const char* Library(board::FskEntry) { return kLibFsk; }

// The arguments of a call as journal text: numbers as they are, texts
// quoted: 3, "a.vox", 0, -1
template <typename... A>
std::string Args(const A&... args) {
  std::string out;
  [[maybe_unused]] auto one = [&out](const auto& a) {
    if (!out.empty()) out += ", ";
    using T = std::decay_t<decltype(a)>;
    if constexpr (std::is_integral_v<T>) {
      out += std::to_string(static_cast<int64_t>(a));
    } else {
      out += '"';
      out += std::string_view(a);
      out += '"';
    }
  };
  (one(args), ...);
  return out;
}

class SCOPED_CAPABILITY SimBoard::Entry {
 public:
  // The call of `entry` (board_numbers.h: E1Entry, TupEntry or FskEntry)
  // with its arguments. The journal record is built only when the board
  // keeps a journal, so a call costs no formatting when the journal is off.
  template <typename E, typename... A>
  Entry(SimBoard& board, E entry, const A&... args) ACQUIRE(board.mutex_)
      : board_(board),
        hold_(board.mutex_),
        library_(Library(entry)),
        ordinal_(board::Ordinal(entry)),
        role_(board::Role(entry)),
        journaled_(board.journal_.Keeps()) {
    if (journaled_) entry_.args = Args(args...);
    if (board_.strict_) Check();
  }
  ~Entry() RELEASE();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  // The call as the checks name it: "e1:263 PortKey".
  std::string Call() const;

  // Notes the result for the journal and returns it.
  template <typename T>
  T Done(T result) {
    if (journaled_) entry_.result = std::to_string(static_cast<int64_t>(result));
    return result;
  }

 private:
  bool IsClosingEntry() const;
  // Whether this is the call of `entry`.
  template <typename E>
  bool Is(E entry) const {
    return ordinal_ == board::Ordinal(entry) && std::strcmp(library_, Library(entry)) == 0;
  }
  void Check();

  SimBoard& board_;
  std::unique_lock<OwnedMutex> hold_;  // the board's lock, for the entry's life
  const char* library_;
  int32_t ordinal_;
  const char* role_;
  const bool journaled_;  // the journal keeps entries: entry_ is filled
  JournalEntry entry_;    // args and result; the rest is filled at the end
};

}  // namespace simboard

#endif  // VTTEL_SIMBOARD_SIM_BOARD_ENTRY_H_
