// The statement reference (docs/statements.md) against the keyword table:
// every keyword the compiler knows has an entry "### `NAME`", and every such
// heading names a keyword, so the reference cannot lose or invent a statement.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/script/keyword_table.h"
#include "tests/test_support.h"

namespace engine {
namespace {

constexpr std::string_view kHeadingOpen = "### `";

// The names of the entry headings of the reference, with how often each occurs.
std::map<std::string, int> EntryHeadings(const std::string& text) {
  std::map<std::string, int> names;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(kHeadingOpen) && line.size() > kHeadingOpen.size() + 1 &&
        line.back() == '`') {
      line.remove_prefix(kHeadingOpen.size());
      line.remove_suffix(1);
      ++names[std::string(line)];
    }
    start = end + 1;
  }
  return names;
}

TEST(StatementReference, HasOneEntryForEveryKeyword) {
  const std::optional<std::string> text =
      testing_support::ReadFile(std::string(VTTEL_SOURCE_DIR) + "/docs/statements.md");
  ASSERT_TRUE(text.has_value()) << "docs/statements.md cannot be read";
  const std::map<std::string, int> headings = EntryHeadings(*text);

  std::set<std::string> keywords;
  std::string missing;
  for (int i = 0; i < Keywords().count(); ++i) {
    const RecKeyword& row = Keywords().row(i);
    keywords.insert(row.name);
    if (!headings.contains(row.name)) {
      missing += " " + std::string(row.name) + " (group " + std::to_string(row.category) + ")";
    }
  }
  std::string unknown;
  std::string repeated;
  for (const auto& [name, count] : headings) {
    if (!keywords.contains(name)) unknown += " " + name;
    if (count > 1) repeated += " " + name;
  }
  EXPECT_EQ(missing, "") << "keywords without an entry \"### `NAME`\"";
  EXPECT_EQ(unknown, "") << "entries that name no keyword";
  EXPECT_EQ(repeated, "") << "keywords with more than one entry";
}

}  // namespace
}  // namespace engine
