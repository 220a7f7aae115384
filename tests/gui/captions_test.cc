/*
 * Checks the caption lookups and the default column widths against fixed tables. Each entry is
 * looked up in both languages, with a count just past the last entry standing for one outside the
 * table. The status-area toggle and the window title are checked for each combination of their
 * flags. The width cases follow the worked sums in their comments.
 */
#include "gui/captions.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "gtest/gtest.h"
#include "gui/default_layout.h"

namespace gui {
namespace {

TEST(CaptionsTest, LooksUpAnEntryInEitherLanguage) {
  struct Case {
    Entry entry;
    bool english;
    const char* caption;
  } cases[] = {
      {Entry::kFileMenu, false, "文件(&F)"},
      {Entry::kFileMenu, true, "&File"},
      {Entry::kAutoFlush, false, "动态刷新&A"},  // the last entry
      {Entry::kAutoFlush, true, "&Auto Flush"},
      {Entry::kBreakpoint, true, "设置(取消)断点"},  // Chinese in both
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Caption(c.entry, c.english), c.caption)
        << static_cast<int>(c.entry) << (c.english ? " English" : " Chinese");
  }
}

// Every entry has a caption of its own in each language; only the entries
// named for it keep one caption in both.
TEST(CaptionsTest, EveryEntryHasACaptionInEachLanguage) {
  const Entry same_in_both[] = {Entry::kBreakpoint, Entry::kOpenDebug, Entry::kHangup};
  // Walks every entry number from 0 through kAutoFlush, so this relies on entries being numbered
  // densely from zero; an entry placed after kAutoFlush would go unchecked.
  for (int i = 0; i <= static_cast<int>(Entry::kAutoFlush); ++i) {
    const Entry entry = static_cast<Entry>(i);
    const std::string chinese = Caption(entry, false), english = Caption(entry, true);
    EXPECT_FALSE(chinese.empty()) << i;
    EXPECT_FALSE(english.empty()) << i;
    // An entry's two captions must be equal exactly when it is listed in same_in_both, so an entry
    // left untranslated, or a listed entry given a second caption, fails here.
    const bool same = std::find(std::begin(same_in_both), std::end(same_in_both), entry) !=
                      std::end(same_in_both);
    EXPECT_EQ(chinese == english, same) << i;
  }
}

TEST(CaptionsTest, AnEntryOutsideTheTableHasNoCaption) {
  // One past kAutoFlush stands for any number outside the table; both languages must give an empty
  // string.
  const Entry unknown = static_cast<Entry>(static_cast<int>(Entry::kAutoFlush) + 1);
  EXPECT_STREQ(Caption(unknown, false), "");
  EXPECT_STREQ(Caption(unknown, true), "");
}

TEST(CaptionsTest, StatusToggleAndTitle) {
  EXPECT_EQ(std::string(StatusToggleCaption(true, false)), "隐藏状态区(&A)");
  EXPECT_EQ(std::string(StatusToggleCaption(false, false)), "显示状态区(&A)");
  EXPECT_EQ(std::string(StatusToggleCaption(true, true)), "HideStatus&Area");
  EXPECT_EQ(std::string(StatusToggleCaption(false, true)), "DispStatus&Area");
  EXPECT_EQ(WindowTitle("", false), "Vantorel语音系统 运行平台");
  EXPECT_EQ(WindowTitle("", true), "Vantorel CTI Server");
  // A non-empty title passed in is returned as given, here with English on.
  EXPECT_EQ(WindowTitle("呼叫中心", true), "呼叫中心");
}

TEST(DefaultLayoutTest, ComputedColumnWidths) {
  struct Case {
    int32_t width, groups;
    bool sentence;
    std::array<int32_t, 8> widths;
  } cases[] = {
      // 1280 / 3 = 426; (426 - 74) / 3 = 117.
      {1280, 3, true, {16, 10, 10, 10, 20, 117, 117, 117}},
      // Run Info hidden: column 4 is 1 pixel, 54 used: (640 - 54) / 3 = 195.
      {1280, 2, false, {16, 10, 10, 10, 1, 195, 195, 195}},
      // Too narrow for the user columns: they get 10 pixels.
      {100, 10, true, {16, 10, 10, 10, 20, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    // std::array compares element by element, so one expectation checks all eight columns; the
    // width is streamed to tell the cases apart.
    EXPECT_EQ(DefaultColumnWidths(c.width, c.groups, c.sentence), c.widths) << c.width;
  }
  // Only 1 and 2 are checked; other values are not covered here.
  EXPECT_FALSE(UsesDefaultLayout(1));
  EXPECT_TRUE(UsesDefaultLayout(2));
}

}  // namespace
}  // namespace gui
