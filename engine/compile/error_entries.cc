#include "engine/compile/error_entries.h"

#include <cstdio>

#include "engine/script/tel_basic.h"
#include "platform/host_path.h"
#include "platform/message_service.h"

namespace engine {

std::optional<std::vector<std::string>> ErrorFileEntries(int32_t line_no) {
  FILE* f = platform::OpenHostFile(ErrorFileName(line_no), "rb");
  if (f == nullptr) return std::nullopt;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  // An entry ends with its line end; an entry without detail has an empty
  // line after it, and the summary one before it.
  std::vector<std::string> entries;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) entries.emplace_back(line);
    at = end + 1;
  }
  return entries;
}

bool IsMessageEntry(std::string_view entry) {
  return entry.starts_with("[Error]") || entry.starts_with("[Warning]");
}

void TellErrorEntries(const std::vector<std::string>& entries, std::string_view prefix) {
  for (const std::string& entry : entries) {
    std::string line(prefix);
    line.append(entry);
    platform::TellOperator(line);
  }
}

}  // namespace engine
