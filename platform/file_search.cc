/*
 * Lists the regular files in one folder whose GBK names match a wildcard, in sorted order.
 * FindScriptFiles splits the pattern with ScriptNameStart and maps the folder part through
 * ToHostPath, or uses the working directory when there is none. It reads the folder with readdir,
 * converts each UTF-8 name to GBK and tests it with MatchesWildcard. MatchesWildcard's core,
 * MatchesPlain, walks both strings one GBK character at a time. Each match is stat-ed for its size
 * and time, then the list is ordered by an ASCII-uppercased UTF-16 key.
 */
#include "platform/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/codepage.h"
#include "platform/descriptor_reserve.h"
#include "platform/gbk.h"
#include "platform/host_path.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether the character of pattern at p equals the one of name at n (both
// of length len), ASCII letters folded.
bool SameChar(std::string_view pattern, size_t p, std::string_view name, size_t n, size_t len) {
  // Single-byte characters compare with ASCII case folded; double-byte GBK characters must match
  // byte for byte.
  if (len == 1) return AsciiLower(pattern[p]) == AsciiLower(name[n]);
  return pattern.compare(p, len, name, n, len) == 0;
}

bool MatchesPlain(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    const size_t nlen = GbkCharLength(name, n);
    if (p < pattern.size() && pattern[p] == '*') {
      // Records where to resume in the pattern and how far in the name this star has reached; a
      // later mismatch backtracks to here.
      star = ++p;
      star_name = n;
      continue;
    }
    if (p < pattern.size()) {
      const size_t plen = GbkCharLength(pattern, p);
      if (pattern[p] == '?' || (plen == nlen && SameChar(pattern, p, name, n, nlen))) {
        // '?' uses one pattern byte but a whole name character, so it also matches a two-byte GBK
        // character.
        p += pattern[p] == '?' ? 1 : plen;
        n += nlen;
        continue;
      }
    }
    // Backtrack: the last star absorbs one more whole name character and the pattern resumes just
    // after it. For "a*c" against "abc", 'b' fails against 'c', the star takes 'b', then 'c'
    // matches.
    if (star == std::string_view::npos) return false;
    p = star;
    star_name += GbkCharLength(name, star_name);
    n = star_name;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars were skipped above; any other pattern left over means no match.
  return p == pattern.size();
}

// The ASCII-folded UTF-16 form of a GBK name: the sort key.
std::u16string SortKey(std::string_view gbk) {
  std::u16string units = ToUtf16(CodePage::kGbk, gbk);
  for (char16_t& u : units) {
    // Only ASCII lower-case letters are folded, by subtracting 32 ('a' 0x61 becomes 'A' 0x41).
    if (u >= u'a' && u <= u'z') u = static_cast<char16_t>(u - 32);
  }
  return units;
}

}  // namespace

size_t ScriptNameStart(std::string_view path) {
  size_t start = 0;
  // Stepping by GbkCharLength skips trail bytes, so a 0x5C trail byte is never taken for a
  // separator. The i == 1 test catches a drive colon: "C:*.txt" gives start 2.
  for (size_t i = 0; i < path.size(); i += GbkCharLength(path, i)) {
    if (IsSeparator(path[i]) || (i == 1 && path[i] == ':')) start = i + 1;
  }
  return start;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // The fallback applies only to a pattern ending in ".*" and a name with no dot: "readme" matches
  // "*.*" through the stem "*".
  if (MatchesPlain(pattern, name)) return true;
  constexpr std::string_view kAnyExtension = ".*";
  if (pattern.size() < kAnyExtension.size() ||
      pattern.substr(pattern.size() - kAnyExtension.size()) != kAnyExtension ||
      name.find('.') != std::string_view::npos) {
    return false;
  }
  return MatchesPlain(pattern.substr(0, pattern.size() - kAnyExtension.size()), name);
}

std::vector<FoundFile> FindScriptFiles(std::string_view pattern) {
  std::vector<FoundFile> found;
  const size_t name_start = ScriptNameStart(pattern);
  const std::string_view wildcard = pattern.substr(name_start);
  const std::string_view folder_part = pattern.substr(0, name_start);
  std::optional<std::string> folder =
      folder_part.empty() ? std::optional<std::string>(".") : ToHostPath(folder_part);
  // An empty wildcard, as in a pattern ending in a separator, finds nothing.
  if (!folder || wildcard.empty()) return found;
  DIR* dir = opendir(folder->c_str());
  if (dir == nullptr) return found;
  // The stream's descriptor is checked against the reserve, and the stream is closed at once when
  // it is refused.
  if (RefusedForScript(dirfd(dir), ScriptOpen::kFolder)) {
    closedir(dir);
    return found;
  }
  std::vector<std::pair<std::u16string, FoundFile>> keyed;
  while (const dirent* entry = readdir(dir)) {
    // Skips ".", ".." and every other name starting with a dot.
    if (entry->d_name[0] == '.') continue;
    std::string name = Utf8ToGbk(entry->d_name);
    if (!MatchesWildcard(wildcard, name)) continue;
    struct stat st;
    // stat uses the host's UTF-8 name rather than the GBK one, and follows links.
    const std::string host = *folder + "/" + entry->d_name;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    FoundFile file;
    file.size = static_cast<int64_t>(st.st_size);
    file.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    std::u16string key = SortKey(name);
    file.name = std::move(name);
    keyed.emplace_back(std::move(key), std::move(file));
  }
  closedir(dir);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // Keys tie when names differ only in ASCII case; those fall back to the byte order of their
    // GBK names.
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  found.reserve(keyed.size());
  for (auto& entry : keyed) found.push_back(std::move(entry.second));
  return found;
}

}  // namespace platform
