/*
 * Shows the monitor grid through a LineGridModel and keeps the two in step. Column widths are read
 * from the grid and written back when the operator drags a column edge. The current cell and the
 * visible area are published to the grid. Key presses on key cells go to the erase_ and keys_
 * callbacks instead of editing. Grid rows count a header row that the view lacks, so view row r is
 * grid row r + 1.
 */
#include "gui/line_grid_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "frame/monitor.h"
#include "gui/qt_text.h"

namespace gui {
namespace {

constexpr int kMinColumnWidth = 1;
// A cell's text margins and grid line, left and right together.
constexpr int kCellMargins = 10;

// Text that a key press types (no control characters).
bool IsTypedText(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    // Any control code below space, or DEL, rejects the text, so keys such as Enter and Tab fall
    // through to the view.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  return true;
}

}  // namespace

LineGridView::LineGridView(QWidget* parent) : QTableView(parent) {
  verticalHeader()->setMinimumSectionSize(kGridRowHeight);
  verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The default layout gives the Run Info column a single pixel.
  horizontalHeader()->setMinimumSectionSize(kMinColumnWidth);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &LineGridView::ColumnResized);
}

void LineGridView::SetGridModel(LineGridModel* model) {
  model_ = model;
  setModel(model);
  // After each model reset the widths are copied into the view again and the visible area is
  // republished.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    TakeColumnWidths();
    PublishVisibleArea();
  });
  TakeColumnWidths();
}

void LineGridView::TakeColumnWidths() {
  if (model_ == nullptr) return;
  // While the widths are being copied into the view, ColumnResized must not echo them back into
  // the grid.
  taking_widths_ = true;
  frame::TagMonitorGrid* grid = model_->grid();
  for (int col = 0; col < model_->columnCount(); ++col) {
    int width = grid->ColumnWidth(col);
    // Status columns are widened to fit the widest status text, and the grid is given the new
    // width too. Columns that are already wider keep their width.
    if (col % frame::kMonitorCells == frame::kCellStatus && width < status_width_) {
      width = status_width_;
      grid->SetColumnWidth(col, width);
    }
    setColumnWidth(col, width);
  }
  taking_widths_ = false;
}

void LineGridView::SetStatusTexts(const std::vector<std::string>& texts) {
  const QFontMetrics metrics(font());
  int widest = 0;
  for (const std::string& text : texts) {
    widest = std::max(widest, metrics.horizontalAdvance(FromGbk(text)));
  }
  // For example, a widest text of 70 pixels makes every status column at least 80 pixels wide.
  status_width_ = widest + kCellMargins;
  TakeColumnWidths();
}

void LineGridView::ColumnResized(int col, int, int new_width) {
  if (model_ != nullptr && !taking_widths_) model_->grid()->SetColumnWidth(col, new_width);
}

void LineGridView::PublishVisibleArea() {
  if (model_ == nullptr) return;
  const int rows = model_->rowCount();
  const int cols = model_->columnCount();
  // rowAt and columnAt return -1 where no row or column lies. The top and left edges then fall
  // back to 0, and the bottom and right edges to the last index. For example, view rows 3 to 12 on
  // screen give grid row 4 with a count of 10.
  int first_row = rowAt(0);
  if (first_row < 0) first_row = 0;
  int last_row = rowAt(viewport()->height() - 1);
  if (last_row < 0) last_row = rows - 1;
  int first_col = columnAt(0);
  if (first_col < 0) first_col = 0;
  int last_col = columnAt(viewport()->width() - 1);
  if (last_col < 0) last_col = cols - 1;
  // Grid rows count the header row.
  model_->grid()->SetVisibleArea(first_row + 1, first_col, last_row - first_row + 1,
                                 last_col - first_col + 1);
}

void LineGridView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex at = currentIndex();
  const bool keys_cell = at.isValid() && at.column() % frame::kMonitorCells == frame::kCellKeys;
  if (keys_cell && event->key() == Qt::Key_Backspace) {
    // Backspace on a key cell goes to erase_ instead of the view's own handling; the row is
    // shifted to the grid's numbering.
    if (erase_) erase_(at.row() + 1, at.column());
    event->accept();
    return;
  }
  if (keys_cell && IsTypedText(event->text())) {
    if (keys_) keys_(at.row() + 1, at.column(), ToGbk(event->text()));
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void LineGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (model_ != nullptr && current.isValid()) {
    // The selection is passed on with the grid's row numbering.
    model_->grid()->Select(current.row() + 1, current.column());
  }
}

void LineGridView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  PublishVisibleArea();
}

void LineGridView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  PublishVisibleArea();
}

}  // namespace gui
