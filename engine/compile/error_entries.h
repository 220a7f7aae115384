// The compile error file of a line ("errmsg<line>.txt") as the operator is
// told it: vtsrun tells a script's whole file when it does not compile (or
// has warnings under --check), vttel the first errors of each line whose
// script does not compile, both through platform::TellOperator (stderr in
// UTF-8 and the log).
//
// Thread rules: any thread; the file is read once per call.
#ifndef VTTEL_ENGINE_COMPILE_ERROR_ENTRIES_H_
#define VTTEL_ENGINE_COMPILE_ERROR_ENTRIES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The entries of the line's error file in order, each without its line
// ends: "[Error]s.vts(2): 不可辨识的关键字, NoSuchThing(x)", "[Warning]...",
// and the summary "s.vts: 总错误数: 1; ...". nullopt when there is no file.
std::optional<std::vector<std::string>> ErrorFileEntries(int32_t line_no);

// True for the entry of one error or warning (not the summary).
bool IsMessageEntry(std::string_view entry);

// Tells the operator each entry, after prefix.
void TellErrorEntries(const std::vector<std::string>& entries, std::string_view prefix);

}  // namespace engine

#endif  // VTTEL_ENGINE_COMPILE_ERROR_ENTRIES_H_
