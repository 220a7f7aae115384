// The guide's call-flow template and its "Trying a call flow" recipe, run as
// a user runs them: the guide's files (the script, the settings files and
// the caller trycall.py) in a program folder, the voices made by
// demo/make_voices.sh, vttel on the simulated board, and trycall.py taking
// line 0 through two calls (the first hung up during the greeting, the
// second to its end) and printing what the guide's output block shows. The
// line must then stop through its quit handler.
//
// The one setting added to the guide's "VtTelRun.cfg" names the log, which
// the test reads to see the line's script start.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/vttel/doc_blocks.h"
#include "tests/vttel/vttel_fixture.h"

namespace vttel_test {
namespace {

constexpr char kGuide[] = "docs/script-guide.md";
constexpr char kCaller[] = "trycall.py";

class DocExamplesTest : public VttelTest {
 protected:
  // Writes every block of the guide that names a file into the program
  // folder; returns the output block that follows the caller's command.
  std::string WriteGuideFiles() {
    const std::vector<DocBlock> blocks = CheckoutDocBlocks(kGuide);
    std::string output;
    bool after_caller = false;
    for (const DocBlock& block : blocks) {
      if (block.kind != "output" && block.options.contains("file")) {
        WriteFile(home_.File(block.options.at("file")), block.text);
        after_caller = block.options.at("file") == kCaller;
      } else if (after_caller && block.kind == "sh") {
        EXPECT_NE(block.text.find(std::string("python3 ") + kCaller), std::string::npos)
            << "the block after " << kCaller << " runs it";
      } else if (after_caller && block.kind == "output" && output.empty()) {
        output = block.text;
      }
    }
    return output;
  }
};

TEST_F(DocExamplesTest, TheCallFlowTemplateTakesTheNextCallOnTheBoard) {
  const std::string expected = WriteGuideFiles();
  ASSERT_FALSE(expected.empty()) << "no output block after the caller's command";
  ASSERT_TRUE(std::filesystem::exists(home_.File("callflow.vts")));
  WriteFile(home_.File("VtTelRun.cfg"),
            ReadFile(home_.File("VtTelRun.cfg")).value_or("") + "LOG_FILE=vttel.log\n");
  std::string out;
  ASSERT_EQ(RunToEnd("/bin/bash",
                     {std::string(VTTEL_SOURCE_DIR) + "/demo/make_voices.sh", home_.File("voc/en")},
                     &out, 120000),
            0)
      << out;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForRun(0)) << MainLog();
  const std::string caller = "cd '" + home_.path() + "' && PYTHONPATH='" +
                             std::string(VTTEL_SOURCE_DIR) + "/tools' exec " + kPython + " " +
                             kCaller;
  EXPECT_EQ(RunToEnd("/bin/sh", {"-c", caller}, &out, 120000), 0) << out;
  EXPECT_EQ(out, expected);
  // The quit handler's "return(" ends the line's run, and vttel ends cleanly.
  EXPECT_EQ(Ctl("quit"), 0);
  EXPECT_EQ(vttel_.Wait(kQuitMs), 0);
}

}  // namespace
}  // namespace vttel_test
