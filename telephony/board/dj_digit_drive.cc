/*
 * Opens and closes the telephony board and serves the lines' board calls under one board lock. The
 * constructor reads the card options, creates the lock and hands it to the binding before any
 * board call. It then opens the board, counts the E1 channels and the analog ports, and prepares
 * fax, conferences and FSK; a failed open or no E1 channel stops it with status -1. The destructor
 * stops the pump timer first, closes the rest in reverse order and withdraws the lock from the
 * binding before freeing it. The board's serial number is kept in a mutex-guarded global for
 * readers on other threads.
 */
#include "telephony/board/dj_digit_drive.h"

#include <algorithm>
#include <mutex>

#include "frame/log.h"
#include "platform/clock.h"
#include "platform/message_service.h"

namespace telephony {
namespace {

platform::Mutex serial_mutex;
// Empty until a board is opened.
std::string card_serial_no GUARDED_BY(serial_mutex);

void SetCardSerialNo(std::string text) {
  platform::MutexLock hold(serial_mutex);
  card_serial_no = std::move(text);
}

}  // namespace

std::string CardSerialNo() {
  platform::MutexLock hold(serial_mutex);
  return card_serial_no;
}

TagDjDigitDrive::TagDjDigitDrive(board::Binding& binding) : binding_(binding) {
  options_ = ReadCardOptions();
  frame::LogMsg("TagDjDigitDrive ...");
  telCount = 0;
  e1Count = 0;
  boardLock_ = std::make_unique<board::BoardLock>();
  binding_.WatchLock(boardLock_.get());
  // A failed open stops construction here, so the analog ports, fax and conferences are never set
  // up and telCount stays 0.
  if (!OpenBoardAndCount()) {
    status = -1;
    return;
  }
  OpenAnalogPorts();
  InitFax(options_.fax != 0);
  if (options_.conf != 0) {
    InitConf();
    frame::LogMsgF("_totalConfId=%d", confCount);
  } else {
    confCount = 0;
  }
  // A failed FSK start is only logged; status still becomes 0.
  int32_t fsk_result = fsk().FskInit(1);
  if (fsk_result < 0) {
    frame::LogMsgF("DJFsk_InitForFsk() Err: %d", fsk_result);
  } else {
    frame::LogMsg("DJFsk_InitForFsk() OK.");
  }
  status = 0;
  frame::LogMsg("TagDjDigitDrive OK.");
}

TagDjDigitDrive::~TagDjDigitDrive() {
  // The timer stops first, so no timer pump reaches a board that is being closed.
  StopPumpTimer();
  fsk().FskClose();
  board().FaxClose();
  // ReleaseConf runs only when InitConf left groups.
  if (confCount > 0) ReleaseConf();
  board().CloseBoard();
  // The binding lets go of the lock before the lock is freed.
  binding_.WatchLock(nullptr);
  boardLock_.reset();
  frame::LogMsg("TagDjDigitDrive Closed.");
}

bool TagDjDigitDrive::OpenBoardAndCount() {
  int32_t opened = board().OpenBoard("", "prompt.ini");
  // Any non-zero result shows an error message box and fails the construction.
  if (opened != 0) {
    platform::ShowMessage("初始化东进数字卡不成功, 返回值: " + std::to_string(opened) + "!",
                          "Vantorel系统", platform::MessageIcon::kError);
    return false;
  }
  // The serial number of board 0, formatted as a long.
  std::string serial = std::to_string(static_cast<long>(board().SerialNumber(0)));
  frame::LogMsg("CardSerNo=" + serial);
  SetCardSerialNo(std::move(serial));
  e1Count = board().ChannelsOfTrunks(board().TrunkCount());
  telCount = std::max(e1Count, 0);
  frame::LogMsgF("_totalDigitLines = %d", e1Count);
  // A count of zero or below also fails, with telCount left at 0.
  return e1Count > 0;
}

void TagDjDigitDrive::OpenAnalogPorts() {
  int32_t reported = board().AnalogPortCount(0);
  // The count is clamped to the portType table: a report of 240 ports gives 200 used, and the
  // difference is logged.
  analogCount = std::clamp(reported, 0, kMaxAnalogPorts);
  if (analogCount != reported) {
    frame::LogAlwaysF("The board reports %d analog ports; %d are used.", reported, analogCount);
  }
  frame::LogMsgF("InLinesCount = %d", analogCount);
  board().SetAnalogParams(100, 100);
  // Board type 0 is a phone and is taken off hook, type 1 is a trunk and is put on hook, and type
  // 2 and the rest get their own marks. The stored values differ from the board's types: a phone
  // is stored as 1 and a trunk as 0.
  for (int32_t port = 0; port < analogCount; ++port) {
    int32_t type = board().PortType(port);
    if (type == 0) {
      board().PortOffHook(port);
      portType[port] = kPortPhone;
    } else if (type == 1) {
      board().PortOnHook(port);
      portType[port] = kPortTrunk;
    } else {
      portType[port] = type == 2 ? kPortBoardType2 : kPortOther;
    }
  }
  telCount += analogCount;
  // Every port is typed before any port is initialised.
  for (int32_t port = 0; port < analogCount; ++port) board().InitPort(port);
}

void TagDjDigitDrive::InitFax(bool wanted) {
  // faxCount stays 0 when fax is not wanted or FaxInit gives a non-zero result.
  faxCount = 0;
  if (wanted) {
    BoardHold hold(*boardLock_);
    if (board().FaxInit(2048) == 0) {
      int32_t reported = board().FaxResourceCount();
      // faxBusy gets one free entry per resource, up to kMaxFaxResources.
      int32_t count = std::clamp(reported, 0, kMaxFaxResources);
      if (count != reported) {
        frame::LogAlwaysF("The board reports %d fax resources; %d are used.", reported, count);
      }
      faxBusy.assign(static_cast<size_t>(count), 0);
      faxCount = count;
    }
  }
  frame::LogMsgF("_faxNum=%d", faxCount);
}

int32_t TagDjDigitDrive::CreateLineName(int32_t index, std::string& name) {
  name.clear();
  // With e1Count 60, index 5 gives "E1:05". Index 61, a phone port, looks up portType[1] and gives
  // "A_IN:61": the name carries the card index, not the port number.
  if (index < 0 || index >= telCount) return -1;
  char text[32];
  if (index < e1Count) {
    snprintf(text, sizeof text, "E1:%02d", index);
  } else {
    int32_t type = portType[static_cast<size_t>(index - e1Count)];
    const char* form = type == kPortPhone ? "A_IN:%d" : type == kPortTrunk ? "A_EX:%d" : "A_UN:%d";
    snprintf(text, sizeof text, form, index);
  }
  name = text;
  return 0;
}

int32_t TagDjDigitDrive::Open() { return 0; }

void TagDjDigitDrive::Close() {}

void TagDjDigitDrive::PumpBoard() {
  BoardHold hold(*boardLock_);
  uint32_t now = platform::GetClock().TickCount();
  // The unsigned difference makes a tick wrap harmless. With the last pump at 1000, a call at 1200
  // does nothing and a call at 1201 pumps.
  if (now - lastPumpTick_ > kBoardPumpMs) {
    board().PumpBoard();
    lastPumpTick_ = now;
  }
}

void TagDjDigitDrive::TimerPump() { PumpBoard(); }

int32_t TagDjDigitDrive::IsVoiceEnded(int32_t id) {
  BoardHold hold(*boardLock_);
  return board().IsVoiceEnded(id);
}

int32_t TagDjDigitDrive::ConfPlay(int32_t group, std::string_view file) {
  BoardHold hold(*boardLock_);
  int32_t id = board().ConfPlay(group, file, 0, -1);
  std::string text = "'";
  // The value logged as id is the group; the play id follows as ret.
  text.append(file).append("', id=").append(std::to_string(group));
  text.append(", ret=").append(std::to_string(id));
  frame::LogMsg(text);
  return id;
}

void TagDjDigitDrive::ConfStopPlay(int32_t id) {
  BoardHold hold(*boardLock_);
  board().ConfStopPlay(id);
}

int32_t TagDjDigitDrive::ConfRecord(int32_t group, std::string_view file, int32_t max_bytes,
                                    int32_t position) {
  BoardHold hold(*boardLock_);
  // The position and the limit are passed to the board in the reverse order of this method's
  // parameters.
  return board().ConfRecord(group, file, position, max_bytes);
}

void TagDjDigitDrive::ConfStopRecord(int32_t id) {
  BoardHold hold(*boardLock_);
  board().ConfStopRecord(id);
}

}  // namespace telephony
