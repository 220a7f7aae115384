// The fax resources of the board drive.
#include <algorithm>
#include <mutex>

#include "telephony/board/dj_digit_drive.h"

namespace telephony {
namespace {

// Keeps a fax number from the board within the faxBusy table before it is used as an index.
bool ValidFax(int32_t fax, const std::vector<uint8_t>& busy) {
  return fax >= 0 && static_cast<size_t>(fax) < busy.size();
}

}  // namespace

// Returns -1 when there are no fax resources or the board gives no valid one. An E1 line is
// attached by channel and an analog line by port. When the attach returns 0, the result is -2 and
// the resource stays unmarked.
int32_t TagDjDigitDrive::AcquireFax(int32_t line) {
  if (faxCount <= 0) return -1;
  BoardHold hold(*boardLock_);
  int32_t fax = board().FaxFreeResource();
  if (!ValidFax(fax, faxBusy)) return -1;
  int32_t attached = IsE1Line(line) ? board().FaxAttachChannel(fax, line)
                                    : board().FaxAttachPort(fax, line - e1Count);
  if (attached == 0) return -2;
  faxBusy[static_cast<size_t>(fax)] = 1;
  return fax;
}

// The board release and detach happen for any number given. Only the local busy mark is checked
// against the table.
void TagDjDigitDrive::ReleaseFax(int32_t fax, int32_t line) {
  BoardHold hold(*boardLock_);
  board().FaxRelease(fax);
  board().FaxDetach(fax, IsE1Line(line) ? line : line - e1Count);
  if (ValidFax(fax, faxBusy)) faxBusy[static_cast<size_t>(fax)] = 0;
}

void TagDjDigitDrive::SetFaxLocalId(int32_t fax, std::string_view id) {
  BoardHold hold(*boardLock_);
  board().FaxSetLocalId(fax, id);
}

int32_t TagDjDigitDrive::StartFaxSend(int32_t fax, std::string_view file) {
  BoardHold hold(*boardLock_);
  return board().FaxStartSend(fax, file);
}

int32_t TagDjDigitDrive::StartFaxReceive(int32_t fax, std::string_view file) {
  BoardHold hold(*boardLock_);
  return board().FaxStartReceive(fax, file);
}

int32_t TagDjDigitDrive::FaxState(int32_t fax) {
  BoardHold hold(*boardLock_);
  return board().FaxState(fax);
}

int32_t TagDjDigitDrive::FaxReceiveResult(int32_t fax) {
  BoardHold hold(*boardLock_);
  return board().FaxReceiveResult(fax);
}

// Both outputs are filled under the board lock, and the busy count is also returned.
int32_t TagDjDigitDrive::FaxResources(int32_t& total, int32_t& busy) {
  BoardHold hold(*boardLock_);
  total = faxCount;
  busy = static_cast<int32_t>(std::count(faxBusy.begin(), faxBusy.end(), 1));
  return busy;
}

}  // namespace telephony
