// The fenced code blocks of the checkout's Markdown documents, for the tests
// that run what the documents show: "```vts" blocks are scripts, "```sh"
// blocks command lines, "```output" blocks what the block before printed.
//
// A fence may be indented (a block inside a list item); the block's lines
// lose as many leading blanks as its opening fence has. The words after the
// block's kind are its options ("```vts file=lib.vts").
#ifndef VTTEL_TESTS_VTTEL_DOC_BLOCKS_H_
#define VTTEL_TESTS_VTTEL_DOC_BLOCKS_H_

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace vttel_test {

struct DocBlock {
  std::string kind;                            // "vts", "sh", "output", ...
  std::map<std::string, std::string> options;  // "file=lib.vts" -> {"file", "lib.vts"}
  std::string text;                            // the lines, each ending in "\n"
  int line = 0;                                // the opening fence's line (1-based)
};

// The blocks of a Markdown text, in order. An unclosed block ends the text.
inline std::vector<DocBlock> DocBlocks(const std::string& markdown) {
  std::vector<DocBlock> blocks;
  std::istringstream in(markdown);
  DocBlock* open = nullptr;
  size_t indent = 0;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t first = line.find_first_not_of(' ');
    const bool fence = first != std::string::npos && line.compare(first, 3, "```") == 0;
    if (open != nullptr) {
      if (fence) {
        open = nullptr;
      } else {
        const size_t lead = first == std::string::npos ? line.size() : first;
        open->text += line.substr(std::min(indent, lead)) + "\n";
      }
      continue;
    }
    if (!fence) continue;
    indent = first;
    DocBlock block;
    block.line = number;
    std::istringstream words(line.substr(first + 3));
    words >> block.kind;
    for (std::string word; words >> word;) {
      const size_t eq = word.find('=');
      block.options[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    blocks.push_back(block);
    open = &blocks.back();
  }
  return blocks;
}

// The blocks of a document of the checkout ("README.md", "docs/...").
inline std::vector<DocBlock> CheckoutDocBlocks(const std::string& document) {
  return DocBlocks(
      testing_support::ReadFile(std::string(VTTEL_SOURCE_DIR) + "/" + document).value_or(""));
}

}  // namespace vttel_test

#endif  // VTTEL_TESTS_VTTEL_DOC_BLOCKS_H_
