/*
 * Decodes a chunked body in pieces. Feed either parses a size line through StartChunk or continues
 * the chunk in progress, copying its data into body_ and checking its closing CRLF byte by byte,
 * so a piece may end anywhere. chunk_ and filling_ carry a chunk across calls. finished_ marks
 * where the complete chunks end, and Join truncates to it, dropping a partial chunk.
 */
#include "services/net/chunk_proc.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gbk.h"
#include "services/net/http_limits.h"

namespace services {

TagChunkProc::TagChunkProc(engine::TextBuffer storage) : body_(std::move(storage)) {
  body_.clear();
}

int64_t TagChunkProc::StartChunk(const char* bytes, size_t count) {
  const void* crlf = memmem(bytes, count, "\r\n", 2);
  // No CRLF yet: 0 asks for more bytes unless the line is already too long to fit.
  if (crlf == nullptr) return count < kHttpChunkLineLimit ? 0 : kBadSizeLine;
  const size_t line = static_cast<size_t>(static_cast<const char*>(crlf) - bytes);
  if (line + 2 > kHttpChunkLineLimit) return kBadSizeLine;
  size_t i = 0;
  int64_t size = 0;
  for (; i < line && platform::AsciiHexValue(bytes[i]) >= 0; ++i) {
    size = size * 16 + platform::AsciiHexValue(bytes[i]);
    // Checked after each digit, so a long run of hex digits stops before size can overflow; "1a"
    // gives 1, then 26.
    if (size > kHttpBodyLimit) return kTooLarge;
  }
  if (i == 0) return kBadSizeLine;
  while (i < line && platform::IsAsciiBlank(bytes[i])) ++i;
  // Anything after the size is a chunk extension, which is ignored.
  if (i < line && bytes[i] != ';') return kBadSizeLine;
  if (size == 0) return kLastChunk;
  if (static_cast<int64_t>(body_.size()) + size > kHttpBodyLimit) return kTooLarge;
  chunk_.size = static_cast<uint32_t>(size) + 2;
  chunk_.filled = 0;
  filling_ = true;
  // The bytes taken: "1a\r\n" returns 4.
  return static_cast<int64_t>(line + 2);
}

int64_t TagChunkProc::Feed(const char* bytes, size_t count) {
  size_t at = 0;
  if (!filling_) {
    const int64_t line = StartChunk(bytes, count);
    if (line < 0) return line;
    if (line == 0) return static_cast<int64_t>(count);
    at = static_cast<size_t>(line);
  }
  const size_t data = chunk_.size - 2;
  // The data part of the chunk, then its CRLF.
  if (chunk_.filled < data) {
    const size_t take = std::min<size_t>(data - chunk_.filled, count - at);
    body_.Append(std::string_view(bytes + at, take));
    chunk_.filled += static_cast<uint32_t>(take);
    at += take;
  }
  while (at < count && chunk_.filled < chunk_.size) {
    // The CRLF may be split across calls: filled equal to data wants '\r', one past it '\n'.
    const char want = chunk_.filled == data ? '\r' : '\n';
    if (bytes[at] != want) return kBadSizeLine;
    ++chunk_.filled;
    ++at;
  }
  if (chunk_.filled == chunk_.size) {
    filling_ = false;
    finished_ = body_.size();
  }
  // Feed ends at most one chunk per call; fed "3\r\nabc\r\n4\r\n" (12 bytes) it returns 3, to be
  // fed again as the next size line.
  return static_cast<int64_t>(count - at);
}

size_t TagChunkProc::Join(engine::TextBuffer* out) {
  body_.Truncate(finished_);
  finished_ = 0;
  out->swap(body_);
  body_.clear();
  return out->size();
}

}  // namespace services
