// Every script the documents show runs as shown: each "```vts" block of
// README.md and docs/script-guide.md goes through the real vtsrun in a
// program folder of its own and must end cleanly, printing what the
// "```output" block after it shows.
//
// Block options: file=NAME writes the block as NAME into the folder of every
// later example of the document (an included file) instead of running it;
// timeout=SECONDS (default 20), line=N and status=N (default 0) are passed
// to and expected of vtsrun. An output block with file=NAME is that file's
// text after the run (CR LF read as LF); without it, vtsrun's stdout.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_support.h"
#include "tests/vtsrun_runner.h"
#include "tests/vttel/doc_blocks.h"

namespace vttel_test {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::string Option(const DocBlock& block, const std::string& name, const std::string& fallback) {
  auto it = block.options.find(name);
  return it == block.options.end() ? fallback : it->second;
}

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Runs every example of the document; returns how many ran.
int RunExamples(const std::string& document) {
  const std::vector<DocBlock> blocks = CheckoutDocBlocks(document);
  std::vector<const DocBlock*> files;
  int ran = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const DocBlock& block = blocks[i];
    if (block.kind != "vts") continue;
    if (block.options.contains("file")) {
      files.push_back(&block);
      continue;
    }
    SCOPED_TRACE(document + ":" + std::to_string(block.line));
    TempDir dir;
    for (const DocBlock* f : files) WriteFile(dir.File(f->options.at("file")), f->text);
    WriteFile(dir.File("example.vts"), block.text);
    std::vector<std::string> args = {"--timeout", Option(block, "timeout", "20")};
    if (block.options.contains("line"))
      args.insert(args.end(), {"--line", block.options.at("line")});
    args.push_back("example.vts");
    const testing_support::VtsrunOutcome o = testing_support::RunVtsrun(dir.path(), args, 60000);
    ++ran;
    EXPECT_EQ(o.status, std::stoi(Option(block, "status", "0"))) << o.err;
    if (i + 1 < blocks.size() && blocks[i + 1].kind == "output") {
      const DocBlock& output = blocks[i + 1];
      if (output.options.contains("file")) {
        EXPECT_EQ(WithoutCr(ReadFile(dir.File(output.options.at("file"))).value_or("<none>")),
                  output.text);
      } else {
        EXPECT_EQ(o.out, output.text);
      }
    }
  }
  return ran;
}

TEST(DocExamplesTest, TheScriptGuidesExamplesRunAsShown) {
  EXPECT_GE(RunExamples("docs/script-guide.md"), 10);
}

TEST(DocExamplesTest, TheReadmesScriptsRun) { EXPECT_GE(RunExamples("README.md"), 1); }

// The text of the first block that names the file, "" when none does.
std::string FileBlock(const std::string& document, const std::string& file) {
  for (const DocBlock& block : CheckoutDocBlocks(document)) {
    auto it = block.options.find("file");
    if (it != block.options.end() && it->second == file && block.kind != "output") {
      return block.text;
    }
  }
  return "";
}

// The README's call-flow template is the guide's, which the board test runs.
TEST(DocExamplesTest, TheReadmesCallFlowTemplateIsTheGuides) {
  const std::string guide = FileBlock("docs/script-guide.md", "callflow.vts");
  ASSERT_FALSE(guide.empty());
  EXPECT_EQ(FileBlock("README.md", "callflow.vts"), guide);
}

}  // namespace
}  // namespace vttel_test
