#include "regex/split.h"

#include <algorithm>

namespace regex {

bool SplitSpans(const CRegexpT& re, std::string_view text, CContext* ctx, MatchResultT* row,
                std::vector<PieceSpan>* spans) {
  spans->clear();
  re.PrepareMatch(ctx, text, -1);
  while (re.Match(ctx, row)) {
    spans->emplace_back(static_cast<size_t>(row->GetStart(0)), static_cast<size_t>(row->GetEnd(0)));
  }
  if (ctx->limit_hit != LimitKind::kNone) {
    spans->clear();
    return false;
  }
  // A right-to-left pattern finds its matches from the end backwards.
  if ((re.flags() & kRightToLeft) != 0) std::reverse(spans->begin(), spans->end());
  // Each match becomes the piece before it; the rest of the text the last.
  size_t from = 0;
  for (PieceSpan& span : *spans) {
    const size_t end = span.second;
    span = {from, span.first};
    from = end;
  }
  spans->emplace_back(from, text.size());
  return true;
}

bool Split(const CRegexpT& re, std::string_view text, CContext* ctx,
           std::vector<std::string_view>* pieces) {
  pieces->clear();
  MatchResultT row;
  std::vector<PieceSpan> spans;
  if (!SplitSpans(re, text, ctx, &row, &spans)) return false;
  pieces->reserve(spans.size());
  for (const auto& [begin, end] : spans) pieces->push_back(text.substr(begin, end - begin));
  return true;
}

}  // namespace regex
