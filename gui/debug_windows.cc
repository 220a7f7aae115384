/*
 * Builds the debugger's variable grids and its dialogs. MakeVarGrid and FillVarGrid share SetRows,
 * which turns each VarRow's number, name, value and note into four cells decoded from GBK.
 * CallStackWindow keeps every frame's rows in rows_. ShowFrames replaces them and shows frame 0;
 * ShowFrame copies the chosen frame's rows, sorts that copy if a header was clicked, and refills
 * the grid, so sorting never reorders rows_. A double-click on a call-stack variable gives
 * VarViewWindow a lookup over the shown frame's rows, and VarViewWindow::Refresh calls the stored
 * lookup again with the name now in its edit box.
 */
#include "gui/debug_windows.h"

#include <QCursor>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt_text.h"

namespace gui {
namespace {

constexpr int kColumns = 4;
// Call-stack grid column widths in pixels, in kHeaders order. The page grids set only columns 0
// and 3.
constexpr int kStackColumnWidths[kColumns] = {27, 47, 82, 56};
constexpr const char* kHeaders[kColumns] = {"No.", "Name", "Value", "Note"};

// The rows' cells from row first on.
void SetRows(QTableWidget* grid, int first, const std::vector<engine::VarRow>& rows) {
  // Cells go to row first + r. Both callers set the row count before calling.
  for (size_t r = 0; r < rows.size(); ++r) {
    const engine::VarRow& v = rows[r];
    const std::string* cells[kColumns] = {&v.number, &v.name, &v.value, &v.note};
    for (int c = 0; c < kColumns; ++c) {
      grid->setItem(first + static_cast<int>(r), c, new QTableWidgetItem(FromGbk(*cells[c])));
    }
  }
}

}  // namespace

QTableWidget* MakeVarGrid(QWidget* parent) {
  auto* grid = new QTableWidget(0, kColumns, parent);
  for (int c = 0; c < kColumns; ++c) {
    grid->setHorizontalHeaderItem(c, new QTableWidgetItem(kHeaders[c]));
  }
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(kVarRowHeight);
  // A double-click asks for the variable's window; typing edits.
  grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                        QAbstractItemView::SelectedClicked);
  // The number and note columns get half the header's default section width. For example, a
  // 100-pixel default gives each of them 50.
  const int half = grid->horizontalHeader()->defaultSectionSize() / 2;
  grid->setColumnWidth(0, half);
  grid->setColumnWidth(3, half);
  return grid;
}

void FillVarGrid(QTableWidget* grid, const std::vector<engine::VarRow>& rows) {
  // There is always at least one row. With no rows, row 0 is given empty items so that cells from
  // an earlier fill are not left showing.
  grid->setRowCount(std::max<int>(static_cast<int>(rows.size()), 1));
  SetRows(grid, 0, rows);
  if (rows.empty()) {
    for (int c = 0; c < kColumns; ++c) grid->setItem(0, c, new QTableWidgetItem());
  }
}

CallStackWindow::CallStackWindow(QWidget* parent)
    : QDialog(parent),
      tree_(new QTreeWidget(this)),
      label_(new QLabel(FromGbk("自定义函数"), this)),
      grid_(new QTableWidget(this)),
      var_view_(new VarViewWindow(this)) {
  setWindowTitle("Call Stack List");
  tree_->setHeaderHidden(true);
  tree_->setToolTip(FromGbk("调用函数堆栈，双击可以显示函数的变量列表"));
  grid_->setColumnCount(kColumns);
  for (int c = 0; c < kColumns; ++c) {
    grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(kHeaders[c]));
    grid_->setColumnWidth(c, kStackColumnWidths[c]);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addWidget(label_);
  layout->addWidget(grid_);
  // Click and double-click both show the frame at the node's top-level position, which matches
  // rows_ order because ShowFrames adds one node per name. ShowFrame ignores positions past rows_.
  auto show_item = [this](QTreeWidgetItem* item) {
    if (item != nullptr) ShowFrame(tree_->indexOfTopLevelItem(item));
  };
  connect(tree_, &QTreeWidget::itemClicked, this, show_item);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, show_item);
  connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortBy(column); });
  // A double-click on a variable: its facts in the frame shown.
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    QTableWidgetItem* name = grid_->item(row, 1);
    // Ignored before any frame is shown (shown_ is -1) and on a row with no name cell. The lookup
    // captures its own unsorted copy of the frame's rows, so it keeps answering after a later
    // ShowFrames replaces rows_.
    if (name == nullptr || shown_ < 0) return;
    std::vector<engine::VarRow> rows = rows_[static_cast<size_t>(shown_)];
    var_view_->ShowVariable(FromGbk("函数内变量查询"), name->text(),
                            [rows](const std::string& n, engine::VarInfo* info) {
                              return engine::VariableInfo(rows, n, info);
                            });
  });
}

void CallStackWindow::ShowFrames(const std::vector<std::string>& names,
                                 const std::vector<std::vector<engine::VarRow>>& rows) {
  tree_->clear();
  rows_ = rows;
  for (const std::string& name : names) {
    tree_->addTopLevelItem(new QTreeWidgetItem(QStringList{FromGbk(name)}));
  }
  // The first node, the innermost frame, is selected and its variables fill the grid.
  if (tree_->topLevelItemCount() > 0) {
    tree_->setCurrentItem(tree_->topLevelItem(0));
    ShowFrame(0);
  }
}

void CallStackWindow::ShowFrame(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  shown_ = index;
  label_->setText(tree_->topLevelItem(index)->text(0));
  std::vector<engine::VarRow> rows = rows_[static_cast<size_t>(index)];
  // sort_column_ is -1 until a header is clicked, and until then rows keep the order they were
  // given in. Column 1 sorts by name and column 0 by number.
  if (sort_column_ >= 0) {
    const bool by_name = sort_column_ == 1;
    engine::OrderRows(
        rows,
        by_name
            ? (descending_ ? engine::VarOrder::kByNameDescending : engine::VarOrder::kByName)
            : (descending_ ? engine::VarOrder::kByNumberDescending : engine::VarOrder::kByNumber));
  }
  grid_->setRowCount(static_cast<int>(rows.size()));
  SetRows(grid_, 0, rows);
}

void CallStackWindow::SortBy(int column) {
  if (column != 0 && column != 1) return;
  // The same column again flips the direction; a new column starts ascending. For example, clicks
  // on 1, 1, 0 give name ascending, name descending, number ascending.
  descending_ = column == sort_column_ ? !descending_ : false;
  sort_column_ = column;
  // Only the sorted column's header carries an arrow; the other header goes back to its plain
  // text.
  const char* number = column != 0 ? "No." : descending_ ? "No↓" : "No↑";
  const char* name = column != 1 ? "Name" : descending_ ? "Name↓" : "Name↑";
  grid_->horizontalHeaderItem(0)->setText(FromGbk(number));
  grid_->horizontalHeaderItem(1)->setText(FromGbk(name));
  // Re-sorts the frame now shown. Does nothing while shown_ is still -1.
  ShowFrame(shown_);
}

VarViewWindow::VarViewWindow(QWidget* parent)
    : QDialog(parent),
      name_(new QLineEdit(this)),
      note_(new QLabel(this)),
      type_(new QLabel(this)),
      value_(new QPlainTextEdit(this)) {
  setWindowTitle(FromGbk("变量查询"));
  value_->setReadOnly(true);
  auto* refresh = new QPushButton(FromGbk("刷新"), this);
  refresh->setDefault(true);
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  auto* layout = new QVBoxLayout(this);
  for (QWidget* w : std::initializer_list<QWidget*>{name_, note_, type_, value_, refresh}) {
    layout->addWidget(w);
  }
}

void VarViewWindow::ShowVariable(const QString& caption, const QString& name, Lookup lookup) {
  setWindowTitle(caption);
  name_->setText(name);
  // The lookup is kept so that Refresh, which is also the default button's action, asks again with
  // whatever name the edit box holds.
  lookup_ = std::move(lookup);
  Refresh();
  // Modal to the window, without a nested loop.
  open();
}

void VarViewWindow::Refresh() {
  engine::VarInfo info;
  // With no lookup set, the labels show the fields of a default-constructed VarInfo.
  if (lookup_) lookup_(ToGbk(name_->text()), &info);
  note_->setText(FromGbk(info.note));
  type_->setText(FromGbk(info.type));
  value_->setPlainText(FromGbk(info.value));
}

StatementVarsWindow::StatementVarsWindow(QWidget* parent)
    : QDialog(parent), memo_(new QPlainTextEdit(this)) {
  setWindowTitle(FromGbk("相关变量..."));
  memo_->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_);
}

void StatementVarsWindow::ShowText(const QString& text) {
  memo_->setPlainText(text);
  // The window opens at the mouse position.
  move(QCursor::pos());
  // Modal to the window, without a nested loop.
  open();
}

}  // namespace gui
