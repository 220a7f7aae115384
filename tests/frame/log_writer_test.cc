/*
 * Tests TagWriteLog, the file writer that OpenProcessLog installs as the process log, and the
 * front-end functions that log through it, all under a fake clock so time stamps and file names
 * are fixed. Each line is the time, the writing thread's id in hex and the text in brackets, and a
 * file's lines sit between a start and a close banner. Writes either go straight to the file or
 * are held per thread until a flush, a full ring or the close. The tests cover size limits in
 * single-file and dated mode, repeat counting, release of idle threads' rings and the separate raw
 * trace.
 */
#include "frame/log_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame/log.h"
#include "frame/settings.h"
#include "platform/clock.h"
#include "platform/repeat_filter.h"
#include "platform/thread_id.h"
#include "tests/test_support.h"

namespace frame {
namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::TempDir;
using testing_support::WriteFile;

// Splits on '\n' without keeping the separators. A trailing piece with no newline becomes a last
// line, while text that ends in '\n' gives no empty last entry. A leading '\n' gives an empty
// first entry, which is why every file's lines start with "" before "System Start...".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// The expected line for a text written at the fake clock's time.
std::string Expected(const std::string& text, const char* time = "2014-03-05 08:15:00.123") {
  // The id is printed in the same hex form the writer uses for the current thread, so Expected
  // must be called on the thread that wrote the line.
  char tid[16];
  std::snprintf(tid, sizeof tid, "0x%x", platform::CurrentThreadId());
  return std::string(time) + " " + tid + " [" + text + "]";
}

// Directory iteration order is unspecified, so the names are sorted before they are compared.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each test runs with a temporary folder as its working directory, so relative names such as
// msg_log.txt land there, and with a fake clock installed. TearDown closes the process log and
// resets log_level so no test leaks into the next.
class LogWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { GetSettings().log_level = 0; }
  void TearDown() override {
    CloseProcessLog();
    GetSettings().log_level = 0;
  }

  TempDir dir_;
  // Declared after dir_ because its initializer reads dir_.path(). Members are destroyed in
  // reverse order, so cd_ is torn down before dir_.
  ScopedChdir cd_{dir_.path()};
  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{&clock_};
};

TEST_F(LogWriterTest, LineFormatAndFrame) {
  {
    // The block destroys the log, which writes the close banner before the file is read.
    TagWriteLog log("msg_log.txt", 1 << 20, /*immediate=*/true, /*single_file=*/true);
    log.Write("Driver OK.");
  }
  EXPECT_EQ(*ReadFile("msg_log.txt"),
            "\nSystem Start...\n" + Expected("Driver OK.") + "\nSystem Closed.\n");
}

// Marking positions 126 and 127 shows where the cut falls: the written text is the first 127 bytes
// ending in 'b', and the 'c' is gone.
TEST_F(LogWriterTest, TextIsCutAt127Bytes) {
  std::string text(200, 'a');
  text[126] = 'b';
  text[127] = 'c';
  {
    TagWriteLog log("msg_log.txt", 1 << 20, true, true);
    log.Write(text);
  }
  auto lines = Lines(*ReadFile("msg_log.txt"));
  // Four lines: the empty one before the start banner, the banner, the cut text and the close
  // banner.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], Expected(text.substr(0, 127)));
}

TEST_F(LogWriterTest, BuffersUntilFlushAndFlushesAtThe41stLine) {
  TagWriteLog log("msg_log.txt", 1 << 20, /*immediate=*/false, true);
  for (int i = 0; i < 40; ++i) log.Write("line " + std::to_string(i));
  EXPECT_EQ(Lines(*ReadFile("msg_log.txt")).size(), 2u);  // only the start banner
  log.Write("line 40");  // the ring is full: the first 40 go out first
  auto lines = Lines(*ReadFile("msg_log.txt"));
  ASSERT_EQ(lines.size(), 42u);
  EXPECT_EQ(lines[2], Expected("line 0"));
  EXPECT_EQ(lines[41], Expected("line 39"));
  EXPECT_EQ(log.Flush(), 1);
  EXPECT_EQ(Lines(*ReadFile("msg_log.txt")).back(), Expected("line 40"));
  EXPECT_EQ(log.Flush(), 0);
}

// The existing file is 3000 bytes, over the 2000-byte limit, so it is moved whole to the .bak name
// and a fresh file starts with only the banner.
TEST_F(LogWriterTest, SingleFileMovesAnOversizedLogToBak) {
  WriteFile("msg_log.txt", std::string(3000, 'o'));
  TagWriteLog log("msg_log.txt", 2000, true, true);
  EXPECT_EQ(ReadFile("msg_log.txt.bak")->size(), 3000u);
  EXPECT_EQ(*ReadFile("msg_log.txt"), "\nSystem Start...\n");
}

TEST_F(LogWriterTest, SingleFileAppendsToASmallLog) {
  WriteFile("msg_log.txt", "old\n");
  { TagWriteLog log("msg_log.txt", 2000, true, true); }
  EXPECT_EQ(*ReadFile("msg_log.txt"), "old\n\nSystem Start...\nSystem Closed.\n");
  EXPECT_FALSE(FileExists("msg_log.txt.bak"));
}

// Writes lines of about 60 bytes until the file passes the 300-byte limit. The next line is
// written at the start of the file instead of its end, so the size stays the same and the new line
// comes first.
TEST_F(LogWriterTest, SingleFileWrapsToItsStartAndKeepsItsLength) {
  TagWriteLog log("msg_log.txt", 300, true, true);
  std::string text(60, 'x');
  int n = 0;
  while (ReadFile("msg_log.txt")->size() <= 300) log.Write(text + std::to_string(n++));
  const size_t full = ReadFile("msg_log.txt")->size();
  log.Write("after the wrap");
  std::string now = *ReadFile("msg_log.txt");
  EXPECT_EQ(now.size(), full);  // overwritten from the start, not grown
  // rfind with position 0 returns 0 only when the text starts with the expected line.
  EXPECT_EQ(now.rfind(Expected("after the wrap") + "\n", 0), 0u) << now;
}

// In dated mode the opening time goes between the stem and the extension. A name with no extension
// gets the stamp at its end.
TEST_F(LogWriterTest, DatedModeNamesTheFileAfterItsStart) {
  { TagWriteLog log("msg_log.txt", 1 << 20, true, /*single_file=*/false); }
  EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"msg_log20140305_081500.txt"});
  { TagWriteLog log("logname", 1 << 20, true, false); }  // no extension
  EXPECT_TRUE(FileExists("logname20140305_081500"));
}

// The dot in the folder name "a.d" is not taken as the extension, so the stamp follows "run" with
// nothing after it.
TEST_F(LogWriterTest, DatedModeExtensionIsSearchedInTheLastComponentOnly) {
  std::filesystem::create_directory("a.d");
  { TagWriteLog log("a.d/run", 1 << 20, true, false); }
  EXPECT_TRUE(FileExists("a.d/run20140305_081500"));
}

// With a 400-byte limit, six lines of over 70 bytes written 2 seconds later move the writer to a
// new file stamped with the current time. The first file ends above 400 bytes, so the switch comes
// after a write has passed the limit, not before it.
TEST_F(LogWriterTest, DatedModeRotatesWhenTheLimitIsPassed) {
  TagWriteLog log("msg_log.txt", 400, true, false);
  const std::string first = log.current_path();
  clock_.Advance(2000);
  for (int i = 0; i < 6; ++i) log.Write(std::string(70, 'r') + std::to_string(i));
  const std::string second = log.current_path();
  EXPECT_NE(first, second);
  EXPECT_EQ(std::filesystem::path(second).filename(), "msg_log20140305_081502.txt");
  EXPECT_GT(ReadFile(first)->size(), 400u);
}

// All rotations here fall within one second, so the stamped names would clash. The test counts
// tagged lines across every file to show that none were overwritten, and requires at least two
// files.
TEST_F(LogWriterTest, DatedRotationWithinOneSecondLosesNothing) {
  TagWriteLog log("msg_log.txt", 400, true, false);
  for (int i = 0; i < 12; ++i) log.Write("line " + std::to_string(i) + std::string(60, '.'));
  size_t total = 0;
  for (const std::string& name : FilesIn(dir_.path())) {
    for (const std::string& line : Lines(*ReadFile(name))) {
      if (line.find(" [line ") != std::string::npos) ++total;
    }
  }
  EXPECT_EQ(total, 12u);
  EXPECT_GE(FilesIn(dir_.path()).size(), 2u);
}

TEST_F(LogWriterTest, TheFileInUseIsTheNewestDatedFileOfTheLogsName) {
  // None yet: the name itself.
  EXPECT_EQ(LogFileInUse("msg_log.txt"), "msg_log.txt");
  // Two files within one second ("_1" the later), as the writer makes them.
  TagWriteLog log("msg_log.txt", 400, true, false);
  for (int i = 0; i < 12; ++i) log.Write("line " + std::to_string(i) + std::string(60, '.'));
  ASSERT_GE(FilesIn(dir_.path()).size(), 2u);
  const std::string in_use = std::filesystem::path(log.current_path()).filename();
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    // Giving every file the same time leaves only the names to decide between the two files made
    // in the same second.
    std::filesystem::last_write_time(e.path(), std::filesystem::file_time_type{});
  }
  EXPECT_EQ(LogFileInUse("msg_log.txt"), in_use);
  // The newest by time, named after the log, with its extension, a file.
  std::filesystem::create_directory("logs");
  const auto at = [](int seconds) {
    return std::filesystem::file_time_type{} + std::chrono::seconds(seconds);
  };
  for (const auto& [name, seconds] :
       std::vector<std::pair<std::string, int>>{{"logs/run20261210_135826.txt", 100},
                                                {"logs/run20261210_090000.txt", 300},
                                                {"logs/run20261210_140000.log", 900},
                                                {"logs/other20261210_150000.txt", 900}}) {
    WriteFile(name, "x");
    std::filesystem::last_write_time(name, at(seconds));
  }
  std::filesystem::create_directory("logs/run_folder.txt");
  std::filesystem::last_write_time("logs/run_folder.txt", at(900));
  // Of the five entries only the two .txt "run" files qualify: the .log file has another
  // extension, "other" is another log's name, and run_folder.txt is a folder. Of those two, the
  // later time wins even though its name's stamp is earlier. A backslash in the given path is kept
  // in the answer.
  EXPECT_EQ(LogFileInUse("logs\\run.txt"), "logs\\run20261210_090000.txt");
  EXPECT_EQ(LogFileInUse("logs/run.txt"), "logs/run20261210_090000.txt");
  // The named file itself, when it is there.
  WriteFile("logs/run.txt", "x");
  EXPECT_EQ(LogFileInUse("logs/run.txt"), "logs/run.txt");
}

// The first of a run of equal texts is written and the rest are only counted. A different text, or
// the close, writes a count line for the unwritten ones: five "same" give one line and "(repeated
// 4 times)".
TEST_F(LogWriterTest, RepeatedLinesAreWrittenOnceThenCounted) {
  {
    TagWriteLog log("msg_log.txt", 1 << 20, /*immediate=*/true, true);
    for (int i = 0; i < 5; ++i) log.Write("same");
    log.Write("other");
    for (int i = 0; i < 3; ++i) log.Write("at the end");
  }
  EXPECT_EQ(Lines(*ReadFile("msg_log.txt")),
            (std::vector<std::string>{
                "", "System Start...", Expected("same"), Expected("same (repeated 4 times)"),
                Expected("other"), Expected("at the end"),
                Expected("at the end (repeated 2 times)"), "System Closed."}));
}

// Each mode's case gives the time stamp expected on its count line. A count still open is written
// by WriteDueCounts only once kReportAfterMs has passed.
TEST_F(LogWriterTest, ACountIsWrittenByAFlushOnceItIsDue) {
  struct Case {
    bool immediate;
    const char* due_at;
  };
  for (const Case& c :
       {Case{false, "2014-03-05 08:15:05.123"}, Case{true, "2014-03-05 08:15:10.123"}}) {
    SCOPED_TRACE(c.immediate ? "immediate" : "buffered");
    TempDir dir;
    TagWriteLog log(dir.File("msg_log.txt"), 1 << 20, c.immediate, true);
    for (int i = 0; i < 3; ++i) log.Write("flood");
    log.Flush();
    clock_.Advance(platform::RepeatFilter::kReportAfterMs - 1);
    log.WriteDueCounts();
    // Three lines: the empty line, the start banner and the one written "flood". The two repeats
    // are so far only counted.
    EXPECT_EQ(Lines(*ReadFile(dir.File("msg_log.txt"))).size(), 3u) << "not due yet";
    clock_.Advance(1);
    log.WriteDueCounts();
    EXPECT_EQ(Lines(*ReadFile(dir.File("msg_log.txt"))).back(),
              Expected("flood (repeated 2 times)", c.due_at));
  }
}

// Lines restarted again and again leave no ring behind: a minute after a
// thread ended, a flush lets its ring go once its lines are written and a
// repeated line's count with them; a running thread keeps its ring.
TEST_F(LogWriterTest, RingsOfEndedThreadsAreLetGo) {
  TagWriteLog log("msg_log.txt", 1 << 20, /*immediate=*/false, true);
  log.Write("main thread");
  for (int i = 0; i < 20; ++i) {
    std::thread([&log, i] { log.Write("line " + std::to_string(i)); }).join();
  }
  clock_.Advance(kLogRingReleaseMs);
  std::thread([&log] {
    for (int i = 0; i < 3; ++i) log.Write("flood");
  }).join();
  // One ring per thread that wrote: the main thread, 20 short threads and the flood thread, 22 in
  // all.
  EXPECT_EQ(log.RingCount(), 22u);
  log.Flush();
  // The ended threads' lines are written; the one whose count is not due
  // yet keeps its ring.
  EXPECT_EQ(log.RingCount(), 2u);
  // Going past both the report delay and the release delay makes the flood count due and lets its
  // ring go. Only the main thread, still running, keeps its ring.
  clock_.Advance(std::max(platform::RepeatFilter::kReportAfterMs, kLogRingReleaseMs));
  log.Flush();
  EXPECT_EQ(log.RingCount(), 1u);
  log.Write("main thread again");
  log.Flush();
  const std::string text = *ReadFile("msg_log.txt");
  for (const std::string line :
       {"[line 0]", "[line 19]", "[flood]", "[flood (repeated 2 times)]", "[main thread again]"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// A flush with nothing logged looks at no thread's ring; a line or a count
// that comes later, from any thread, is still written by the next flush.
TEST_F(LogWriterTest, FlushesWithNothingLoggedMissNoLaterLine) {
  TagWriteLog log("msg_log.txt", 1 << 20, /*immediate=*/false, true);
  const auto in_thread = [&log](const std::vector<std::string>& texts) {
    std::thread([&] {
      for (const std::string& text : texts) log.Write(text);
    }).join();
  };
  in_thread({"first"});
  in_thread({"second"});
  // One line from each of the two ended threads.
  EXPECT_EQ(log.Flush(), 2);
  const std::string written = *ReadFile("msg_log.txt");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(log.Flush(), 0);
  EXPECT_EQ(*ReadFile("msg_log.txt"), written);

  in_thread({"late"});
  log.Write("mine");
  EXPECT_EQ(log.Flush(), 2);
  in_thread({"flood", "flood", "flood"});
  // Only the first "flood" is written here. Its count is written by the flush after the clock
  // advance, which still returns 0, so the return value counts lines, not count lines.
  EXPECT_EQ(log.Flush(), 1);
  clock_.Advance(platform::RepeatFilter::kReportAfterMs);
  EXPECT_EQ(log.Flush(), 0);
  const std::vector<std::string> lines = Lines(*ReadFile("msg_log.txt"));
  // Eight lines: two banner lines, "first", "second", "late" and "mine", "flood", and its count.
  ASSERT_EQ(lines.size(), 8u);
  // One flush writes its threads' lines in the order of their ids.
  EXPECT_NE((lines[4] + lines[5]).find("[late]"), std::string::npos);
  EXPECT_NE((lines[4] + lines[5]).find("[mine]"), std::string::npos);
  EXPECT_NE(lines[6].find("[flood]"), std::string::npos);
  EXPECT_NE(lines[7].find("[flood (repeated 2 times)]"), std::string::npos);
}

TEST_F(LogWriterTest, ACountOfALongLineKeepsItsCount) {
  const std::string text(200, 'l');
  {
    TagWriteLog log("msg_log.txt", 1 << 20, true, true);
    log.Write(text);
    log.Write(text);
  }
  // The suffix is 19 bytes, so the repeated text is cut to 127 − 19 = 108 bytes and the count line
  // keeps its full suffix within the 127-byte limit.
  const std::string suffix = " (repeated 1 times)";
  EXPECT_EQ(Lines(*ReadFile("msg_log.txt"))[3],
            Expected(text.substr(0, 127 - suffix.size()) + suffix));
}

TEST_F(LogWriterTest, UnwritableFolderGoesOnWithoutALog) {
  // The folder does not exist, so the writer opens no file. Writes still fill the rings and are
  // dropped, and Flush reports -1.
  TagWriteLog log("no/such/folder/msg_log.txt", 1 << 20, false, true);
  EXPECT_FALSE(log.has_file());
  for (int i = 0; i < 100; ++i) log.Write("dropped");  // full rings drop, never crash
  EXPECT_EQ(log.Flush(), -1);
}

TEST_F(LogWriterTest, FrontEndsFollowTheLogLevel) {
  OpenProcessLog(std::make_unique<TagWriteLog>("msg_log.txt", 1 << 20, true, true));
  LogAlways("always 0");
  LogMsg("msg 0");
  LogMsg2("msg2 0");
  LogAudio("audio 0");
  WriteRawLog("raw 0");
  // At level 0 only LogAlways reaches the main log, and LogMsg joins at level 1. WriteRawLog
  // writes only to the raw trace, and only from level 2. At level 3 LogAlways lines are also
  // copied to the raw trace, which they are not at level 2.
  GetSettings().log_level = 1;
  LogMsg("msg 1");
  WriteRawLog("raw 1");
  GetSettings().log_level = 2;
  WriteRawLog("raw 2");
  LogAlways("always 2");
  GetSettings().log_level = 3;
  LogAlwaysF("always %d", 3);
  CloseProcessLog();
  LogAlways("after close");
  auto main = Lines(*ReadFile("msg_log.txt"));
  std::vector<std::string> expected = {"",
                                       "System Start...",
                                       Expected("always 0"),
                                       Expected("msg 1"),
                                       Expected("always 2"),
                                       Expected("always 3"),
                                       "System Closed."};
  EXPECT_EQ(main, expected);
  auto raw = Lines(*ReadFile(kRawLogName));
  // The raw trace does not depend on the main log: the line after the close
  // still reaches it at level 3.
  std::vector<std::string> raw_expected = {Expected("raw 2"), Expected("always 3"),
                                           Expected("after close")};
  EXPECT_EQ(raw, raw_expected);
}

TEST_F(LogWriterTest, RawTraceIsNeverCut) {
  GetSettings().log_level = 2;
  std::string text(300, 'z');
  // The 300-byte text appears whole, so the 127-byte cut of the main log does not apply to the raw
  // trace.
  WriteRawLog(text);
  EXPECT_EQ(Lines(*ReadFile(kRawLogName)), std::vector<std::string>{Expected(text)});
}

TEST_F(LogWriterTest, LevelZeroWritesNoRawTrace) {
  OpenProcessLog(std::make_unique<TagWriteLog>("msg_log.txt", 1 << 20, true, true));
  LogAlways("x");
  WriteRawLog("y");
  CloseProcessLog();
  // At level 0 the raw trace file is not even created.
  EXPECT_FALSE(FileExists(kRawLogName));
}

}  // namespace
}  // namespace frame
