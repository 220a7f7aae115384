/*
 * Keeps the per-line monitor table and the process-wide setters in front of it. Each change is
 * stored under the line record's own lock and then marks the cell's version, so that every
 * TagMonitorCursor sees it as changed. Status words map to a shown text, a state and a status
 * colour pair. A Run Info cell may hold a statement index instead of text, and ReadCell builds
 * that text through the LineInfoSource outside the lock. On the window thread, DispMonitor fills
 * the cells and calls InitGrid, and after that Refresh copies into the grid the visible cells that
 * the grid's cursor has not yet seen.
 */
#include "frame/monitor.h"

#include <algorithm>

#include "frame/monitor_cursor.h"
#include "frame/run_cfg.h"
#include "platform/clock.h"

namespace frame {

namespace {

// The status words: each sets a state and the status colours.
struct StatusWord {
  // The two spellings StatusWordState matches; state and colors are what it then hands back,
  // colors as {font, background}.
  const char* chinese;
  const char* english;
  uint8_t state;
  ColorPair colors;
};

// "堵塞"/"Blocked" leaves the state at running but sets 14 on 4, the same pair RecomputeStatusColors
// gives a running line whose blocked is 1.
const StatusWord kStatusWords[] = {
    {"已停止", "End", kStateEnded, {0, 13}},
    {"加载...", "Loading...", kStateLoading, {0, 10}},
    {"初始化失败", "InitErr", kStateInitError, {14, 4}},
    {"未配置", "Unset", kStateUnset, {0, 11}},
    {"运行", "Running", kStateRunning, {0, 15}},
    {"堵塞", "Blocked", kStateRunning, {14, 4}},
};

// Chinese words shown in English in English mode ("未配置" is not among them).
struct Translation {
  const char* chinese;
  const char* english;
};
// Words missing here ("未配置", kLoadFailedWord) pass through StatusShownText unchanged, so they show
// in Chinese even in English mode.
const Translation kTranslations[] = {
    {"运行", "Running"},       {"已停止", "End"},   {"加载...", "Loading..."},
    {"初始化失败", "InitErr"}, {"堵塞", "Blocked"},
};
// A prefix: the word may carry a talk time after it, as in "连通 03:15", which English mode shows as
// "Conn 03:15" with talk time on and "Conn" with it off.
constexpr std::string_view kConnectedWord = "连通";
// The status of a line whose script did not compile, when the window shows
// the lines first.
constexpr const char* kInitFailedChinese = "初始化失败";
constexpr const char* kInitFailedEnglish = "Initialize failed.";

// Read by every setter below; while it is null they do nothing and return 0.
std::atomic<TagMonitor*> g_monitor{nullptr};

// The colour indexes that select one of the 16 entries of kMonitorColors.
bool ValidColor(int32_t c) { return c >= 0 && c <= 15; }

// The Run Info text for a statement text by IS_DISP_SENTE (false: mode
// shows nothing).
bool SentenceShown(std::string_view text, int32_t mode, std::string* out) {
  if (mode == 1) {
    out->assign(text);
    return true;
  }
  // For "Play(x) // greet" the result is " greet": the space after "//" is kept.
  if (mode == 2) {
    size_t pos = text.find("//");
    if (pos == std::string_view::npos) {
      out->clear();
    } else {
      out->assign(text.substr(pos + 2));
    }
    return true;
  }
  // Callers handle false differently: DispSentence leaves the cell as it was, while ReadCell shows
  // it empty.
  return false;
}

}  // namespace

// English mode tries the translation table first and then the connected prefix. Any other word,
// English status words included, comes back as given.
std::string StatusShownText(std::string_view word, bool english, bool talk_time) {
  if (!english) return std::string(word);
  for (const auto& t : kTranslations) {
    if (word == t.chinese) return t.english;
  }
  if (word.substr(0, kConnectedWord.size()) == kConnectedWord) {
    std::string shown = "Conn";
    if (talk_time) shown.append(word.substr(kConnectedWord.size()));
    return shown;
  }
  return std::string(word);
}

// In English both the translation and the English word itself are listed, because SetLineStatus
// may receive either spelling. The list may therefore hold the same text twice. The sample "
// 59:59" gives "Conn 59:59" when talk time is on.
std::vector<std::string> StatusTextsShown(bool english, bool talk_time) {
  std::vector<std::string> texts;
  for (const auto& w : kStatusWords) {
    texts.push_back(StatusShownText(w.chinese, english, talk_time));
    if (english) texts.emplace_back(w.english);
  }
  texts.push_back(StatusShownText(kLoadFailedWord, english, talk_time));
  texts.emplace_back(english ? kInitFailedEnglish : kInitFailedChinese);
  std::string connected(kConnectedWord);
  if (talk_time) connected += " 59:59";
  texts.push_back(StatusShownText(connected, english, talk_time));
  return texts;
}

// The first entry whose Chinese or English spelling equals the word wins. For the connected word
// or kLoadFailedWord it returns false, and the caller then leaves state and colours alone.
bool StatusWordState(std::string_view word, uint8_t* state, ColorPair* colors) {
  for (const auto& w : kStatusWords) {
    if (word == w.chinese || word == w.english) {
      *state = w.state;
      *colors = w.colors;
      return true;
    }
  }
  return false;
}

// ---- TagMonitor ----

TagMonitor::TagMonitor(int32_t line_count)
    : line_count_(std::max<int32_t>(line_count, 1)),
      recs_(new TagLineRec[static_cast<size_t>(line_count_)]) {}

TagMonitor::~TagMonitor() = default;

void TagMonitor::SetLineInfoSource(LineInfoSource* source) {
  // Release pairs with the acquire in Source, so a reader that gets the pointer also sees the
  // source's set-up.
  source_.store(source, std::memory_order_release);
}

TagLineRec* TagMonitor::Rec(int line) const {
  if (line < 0 || line >= line_count_) return nullptr;
  // Lines outside 0..line_count_-1 give null, and every public operation returns early on that.
  return &recs_[static_cast<size_t>(line)];
}

// fetch_add returns the old value. Old UINT32_MAX means the new value wrapped to 0, so a second
// add lands on 1 and no cell ever rests at 0.
void TagMonitor::Bump(TagLineRec& rec, int cell) const {
  // Version 0 means "never seen" to a cursor: skip it on wrap-around.
  if (rec.version[cell].fetch_add(1, std::memory_order_acq_rel) == UINT32_MAX) {
    rec.version[cell].fetch_add(1, std::memory_order_acq_rel);
  }
  // The bell rings after the bump, so a thread woken by it reads the new keys along with the new
  // version.
  if (cell == kCellKeys) rec.keys_bell.Ring();
}

void TagMonitor::RecomputeStatusColors(TagLineRec& rec) const {
  // Only running lines are recoloured here; other states keep whatever SetColors last stored.
  if (rec.state != kStateRunning) return;
  if (rec.blocked == 1) {
    rec.status = {14, 4};
  } else if (rec.connected) {
    rec.status = {1, 14};
  } else {
    rec.status = {0, 15};
  }
}

// The steps run in order: store the text, drop any pending step index, recolour, and bump last.
// Dropping the index matters because otherwise ReadCell would keep rebuilding Run Info from a
// stale index and ignore the stored text.
void TagMonitor::SetCell(std::string_view text, int line, int cell) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr || cell < 0 || cell >= kMonitorCells) return;
  platform::MutexLock lock(rec->mu);
  rec->cells[cell].assign(text);
  if (cell == kCellRunInfo) rec->step_index.store(-1, std::memory_order_relaxed);
  if (cell <= kLastStatusCell) RecomputeStatusColors(*rec);
  Bump(*rec, cell);
}

// Overrides any recomputed pair without checking the 0-15 range. All five status cells are bumped
// because they share this one pair.
void TagMonitor::SetColors(int line, int32_t font, int32_t background) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return;
  platform::MutexLock lock(rec->mu);
  rec->status = {font, background};
  for (int c = 0; c <= kLastStatusCell; ++c) Bump(*rec, c);
}

// An out-of-range value keeps the old colour. Nothing is bumped, so readers pick up the new
// colours only with the next change to a user cell.
void TagMonitor::SetUserColors(int line, int32_t font, int32_t background) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return;
  platform::MutexLock lock(rec->mu);
  if (ValidColor(font)) rec->user.font = font;
  if (ValidColor(background)) rec->user.background = background;
}

void TagMonitor::SetState(int line, uint8_t state) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return;
  platform::MutexLock lock(rec->mu);
  // No recolouring and no bump happen here; the next SetCell or SetColors applies the new state.
  rec->state = state;
}

int TagMonitor::State(int line) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return -1;
  platform::MutexLock lock(rec->mu);
  return rec->state;
}

void TagMonitor::SetConnected(int line, bool connected) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return;
  platform::MutexLock lock(rec->mu);
  rec->connected = connected ? 1 : 0;
}

bool TagMonitor::IsConnected(int line) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return false;
  platform::MutexLock lock(rec->mu);
  return rec->connected != 0;
}

void TagMonitor::SetBlocked(int line, int32_t blocked) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return;
  platform::MutexLock lock(rec->mu);
  rec->blocked = blocked;
}

int32_t TagMonitor::Blocked(int line) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return 0;
  platform::MutexLock lock(rec->mu);
  return rec->blocked;
}

ColorPair TagMonitor::GetUserColors(int line) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return ColorPair{0, 15};
  platform::MutexLock lock(rec->mu);
  return rec->user;
}

ColorPair TagMonitor::GetStatusColors(int line) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return ColorPair{0, 15};
  platform::MutexLock lock(rec->mu);
  return rec->status;
}

// Under the lock, the version is read before the text, so the snapshot is at least as new as
// *version.
bool TagMonitor::ReadCell(int line, int cell, MonitorCell* out, uint32_t* version) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr || cell < 0 || cell >= kMonitorCells) return false;
  int32_t index = -1;
  {
    platform::MutexLock lock(rec->mu);
    // The version first: whatever is read after it is at least as new.
    uint32_t v = rec->version[cell].load(std::memory_order_acquire);
    if (version != nullptr) *version = v;
    if (cell == kCellRunInfo) index = rec->step_index.load(std::memory_order_acquire);
    // While an index is pending, cells[4] is not copied, since the text comes from the source
    // instead.
    if (index < 0) out->text = rec->cells[cell];
    out->colors = cell <= kLastStatusCell ? rec->status : rec->user;
  }
  // Without a source, the statement text is empty, so modes 1 and 2 both show an empty cell. A
  // mode switched to anything else since MarkStep also shows empty.
  if (index >= 0) {
    // The statement text is built outside the lock: the source may be slow.
    LineInfoSource* source = Source();
    std::string text = source != nullptr ? source->StatementText(line, index) : std::string();
    if (!SentenceShown(text, RunCfg().sentence_mode, &out->text)) out->text.clear();
  }
  return true;
}

// A bad line or cell leaves the default MonitorCell, so the result is an empty text.
std::string TagMonitor::CellText(int line, int cell) const {
  MonitorCell c;
  ReadCell(line, cell, &c);
  return c.text;
}

// Returns 0 for a bad line or cell, a value Bump never leaves on a real cell.
uint32_t TagMonitor::CellVersion(int line, int cell) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr || cell < 0 || cell >= kMonitorCells) return 0;
  return rec->version[cell].load(std::memory_order_acquire);
}

// The lock is never taken here: step_index and the version are atomics. The exchange hands back
// the previous index, so a loop on one statement bumps the cell only once, however often it runs.
void TagMonitor::MarkStep(int line, int32_t index) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr || index < 0) return;
  int32_t mode = RunCfg().sentence_mode;
  if (mode != 1 && mode != 2) return;
  if (rec->step_index.exchange(index, std::memory_order_acq_rel) == index) return;
  Bump(*rec, kCellRunInfo);
}

std::string TagMonitor::Keys(int line) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return std::string();
  platform::MutexLock lock(rec->mu);
  return rec->cells[kCellKeys];
}

size_t TagMonitor::KeysLen(int line) const {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return 0;
  platform::MutexLock lock(rec->mu);
  return rec->cells[kCellKeys].size();
}

// Routed through SetCell, so setting keys recolours the line and rings the bell even when the text
// is unchanged.
void TagMonitor::SetKeys(int line, std::string_view keys) { SetCell(keys, line, kCellKeys); }

// Empty keys change nothing: there is no bump and no bell.
void TagMonitor::AppendKeys(int line, std::string_view keys) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr || keys.empty()) return;
  platform::MutexLock lock(rec->mu);
  rec->cells[kCellKeys].append(keys);
  RecomputeStatusColors(*rec);
  Bump(*rec, kCellKeys);
}

// compare fails when the store is shorter than the prefix. With store "123#" and prefix "12", the
// store becomes "3#". An empty prefix returns true but leaves the store alone, with no bump and no
// bell.
bool TagMonitor::TakeKeysPrefix(int line, std::string_view prefix) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return false;
  platform::MutexLock lock(rec->mu);
  std::string& keys = rec->cells[kCellKeys];
  if (keys.compare(0, prefix.size(), prefix) != 0) return false;
  if (prefix.empty()) return true;
  keys.erase(0, prefix.size());
  RecomputeStatusColors(*rec);
  Bump(*rec, kCellKeys);
  return true;
}

// Points into recs_, so the bell stays valid for as long as the table does.
platform::ChangeBell* TagMonitor::KeysBell(int line) const {
  TagLineRec* rec = Rec(line);
  return rec != nullptr ? &rec->keys_bell : nullptr;
}

// ---- the grid ----

int TagMonitor::GridRow(int line) const { return line / ColumnGroups() + 1; }

int TagMonitor::GridColumn(int line, int cell) const {
  return (line % ColumnGroups()) * kMonitorCells + cell;
}

// The inverse of GridRow and GridColumn: row 3, col 10 with 3 groups gives (3-1)*3 + 10/8 = 7. The
// header row gives -1, but a line past LineCount is not checked.
int TagMonitor::LineOfGridCell(int row, int col) const {
  if (row < 1 || col < 0) return -1;
  return (row - 1) * ColumnGroups() + col / kMonitorCells;
}

// Groups are clamped to 1-10. The rows are the line rows rounded up plus one header: 10 lines in 3
// groups give 4 + 1 = 5. Widths are copied from group 0, and the fresh cursor makes every cell
// dirty for the grid.
void TagMonitor::InitGrid(TagMonitorGrid* grid) {
  if (grid == nullptr) return;
  const TagRunCfg& cfg = RunCfg();
  int32_t groups = std::clamp<int32_t>(cfg.column_groups, 1, 10);
  groups_.store(groups, std::memory_order_relaxed);
  int rows = line_count_ / groups + (line_count_ % groups != 0 ? 1 : 0) + 1;
  grid->Resize(rows, kMonitorCells * groups);
  for (int g = 1; g < groups; ++g) {
    for (int c = 0; c < kMonitorCells; ++c) {
      grid->SetColumnWidth(g * kMonitorCells + c, grid->ColumnWidth(c));
    }
  }
  LineInfoSource* source = Source();
  if (source != nullptr && source->DriveReady()) {
    static const char* const kChinese[5] = {"线路", "脚本文件", "状态", "当前按键", "运行信息"};
    static const char* const kEnglish[5] = {"Line", "Script File", "Status", "Keys", "Run Info"};
    const char* const* heads = cfg.language == 1 ? kEnglish : kChinese;
    for (int g = 0; g < groups; ++g) {
      for (int c = 0; c < 5; ++c) grid->SetText(0, g * kMonitorCells + c, heads[c]);
      for (int t = 0; t < 3; ++t) grid->SetText(0, g * kMonitorCells + 5 + t, cfg.titles[t]);
    }
  }
  grid_ = grid;
  grid_seen_ = std::make_unique<TagMonitorCursor>(*this);
}

int TagMonitor::Refresh() {
  if (grid_ == nullptr) return 0;
  const int groups = ColumnGroups();
  const int first_row = std::max(grid_->FirstVisibleRow(), 1);
  const int last_row = grid_->FirstVisibleRow() + grid_->VisibleRows();
  const int first_col = grid_->FirstVisibleCol();
  const int last_col = first_col + grid_->VisibleCols();
  if (last_row < first_row) return 0;
  // The lines of the visible rows.
  const int64_t first_line = static_cast<int64_t>(first_row - 1) * groups;
  const int64_t end_line = std::min<int64_t>(static_cast<int64_t>(last_row) * groups, line_count_);
  int copied = 0;
  size_t burst = 0;
  MonitorCell cell;
  for (int64_t line = first_line; line < end_line; ++line) {
    const int n = static_cast<int>(line);
    const int row = GridRow(n);
    for (int c = 0; c < kMonitorCells; ++c) {
      const int col = GridColumn(n, c);
      if (col < first_col || col > last_col) continue;
      // Take copies only cells the cursor sees as changed, and it marks them as seen.
      if (!grid_seen_->Take(n, c, &cell)) continue;
      grid_->SetCell(row, col, cell);
      ++copied;
      ++burst;
    }
    // The count is checked once per line, so up to 7 cells beyond kRefreshBurst can be copied
    // before the pause.
    if (burst > kRefreshBurst) {
      platform::GetClock().Sleep(kRefreshPauseMs);
      burst = 0;
    }
  }
  return copied;
}

int TagMonitor::SelectedLine() const {
  if (grid_ == nullptr) return -1;
  return LineOfGridCell(grid_->SelectedRow(), grid_->SelectedCol());
}

bool TagMonitor::IsDirty(int line, int cell) const {
  // Before InitGrid, every valid cell counts as dirty.
  if (grid_seen_ == nullptr) return Rec(line) != nullptr && cell >= 0 && cell < kMonitorCells;
  return grid_seen_->Changed(line, cell);
}

void TagMonitor::OperatorTypedKeys(int line, std::string_view keys) {
  if (Rec(line) == nullptr) return;
  AppendKeys(line, keys);
  // The grid shows the store at once. The bump still leaves the cell dirty, so the next Refresh
  // copies it again with its colours.
  if (grid_ != nullptr) grid_->SetText(GridRow(line), GridColumn(line, kCellKeys), Keys(line));
}

void TagMonitor::OperatorErasedKey(int line) {
  TagLineRec* rec = Rec(line);
  if (rec == nullptr) return;
  {
    platform::MutexLock lock(rec->mu);
    std::string& keys = rec->cells[kCellKeys];
    // The early return still holds the lock, and it also skips the grid write.
    if (keys.empty()) return;
    keys.pop_back();
    RecomputeStatusColors(*rec);
    Bump(*rec, kCellKeys);
  }
  if (grid_ != nullptr) grid_->SetText(GridRow(line), GridColumn(line, kCellKeys), Keys(line));
}

// ---- the process-wide table and its setters ----

void SetProcessMonitor(TagMonitor* monitor) { g_monitor.store(monitor, std::memory_order_release); }

TagMonitor* ProcessMonitor() { return g_monitor.load(std::memory_order_acquire); }

// The cell gets the translated text, but the state lookup uses the word as passed. In English,
// "堵塞" shows "Blocked", keeps running and gets 14 on 4. SetCell recolours with the old state
// first, and then SetColors overrides that.
int SetLineStatus(int line, std::string_view word) {
  if (line < 0) return -1;
  TagMonitor* m = ProcessMonitor();
  if (m == nullptr) return 0;
  const TagRunCfg& cfg = RunCfg();
  m->SetCell(StatusShownText(word, cfg.language == 1, cfg.disp_talk_time != 0), line, kCellStatus);
  uint8_t state;
  ColorPair colors;
  if (StatusWordState(word, &state, &colors)) {
    m->SetState(line, state);
    m->SetColors(line, colors.font, colors.background);
  }
  return 0;
}

int SetLineScript(int line, std::string_view text) {
  if (line < 0) return -1;
  if (TagMonitor* m = ProcessMonitor()) m->SetCell(text, line, kCellScript);
  return 0;
}

int SetLineUserInfo(int line, int n, std::string_view text) {
  if (line < 0) return -1;
  TagMonitor* m = ProcessMonitor();
  // n -5 to 2 reach every cell of the line's row; nothing lies beyond it.
  if (m != nullptr && n >= -kCellUser && n < kMonitorCells - kCellUser) {
    m->SetCell(text, line, kCellUser + n);
  }
  return 0;
}

int SetLineUserColor(int line, int32_t font, int32_t background) {
  if (line < 0) return -1;
  if (TagMonitor* m = ProcessMonitor()) m->SetUserColors(line, font, background);
  return 0;
}

int DispSentence(std::string_view text, int line) {
  if (line < 0) return -1;
  TagMonitor* m = ProcessMonitor();
  if (m == nullptr) return 0;
  std::string shown;
  // Through SetCell, so a pending MarkStep index is dropped and the text shown here wins.
  if (SentenceShown(text, RunCfg().sentence_mode, &shown)) m->SetCell(shown, line, kCellRunInfo);
  return 0;
}

void MarkLineStep(int line, int32_t statement_index) {
  if (TagMonitor* m = ProcessMonitor()) m->MarkStep(line, statement_index);
}

int DispKeys(int line, std::string_view keys) {
  if (line < 0) return -1;
  TagMonitor* m = ProcessMonitor();
  if (m == nullptr) return 0;
  LineInfoSource* source = m->Source();
  int mode = 0;
  if (source == nullptr || !source->KeyDisplayMode(line, &mode)) return 0;
  // A false KeyDisplayMode (no script) or mode 0 leaves the cell as it was.
  if (mode == 0) return 0;
  if (mode == 2) {
    // 25 keys show as 20 '*'; 3 keys show as "***".
    m->SetCell(std::string(std::min(keys.size(), kMaskedKeysMax), '*'), line, kCellKeys);
  } else {
    m->SetCell(keys, line, kCellKeys);
  }
  return 0;
}

std::string GetLineKeys(int line) {
  TagMonitor* m = ProcessMonitor();
  return m != nullptr ? m->Keys(line) : std::string();
}

int GetLineKeysLen(int line) {
  TagMonitor* m = ProcessMonitor();
  return m != nullptr ? static_cast<int>(m->KeysLen(line)) : 0;
}

void SetLineKeys(int line, std::string_view keys) {
  if (TagMonitor* m = ProcessMonitor()) m->SetKeys(line, keys);
}

// Unlike AppendKeys with empty keys, this bumps the cell and rings the bell even when the store is
// already empty.
void ClearLineKeys(int line) { SetLineKeys(line, std::string_view()); }

void AppendLineKeys(int line, std::string_view keys) {
  if (TagMonitor* m = ProcessMonitor()) m->AppendKeys(line, keys);
}

bool TakeLineKeysPrefix(int line, std::string_view prefix) {
  TagMonitor* m = ProcessMonitor();
  return m != nullptr && m->TakeKeysPrefix(line, prefix);
}

platform::ChangeBell* LineKeysBell(int line) {
  TagMonitor* m = ProcessMonitor();
  return m != nullptr ? m->KeysBell(line) : nullptr;
}

// Each line's head reads "3 : <line name>". Lines without a script get an empty Script cell and
// "Unset"/"未配置". A non-zero compile result shows the init-failed text. InitGrid runs whether or
// not the drive is ready.
void DispMonitor(TagMonitorGrid* grid) {
  TagMonitor* m = ProcessMonitor();
  if (m == nullptr) return;
  LineInfoSource* source = m->Source();
  if (source != nullptr && source->DriveReady()) {
    const bool english = RunCfg().language == 1;
    for (int line = 0; line < m->LineCount(); ++line) {
      std::string head = std::to_string(line);
      head += " : ";
      head += source->LineName(line);
      m->SetCell(head, line, kCellLine);
      if (source->HasScript(line)) {
        m->SetCell(source->ScriptFileName(line), line, kCellScript);
        if (source->CompileResult(line) != 0) {
          SetLineStatus(line, english ? kInitFailedEnglish : kInitFailedChinese);
        } else {
          SetLineStatus(line, english ? "Running" : "运行");
        }
      } else {
        m->SetCell("", line, kCellScript);
        SetLineStatus(line, english ? "Unset" : "未配置");
      }
    }
  }
  m->InitGrid(grid);
}

}  // namespace frame
