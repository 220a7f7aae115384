#include "services/text/regex_statements.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/arguments.h"
#include "engine/statement_args.h"
#include "engine/statement_context.h"
#include "frame/log.h"
#include "regex/context.h"
#include "regex/limits.h"
#include "regex/regexp.h"
#include "regex/replace.h"
#include "regex/split.h"

namespace services {

using engine::ArgInt;
using engine::BuildStatement;
using engine::StatementBuild;
using engine::TagVar;

namespace {

static_assert(regex::kMaxReplaceBytes == engine::kMaxStringBytes,
              "a replace result must fit a script value");

bool IsString(const TagVar& v) { return v.kind == engine::kVarString; }

// The pattern a statement compiled last, kept while the pattern's bytes
// stay the same (the pattern may be a variable that changes between runs).
class PatternCache {
 public:
  const regex::CRegexpA& Get(std::string_view pattern) {
    if (!compiled_ || pattern != std::string_view(bytes_)) {
      compiled_ = false;
      bytes_.assign(pattern);
      regex_.Compile(pattern, 0);
      compiled_ = true;
    }
    return regex_;
  }

 private:
  bool compiled_ = false;
  std::string bytes_;
  regex::CRegexpA regex_;
};

// The base of the three statements: the line's arguments, the pattern
// cache and the search context, which carries the acting line's stop
// request and keeps its memory from one run to the next.
class RegexStatement : public engine::ArgsStatement {
 public:
  explicit RegexStatement(const StatementBuild& b) : ArgsStatement(b) {}

 protected:
  const regex::CRegexpA& Pattern(const TagVar& pattern) { return cache_.Get(pattern.Bytes()); }
  // The context for this run, polling the acting line's stop request.
  regex::CContext* Context() {
    context_.stop = engine::StopFlag(Compiling());
    return &context_;
  }
  // The elements of array under keys()[0] to keys()[n - 1] (as Element
  // makes them, the map's lock taken once); REQUIRES: KeyRoom(n) before.
  engine::TagVar* const* ElementsOf(TagVar& array, size_t n) {
    array.IntElements(keys_.data(), n, elements_.data());
    return elements_.data();
  }
  // Room for n keys, which the caller writes before ElementsOf.
  int32_t* KeyRoom(size_t n) {
    if (keys_.size() < n) {
      keys_.resize(n);
      elements_.resize(n);
    }
    return keys_.data();
  }
  // A copy of bytes the statement reads while it writes its array (which
  // may be the text itself, or hold it).
  const char* KeepBytes(const char* bytes, size_t n) {
    if (kept_.size() < n) kept_.resize(n);
    if (n > 0) std::memcpy(kept_.data(), bytes, n);
    return kept_.data();
  }
  // Lets go of room beyond what a usual run needs, after a run.
  void TrimRoom() {
    if (kept_.size() > kKeptBytes) std::vector<char>().swap(kept_);
    if (keys_.size() > kKeptKeys) {
      std::vector<int32_t>().swap(keys_);
      std::vector<TagVar*>().swap(elements_);
    }
  }

 private:
  // Larger copies and key lists are let go after the statement.
  static constexpr size_t kKeptBytes = 4096;
  static constexpr size_t kKeptKeys = 1024;

  PatternCache cache_;
  regex::CContext context_;
  std::vector<char> kept_;         // bytes read while the array is written
  std::vector<int32_t> keys_;      // the keys of the elements written
  std::vector<TagVar*> elements_;  // their elements in the array
};

// "Ereg(" (text, start, pattern, array): one search from the start (a
// 0-based byte offset, below 0 taken as 0); array[g] = the text of every
// group g that took part. The 1-based position of the match, or 0.
class TagEreg : public RegexStatement {
 public:
  explicit TagEreg(const StatementBuild& b) : RegexStatement(b) {}
  int32_t Execute() override {
    const TagVar& text = Argument(0);
    const TagVar& pattern = Argument(2);
    if (!IsString(text) || !IsString(pattern)) return 0;
    const int32_t start = std::max(ArgInt(Argument(1)), 0);
    const std::string_view bytes = text.Bytes();
    const regex::CRegexpA& re = Pattern(pattern);
    if (!re.Match(bytes, start, Context(), &result_)) return 0;
    // The row of a match: 1, the highest group h, then start and end of
    // groups 0 to h (-1 for a group that took no part).
    const int* row = result_.values().data();
    const int highest = row[1];
    const int* spans = row + 2;
    // The groups' bytes are read from a copy: the array may be the text
    // itself, or hold it. It runs from the first group start to the last
    // group end (groups in look-arounds may lie outside the match).
    int first = spans[0];
    int last = spans[1];
    for (int g = 1; g <= highest; ++g) {
      if (spans[2 * g] < 0) continue;
      first = std::min(first, spans[2 * g]);
      last = std::max(last, spans[2 * g + 1]);
    }
    const char* kept = KeepBytes(bytes.data() + first, static_cast<size_t>(last - first));
    // The elements of the groups that took part, then their texts.
    int32_t* keys = KeyRoom(static_cast<size_t>(highest) + 1);
    size_t taken = 0;
    for (int g = 0; g <= highest; ++g) {
      if (spans[2 * g] >= 0) keys[taken++] = g;
    }
    TagVar* const* elements = ElementsOf(Argument(3), taken);
    for (size_t i = 0; i < taken; ++i) {
      const int s = spans[2 * keys[i]];
      const size_t n = static_cast<size_t>(spans[2 * keys[i] + 1] - s);
      elements[i]->AssignString(std::string_view(kept + (s - first), n));
    }
    TrimRoom();
    return spans[0] + 1;
  }

 private:
  regex::MatchResult result_;  // the last match's groups, reused
};

// "EregRepl(" (text variable, pattern, replacement, count): the text
// replaced (count < 0 every match, 0 none, n the first n) is stored into
// the variable. 1 when it was stored; 0 when the text or the pattern is not
// a string, a search stopped early, the result would be too long or the
// variable is read-only. A replacement that is not a string is taken in its
// text form (5 gives "5").
class TagEregRepl : public RegexStatement {
 public:
  explicit TagEregRepl(const StatementBuild& b) : RegexStatement(b) {}
  int32_t Execute() override {
    TagVar& text = Argument(0);
    const TagVar& pattern = Argument(1);
    const TagVar& replacement = Argument(2);
    if (!IsString(text) || !IsString(pattern)) return 0;
    std::string converted;
    if (!IsString(replacement)) replacement.ToText(converted);
    const std::string_view with = IsString(replacement) ? replacement.Bytes() : converted;
    const regex::CRegexpA& re = Pattern(pattern);
    const regex::ReplaceOutcome r =
        regex::Replace(re, text.Bytes(), with, 0, ArgInt(Argument(3)), Context());
    if (r.status == regex::ReplaceStatus::kTooLong) LogTooLong(r.length, pattern.Bytes());
    if (r.status != regex::ReplaceStatus::kDone) return 0;
    return text.SetBytes(r.output.data(), r.output.size()) != nullptr ? 1 : 0;
  }

 private:
  static void LogTooLong(int64_t length, std::string_view pattern) {
    char head[160];
    std::snprintf(head, sizeof head,
                  "EregRepl(: the result passes %" PRId64 " bytes (%" PRId64
                  " counted), the text is left unchanged, pattern \"",
                  static_cast<int64_t>(regex::kMaxReplaceBytes), length);
    std::string line(head);
    line.append(pattern.substr(0, regex::kReportedPatternBytes));
    line.append(pattern.size() > regex::kReportedPatternBytes ? "...\"" : "\"");
    frame::LogAlways(line);
  }
};

// "EregSplit(" (text, pattern, array): array[0] to array[n - 1] = the
// pieces of the text between the matches; n (at least 1). 0 when the text
// or the pattern is not a string, the array is read-only or a search
// stopped early (nothing is written then).
class TagEregSplit : public RegexStatement {
 public:
  explicit TagEregSplit(const StatementBuild& b) : RegexStatement(b) {}
  int32_t Execute() override {
    const TagVar& text = Argument(0);
    const TagVar& pattern = Argument(1);
    TagVar& array = Argument(2);
    if (!IsString(text) || !IsString(pattern) || array.readOnly != 0) return 0;
    const std::string_view bytes = text.Bytes();
    if (!regex::SplitSpans(Pattern(pattern), bytes, Context(), &row_, &spans_)) return 0;
    const size_t n = spans_.size();
    // The pieces are read from a copy when the array is the text itself.
    const char* source = &array == &text ? KeepBytes(bytes.data(), bytes.size()) : bytes.data();
    int32_t* keys = KeyRoom(n);
    for (size_t i = 0; i < n; ++i) keys[i] = static_cast<int32_t>(i);
    TagVar* const* elements = ElementsOf(array, n);
    for (size_t i = 0; i < n; ++i) {
      const auto [begin, end] = spans_[i];
      elements[i]->AssignString(std::string_view(source + begin, end - begin));
    }
    TrimRoom();
    if (spans_.size() > kKeptSpans) std::vector<regex::PieceSpan>().swap(spans_);
    return static_cast<int32_t>(n);
  }

 private:
  // A larger list of pieces is let go after the statement.
  static constexpr size_t kKeptSpans = 1024;

  regex::MatchResult row_;               // the matches' row, reused
  std::vector<regex::PieceSpan> spans_;  // the pieces of the last split
};

}  // namespace

void RegisterRegexStatements() {
  engine::StatementRegistry& r = engine::Statements();
  r.Register("Ereg(", &BuildStatement<TagEreg>);
  r.Register("EregRepl(", &BuildStatement<TagEregRepl>);
  r.Register("EregSplit(", &BuildStatement<TagEregSplit>);
}

}  // namespace services
