// LineCalls: the line table as a line kind sees it: the call object of
// another line by its number, and the kind of card that made it. The line
// drive implements it and hands it to the virtual card, whose lines link to
// SIP lines through it; the line kinds never see the drive itself.
//
// Thread rules: GetCall may be called from any line's thread while the
// drive lives; the call object it gives is owned by its line.
#ifndef VTTEL_TELEPHONY_BOARD_LINE_CALLS_H_
#define VTTEL_TELEPHONY_BOARD_LINE_CALLS_H_

#include <cstdint>

namespace telephony {

class TagVtCall;

// Card kinds of GetCall.
inline constexpr int32_t kCardSip = 0;
inline constexpr int32_t kCardPhysical = 1;
inline constexpr int32_t kCardVirtual = 2;
inline constexpr int32_t kCardNone = 255;

class LineCalls {
 public:
  // The call object of a line by the cards' line counts; null, card kind
  // kCardNone and a log line outside them. card_kind may be null.
  virtual TagVtCall* GetCall(int32_t line, int32_t* card_kind) const = 0;

 protected:
  ~LineCalls() = default;
};

}  // namespace telephony

#endif  // VTTEL_TELEPHONY_BOARD_LINE_CALLS_H_
