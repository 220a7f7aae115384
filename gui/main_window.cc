/*
 * Builds the main window: a fixed-height status area of labels above a vertical splitter that
 * holds the line grid and, once SetDebugger runs, the debugger pages, with menus, a pop-up and an
 * optional tray icon all drawing on one map of actions. The frame drives the window through the
 * WindowView setters, and keystrokes in grid cells flow back through OnKeysCell to the process
 * monitor and then to the model for an immediate redraw. The constructor builds the actions before
 * the menus, and Attach creates the model that grid layout and refreshes need; without it those
 * steps skip the grid. FinishStart creates the tray icon only once. The monitor-connection text is
 * the one value that crosses threads: it is kept under a mutex and handed over by a queued call.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <functional>
#include <tuple>

#include "engine/script/tel_basic.h"
#include "frame/form_pos.h"
#include "frame/frame_controller.h"
#include "frame/log.h"
#include "frame/log_writer.h"
#include "frame/monitor.h"
#include "gui/default_layout.h"
#include "gui/qt_text.h"
#include "platform/codepage.h"
#include "platform/message_service.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig and D-Bus (the desktop's tray and session) keep their caches
// until the process ends; LeakSanitizer would report them for every
// program with a window.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif

namespace gui {
namespace {

// Side of the square pixmap RoundIcon paints, in pixels.
constexpr int kTrayIconSize = 32;
constexpr int kVersionLabelWidth = 120;
constexpr int kClockPanelWidth = 70;
// The window's size until a saved place or the default layout sets one:
// room for one column group at its built-in widths.
constexpr int kBuiltInWidth = 820;
constexpr int kBuiltInHeight = 560;
// The tray icons' colours: the application's icon (all well) and the
// problem state.
const QColor kOkIconColor(0, 128, 0);
const QColor kProblemIconColor(255, 0, 0);

// A filled circle with a 2-pixel black outline on a transparent pixmap; both tray states use it,
// differing only in colour.
QIcon RoundIcon(const QColor& color) {
  QPixmap pixmap(kTrayIconSize, kTrayIconSize);
  // A new QPixmap's contents are undefined, so it is cleared first; the corners outside the circle
  // then stay see-through.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(color);
  painter.setPen(QPen(Qt::black, 2));
  // With kTrayIconSize 32, the circle is 28 pixels wide and inset by 2, so the 2-pixel pen,
  // centred on the outline, is not clipped at the pixmap's edge.
  painter.drawEllipse(2, 2, kTrayIconSize - 4, kTrayIconSize - 4);
  return QIcon(pixmap);
}

}  // namespace

// Order matters here. BuildStatusArea must make status_area_ before the layout adds it, and
// grid_view_ must exist before BuildMenus, whose ApplyCaptions calls SetStatusTexts on it.
// BuildActions must run before BuildMenus, since action() returns null for entries not yet made.
MainWindow::MainWindow(const frame::TagRunCfg* cfg, bool tray_available, QWidget* parent)
    : QMainWindow(parent), cfg_(cfg), tray_available_(tray_available) {
  setObjectName("TForm1");
  ok_icon_ = RoundIcon(kOkIconColor);
  problem_icon_ = RoundIcon(kProblemIconColor);
  setWindowIcon(ok_icon_);
  // A provisional title built from an empty form title; ApplyCaptions replaces it with the
  // configured title and language.
  setWindowTitle(FromGbk(WindowTitle("", false)));
  BuildStatusArea();
  grid_view_ = new LineGridView(this);
  grid_view_->setObjectName("LineGrid");
  grid_view_->SetKeysHandler(
      [this](int row, int col, const std::string& keys) { TypedKeys(row, col, keys); });
  grid_view_->SetEraseHandler([this](int row, int col) { ErasedKey(row, col); });
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(status_area_);
  splitter_ = new QSplitter(Qt::Vertical, central);
  splitter_->addWidget(grid_view_);
  // Stretch 1 gives the splitter all the height the fixed-height status area leaves.
  layout->addWidget(splitter_, 1);
  setCentralWidget(central);
  BuildActions();
  BuildMenus();
  // Only a starting size: ApplyPosition or ApplyDefaultLayout may move and resize the window
  // later.
  resize(kBuiltInWidth, kBuiltInHeight);
}

MainWindow::~MainWindow() {
  if (tray_) tray_->hide();
}

QLabel* MainWindow::AddPanel(const char* name, int stretch) {
  auto* panel = new QLabel(status_area_);
  panel->setObjectName(name);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setAlignment(Qt::AlignCenter);
  static_cast<QHBoxLayout*>(status_area_->layout())->addWidget(panel, stretch);
  return panel;
}

void MainWindow::BuildStatusArea() {
  status_area_ = new QWidget(this);
  status_area_->setObjectName("Panel1");
  status_area_->setFixedHeight(kStatusAreaHeight);
  auto* layout = new QHBoxLayout(status_area_);
  layout->setContentsMargins(4, 4, 4, 4);
  version_ = AddPanel("VerLab", 0);
  version_->setFrameStyle(QFrame::NoFrame);
  version_->setMinimumWidth(kVersionLabelWidth);
  QFont bold = version_->font();
  bold.setBold(true);
  version_->setFont(bold);
  info_ = AddPanel("InfoPanel", 2);
  clock_ = AddPanel("TimerPanel", 0);
  clock_->setMinimumWidth(kClockPanelWidth);
  monitor_conn_ = AddPanel("MonConnPanel", 2);
  lines_ = AddPanel("LinePanel", 3);
  count_ = AddPanel("CountPanel", 4);
  // Lets eventFilter see the status area's Show event, so the clock and count labels can take
  // their kept texts.
  status_area_->installEventFilter(this);
}

// Each action is owned by the window through its Qt parent and recorded under its entry for
// action() and the menus.
QAction* MainWindow::MakeAction(Entry entry) {
  auto* a = new QAction(this);
  actions_[entry] = a;
  return a;
}

// Null for an entry that never got an action, such as the menu-title entries, which only have
// captions.
QAction* MainWindow::action(Entry entry) const {
  auto it = actions_.find(entry);
  return it != actions_.end() ? it->second : nullptr;
}

void MainWindow::BuildActions() {
  connect(MakeAction(Entry::kOpen), &QAction::triggered, this, [this] { ShowFromTray(); });
  MakeAction(Entry::kReset)->setEnabled(false);  // there is no reset
  // Reload and Exit do nothing until Attach sets loop_.
  connect(MakeAction(Entry::kReload), &QAction::triggered, this, [this] {
    if (loop_ != nullptr) loop_->Reload();
  });
  connect(MakeAction(Entry::kExit), &QAction::triggered, this, [this] {
    if (loop_ != nullptr) loop_->Exit();
  });
  // Opens the run configuration file through the platform message service's document opener.
  connect(MakeAction(Entry::kConfigure), &QAction::triggered, this,
          [] { platform::OpenDocument(frame::kRunCfgFileName); });
  connect(MakeAction(Entry::kViewLog), &QAction::triggered, this, [this] { OpenLogFile(); });
  connect(MakeAction(Entry::kStatusToggle), &QAction::triggered, this,
          [this] { ToggleStatusArea(); });
  connect(MakeAction(Entry::kHangup), &QAction::triggered, this, [this] { HangupSelected(); });
  connect(MakeAction(Entry::kOpenDebug), &QAction::triggered, this, [this] { OpenSelectedPage(); });
  // The pop-up's kOpenDebug and the debug menu's kOpenPage run the same command.
  connect(MakeAction(Entry::kOpenPage), &QAction::triggered, this, [this] { OpenSelectedPage(); });
  // The other debugger commands act on the pages, when there are any.
  using Command = void (DebugPages::*)();
  // Each row holds an entry, its shortcut and the DebugPages member to run. kClosePage has no
  // member and is handled by the else branch below; kCloseAll has an empty key sequence, so it has
  // no shortcut.
  const std::tuple<Entry, QKeySequence, Command> debug_entries[] = {
      {Entry::kClosePage, QKeySequence(Qt::Key_F2), nullptr},
      {Entry::kCloseAll, QKeySequence(), &DebugPages::CloseAllPages},
      {Entry::kStep, QKeySequence(Qt::Key_F8), &DebugPages::Step},
      {Entry::kRun, QKeySequence(Qt::Key_F9), &DebugPages::Run},
      {Entry::kFlush, QKeySequence(Qt::Key_F5), &DebugPages::RefreshVars},
      {Entry::kCallStack, QKeySequence(Qt::Key_F4), &DebugPages::ShowCallStack},
      {Entry::kBreakpoint, QKeySequence(Qt::Key_F6), &DebugPages::ToggleBreakpoint},
  };
  for (const auto& [entry, keys, command] : debug_entries) {
    QAction* a = MakeAction(entry);
    a->setShortcut(keys);
    // The keys work wherever the focus is in the window.
    a->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window itself keeps its shortcut working even when the menu bar is
    // hidden by ToggleStatusArea, since Qt only fires shortcuts of actions attached to a visible
    // widget.
    addAction(a);
    // A structured binding cannot be captured directly in C++17, so the init-capture copies the
    // member pointer into the lambda.
    connect(a, &QAction::triggered, this, [this, command = command] {
      if (pages_ == nullptr) return;
      if (command != nullptr) {
        std::invoke(command, pages_);
      } else {
        pages_->SetAutoRefresh(false);
        pages_->CloseCurrent();
      }
      // After any command, an empty set of pages hides the panel, giving the grid the splitter's
      // whole height.
      if (!pages_->HasPages()) ShowPanel(false);
    });
  }
}

// script_source_ keeps its own copy before source is moved into the pages, because CanOpenPage
// still needs it. The pages go into the splitter below the grid and stay hidden until a page
// opens.
void MainWindow::SetDebugger(engine::DebugRunObserver* observer, ScriptSource source) {
  script_source_ = source;
  pages_ = new DebugPages(observer, std::move(source), splitter_);
  splitter_->addWidget(pages_);
  // language 1 selects the English captions here, as in ApplyCaptions.
  pages_->ApplyCaptions(cfg_->language == 1);
  pages_->hide();
  // Emptied also hides the panel, for pages closed by means other than the window's commands.
  connect(pages_, &DebugPages::Emptied, this, [this] { ShowPanel(false); });
}

void MainWindow::ShowPanel(bool shown) {
  if (pages_ != nullptr) pages_->setVisible(shown);
}

// False without a debugger, outside sentence_mode 1, for a negative line (SelectedReadyLine's
// "none"), or when the line already has a page. Otherwise it asks the script source and requires a
// script whose scrambled field is 0.
bool MainWindow::CanOpenPage(int line) const {
  if (pages_ == nullptr || cfg_->sentence_mode != 1 || line < 0 || pages_->HasPage(line)) {
    return false;
  }
  const std::shared_ptr<engine::TagTelBasic> script = script_source_(line);
  return script != nullptr && script->scrambled == 0;
}

void MainWindow::OpenSelectedPage() {
  const int line = SelectedReadyLine();
  if (!CanOpenPage(line)) return;
  // When OpenPage fails, the panel keeps its current visibility.
  if (pages_->OpenPage(line)) ShowPanel(true);
}

void MainWindow::BuildMenus() {
  // The menus start with empty titles; the ApplyCaptions call at the end of BuildMenus fills in
  // every title and action text.
  file_menu_ = menuBar()->addMenu(QString());
  file_menu_->addAction(action(Entry::kConfigure));
  file_menu_->addAction(action(Entry::kViewLog));
  file_menu_->addSeparator();
  file_menu_->addAction(action(Entry::kExit));
  operation_menu_ = menuBar()->addMenu(QString());
  operation_menu_->addAction(action(Entry::kReset));
  operation_menu_->addAction(action(Entry::kReload));
  operation_menu_->addAction(action(Entry::kStatusToggle));
  debug_menu_ = menuBar()->addMenu(QString());
  for (Entry e : {Entry::kOpenPage, Entry::kClosePage, Entry::kCloseAll, Entry::kStep, Entry::kRun,
                  Entry::kFlush, Entry::kCallStack, Entry::kBreakpoint}) {
    debug_menu_->addAction(action(e));
  }
  popup_ = new QMenu(this);
  for (Entry e : {Entry::kOpen, Entry::kReset, Entry::kReload, Entry::kStatusToggle,
                  Entry::kConfigure, Entry::kViewLog, Entry::kOpenDebug, Entry::kHangup}) {
    popup_->addAction(action(e));
  }
  popup_->addSeparator();
  popup_->addAction(action(Entry::kExit));
  // The pop-up is shared with the tray icon, so its state is refreshed each time it opens, from
  // either place.
  connect(popup_, &QMenu::aboutToShow, this, [this] { UpdatePopupState(); });
  ApplyCaptions();
}

void MainWindow::ApplyCaptions() {
  const bool english = cfg_->language == 1;
  // Resets every action's text from its caption. The status toggle's caption is overridden only
  // once the toggle has been used, so that it matches the current shown or hidden state.
  for (auto& [entry, a] : actions_) a->setText(FromGbk(Caption(entry, english)));
  if (toggle_used_) {
    action(Entry::kStatusToggle)->setText(FromGbk(StatusToggleCaption(status_shown_, english)));
  }
  file_menu_->setTitle(FromGbk(Caption(Entry::kFileMenu, english)));
  operation_menu_->setTitle(FromGbk(Caption(Entry::kOperationMenu, english)));
  debug_menu_->setTitle(FromGbk(Caption(Entry::kDebugMenu, english)));
  if (pages_ != nullptr) pages_->ApplyCaptions(english);
  // The grid widens its Status columns to fit these texts. With disp_talk_time nonzero, the
  // talk-time forms are included.
  grid_view_->SetStatusTexts(frame::StatusTextsShown(english, cfg_->disp_talk_time != 0));
  const bool debugging = cfg_->sentence_mode == 1;
  debug_menu_->setEnabled(debugging);
  // Both the menu and its entry in the menu bar are disabled outside sentence_mode 1. kOpenDebug
  // gets a starting state here; UpdatePopupState refines it each time the pop-up opens.
  debug_menu_->menuAction()->setEnabled(debugging);
  action(Entry::kOpenDebug)->setEnabled(debugging);
  const QString title = FromGbk(WindowTitle(cfg_->form_title, english));
  setWindowTitle(title);
  // The same title goes to the window, the application display name and, if it exists, the tray
  // tooltip.
  QGuiApplication::setApplicationDisplayName(title);
  if (tray_) tray_->setToolTip(title);
}

void MainWindow::Attach(FrameLoop* loop) {
  loop_ = loop;
  // The model reads the controller's grid directly, so the loop and its controller must outlive
  // the model.
  model_ = std::make_unique<LineGridModel>(&loop->controller()->grid());
  // The model asks for the colour source each time it draws, so it sees null while the frame
  // closes or the drive is not ready.
  model_->SetColorSource([this] { return DrawingMonitor(); });
  grid_view_->SetGridModel(model_.get());
}

// Captions are applied again because the controller's Start runs between construction and this
// call. The tray icon is created only on the first call, and only where a tray exists; a
// single-click Trigger shows the window.
void MainWindow::FinishStart() {
  ApplyCaptions();
  if (model_) model_->GridChanged();
  if (tray_available_ && !tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>(ok_icon_);
    tray_->setToolTip(windowTitle());
    tray_->setContextMenu(popup_);
    connect(tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger) ShowFromTray();
            });
    tray_->show();
  }
}

// Null when there is no loop, the frame's closing flag is set, no process monitor exists, or the
// monitor's source is missing or its drive is not ready. A relaxed load is enough because no other
// data is read through the flag.
const frame::TagMonitor* MainWindow::DrawingMonitor() const {
  if (loop_ == nullptr || loop_->controller()->flags().closing.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  const frame::TagMonitor* monitor = frame::ProcessMonitor();
  if (monitor == nullptr) return nullptr;
  frame::LineInfoSource* source = monitor->Source();
  return source != nullptr && source->DriveReady() ? monitor : nullptr;
}

// -1 whenever no line qualifies. For example, with LineCount 8, a selected line of 8 gives -1, as
// does a line whose drive is not ready.
int MainWindow::SelectedReadyLine() const {
  const frame::TagMonitor* monitor = frame::ProcessMonitor();
  if (monitor == nullptr) return -1;
  const int line = monitor->SelectedLine();
  if (line < 0 || line >= monitor->LineCount()) return -1;
  frame::LineInfoSource* source = monitor->Source();
  return source != nullptr && source->DriveReady() ? line : -1;
}

// Only kOpenDebug changes. When line >= 0, SelectedReadyLine has already found the monitor and its
// source, and the && chain stops at a negative line before dereferencing them.
void MainWindow::UpdatePopupState() {
  if (cfg_->sentence_mode != 1) {
    action(Entry::kOpenDebug)->setEnabled(false);
    return;
  }
  const int line = SelectedReadyLine();
  const frame::TagMonitor* monitor = frame::ProcessMonitor();
  action(Entry::kOpenDebug)
      ->setEnabled(line >= 0 && monitor->Source()->HasScript(line) && CanOpenPage(line));
}

void MainWindow::HangupSelected() {
  const int line = SelectedReadyLine();
  // Does nothing when no ready line is selected or no handler is set.
  if (line >= 0 && hangup_) hangup_(line);
}

void MainWindow::TypedKeys(int grid_row, int grid_col, const std::string& keys) {
  OnKeysCell(grid_row, grid_col, [&keys](frame::TagMonitor* monitor, int line) {
    monitor->OperatorTypedKeys(line, keys);
  });
}

void MainWindow::ErasedKey(int grid_row, int grid_col) {
  OnKeysCell(grid_row, grid_col,
             [](frame::TagMonitor* monitor, int line) { monitor->OperatorErasedKey(line); });
}

// The monitor maps the grid cell to a line. Cells that belong to no existing line are dropped
// without calling change. After a change, only that cell is reported to the model, so the keys
// show at once instead of waiting for the next grid refresh.
void MainWindow::OnKeysCell(int grid_row, int grid_col,
                            const std::function<void(frame::TagMonitor*, int)>& change) {
  frame::TagMonitor* monitor = frame::ProcessMonitor();
  if (monitor == nullptr) return;
  const int line = monitor->LineOfGridCell(grid_row, grid_col);
  if (line < 0 || line >= monitor->LineCount()) return;
  change(monitor, line);
  if (model_) model_->CellChanged(grid_row, grid_col);
}

// The status area and the menu bar are hidden and shown together. toggle_used_ tells ApplyCaptions
// to keep the toggled caption from then on. Showing the area raises its Show event, which refills
// the clock and count labels.
void MainWindow::ToggleStatusArea() {
  status_shown_ = !status_shown_;
  toggle_used_ = true;
  status_area_->setVisible(status_shown_);
  menuBar()->setVisible(status_shown_);
  action(Entry::kStatusToggle)
      ->setText(FromGbk(StatusToggleCaption(status_shown_, cfg_->language == 1)));
}

void MainWindow::OpenLogFile() { platform::OpenDocument(frame::LogFileInUse(cfg_->log_file)); }

// The start-up panels, the show requests, the tray states and changed
// counts also go to the log at log levels other than 0: with no one
// watching the screen (a server, the offscreen platform) the log tells what
// the window showed. Level 0 keeps the log to the lines always written (the
// line drive writes the version text; a failed build's text is written by
// the frame).
void MainWindow::SetVersionText(std::string_view text) {
  // LogAlways writes the version text at every log level, unlike the LogMsg calls in the other
  // setters.
  version_->setText(FromGbk(text));
  frame::LogAlways(text);
}

void MainWindow::SetInfoText(std::string_view text) {
  info_->setText(FromGbk(text));
  frame::LogMsg(text);
}

void MainWindow::SetLinesText(std::string_view text) {
  lines_->setText(FromGbk(text));
  frame::LogMsg(text);
}

// The clock and the count text change twice a second: their labels take
// them only while the status area shows (a label's text costs its layout
// and accessibility work even in a hidden window), and take the last ones
// as soon as it shows again (ShowKeptTexts), before anyone sees it.
void MainWindow::SetClockText(std::string_view text) {
  // An unchanged text, such as the same count on consecutive ticks, costs no GBK conversion, label
  // update or log line.
  if (text == clock_text_) return;
  clock_text_.assign(text);
  // isVisible is false whenever an ancestor is hidden, so the text is also only kept, not shown,
  // while the whole window sits in the tray.
  if (status_area_->isVisible()) clock_->setText(FromGbk(text));
}

void MainWindow::SetCountText(std::string_view text) {
  if (text == count_text_) return;
  count_text_.assign(text);
  if (status_area_->isVisible()) count_->setText(FromGbk(text));
  // Changed counts are logged even when the label is hidden; the clock is never logged.
  frame::LogMsg(text);
}

// Either kept text may still be empty if the frame has not sent one yet.
void MainWindow::ShowKeptTexts() {
  clock_->setText(FromGbk(clock_text_));
  count_->setText(FromGbk(count_text_));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter only observes the event; the base class still decides whether it is consumed.
  if (watched == status_area_ && event->type() == QEvent::Show) ShowKeptTexts();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::ShowFromTray() {
  frame::LogMsg("show request: the window is shown");
  show();
  // show() alone leaves a minimised window minimised, so the minimised bit is cleared; raise and
  // activate then bring the window to the front.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void MainWindow::SetTrayIcon(int icon, std::string_view tip) {
  frame::LogMsgF("tray icon %d: %.*s", icon, static_cast<int>(tip.size()), tip.data());
  // Any icon value other than kTrayIconOk shows the problem icon. The window icon follows the
  // state even without a tray, but the tip goes only to the tray.
  const QIcon& shown = icon == frame::kTrayIconOk ? ok_icon_ : problem_icon_;
  setWindowIcon(shown);
  if (!tray_) return;
  tray_->setIcon(shown);
  tray_->setToolTip(FromGbk(tip));
}

void MainWindow::GridRefreshed(int) {
  // The cell count is ignored: the whole model is told that the grid changed.
  if (model_) model_->GridChanged();
}

void MainWindow::PostQuit() {
  if (loop_ != nullptr) loop_->controller()->PostQuit();
}

void MainWindow::ApplyPosition(const frame::TagMapCfg& saved) {
  frame::FormPos pos;
  // An unreadable saved place falls back to the default layout.
  if (!frame::ReadFormPos(saved, &pos)) {
    ApplyDefaultLayout();
    return;
  }
  move(pos.left, pos.top);
  // A saved width or height of 0 or less keeps the current one along that axis.
  resize(pos.width > 0 ? pos.width : width(), pos.height > 0 ? pos.height : height());
  if (!model_) return;
  frame::TagMonitorGrid* grid = model_->grid();
  if (grid->ColCount() < frame::kSavedGridColumns) {
    // The grid gets at least kSavedGridColumns columns and at least one row, so that every saved
    // width has a column to land on.
    grid->Resize(std::max(grid->RowCount(), 1), frame::kSavedGridColumns);
  }
  for (int col = 0; col < frame::kSavedGridColumns; ++col) {
    // A saved width of 0 leaves that column as it is; StorePosition writes 0 for every column when
    // no model exists.
    if (pos.grid_widths[col] > 0) grid->SetColumnWidth(col, pos.grid_widths[col]);
  }
  model_->GridChanged();
  // The view copies the grid's widths and may widen a Status column that is too narrow, in the
  // grid too.
  grid_view_->TakeColumnWidths();
}

void MainWindow::ApplyDefaultLayout() {
  // Does nothing unless the configured column groups use the default layout.
  if (!UsesDefaultLayout(cfg_->column_groups)) return;
  // The window's own screen, or the primary one when the window has none yet; without either, the
  // size stays unchanged.
  const QScreen* shown_on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (shown_on != nullptr) {
    move(0, 0);
    resize(shown_on->geometry().size());
  }
  if (!model_) return;
  // The widths derive from the window's width, so the resize above must come first. Unlike
  // ApplyPosition, every column width is set here, even to 0.
  const auto widths = DefaultColumnWidths(width(), cfg_->column_groups, cfg_->sentence_mode != 0);
  frame::TagMonitorGrid* grid = model_->grid();
  if (grid->ColCount() < frame::kSavedGridColumns) {
    grid->Resize(std::max(grid->RowCount(), 1), frame::kSavedGridColumns);
  }
  for (int col = 0; col < frame::kSavedGridColumns; ++col) grid->SetColumnWidth(col, widths[col]);
  model_->GridChanged();
  grid_view_->TakeColumnWidths();
}

void MainWindow::StorePosition(frame::TagMapCfg* cfg) {
  frame::FormPos pos;
  pos.left = x();
  pos.top = y();
  pos.width = width();
  pos.height = height();
  for (int col = 0; col < frame::kSavedGridColumns; ++col) {
    // Without a model, every width is stored as 0, which ApplyPosition skips on the next start.
    pos.grid_widths[col] = model_ ? model_->grid()->ColumnWidth(col) : 0;
  }
  frame::StoreFormPos(pos, cfg);
}

void MainWindow::ShowMonitorConn(std::string_view text) {
  {
    // Callable from any thread: the newest text always replaces the stored one under the mutex
    // before anything is queued.
    platform::MutexLock lock(conn_mu_);
    conn_text_.assign(text);
  }
  // Only the first caller since the last hand-over queues a call; later callers just replace the
  // text. For example, three calls before the window thread runs lead to one queued call that
  // shows the third text.
  if (conn_queued_.exchange(true, std::memory_order_acq_rel)) return;
  QMetaObject::invokeMethod(
      this, [this] { TakeMonitorConnText(); }, Qt::QueuedConnection);
}

void MainWindow::TakeMonitorConnText() {
  // The flag is cleared before the text is read. A text stored after the clear queues a fresh
  // call, whereas clearing after the read could leave a text that arrived in between unshown.
  conn_queued_.store(false, std::memory_order_release);
  std::string text;
  {
    platform::MutexLock lock(conn_mu_);
    text = conn_text_;
  }
  // The GBK conversion and the label update run outside the mutex, on a local copy.
  monitor_conn_->setText(FromGbk(text));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // With no loop, or a loop that has ended, the window closes normally.
  if (loop_ == nullptr || loop_->ended()) {
    event->accept();
    return;
  }
  if (loop_->CloseBox()) {
    // The program keeps running in the tray; without a tray the window
    // stays, since nothing on the desktop could show it again.
    event->ignore();
    if (tray_available_) hide();
    return;
  }
  // CloseBox returned false, so the close proceeds.
  event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Only applies where a tray exists; without one, a minimised window stays on the taskbar. The
  // hide is queued, so it runs after this state-change event has been handled.
  if (event->type() == QEvent::WindowStateChange && tray_available_ && isMinimized()) {
    // Minimised, the program lives in the tray.
    QMetaObject::invokeMethod(
        this, [this] { hide(); }, Qt::QueuedConnection);
  }
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  UpdatePopupState();
  // The state is refreshed before exec; aboutToShow refreshes it again as the menu opens.
  popup_->exec(event->globalPos());
}

}  // namespace gui
