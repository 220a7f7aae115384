// The #include directive of one line of C++ source, in either form
// ("path" or <path>), for the tests that hold the program's includes to
// their rules (include_direction_test.cc, os_headers_test.cc). Blanks may
// stand before and after the '#'; a line that is not a directive (a
// comment, code, a directive without a closed path) gives nothing.
#ifndef VTTEL_TESTS_PLATFORM_INCLUDE_DIRECTIVE_H_
#define VTTEL_TESTS_PLATFORM_INCLUDE_DIRECTIVE_H_

#include <optional>
#include <string_view>

namespace platform {

struct IncludeDirective {
  std::string_view path;  // as written between the quotes or the brackets
  bool angle = false;     // written in angle brackets
};

inline std::optional<IncludeDirective> IncludeOf(std::string_view line) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (line.empty() || line.front() != '#') return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (line.substr(0, 7) != "include") return std::nullopt;
  line.remove_prefix(7);
  skip_blanks();
  if (line.empty() || (line.front() != '"' && line.front() != '<')) return std::nullopt;
  const bool angle = line.front() == '<';
  const size_t close = line.find(angle ? '>' : '"', 1);
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  return IncludeDirective{line.substr(1, close - 1), angle};
}

}  // namespace platform

#endif  // VTTEL_TESTS_PLATFORM_INCLUDE_DIRECTIVE_H_
