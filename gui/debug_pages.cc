/*
 * Builds the debugger panel: DebugPages keeps one tab per script line, each a DebugPage that shows
 * the script's main statement tree and its function tree, each with a variable grid below. A page
 * loads both trees under the script's shapeMutex and keeps each tree's nodes in pre-order, so a
 * flat engine index maps straight to an item; breakpoints flip on a click on a node's image or
 * from the panel, and step marks move the executing node. While any page is open, a timer polls
 * the observer: it closes pages whose line now has another script or none, and it applies step
 * marks and variable updates. Variables come from the script itself when PausedRead reports true,
 * else from the line's latest snapshot.
 */
#include "gui/debug_pages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>
#include <mutex>

#include "engine/script/tel_basic.h"
#include "gui/debug_windows.h"
#include "gui/qt_text.h"

namespace gui {
namespace {

// Side in pixels of the square node images; it is also the trees' icon size, so eventFilter's hit
// test matches what is drawn.
constexpr int kImageSize = 12;
// The node images: plain, executing, breakpoint, breakpoint and executing.
const QColor kImageColors[4] = {Qt::lightGray, Qt::blue, Qt::red, Qt::magenta};

// One solid colour square; image indexes kImageColors, so it must be 0 to 3.
QIcon NodeImage(int image) {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(kImageColors[image]);
  return QIcon(pixmap);
}

// Loads a tree text: one node per line, one level per leading tab; the
// nodes in pre-order (their flat positions) into *nodes.
void LoadTree(QTreeWidget* tree, const std::string& text, std::vector<QTreeWidgetItem*>* nodes) {
  tree->clear();
  nodes->clear();
  // parents[k] is the last node seen at depth k; it is cut to the line's tab count before the new
  // node is hung under its back.
  std::vector<QTreeWidgetItem*> parents;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    // find_first_not_of gives npos for an empty or all-tab line, so the min caps the depth at the
    // line's length: "\t\tx" gives 2, "" gives 0.
    const size_t tabs = std::min(line.find_first_not_of('\t'), line.size());
    // A line more than one level deeper than the one before still hangs under the last node: 3
    // tabs with one parent keeps that parent, so the node lands at depth 1.
    parents.resize(std::min(tabs, parents.size()));
    const QStringList caption{FromGbk(line.substr(tabs))};
    auto* item = parents.empty() ? new QTreeWidgetItem(tree, caption)
                                 : new QTreeWidgetItem(parents.back(), caption);
    item->setIcon(0, NodeImage(0));
    // Stores the image number beside the icon, as SetImage does later.
    item->setData(0, kImageRole, 0);
    // Pushing in text order gives pre-order, so nodes[i] is the i-th line: the flat index
    // MainNode, FunctionNode and the breakpoint calls use.
    nodes->push_back(item);
    parents.push_back(item);
    // A text ending in '\n' makes no empty last node, since start then equals the size; empty
    // lines in between do become nodes with empty captions.
    start = end + 1;
  }
  tree->expandAll();
}

QTreeWidget* MakeTree(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setIconSize(QSize(kImageSize, kImageSize));
  tree->setItemDelegate(new NodeColours(tree));
  return tree;
}

std::vector<QTreeWidgetItem*>::size_type Count(const std::vector<QTreeWidgetItem*>& v) {
  return v.size();
}

}  // namespace

DebugPage::DebugPage(int line, std::shared_ptr<engine::TagTelBasic> script, QWidget* parent)
    : QWidget(parent), line_(line), script_(std::move(script)) {
  // Left side: main tree over main variables; right side: function header label, stale label, then
  // function tree over function variables.
  auto* sides = new QSplitter(Qt::Horizontal, this);
  auto* left = new QSplitter(Qt::Vertical, sides);
  main_tree_ = MakeTree(left);
  main_vars_ = MakeVarGrid(left);
  auto* right = new QWidget(sides);
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  function_label_ = new QLabel("_main_", right);
  stale_label_ = new QLabel(right);
  auto* right_split = new QSplitter(Qt::Vertical, right);
  function_tree_ = MakeTree(right_split);
  function_vars_ = MakeVarGrid(right_split);
  right_layout->addWidget(function_label_);
  right_layout->addWidget(stale_label_);
  right_layout->addWidget(right_split, 1);
  // Each tree two thirds of its side.
  left->setStretchFactor(0, 2);
  left->setStretchFactor(1, 1);
  right_split->setStretchFactor(0, 2);
  right_split->setStretchFactor(1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(sides);
  {
    // Both tree texts and tree_ are taken under shapeMutex so they match the script's layout at
    // the same moment; the function tree is then loaded from the copy in tree_ after the lock is
    // released.
    platform::MutexLock shape(script_->debugView.shapeMutex);
    LoadTree(main_tree_, engine::MainTreeText(*script_), &main_nodes_);
    // tree_ keeps the function tree's text and its base offsets, which MarkFunction and the
    // breakpoint calls use.
    tree_ = engine::BuildFunctionTree(*script_);
  }
  LoadTree(function_tree_, tree_.text, &function_nodes_);
  for (QTableWidget* grid : {main_vars_, function_vars_}) {
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid](int row, int) {
      // Column 1 holds the variable name; the signal says whether the row came from the function
      // grid.
      QTableWidgetItem* name = grid->item(row, 1);
      if (name == nullptr || name->text().isEmpty()) return;  // the empty grid's row
      emit VariableAsked(grid == function_vars_, name->text());
    });
  }
  for (QTreeWidget* tree : {main_tree_, function_tree_}) {
    // Presses on the viewports reach eventFilter, where a click on a node's image toggles its
    // breakpoint.
    tree->viewport()->installEventFilter(this);
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            [this, tree](QTreeWidgetItem* item) { ShowStatementVars(tree, item); });
  }
}

bool DebugPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress) return QWidget::eventFilter(watched, event);
  for (QTreeWidget* tree : {main_tree_, function_tree_}) {
    if (watched != tree->viewport()) continue;
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    QTreeWidgetItem* item = tree->itemAt(pos);
    // A press below the last item hits no node; no other tree owns this viewport, so the search
    // ends.
    if (item == nullptr) break;
    // A click on the node's image toggles its breakpoint.
    const QRect rect = tree->visualItemRect(item);
    // The image is taken to start 2 pixels into the item's rectangle and to span the icon width
    // plus 2: with a rectangle at x 20 and 12-pixel icons, x from 22 to 35 is a hit.
    const int image_left = rect.left() + 2;
    if (pos.x() >= image_left && pos.x() < image_left + tree->iconSize().width() + 2) {
      ToggleBreakpoint(tree, item);
    }
  }
  // The press is passed on in every case, so selection and double clicks still reach the tree.
  return QWidget::eventFilter(watched, event);
}

QTreeWidgetItem* DebugPage::MainNode(int index) const {
  // nullptr for any index outside the loaded nodes, including -1, the "no mark" value.
  return index >= 0 && static_cast<size_t>(index) < Count(main_nodes_) ? main_nodes_[index]
                                                                       : nullptr;
}

QTreeWidgetItem* DebugPage::FunctionNode(int index) const {
  return index >= 0 && static_cast<size_t>(index) < Count(function_nodes_) ? function_nodes_[index]
                                                                           : nullptr;
}

int DebugPage::NodeIndex(QTreeWidget* tree, QTreeWidgetItem* item) const {
  // A linear search of the tree's pre-order list; -1 when the item is not in it.
  const auto& nodes = tree == main_tree_ ? main_nodes_ : function_nodes_;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] == item) return static_cast<int>(i);
  }
  return -1;
}

bool DebugPage::NodeBreakpoint(QTreeWidget* tree, int index) const {
  // Main-tree indices go straight to the script; function-tree indices go with tree_ for the
  // engine to map to a function and statement.
  platform::MutexLock shape(script_->debugView.shapeMutex);
  if (tree == main_tree_) return engine::HasBreakpoint(*script_, index) != 0;
  return engine::HasBreakpointAt(*script_, tree_, index) != 0;
}

void DebugPage::SetImage(QTreeWidget* tree, int index, bool executing) {
  QTreeWidgetItem* item = tree == main_tree_ ? MainNode(index) : FunctionNode(index);
  if (item == nullptr) return;
  // kImageFor is indexed by [breakpoint][executing]; its value picks one of the four colours.
  const int image = kImageFor[NodeBreakpoint(tree, index) ? 1 : 0][executing ? 1 : 0];
  item->setIcon(0, NodeImage(image));
  item->setData(0, kImageRole, image);
  // Selection follows the mark, so the executing node is also highlighted.
  item->setSelected(executing);
}

void DebugPage::MarkMain(int index) {
  if (main_mark_ == index) {
    SetImage(main_tree_, index, true);  // its breakpoint may have changed
    return;
  }
  // Clears the old mark first; with main_mark_ at -1, SetImage finds no item and does nothing.
  SetImage(main_tree_, main_mark_, false);
  // An index outside the tree leaves no mark (-1), and the next call's unmark is then a no-op.
  main_mark_ = MainNode(index) != nullptr ? index : -1;
  SetImage(main_tree_, main_mark_, true);
  if (QTreeWidgetItem* item = MainNode(main_mark_)) main_tree_->scrollToItem(item);
}

void DebugPage::MarkFunction(int index, bool after_call) {
  // The old function mark is cleared on every call, so a step in the main script leaves no
  // function node marked.
  SetImage(function_tree_, function_mark_, false);
  function_mark_ = -1;
  const engine::TagTelBasic* running =
      script_->debugView.runningFunction.load(std::memory_order_relaxed);
  if (running == nullptr || index < 0) return;
  int32_t f = 0;
  while (f < script_->functionCount() && script_->functions.at(f) != running) ++f;
  if (f >= static_cast<int32_t>(tree_.base.size())) return;
  // For example, base[f] = 10 with statement index 3 marks node 13.
  const int tree_index = tree_.base[static_cast<size_t>(f)] + index;
  // After a call, the node just before the new mark is also redrawn as not executing: node 12 when
  // 13 is marked.
  if (after_call && tree_index > 0) SetImage(function_tree_, tree_index - 1, false);
  if (FunctionNode(tree_index) == nullptr) return;
  function_mark_ = tree_index;
  SetImage(function_tree_, function_mark_, true);
  function_tree_->scrollToItem(FunctionNode(function_mark_));
}

void DebugPage::ShowStep(const engine::StepMark& mark) {
  MarkMain(mark.mainIndex);
  // A negative subIndex means the step is outside any function, so only the function mark is
  // cleared.
  if (mark.subIndex >= 0) {
    MarkFunction(mark.subIndex, mark.afterCall);
  } else {
    MarkFunction(-1, false);
  }
}

void DebugPage::FillVars(const engine::DebugSnapshot* snapshot, bool fresh) {
  std::vector<engine::VarRow> main_rows, function_rows;
  // "_main_" stays when no function runs or its header text is empty.
  std::string header = "_main_";
  // When PausedRead reports true, the rows and header come from the script itself; otherwise the
  // snapshot supplies them.
  const bool paused = engine::PausedRead(*script_, [&] {
    main_rows = engine::VariableRows(*script_, engine::VarOrder::kByNumber);
    if (const engine::TagTelBasic* f = script_->debugView.runningFunction.load()) {
      function_rows = engine::VariableRows(*f, engine::VarOrder::kByNumber);
      if (!f->headerText.empty()) header = f->headerText;
    }
  });
  if (!paused) {
    // With neither a paused read nor a snapshot, the grids keep what they already show.
    if (snapshot == nullptr) return;
    main_rows = snapshot->mainRows;
    function_rows = snapshot->functionRows;
    if (!snapshot->functionHeader.empty()) header = snapshot->functionHeader;
  }
  FillVarGrid(main_vars_, main_rows);
  FillVarGrid(function_vars_, function_rows);
  function_label_->setText(FromGbk(header));
  // A line busy in a long statement did not answer: its last values.
  stale_label_->setText(paused || fresh ? QString() : FromGbk("上次取得的变量值"));
}

void DebugPage::ToggleBreakpoint(QTreeWidget* tree, QTreeWidgetItem* item) {
  const int index = NodeIndex(tree, item);
  if (index < 0) return;
  {
    platform::MutexLock shape(script_->debugView.shapeMutex);
    if (tree == main_tree_) {
      // Flips the current state: 1 when no breakpoint is set, 0 when one is.
      engine::SetBreakpoint(*script_, index, engine::HasBreakpoint(*script_, index) ? 0 : 1);
    } else {
      // A function-tree node that maps to no function (FunctionAtTreeIndex below 0) takes no
      // breakpoint and is not redrawn.
      if (tree_.FunctionAtTreeIndex(index, nullptr) < 0) return;
      engine::SetBreakpointAt(*script_, tree_, index,
                              engine::HasBreakpointAt(*script_, tree_, index) ? 0 : 1);
    }
  }
  // Redrawn after the block, because SetImage reads the breakpoint back through NodeBreakpoint,
  // which locks shapeMutex itself; passing executing keeps the node's mark.
  SetImage(tree, index, index == (tree == main_tree_ ? main_mark_ : function_mark_));
}

void DebugPage::ShowStatementVars(QTreeWidget* tree, QTreeWidgetItem* item) {
  const int index = NodeIndex(tree, item);
  // Statement variables are shown only in step mode, and only for nodes of this page.
  if (index < 0 || !engine::IsStepMode(*script_)) return;
  std::string text;
  const bool paused = engine::PausedRead(*script_, [&] {
    if (tree == main_tree_) {
      text = engine::StatementVars(*script_, index);
      return;
    }
    int32_t statement = 0;
    const int32_t f = tree_.FunctionAtTreeIndex(index, &statement);
    // With no function for the node, the text stays empty.
    if (f >= 0) text = engine::StatementVars(*script_->functions.at(f), statement);
  });
  // Nothing is emitted unless the paused read ran.
  if (paused) emit StatementVarsShown(FromGbk(text));
}

// ClosePage calls this before deleting the page: all breakpoints are cleared under shapeMutex,
// then step mode is set to 0.
void DebugPage::Release() {
  {
    platform::MutexLock shape(script_->debugView.shapeMutex);
    engine::ClearBreakpoints(*script_);
  }
  script_->SetStepMode(0);
}

// --- the panel ------------------------------------------------------------------

DebugPages::DebugPages(engine::DebugRunObserver* observer, ScriptSource source, QWidget* parent)
    : QWidget(parent),
      observer_(observer),
      source_(std::move(source)),
      tabs_(new QTabWidget(this)),
      auto_refresh_(new QCheckBox(this)),
      call_stack_(new CallStackWindow(this)),
      statement_vars_(new StatementVarsWindow(this)),
      var_view_(new VarViewWindow(this)) {
  auto* buttons = new QHBoxLayout;
  // A null command marks the close button; CloseCurrent returns int, so it cannot sit in this
  // member-pointer type and is reached through a lambda instead.
  const std::pair<Entry, void (DebugPages::*)()> commands[] = {
      {Entry::kClosePageButton, nullptr},
      {Entry::kStepButton, &DebugPages::Step},
      {Entry::kRunButton, &DebugPages::Run},
      {Entry::kFlushButton, &DebugPages::RefreshVars},
  };
  for (const auto& [entry, command] : commands) {
    auto* button = new QPushButton(this);
    // buttons_ keeps each button with its entry so ApplyCaptions can retitle it when the language
    // changes.
    buttons_.emplace_back(entry, button);
    buttons->addWidget(button);
    if (command != nullptr) {
      connect(button, &QPushButton::clicked, this, command);
    } else {
      connect(button, &QPushButton::clicked, this, [this] { CloseCurrent(); });
    }
  }
  buttons->addWidget(auto_refresh_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(buttons);
  layout->addWidget(tabs_, 1);
  connect(auto_refresh_, &QCheckBox::toggled, this, [this](bool on) { SetAutoRefresh(on); });
  connect(&timer_, &QTimer::timeout, this, [this] { TakeUpdates(); });
  // It runs while a page is open: the lines queue updates only for pages.
  timer_.setInterval(kDebugTakeMs);
  // Chinese captions until ApplyCaptions(true) is called.
  ApplyCaptions(false);
}

void DebugPages::ApplyCaptions(bool english) {
  for (const auto& [entry, button] : buttons_) button->setText(FromGbk(Caption(entry, english)));
  auto_refresh_->setText(FromGbk(Caption(Entry::kAutoFlush, english)));
}

DebugPages::~DebugPages() {
  // Whoever listens may be going too.
  blockSignals(true);
  // Each page goes through ClosePage, so Release runs and the observer is told for every line.
  CloseAllPages();
}

bool DebugPages::HasPage(int line) const { return Page(line) != nullptr; }

DebugPage* DebugPages::Page(int line) const {
  // A linear search; a line has at most one page, because OpenPage refuses a line that is already
  // open.
  for (DebugPage* p : pages_) {
    if (p->line() == line) return p;
  }
  return nullptr;
}

DebugPage* DebugPages::current() const { return qobject_cast<DebugPage*>(tabs_->currentWidget()); }

bool DebugPages::OpenPage(int line) {
  if (HasPage(line)) return false;
  std::shared_ptr<engine::TagTelBasic> script = source_(line);
  // A missing script or one with scrambled set gets no page.
  if (script == nullptr || script->scrambled != 0) return false;
  // The observer may refuse the line; then nothing is created.
  if (!observer_->OpenPage(line)) return false;
  // Auto refresh is off while the page is built and first filled, then set back from the check
  // box.
  observer_->SetAutoRefresh(false);
  auto* page = new DebugPage(line, std::move(script), tabs_);
  connect(page, &DebugPage::StatementVarsShown, statement_vars_, &StatementVarsWindow::ShowText);
  connect(page, &DebugPage::VariableAsked, this,
          [this, page](bool function, const QString& name) { ShowVariable(page, function, name); });
  pages_.push_back(page);
  // The timer starts with the first page and stops with the last.
  if (!timer_.isActive()) timer_.start();
  tabs_->setCurrentIndex(tabs_->addTab(page, QString::number(line)));
  FillPageVars(page);
  observer_->SetAutoRefresh(auto_refresh_->isChecked());
  return true;
}

void DebugPages::ClosePage(DebugPage* page) {
  page->Release();
  observer_->ClosePage(page->line());
  // page must be one of pages_.
  pages_.erase(std::find(pages_.begin(), pages_.end(), page));
  tabs_->removeTab(tabs_->indexOf(page));
  delete page;
  // With the last page gone, polling stops and Emptied tells the listener.
  if (pages_.empty()) {
    timer_.stop();
    emit Emptied();
  }
}

int DebugPages::CloseCurrent() {
  DebugPage* page = current();
  // -1 when no page is open, 0 after closing the current one.
  if (page == nullptr) return -1;
  ClosePage(page);
  return 0;
}

void DebugPages::CloseAllPages() {
  // Turns off the observer's auto refresh and unchecks the box before the pages go.
  SetAutoRefresh(false);
  while (!pages_.empty()) ClosePage(pages_.back());
}

void DebugPages::Step() {
  if (DebugPage* page = current()) engine::StepOnce(*page->script());
}

void DebugPages::Run() {
  DebugPage* page = current();
  // Setting step mode 0 only happens when the script is in step mode.
  if (page != nullptr && engine::IsStepMode(*page->script())) page->script()->SetStepMode(0);
}

void DebugPages::RefreshVars() {
  DebugPage* page = current();
  // Only a script whose initResult is 0 has its variables refilled.
  if (page != nullptr && page->script()->initResult == 0) FillPageVars(page);
}

void DebugPages::FillPageVars(DebugPage* page) {
  bool fresh = false;
  // Shows the line's last snapshot, then asks for a new one; a later update with its snapshot flag
  // set delivers it through TakeUpdates.
  std::shared_ptr<const engine::DebugSnapshot> last = observer_->TakeSnapshot(page->line(), &fresh);
  page->FillVars(last.get(), fresh);
  observer_->RequestSnapshot(page->line());
}

void DebugPages::ShowVariable(DebugPage* page, bool function, const QString& name) {
  const std::shared_ptr<engine::TagTelBasic>& script = page->shared_script();
  if (script->initResult != 0) return;
  // A function variable needs a running function.
  if (function && script->debugView.runningFunction.load() == nullptr) return;
  // Asked again by "刷新": the paused script itself, else the line's
  // latest snapshot.
  auto lookup = [observer = observer_, line = page->line(), script, function](
                    const std::string& n, engine::VarInfo* info) {
    // Everything is captured by value, the shared_ptr included, so the lookup keeps the script
    // alive for the viewer even after the page closes; -1 means not found.
    int32_t found = -1;
    const bool paused = engine::PausedRead(*script, [&] {
      const engine::TagTelBasic* s =
          function ? script->debugView.runningFunction.load() : script.get();
      found = s != nullptr ? engine::VariableInfo(*s, n, info) : -1;
    });
    if (paused) return found;
    std::shared_ptr<const engine::DebugSnapshot> snap = observer->TakeSnapshot(line, nullptr);
    // Without a snapshot, the lookup runs on an empty row list.
    if (snap == nullptr) return engine::VariableInfo(std::vector<engine::VarRow>{}, n, info);
    return engine::VariableInfo(function ? snap->functionRows : snap->mainRows, n, info);
  };
  var_view_->ShowVariable(FromGbk(function ? "Function Var Display" : "Mian Var Display"), name,
                          lookup);
}

void DebugPages::ShowCallStack() {
  DebugPage* page = current();
  if (page == nullptr) return;
  engine::TagTelBasic& script = *page->script();
  if (script.debugView.runningFunction.load() == nullptr) return;
  std::vector<std::string> names;
  std::vector<std::vector<engine::VarRow>> rows;
  const bool paused = engine::PausedRead(script, [&] {
    // While paused, a snapshot is taken from the script itself for its stack names and rows.
    const std::shared_ptr<engine::DebugSnapshot> snap = engine::TakeDebugSnapshot(script);
    names = snap->stackNames;
    rows = snap->stackRows;
  });
  if (!paused) {
    bool fresh = false;
    std::shared_ptr<const engine::DebugSnapshot> snap =
        observer_->TakeSnapshot(page->line(), &fresh);
    // Nothing is shown without a snapshot that holds frames; after one is shown, a newer snapshot
    // is asked for.
    if (snap == nullptr || snap->stackNames.empty()) return;
    names = snap->stackNames;
    rows = snap->stackRows;
    observer_->RequestSnapshot(page->line());
  }
  call_stack_->ShowFrames(names, rows);
  call_stack_->show();
}

void DebugPages::ToggleBreakpoint() {
  DebugPage* page = current();
  if (page == nullptr) return;
  for (QTreeWidget* tree : {page->main_tree(), page->function_tree()}) {
    // Acts on the focused tree's current item; this is the route besides clicking the image.
    if (tree->hasFocus() && tree->currentItem() != nullptr) {
      page->ToggleBreakpoint(tree, tree->currentItem());
    }
  }
}

void DebugPages::SetAutoRefresh(bool on) {
  observer_->SetAutoRefresh(on);
  if (auto_refresh_->isChecked() != on) {
    // The blocker stops setChecked from emitting toggled, which would call SetAutoRefresh again.
    const QSignalBlocker quiet(auto_refresh_);
    auto_refresh_->setChecked(on);
  }
}

void DebugPages::TakeUpdates() {
  // A page whose line got another script (a reload) or none goes first.
  for (size_t i = pages_.size(); i-- > 0;) {
    // Walks from the back, so ClosePage's erase does not shift pages not yet checked.
    DebugPage* page = pages_[i];
    if (source_(page->line()).get() != page->script()) ClosePage(page);
  }
  for (const engine::DebugUpdate& u : observer_->TakeUpdates()) {
    DebugPage* page = Page(u.line);
    // Updates for lines closed above are dropped here.
    if (page == nullptr) continue;  // closed meanwhile
    // The mark moves on every update while auto refresh is on, else only on refresh updates.
    if (observer_->AutoRefresh() || u.refresh) page->ShowStep(u.mark);
    if (u.refresh) {
      // A refresh update refills the variables and asks for the next snapshot; a snapshot-only
      // update shows the delivered snapshot without asking again.
      FillPageVars(page);
    } else if (u.snapshot) {
      bool fresh = false;
      std::shared_ptr<const engine::DebugSnapshot> snap = observer_->TakeSnapshot(u.line, &fresh);
      page->FillVars(snap.get(), fresh);
    }
  }
}

}  // namespace gui
