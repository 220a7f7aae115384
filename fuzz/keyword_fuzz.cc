// Random line text through the keyword matcher and the expression splitter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/script/keyword_table.h"
#include "engine/script/line_text.h"
#include "engine/script/split_expression.h"

// Feeds the same bytes to the keyword matcher, the expression splitter and the line helpers in
// turn; a trap marks a result outside its limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t offset = 0;
  int row = engine::Keywords().MatchKeyword(text, &offset);
  // A found keyword's offset may reach size + 1, one beyond the text's last byte, but no further.
  if (row != engine::kNoKeyword && offset > size + 1) __builtin_trap();
  engine::Keywords().FindKeyword(text);
  engine::ExprOperand left, right;
  char op = 0;
  std::string message;
  int r = engine::SplitExpression(&left, &op, &right, text, &message);
  if (left.text.size() > engine::kMaxOperandBytes || right.text.size() > engine::kMaxOperandBytes) {
    __builtin_trap();
  }
  // A nonzero split result must come with a message explaining it.
  if (r != 0 && message.empty()) __builtin_trap();
  engine::IsLineRestEmpty(text);
  // TrimRight and RemoveBlanks get an owned std::string, not the input's view.
  std::string copy(text);
  engine::TrimRight(copy);
  engine::RemoveBlanks(copy);
  return 0;
}
