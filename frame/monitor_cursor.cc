/*
 * Remembers, for each line and cell of a TagMonitor, the version last taken, so a reader gets only
 * the cells that moved since. seen_ holds kMonitorCells entries per line, sized once from
 * LineCount at construction.
 */
#include "frame/monitor_cursor.h"

namespace frame {

// Versions start at 1, so 0 means "never seen".
TagMonitorCursor::TagMonitorCursor(const TagMonitor& monitor)
    : monitor_(monitor), seen_(static_cast<size_t>(monitor.LineCount()) * kMonitorCells, 0) {}

bool TagMonitorCursor::Changed(int line, int cell) const {
  if (line < 0 || line >= monitor_.LineCount() || cell < 0 || cell >= kMonitorCells) {
    return false;
  }
  // A cell counts as changed whenever its current version differs from the one last taken; indexes
  // outside the table never do.
  return monitor_.CellVersion(line, cell) !=
         seen_[static_cast<size_t>(line) * kMonitorCells + cell];
}

bool TagMonitorCursor::Take(int line, int cell, MonitorCell* out) {
  if (!Changed(line, cell)) return false;
  uint32_t version = 0;
  // The version recorded is the one ReadCell returned with the data, which may be newer than the
  // one Changed compared.
  if (!monitor_.ReadCell(line, cell, out, &version)) return false;
  seen_[static_cast<size_t>(line) * kMonitorCells + cell] = version;
  return true;
}

void TagMonitorCursor::MarkAllChanged() {
  // Afterwards every cell reads as changed, so the next Takes resend the whole table.
  for (auto& v : seen_) v = 0;
}

}  // namespace frame
