/*
 * Tests the display pass against fakes for the window, the summary target and the line facts, with
 * a fake clock fixing the local time. A pass writes the clock and answers the show and quit
 * events. It then walks the lines of the installed monitor table, asking the facts for block state
 * and talk time, and sets status words and colours. It turns the count of problem lines into tray
 * icon changes and posts the count text to the window and the summary. SetUp installs the
 * fixture's table as the process monitor with every line "运行", and TearDown removes it. The watch
 * fixture counts the lines looked at, to check that idle lines are skipped after the first pass.
 */
#include "frame/display_pass.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame/log.h"
#include "frame/log_writer.h"
#include "frame/monitor.h"
#include "frame/monitor_grid.h"
#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/named_event.h"
#include "tests/test_support.h"

namespace frame {
namespace {

// Records every call the pass makes: texts keep the last value written, while tray changes and
// count texts are appended in order and show and quit calls are counted, so tests can check how
// often each happened.
struct FakeWindow : WindowView {
  void SetVersionText(std::string_view) override {}
  void SetInfoText(std::string_view text) override { info = text; }
  void SetLinesText(std::string_view text) override { lines = text; }
  std::string info, lines;
  void ApplyPosition(const TagMapCfg& saved) override { applied_x = saved.GetInt("WinX"); }
  void StorePosition(TagMapCfg* cfg) override { cfg->SetInt("WinX", 77); }
  // Stays -2 until ApplyPosition copies the saved "WinX" value in.
  int32_t applied_x = -2;
  void SetClockText(std::string_view text) override { clock = text; }
  void ShowFromTray() override { ++shown; }
  void SetTrayIcon(int icon, std::string_view tip) override {
    tray.push_back({icon, std::string(tip)});
  }
  void GridRefreshed(int cells) override { refreshed += cells; }
  void SetCountText(std::string_view text) override { counts.push_back(std::string(text)); }
  void PostQuit() override { ++quits; }

  struct Tray {
    int icon;
    std::string tip;
  };
  std::string clock;
  int shown = 0;
  std::vector<Tray> tray;
  int refreshed = 0;
  std::vector<std::string> counts;
  int quits = 0;
};

struct FakeSummary : SummaryTarget {
  void SetSummary(std::string_view text) override { last = text; }
  std::string last;
};

// Answers the line questions from the maps: a line missing from blocked reads 0 (not blocked) and
// a line missing from talking is not connected.
struct FakeFacts : LineDriveFacts {
  int32_t GetBlockState(int32_t line) const override {
    // Sets closing on the shared flags while the pass is asking about that line, so a close
    // arrives in the middle of a pass; flags must point at the fixture's flags, as SetUp arranges.
    if (close_at_line == line) flags->closing = true;
    auto it = blocked.find(line);
    return it == blocked.end() ? 0 : it->second;
  }
  bool GetTalkTime(int32_t line, int32_t* seconds, int32_t* connect_time) const override {
    auto it = talking.find(line);
    if (it == talking.end()) return false;
    *seconds = it->second;
    *connect_time = 0;
    return true;
  }
  int32_t CountConnectedLines(int32_t* ex, int32_t* in, int32_t* vir, int32_t* ip) const override {
    *ex = 3, *in = 2, *vir = 1, *ip = 4;
    return 10;
  }
  int32_t CountDialingLines(int32_t* ex, int32_t* ip) const override {
    *ex += 5, *ip += 6;
    return 11;
  }
  int32_t CountReloadPending() const override { return reload_pending; }

  std::map<int32_t, int32_t> blocked;
  std::map<int32_t, int32_t> talking;  // line -> talk seconds
  int32_t reload_pending = 0;
  int32_t close_at_line = -1;
  FrameFlags* flags = nullptr;
};

constexpr int kLines = 61;  // three trunks' first channels: 0, 30, 60

class DisplayPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetLineStatus writes into the table installed here, so the table is installed before the
    // status words are set.
    SetProcessMonitor(&monitor_);
    for (int i = 0; i < kLines; ++i) SetLineStatus(i, "运行");
    flags_.closing = false;
    facts_.flags = &flags_;
    Make(DisplayOptions{});
  }
  // Removes the global pointer before monitor_ is destroyed, so no later test sees a dead table.
  void TearDown() override { SetProcessMonitor(nullptr); }

  // Replaces the whole pass, so the facts and the summary target are attached again each time;
  // tests that call Make with other options rely on this.
  void Make(const DisplayOptions& options) {
    pass_ = std::make_unique<DisplayPass>(&window_, &flags_, options);
    pass_->SetLineFacts(&facts_);
    pass_->SetSummaryTarget(&summary_);
  }
  std::string Status(int line) const { return monitor_.CellText(line, kCellStatus); }

  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{&clock_};
  TagMonitor monitor_{kLines};
  FakeWindow window_;
  FakeSummary summary_;
  FakeFacts facts_;
  FrameFlags flags_;
  std::unique_ptr<DisplayPass> pass_;
};

// The fake clock starts at 08:15:00 local time; 61 s later the pass shows 08:16:01.
TEST_F(DisplayPassTest, ClockShowsLocalTime) {
  pass_->Run();
  EXPECT_EQ(window_.clock, "08:15:00");
  clock_.Advance(61 * 1000);
  pass_->Run();
  EXPECT_EQ(window_.clock, "08:16:01");
}

// With closing set the pass only writes the clock and answers the show event, which it resets; the
// quit request stays set for a later pass, no count text is written, and timer_busy is cleared on
// the way out.
TEST_F(DisplayPassTest, InactiveFrameOnlyShowsClockAndAnswersShow) {
  platform::NamedEvent show;  // not created: Set/IsSet/Reset work on the flag
  platform::NamedEvent quit;
  pass_->SetEvents(&show, &quit);
  show.Set();
  quit.Set();
  flags_.closing = true;
  pass_->Run();
  EXPECT_EQ(window_.clock, "08:15:00");
  EXPECT_EQ(window_.shown, 1);
  EXPECT_FALSE(show.IsSet());
  EXPECT_TRUE(window_.counts.empty());
  EXPECT_EQ(window_.quits, 0);  // a quit request waits until the frame runs
  EXPECT_TRUE(quit.IsSet());
  EXPECT_FALSE(flags_.timer_busy);
}

// A set timer_busy means a pass is already running: Run does no work and leaves the flag for that
// pass to clear.
TEST_F(DisplayPassTest, RunningPassIsNotEntered) {
  flags_.timer_busy = true;
  pass_->Run();
  EXPECT_TRUE(window_.counts.empty());
  EXPECT_TRUE(flags_.timer_busy);  // the running pass clears it
}

TEST_F(DisplayPassTest, BlockedTrunkShowsAndStaysAProblemWhileBlocked) {
  facts_.blocked = {{30, 1}, {31, 1}};  // 31 is no trunk's first channel
  pass_->Run();
  EXPECT_EQ(Status(30), "堵塞");
  EXPECT_EQ(monitor_.GetStatusColors(30), (ColorPair{14, 4}));
  EXPECT_EQ(Status(31), "运行");
  ASSERT_EQ(window_.tray.size(), 1u);
  EXPECT_EQ(window_.tray[0].icon, kTrayIconProblem);
  EXPECT_EQ(window_.tray[0].tip, "注意: 脚本退出或线路堵塞");
  pass_->Run();
  EXPECT_EQ(window_.tray.size(), 1u);  // still blocked: no return to normal
  facts_.blocked.clear();
  pass_->Run();
  EXPECT_EQ(Status(30), "运行");
  EXPECT_EQ(monitor_.GetStatusColors(30), (ColorPair{0, 15}));
  ASSERT_EQ(window_.tray.size(), 2u);
  EXPECT_EQ(window_.tray[1].icon, kTrayIconOk);
  EXPECT_EQ(window_.tray[1].tip, "Vantorel语音平台");
}

TEST_F(DisplayPassTest, EndedAndFailedLinesAreProblems) {
  SetLineStatus(7, "已停止");
  pass_->Run();
  ASSERT_EQ(window_.tray.size(), 1u);
  EXPECT_EQ(window_.tray[0].icon, kTrayIconProblem);
  SetLineStatus(7, "运行");
  SetLineStatus(9, "初始化失败");
  pass_->Run();
  EXPECT_EQ(window_.tray.size(), 1u);  // same count: unchanged
  SetLineStatus(9, "运行");
  pass_->Run();
  ASSERT_EQ(window_.tray.size(), 2u);
  EXPECT_EQ(window_.tray[1].icon, kTrayIconOk);
}

// Lines with a script whose compile failed, as the line drive answers.
struct FailedScripts : LineInfoSource {
  bool DriveReady() override { return true; }
  std::string LineName(int) override { return "L"; }
  bool HasScript(int line) override { return line != kNoScriptLine; }
  std::string ScriptFileName(int) override { return "a.vts"; }
  int CompileResult(int line) override { return failed.count(line) != 0 ? -3 : 0; }
  bool KeyDisplayMode(int, int*) override { return false; }
  std::string StatementText(int, int32_t) override { return {}; }
  static constexpr int kNoScriptLine = 5;
  std::set<int> failed;
};

// A failed load leaves a status word without a state ("加载不成功" after
// "加载...", or "Initialize failed." in English mode): the line is a
// problem all the same, for as long as its script stays failed.
TEST_F(DisplayPassTest, LineWhoseScriptFailedToLoadIsAProblem) {
  FailedScripts scripts;
  monitor_.SetLineInfoSource(&scripts);
  for (const char* word : {"加载不成功", "Initialize failed."}) {
    SCOPED_TRACE(word);
    window_.tray.clear();
    // Both words are written in turn, as a reload writes them: first "加载...", then its outcome.
    SetLineStatus(12, "加载...");
    SetLineStatus(12, word);
    scripts.failed = {12};
    pass_->Run();
    ASSERT_EQ(window_.tray.size(), 1u);
    EXPECT_EQ(window_.tray[0].icon, kTrayIconProblem);
    pass_->Run();
    EXPECT_EQ(window_.tray.size(), 1u);  // still failed: no return to normal
    scripts.failed.clear();              // reloaded with a good script
    SetLineStatus(12, "运行");
    pass_->Run();
    ASSERT_EQ(window_.tray.size(), 2u);
    EXPECT_EQ(window_.tray[1].icon, kTrayIconOk);
  }
  monitor_.SetLineInfoSource(nullptr);
}

TEST_F(DisplayPassTest, TalkTimeAdvancesAndCallEndRestoresRunning) {
  // The second option turns on talk time: connected lines show minutes and seconds, so 61 s is
  // shown as "1:01". Connecting repaints the line, which moves the keys cell's version.
  Make(DisplayOptions{false, true, true});
  facts_.talking[5] = 0;
  const uint32_t keys_version = monitor_.CellVersion(5, kCellKeys);
  pass_->Run();
  EXPECT_EQ(Status(5), "连通 0:00");
  EXPECT_TRUE(monitor_.IsConnected(5));
  EXPECT_EQ(monitor_.GetStatusColors(5), (ColorPair{1, 14}));
  EXPECT_NE(monitor_.CellVersion(5, kCellKeys), keys_version);  // repainted
  facts_.talking[5] = 61;
  pass_->Run();
  EXPECT_EQ(Status(5), "连通 1:01");
  facts_.talking.clear();
  pass_->Run();
  EXPECT_EQ(Status(5), "运行");
  EXPECT_FALSE(monitor_.IsConnected(5));
  EXPECT_EQ(monitor_.GetStatusColors(5), (ColorPair{0, 15}));
}

// Without talk time the word "连通" is written once, and later passes leave the cell's version
// alone.
TEST_F(DisplayPassTest, ConnectedWithoutTalkTimeShowsTheWordOnce) {
  facts_.talking[3] = 42;
  pass_->Run();
  EXPECT_EQ(Status(3), "连通");
  const uint32_t version = monitor_.CellVersion(3, kCellStatus);
  pass_->Run();
  EXPECT_EQ(monitor_.CellVersion(3, kCellStatus), version);
}

// The repaint on connect keeps the keys and run info already in the line's cells.
TEST_F(DisplayPassTest, RepaintKeepsTheLineTexts) {
  monitor_.SetKeys(4, "123");
  monitor_.SetCell("Goto(1)", 4, kCellRunInfo);
  facts_.talking[4] = 1;
  pass_->Run();
  EXPECT_EQ(monitor_.Keys(4), "123");
  EXPECT_EQ(monitor_.CellText(4, kCellRunInfo), "Goto(1)");
}

// A blocked line wins: its talk time is never asked for, so it is not marked connected.
TEST_F(DisplayPassTest, BlockedLineIsNotAskedForTalkTime) {
  facts_.blocked[0] = 1;
  facts_.talking[0] = 5;
  pass_->Run();
  EXPECT_EQ(Status(0), "堵塞");
  EXPECT_FALSE(monitor_.IsConnected(0));
}

// Each kind is shown as connected.dialing, for example 外:3.5 from 3 connected and 5 dialing. The
// first option gives the English text, which gains "Waiting Reload Num" when reloads are pending;
// with no facts every count is 0.
TEST_F(DisplayPassTest, CountTextGoesToWindowAndSummary) {
  pass_->Run();
  const std::string chinese = "连通数:10.11: 外:3.5, 内:2, 虚:1, Ip:4.6";
  ASSERT_EQ(window_.counts.size(), 1u);
  EXPECT_EQ(window_.counts[0], chinese);
  EXPECT_EQ(summary_.last, chinese);
  Make(DisplayOptions{true, false, true});
  facts_.reload_pending = 2;
  pass_->Run();
  EXPECT_EQ(summary_.last, "Connected:10.11: Ex:3.5, In:2, Vir:1, Ip:4.6 Waiting Reload Num:2");
  pass_->SetLineFacts(nullptr);
  pass_->Run();
  EXPECT_EQ(summary_.last, "Connected:0.0: Ex:0.0, In:0, Vir:0, Ip:0.0");
}

// Without a monitor table the counts are still written, but no tray change is made.
TEST_F(DisplayPassTest, CountsWithoutMonitorTable) {
  SetProcessMonitor(nullptr);
  pass_->Run();
  EXPECT_EQ(window_.counts.size(), 1u);
  EXPECT_TRUE(window_.tray.empty());
}

TEST_F(DisplayPassTest, ClosingDuringTheLinesEndsThePass) {
  facts_.close_at_line = 10;
  facts_.talking[20] = 1;
  pass_->Run();
  EXPECT_FALSE(monitor_.IsConnected(20));  // lines after the close untouched
  EXPECT_TRUE(window_.counts.empty());
  EXPECT_FALSE(flags_.timer_busy);
}

// GridRefreshed adds up the cells sent to the grid; a pass with nothing changed sends none, so the
// total stays put.
TEST_F(DisplayPassTest, ChangedCellsReachTheGrid) {
  TagMonitorGrid grid;
  monitor_.InitGrid(&grid);
  pass_->Run();
  const int first = window_.refreshed;
  EXPECT_GT(first, 0);
  pass_->Run();
  EXPECT_EQ(window_.refreshed, first);  // nothing changed
  facts_.talking[2] = 1;
  pass_->Run();
  EXPECT_GT(window_.refreshed, first);
  EXPECT_EQ(grid.Cell(monitor_.GridRow(2), monitor_.GridColumn(2, kCellStatus)).text, "连通");
}

// With the third option off, the pass flushes the process log and the line reaches the file; with
// it on, the pass leaves the log alone and the line is not expected in the file yet.
TEST_F(DisplayPassTest, LogIsFlushedUnlessWrittenImmediately) {
  testing_support::TempDir dir;
  const std::string file = dir.File("msg_log.txt");
  struct Case {
    bool immediate_log;
    bool flushed;
  };
  // Each case opens and closes its own log on the same file and writes a different line, so the
  // second case's check cannot be met by the first case's text.
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    OpenProcessLog(std::make_unique<TagWriteLog>(file, 0, false, true));
    Make(DisplayOptions{false, false, c.immediate_log});
    LogAlways(c.immediate_log ? "second line" : "first line");
    pass_->Run();
    const std::string text = testing_support::ReadFile(file).value_or("");
    EXPECT_EQ(text.find(c.immediate_log ? "second line" : "first line") != std::string::npos,
              c.flushed);
    CloseProcessLog();
  }
}

TEST_F(DisplayPassTest, SignalledEventsShowAndQuit) {
  testing_support::TempDir dir;
  // Named events are made under a temporary runtime folder and carry the process id, so parallel
  // test runs do not share them.
  testing_support::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
  const std::string suffix = std::to_string(::getpid());
  platform::NamedEvent show, quit;
  ASSERT_TRUE(show.Create("frame show " + suffix));
  ASSERT_TRUE(quit.Create("frame quit " + suffix));
  pass_->SetEvents(&show, &quit);
  pass_->Run();
  EXPECT_EQ(window_.shown, 0);
  EXPECT_EQ(window_.quits, 0);
  ASSERT_TRUE(platform::SignalNamedEvent(show.name()));
  ASSERT_TRUE(platform::SignalNamedEvent(quit.name()));
  pass_->Run();
  EXPECT_EQ(window_.shown, 1);
  EXPECT_EQ(window_.quits, 1);
  // The pass reset both events after acting, so a third pass neither shows nor quits again.
  pass_->Run();  // both were reset
  EXPECT_EQ(window_.shown, 1);
  EXPECT_EQ(window_.quits, 1);
}

// Facts that keep a change count per line, as the line drive does, and
// count the questions asked of them.
struct CountedFacts : FakeFacts {
  int32_t GetBlockState(int32_t line) const override {
    ++asked;
    return FakeFacts::GetBlockState(line);
  }
  int32_t CountReloadPending() const override {
    ++counted;
    return FakeFacts::CountReloadPending();
  }
  // Gives each line's change count; the watch tests expect a line to be looked at again only when
  // its count has moved since the last pass, or when a status word was written to it.
  bool LineChanges(int32_t line, uint32_t* count) const override {
    auto it = changes.find(line);
    *count = it == changes.end() ? 0 : it->second;
    return true;
  }
  void Changed(int32_t line) { ++changes[line]; }

  std::map<int32_t, uint32_t> changes;
  mutable int asked = 0;    // GetBlockState calls: lines looked at
  mutable int counted = 0;  // line counts made
};

class DisplayPassWatchTest : public DisplayPassTest {
 protected:
  // Swaps the counting facts in for the plain ones and attaches a grid, so that changes can be
  // read from the grid as well.
  void SetUp() override {
    DisplayPassTest::SetUp();
    counted_.flags = &flags_;
    pass_->SetLineFacts(&counted_);
    monitor_.InitGrid(&grid_);
  }
  // Passes over a long idle stretch; returns the lines looked at in them.
  int IdlePasses(int passes) {
    // Each idle pass moves the clock 500 ms first; the result is how many GetBlockState calls
    // those passes made.
    const int asked = counted_.asked;
    for (int i = 0; i < passes; ++i) {
      clock_.Advance(500);
      pass_->Run();
    }
    return counted_.asked - asked;
  }
  std::string GridStatus(int line) const {
    return grid_.Cell(monitor_.GridRow(line), monitor_.GridColumn(line, kCellStatus)).text;
  }

  CountedFacts counted_;
  TagMonitorGrid grid_;
};

TEST_F(DisplayPassWatchTest, IdleLinesAreNotLookedAtAndAChangeShowsAtTheNextPass) {
  pass_->Run();
  // After the first pass, one more pass looks again at the lines whose status words the first pass
  // wrote. After that, 200 passes look at no line and make no new counts.
  EXPECT_EQ(counted_.asked, kLines);  // the first pass looks at every line
  IdlePasses(1);                      // the first pass's own status words
  const int counts_made = counted_.counted;
  EXPECT_EQ(IdlePasses(200), 0);
  EXPECT_EQ(counted_.counted, counts_made);
  const std::string summary = summary_.last;

  counted_.talking[17] = 3;
  counted_.Changed(17);
  pass_->Run();
  EXPECT_EQ(Status(17), "连通");
  EXPECT_EQ(GridStatus(17), "连通");
  EXPECT_EQ(monitor_.GetStatusColors(17), (ColorPair{1, 14}));
  EXPECT_GT(counted_.counted, counts_made);  // the counts are made again
  // The fake's counts are fixed, so the counts are made again but the summary text is unchanged.
  EXPECT_EQ(summary_.last, summary);         // the fake's counts stay

  counted_.blocked[30] = 1;
  counted_.Changed(30);
  pass_->Run();
  EXPECT_EQ(GridStatus(30), "堵塞");
  ASSERT_FALSE(window_.tray.empty());
  EXPECT_EQ(window_.tray.back().icon, kTrayIconProblem);
}

TEST_F(DisplayPassWatchTest, AStatusWordWrittenByTheLineIsLookedAt) {
  IdlePasses(2);
  SetLineStatus(8, "已停止");
  // A status word written by the line counts as a change even though no change count moved, so
  // exactly one line is looked at.
  EXPECT_EQ(IdlePasses(1), 1);
  ASSERT_EQ(window_.tray.size(), 1u);
  EXPECT_EQ(window_.tray[0].icon, kTrayIconProblem);
  SetLineStatus(8, "运行");
  IdlePasses(1);
  ASSERT_EQ(window_.tray.size(), 2u);
  EXPECT_EQ(window_.tray[1].icon, kTrayIconOk);
}

TEST_F(DisplayPassWatchTest, ALineThatChangesAndChangesBackBetweenPassesShowsNothingNew) {
  IdlePasses(2);
  const uint32_t status_version = monitor_.CellVersion(4, kCellStatus);
  const int refreshed = window_.refreshed;
  const size_t trays = window_.tray.size();
  counted_.talking[4] = 1;
  counted_.Changed(4);
  counted_.talking.erase(4);
  counted_.Changed(4);
  counted_.blocked[60] = 1;
  counted_.Changed(60);
  counted_.blocked.erase(60);
  counted_.Changed(60);
  // Both lines are looked at, but each ends where it began: no repaint, no grid refresh and no
  // tray change.
  EXPECT_EQ(IdlePasses(1), 2);  // both looked at
  EXPECT_EQ(monitor_.CellVersion(4, kCellStatus), status_version);
  EXPECT_EQ(Status(4), "运行");
  EXPECT_EQ(Status(60), "运行");
  EXPECT_EQ(window_.refreshed, refreshed);
  EXPECT_EQ(window_.tray.size(), trays);
}

TEST_F(DisplayPassWatchTest, TalkTimeOfConnectedLinesMovesEveryPass) {
  Make(DisplayOptions{false, true, true});
  pass_->SetLineFacts(&counted_);
  counted_.talking[6] = 0;
  counted_.Changed(6);
  pass_->Run();
  EXPECT_EQ(GridStatus(6), "连通 0:00");
  // Talk time is read again on every pass while the line is connected; ConnectedText with talk
  // time on gives the expected text, for example for 75 s.
  for (int32_t seconds : {1, 2, 75}) {
    counted_.talking[6] = seconds;  // the clock moves it, not a change
    IdlePasses(1);
    EXPECT_EQ(GridStatus(6), ConnectedText(seconds, true));
  }
}

// A reload gives lines a script or takes it away: their status words and
// their change counts move; a new table (another line count) is watched anew.
TEST_F(DisplayPassWatchTest, LinesGivenOrLosingAScriptByAReloadAreLookedAt) {
  FailedScripts scripts;
  monitor_.SetLineInfoSource(&scripts);
  IdlePasses(2);
  EXPECT_EQ(IdlePasses(3), 0);
  struct Reload {
    const char* word;  // after "加载..."
    bool failed;       // the script given did not compile
    int32_t pending;   // lines still waiting for their reload
    int icon;
  };
  for (const Reload& r :
       {Reload{"加载不成功", true, 1, kTrayIconProblem}, Reload{"未配置", false, 0, kTrayIconOk}}) {
    SCOPED_TRACE(r.word);
    SetLineStatus(12, "加载...");
    SetLineStatus(12, r.word);
    scripts.failed = r.failed ? std::set<int>{12} : std::set<int>{};
    counted_.Changed(12);
    counted_.reload_pending = r.pending;
    IdlePasses(1);
    ASSERT_FALSE(window_.tray.empty());
    EXPECT_EQ(window_.tray.back().icon, r.icon);
    // A pending reload of 1 shows in the summary; at 0 the note is left out.
    EXPECT_EQ(summary_.last.find("Waiting Reload Num:1") != std::string::npos, r.pending == 1);
  }
  EXPECT_EQ(window_.tray.size(), 2u);
  monitor_.SetLineInfoSource(nullptr);

  constexpr int kMoreLines = kLines + 30;
  TagMonitor larger(kMoreLines);
  SetProcessMonitor(&larger);
  for (int i = 0; i < kMoreLines; ++i) SetLineStatus(i, "运行");
  counted_.blocked[90] = 1;
  EXPECT_EQ(IdlePasses(1), kMoreLines);
  EXPECT_EQ(larger.CellText(90, kCellStatus), "堵塞");
  // Restores the fixture's table before larger goes out of scope, so the global pointer never
  // refers to a destroyed table.
  SetProcessMonitor(&monitor_);
}

}  // namespace
}  // namespace frame
