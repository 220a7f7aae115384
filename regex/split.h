// Split: the pieces of a text between the matches of a pattern.
//
// The matches are found by one continued search (CRegexpT::Match(ctx)), so
// a pattern that matches the empty text still moves on: "abc" split by
// "x*" gives "", "a", "b", "c", "". A text without a match is one piece; a
// match at the very beginning gives an empty first piece, one at the end an
// empty last piece.
//
// Thread rules: as matching (regexp.h).
#ifndef VTTEL_REGEX_SPLIT_H_
#define VTTEL_REGEX_SPLIT_H_

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/context.h"
#include "regex/match_result.h"
#include "regex/regexp.h"

namespace regex {

// A piece as its [begin, end) byte offsets into the text.
using PieceSpan = std::pair<size_t, size_t>;

// Fills spans with the pieces' offsets (at least one piece), matching into
// row; both are the caller's, kept from one call to the next so that a
// split allocates nothing once they have grown. False when a search was
// stopped by ctx's stop request or a limit (ctx->limit_hit says which);
// spans is then cleared.
bool SplitSpans(const CRegexpT& re, std::string_view text, CContext* ctx, MatchResultT* row,
                std::vector<PieceSpan>* spans);

// SplitSpans as views into text.
bool Split(const CRegexpT& re, std::string_view text, CContext* ctx,
           std::vector<std::string_view>* pieces);

}  // namespace regex

#endif  // VTTEL_REGEX_SPLIT_H_
