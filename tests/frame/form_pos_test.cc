/*
 * Tests that TagMapCfg reads a text file of "key = value" lines into a map, answers GetInt with
 * the value or kMapCfgMissing, and writes the map back sorted by key without leaving a ".tmp" file
 * behind. They also check that StoreFormPos and ReadFormPos move a FormPos to and from the keys
 * WinX, WinY, WinWidth, WinHeight and GridWid0 to GridWid7. Each test writes its input into its
 * own temporary folder, builds a TagMapCfg on that path, and compares values, the counts that Save
 * and SaveTo return, and the exact bytes on disk. Load and Save both report failure as
 * kMapCfgError.
 */
#include "frame/form_pos.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_support.h"

namespace frame {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Twelve keys in byte order of their names, each written as "key = value": this is exactly what
// Save emits, so loading and then saving it gives the same bytes.
constexpr char kSavedFile[] =
    "GridWid0 = 124\nGridWid1 = 108\nGridWid2 = 56\nGridWid3 = 76\n"
    "GridWid4 = 204\nGridWid5 = 83\nGridWid6 = 57\nGridWid7 = 62\n"
    "WinHeight = 600\nWinWidth = 800\nWinX = 10\nWinY = 20\n";

class FormPosTest : public ::testing::Test {
 protected:
  // Each test gets a fresh TempDir, so files never carry over from one test to the next.
  std::string Path() const { return dir_.File(kFormPosFile); }
  TempDir dir_;
};

TEST_F(FormPosTest, SavedFileRoundTripsByteForByte) {
  WriteFile(Path(), kSavedFile);
  TagMapCfg cfg(Path());
  EXPECT_EQ(cfg.GetInt("WinX"), 10);
  EXPECT_EQ(cfg.GetInt("GridWid4"), 204);
  const std::string copy = dir_.File("copy.dat");
  // SaveTo returns the number of keys it wrote, twelve here, and leaves no ".tmp" file once it
  // succeeds.
  EXPECT_EQ(cfg.SaveTo(copy), 12);
  EXPECT_EQ(ReadFile(copy), kSavedFile);
  EXPECT_FALSE(testing_support::FileExists(copy + ".tmp"));
}

TEST_F(FormPosTest, StoreFormPosWritesGridWidthsFirstAndWinYLast) {
  TagMapCfg cfg(Path());  // no file yet
  // The fields are left, top, width and height, then the grid widths, so left 10 is stored as WinX
  // and top 20 as WinY.
  FormPos pos{10, 20, 800, 600, {124, 108, 56, 76, 204, 83, 57, 62}};
  StoreFormPos(pos, &cfg);
  EXPECT_EQ(cfg.Save(), 12);
  EXPECT_EQ(ReadFile(Path()), kSavedFile);
  FormPos back;
  TagMapCfg reread(Path());
  ASSERT_TRUE(ReadFormPos(reread, &back));
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.top, 20);
  EXPECT_EQ(back.width, 800);
  EXPECT_EQ(back.height, 600);
  EXPECT_EQ(back.grid_widths[7], 62);
}

TEST_F(FormPosTest, OtherKeysAreKeptAndWrittenBack) {
  WriteFile(Path(), "Zeta = abc\nWinX = 1\nAlpha=2\n");
  TagMapCfg cfg(Path());
  cfg.SetInt("WinY", -3);
  // Three keys come from the file and one is set, giving 4; "Alpha=2" is written back with the
  // same spacing as every other key.
  EXPECT_EQ(cfg.Save(), 4);
  EXPECT_EQ(ReadFile(Path()), "Alpha = 2\nWinX = 1\nWinY = -3\nZeta = abc\n");
}

TEST_F(FormPosTest, PlaceNeedsBothCornersNotNegative) {
  struct Case {
    const char* file;
    bool applied;
  };
  // ReadFormPos returns true only when WinX and WinY are both present and not negative; a value
  // with no digits reads as 0, so "abc" passes.
  const Case cases[] = {
      {"WinX = 5\n", false},  // WinY missing
      {"WinY = 5\n", false},  // WinX missing
      {"WinX = -1\nWinY = 5\n", false},
      {"WinX = 0\nWinY = 0\n", true},
      {"WinX = abc\nWinY = 7\n", true},  // no digits read as 0
  };
  for (const Case& c : cases) {
    WriteFile(Path(), c.file);
    TagMapCfg cfg(Path());
    FormPos pos;
    EXPECT_EQ(ReadFormPos(cfg, &pos), c.applied) << c.file;
  }
}

TEST_F(FormPosTest, MissingSizesAreNotApplied) {
  WriteFile(Path(), "WinX = 5\nWinY = 6\nWinWidth = 0\n");
  TagMapCfg cfg(Path());
  FormPos pos;
  ASSERT_TRUE(ReadFormPos(cfg, &pos));
  // The position is still applied when sizes are absent; the missing height and grid widths stay
  // kMapCfgMissing.
  EXPECT_EQ(pos.width, 0);  // 0 keeps the window's own width
  EXPECT_EQ(pos.height, kMapCfgMissing);
  EXPECT_EQ(pos.grid_widths[0], kMapCfgMissing);
}

TEST_F(FormPosTest, LinesAreReadAsTheFileFormatSays) {
  struct Case {
    const char* name;
    std::string file;
    const char* key;
    int32_t value;
  };
  const std::string long_line = "Long = " + std::string(600, '1') + "\nWinX = 3\n";
  const std::string long_tail = std::string(kMapCfgLineMax, 'x') + "Bogus=1\nTail = 9\n";
  // Blanks and tabs anywhere on a line are dropped, so " W in X\t=\t1 2 " gives key WinX with
  // value 12. A value is read from its leading digits and saturates at 2147483647. A line longer
  // than kMapCfgLineMax is skipped whole, up to its newline.
  const Case cases[] = {
      {"blanks and tabs", " W in X\t=\t1 2 \n", "WinX", 12},
      {"comment", "WinX = 4 // left\n", "WinX", 4},
      {"comment only", "// WinX = 4\n", "WinX", kMapCfgMissing},
      {"lone slash kept", "WinX = 4/5\n", "WinX", 4},
      {"crlf", "WinX = 8\r\nWinY = 9\r\n", "WinY", 9},
      {"no line end", "WinX = 6", "WinX", 6},
      {"no equals", "WinX 6\n", "WinX", kMapCfgMissing},
      {"later wins", "WinX = 1\nWinX = 2\n", "WinX", 2},
      {"keys are case-sensitive", "winx = 1\n", "WinX", kMapCfgMissing},
      {"value at first equals", "WinX = 3=4\n", "WinX", 3},
      {"leading digits", "WinX = 42px\n", "WinX", 42},
      {"sign", "WinX = -7\n", "WinX", -7},
      {"saturates", "WinX = 99999999999\n", "WinX", 2147483647},
      {"zero byte ends the line", std::string("WinX = 5\0 = 6\n", 14), "WinX", 5},
      {"over-long line ignored", long_line, "Long", kMapCfgMissing},
      {"line after a long one read", long_line, "WinX", 3},
      {"tail of a long line is no key", long_tail, "Bogus", kMapCfgMissing},
      {"line after that one read", long_tail, "Tail", 9},
      {"binary junk", std::string("\x01\xff\xfe=\x80\n\n\n=", 9), "WinX", kMapCfgMissing},
  };
  for (const Case& c : cases) {
    WriteFile(Path(), c.file);
    TagMapCfg cfg(Path());
    EXPECT_EQ(cfg.GetInt(c.key), c.value) << c.name;
  }
}

// A failed Load (missing file, a folder, or more than kMapCfgFileMax bytes) leaves keys set
// earlier in place. An empty file loads 0 keys and does not clear them either.
TEST_F(FormPosTest, UnreadableFilesLeaveTheMapAsItWas) {
  TagMapCfg cfg(Path());
  EXPECT_EQ(cfg.Load(), kMapCfgError);  // missing
  EXPECT_TRUE(cfg.values().empty());
  cfg.SetInt("WinX", 1);
  mkdir(dir_.File("folder").c_str(), 0700);
  TagMapCfg folder(dir_.File("folder"));
  EXPECT_EQ(folder.Load(), kMapCfgError);
  WriteFile(Path(), std::string(kMapCfgFileMax + 1, 'a'));
  EXPECT_EQ(cfg.Load(), kMapCfgError);  // too large
  EXPECT_EQ(cfg.GetInt("WinX"), 1);
  WriteFile(Path(), "");
  EXPECT_EQ(cfg.Load(), 0);  // empty
  EXPECT_EQ(cfg.GetInt("WinX"), 1);
}

TEST_F(FormPosTest, FailedSaveKeepsThePreviousFileAndReportsIt) {
  WriteFile(Path(), kSavedFile);
  TagMapCfg cfg(Path());
  EXPECT_EQ(cfg.SaveTo(dir_.File("no/such/folder/FormPos.dat")), kMapCfgError);
  // The target is a folder: the rename fails and nothing is left behind.
  mkdir(dir_.File("busy").c_str(), 0700);
  WriteFile(dir_.File("busy/x"), "x");
  EXPECT_EQ(cfg.SaveTo(dir_.File("busy")), kMapCfgError);
  EXPECT_FALSE(testing_support::FileExists(dir_.File("busy.tmp")));
  EXPECT_EQ(ReadFile(Path()), kSavedFile);
}

TEST_F(FormPosTest, ReadFromStartFolderSavedToProgramFolder) {
  WriteFile(Path(), kSavedFile);
  TempDir program;
  // The map is built while the working directory is dir_, so the relative name is read from there;
  // the later Save resolves the same name in the new working directory.
  TagMapCfg cfg = [&] {
    testing_support::ScopedChdir start(dir_.path());
    return TagMapCfg(kFormPosFile);
  }();
  EXPECT_EQ(cfg.GetInt("WinY"), 20);
  testing_support::ScopedChdir moved(program.path());
  EXPECT_EQ(cfg.Save(), 12);
  EXPECT_EQ(ReadFile(program.File(kFormPosFile)), kSavedFile);
}

TEST_F(FormPosTest, EmptyMapSavesAnEmptyFile) {
  TagMapCfg cfg(Path());
  // An empty map is still saved: Save returns 0 and the file exists with no bytes.
  EXPECT_EQ(cfg.Save(), 0);
  EXPECT_EQ(ReadFile(Path()), "");
}

}  // namespace
}  // namespace frame
