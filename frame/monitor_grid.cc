/*
 * Keeps the grid as one row-major vector of rows_ × cols_ cells plus a width per column. Every
 * accessor checks its indexes: reads outside return a shared empty cell and writes there are
 * dropped. Resize rebuilds the vector and moves over the block both sizes share.
 */
#include "frame/monitor_grid.h"

#include <limits>
#include <utility>

namespace frame {

namespace {
// Out-of-range reads return a reference to this, so it must outlive every caller.
const MonitorCell kEmptyCell{};
// "Everything visible" until the window says otherwise.
constexpr int kAllVisible = std::numeric_limits<int>::max() / 4;
}  // namespace

TagMonitorGrid::TagMonitorGrid() : visible_rows_(kAllVisible), visible_cols_(kAllVisible) {}

void TagMonitorGrid::Resize(int rows, int cols) {
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  // New cells start value-initialised: empty text, font colour 0 on background 15.
  std::vector<MonitorCell> cells(static_cast<size_t>(rows) * cols);
  // Only the overlap moves, re-indexed to the new width: going from 3×4 to 2×6 moves rows 0–1,
  // columns 0–3, with cell (1,2) going from index 6 to index 8.
  for (int r = 0; r < rows && r < rows_; ++r) {
    for (int c = 0; c < cols && c < cols_; ++c) {
      cells[static_cast<size_t>(r) * cols + c] =
          std::move(cells_[static_cast<size_t>(r) * cols_ + c]);
    }
  }
  cells_ = std::move(cells);
  // Added columns cycle through the eight defaults, so column 9 gets kDefaultColumnWidths[1],
  // which is 108.
  for (int c = static_cast<int>(widths_.size()); c < cols; ++c) {
    widths_.push_back(kDefaultColumnWidths[c % 8]);
  }
  // Only shrinks here, dropping the widths of removed columns; growth was filled above.
  widths_.resize(cols);
  rows_ = rows;
  cols_ = cols;
}

const MonitorCell& TagMonitorGrid::Cell(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return kEmptyCell;
  return cells_[static_cast<size_t>(row) * cols_ + col];
}

void TagMonitorGrid::SetCell(int row, int col, const MonitorCell& cell) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  cells_[static_cast<size_t>(row) * cols_ + col] = cell;
}

void TagMonitorGrid::SetText(int row, int col, std::string text) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  cells_[static_cast<size_t>(row) * cols_ + col].text = std::move(text);
}

int32_t TagMonitorGrid::ColumnWidth(int col) const {
  if (col < 0 || col >= cols_) return 0;
  return widths_[col];
}

void TagMonitorGrid::SetColumnWidth(int col, int32_t width) {
  if (col < 0 || col >= cols_) return;
  widths_[col] = width;
}

// Stored as given, without a check against the grid size.
void TagMonitorGrid::SetVisibleArea(int first_row, int first_col, int rows, int cols) {
  first_row_ = first_row;
  first_col_ = first_col;
  visible_rows_ = rows;
  visible_cols_ = cols;
}

}  // namespace frame
