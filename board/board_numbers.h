// The numbers of the board's contract that both sides of it use: the line
// kinds that call the board (telephony/board/) and a board that implements
// it (simboard/). Each number is named here once.
//
// The entry ordinals: every entry of binding.h's libraries has an ordinal
// in its library, by which the board's journal and traces name it
// ("e1:263"). One table per library gives each entry its ordinal; the
// name of a row is the entry's role, as the binding's function and the
// journal call it.
#ifndef VTTEL_BOARD_BOARD_NUMBERS_H_
#define VTTEL_BOARD_BOARD_NUMBERS_H_

#include <cstddef>
#include <cstdint>

namespace board {

// An E1 trunk carries this many channels: channel ch is time slot
// ch % kChannelsPerTrunk of E1 port ch / kChannelsPerTrunk.
inline constexpr int32_t kChannelsPerTrunk = 30;

// A conference member (and a channel of ChannelChanges) is (type, number):
// an E1 channel or an analog port.
inline constexpr int32_t kMemberE1 = 0;
inline constexpr int32_t kMemberAnalog = 1;
// What ConfJoin gives for a member that is already in a group.
inline constexpr int32_t kConfMemberInGroup = -5;

// TupCircuitState: the circuit states with a meaning of their own; other
// values are transitions.
inline constexpr uint8_t kTupIdle = 1;
inline constexpr uint8_t kTupFarReleased = 2;  // the far end released the call
inline constexpr uint8_t kTupBlocked = 5;
inline constexpr uint8_t kTupConnectedOut = 6;  // an outgoing call answered
inline constexpr uint8_t kTupOffered = 8;       // an incoming call offered
inline constexpr uint8_t kTupConnectedIn = 9;   // an incoming call answered

// TupProgress: the progress values of an outgoing call that failed.
constexpr bool IsFailedTupProgress(int32_t progress) {
  return progress == 3 || progress == 4 || progress == 8;
}

// TupSendMessage: the message kinds and their values.
inline constexpr int32_t kTupMessageCharge = 4;
inline constexpr int32_t kTupChargeCharged = 37;
inline constexpr int32_t kTupChargeFree = 38;
inline constexpr int32_t kTupMessageAnswer = 6;
inline constexpr int32_t kTupAnswerCharged = 1;
inline constexpr int32_t kTupAnswerFree = 2;

// TupCallout: the calling number keeps this many characters.
inline constexpr size_t kCalloutCallingMax = 20;

// X(role, ordinal) of every entry of BoardLibrary, TupLibrary and
// FskLibrary, by ordinal.
#define VTTEL_BOARD_E1_ENTRIES(X)      \
  X(OpenBoard, 1)                      \
  X(CloseBoard, 2)                     \
  X(PumpBoard, 3)                      \
  X(ChannelsOfTrunks, 25)              \
  X(ChannelSwitchState, 34)            \
  X(ChannelPlayId, 37)                 \
  X(ChannelRecordId, 38)               \
  X(AnalogPortCount, 78)               \
  X(PortOffHook, 79)                   \
  X(PortOnHook, 80)                    \
  X(PortStartRing, 85)                 \
  X(PortStopRing, 86)                  \
  X(InitPort, 88)                      \
  X(PortIsOffHook, 90)                 \
  X(PortClearKeys, 96)                 \
  X(PortPlayId, 101)                   \
  X(PortRecordId, 102)                 \
  X(FreeVoice, 122)                    \
  X(IsVoiceEnded, 123)                 \
  X(IsFilePlay, 128)                   \
  X(IsIndexPlay, 129)                  \
  X(LinkTrunkAndUser, 144)             \
  X(ClearLinkTrunkAndUserByTrunk, 145) \
  X(LinkTrunkAndTrunk, 147)            \
  X(ClearLinkTrunkAndTrunk, 148)       \
  X(LinkUserAndUser, 149)              \
  X(ClearLinkUserAndUser, 150)         \
  X(StopIndexPlay, 153)                \
  X(StopFilePlay, 161)                 \
  X(StopChannelRecord, 168)            \
  X(FaxInit, 172)                      \
  X(FaxClose, 173)                     \
  X(FaxResourceCount, 175)             \
  X(FaxSetLocalId, 176)                \
  X(FaxAttachChannel, 181)             \
  X(FaxDetach, 182)                    \
  X(FaxFreeResource, 187)              \
  X(FaxRelease, 194)                   \
  X(FaxStartSend, 195)                 \
  X(FaxState, 196)                     \
  X(FaxStartReceive, 197)              \
  X(ChannelPlay, 249)                  \
  X(ChannelRecord, 250)                \
  X(PortPlay, 251)                     \
  X(PortStopPlay, 252)                 \
  X(PortRecord, 253)                   \
  X(PortStopRecord, 254)               \
  X(ClearChannelKeys, 257)             \
  X(ChannelKey, 259)                   \
  X(PortKey, 263)                      \
  X(SendDtmf, 265)                     \
  X(IsDtmfSent, 266)                   \
  X(PortDial, 269)                     \
  X(PortConnected, 270)                \
  X(TrunkCount, 273)                   \
  X(SerialNumber, 280)                 \
  X(ConfInitOld, 288)                  \
  X(ConfReleaseOld, 289)               \
  X(ConfInfoOld, 290)                  \
  X(ConfEnter, 291)                    \
  X(ConfLeave, 292)                    \
  X(ConfFreeOld, 293)                  \
  X(ConfGroupOfOld, 294)               \
  X(ConfPlay, 296)                     \
  X(ConfStopPlay, 299)                 \
  X(ConfRecord, 300)                   \
  X(ConfStopRecord, 301)               \
  X(ConfModuleFree, 311)               \
  X(PortType, 316)                     \
  X(SetAnalogParams, 348)              \
  X(FaxAttachPort, 350)                \
  X(ConfTalkSetup, 363)                \
  X(ConfInitNew, 364)                  \
  X(ConfReleaseNew, 365)               \
  X(ConfInfoNew, 366)                  \
  X(ConfFreeNew, 369)                  \
  X(ConfJoin, 370)                     \
  X(ConfExit, 371)                     \
  X(ConfGroupOfNew, 375)               \
  X(FaxReceiveResult, 404)             \
  X(ConfSetMode, 407)                  \
  X(ConfLastResult, 408)

#define VTTEL_BOARD_TUP_ENTRIES(X) \
  X(TupCircuitState, 1)            \
  X(TupRelease, 2)                 \
  X(TupSendMessage, 3)             \
  X(TupCalledNumber, 4)            \
  X(TupCallingNumber, 5)           \
  X(TupCallout, 7)                 \
  X(TupPump, 8)                    \
  X(TupOpen, 9)                    \
  X(TupClose, 10)                  \
  X(TupProgress, 11)

#define VTTEL_BOARD_FSK_ENTRIES(X) \
  X(FskInit, 1)                    \
  X(FskIsSent, 3)                  \
  X(FskSend, 4)                    \
  X(FskEndSend, 6)                 \
  X(FskClose, 7)

#define VTTEL_BOARD_ENTRY_ENUMERATOR(role, ordinal) k##role = (ordinal),
#define VTTEL_BOARD_ENTRY_ROLE(role, ordinal) \
  case ordinal: return #role;

enum class E1Entry : int32_t { VTTEL_BOARD_E1_ENTRIES(VTTEL_BOARD_ENTRY_ENUMERATOR) };
enum class TupEntry : int32_t { VTTEL_BOARD_TUP_ENTRIES(VTTEL_BOARD_ENTRY_ENUMERATOR) };
enum class FskEntry : int32_t { VTTEL_BOARD_FSK_ENTRIES(VTTEL_BOARD_ENTRY_ENUMERATOR) };

// The ordinal of an entry.
constexpr int32_t Ordinal(E1Entry e) { return static_cast<int32_t>(e); }
constexpr int32_t Ordinal(TupEntry e) { return static_cast<int32_t>(e); }
constexpr int32_t Ordinal(FskEntry e) { return static_cast<int32_t>(e); }

// The role of an entry: "PortKey" for E1Entry::kPortKey. (A switch over
// the ordinals, so an ordinal given twice in a table does not compile.)
constexpr const char* Role(E1Entry e) {
  switch (Ordinal(e)) { VTTEL_BOARD_E1_ENTRIES(VTTEL_BOARD_ENTRY_ROLE) }
  return "";
}
constexpr const char* Role(TupEntry e) {
  switch (Ordinal(e)) { VTTEL_BOARD_TUP_ENTRIES(VTTEL_BOARD_ENTRY_ROLE) }
  return "";
}
constexpr const char* Role(FskEntry e) {
  switch (Ordinal(e)) { VTTEL_BOARD_FSK_ENTRIES(VTTEL_BOARD_ENTRY_ROLE) }
  return "";
}

#undef VTTEL_BOARD_ENTRY_ROLE
#undef VTTEL_BOARD_ENTRY_ENUMERATOR

}  // namespace board

#endif  // VTTEL_BOARD_BOARD_NUMBERS_H_
