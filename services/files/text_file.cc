/*
 * Reads and writes a script file through one handle with an input and an output buffer that are
 * not in use together: a read flushes pending output first, and a write drops unread input after
 * seeking back. position_ counts the raw file bytes consumed or queued, so it matches the offset
 * the handle would have. Without 'b' in the mode, CR bytes and line ends go through the platform
 * text-mode helpers. A line over kMaxLineChars, or a read error, sets failed_, which ends all
 * later reads.
 */
#include "services/files/text_file.h"

#include <algorithm>
#include <cstring>

#include "engine/value/tag_var.h"
#include "platform/text_mode.h"

namespace services {
namespace {

bool Has(std::string_view mode, char letter) { return mode.find(letter) != std::string_view::npos; }

}  // namespace

// Letters may stand anywhere: "w" writes, creates and truncates; "r+" reads and writes without
// creating; "+" alone reads and writes; "ab" appends in binary; "ra" and "" are refused.
std::optional<platform::FileOpenMode> ParseOpenMode(std::string_view mode, bool* binary) {
  const bool r = Has(mode, 'r'), w = Has(mode, 'w'), a = Has(mode, 'a'), plus = Has(mode, '+');
  *binary = Has(mode, 'b');
  if ((a && (r || w)) || !(r || w || a || plus)) return std::nullopt;
  platform::FileOpenMode open;
  if (a) {
    open.write = open.create = open.append = true;
  } else {
    open.read = r || plus;
    open.write = w || plus;
    open.create = open.truncate = w;
  }
  return open;
}

TTextFileRead::TTextFileRead(std::string_view path, std::string_view mode) {
  const std::optional<platform::FileOpenMode> open = ParseOpenMode(mode, &binary_);
  if (!open) return;
  file_ = platform::FileHandle::Open(path, *open);
  if (file_.IsDirectory()) file_.Close();  // a folder is no text file
  readable_ = open->read;
  writable_ = open->write;
}

TTextFileRead::~TTextFileRead() { FlushOutput(); }

bool TTextFileRead::Fill() {
  if (failed_) return false;
  if (in_.size() != kTextFileBufferBytes) in_.resize(kTextFileBufferBytes);
  // Unread bytes move to the front so the read fills after them: with in_pos_ 30 and in_len_ 50,
  // 20 bytes move and in_len_ becomes 20.
  if (in_pos_ > 0) {
    std::memmove(in_.data(), in_.data() + in_pos_, Available());
    in_len_ -= in_pos_;
    in_pos_ = 0;
  }
  const ssize_t got = file_.Read(in_.data() + in_len_, in_.size() - in_len_);
  // 0 is end of file and not a failure; only a negative read sets failed_.
  if (got < 0) failed_ = true;
  if (got <= 0) return false;
  in_len_ += static_cast<size_t>(got);
  return true;
}

void TTextFileRead::Consume(size_t n) {
  in_pos_ += n;
  position_ += static_cast<int64_t>(n);
}

bool TTextFileRead::FlushOutput() {
  if (out_.empty()) return true;
  const bool ok = file_.WriteAll(out_);
  out_.clear();
  return ok;
}

void TTextFileRead::DropInput() {
  // Seeks back over read-ahead so a write lands right after what the script has read.
  if (Available() > 0) file_.Seek(position_);
  in_pos_ = in_len_ = 0;
}

bool TTextFileRead::NextLine(std::string* line) {
  line->clear();
  if (!is_open() || !readable_ || failed_) return false;
  // Pending output goes first so the read sees it at the right offset.
  FlushOutput();
  bool consumed = false;
  bool ended = false;
  // Text mode may drop a CR before the LF, so one more byte may be held.
  const size_t hold_limit = kMaxLineChars + (binary_ ? 0 : 1);
  while (!ended) {
    if (Available() == 0 && !Fill()) break;
    const char* start = InputData();
    const void* nl = std::memchr(start, '\n', Available());
    const size_t take =
        nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - start) : Available();
    line->append(start, take);
    ended = nl != nullptr;
    Consume(take + (ended ? 1 : 0));
    consumed = true;
    // Stops once past the limit so an endless line is not held whole; the check below then fails
    // it.
    if (line->size() > hold_limit) break;
  }
  size_t chars = line->size();
  // In text mode a CR ending the line does not count toward the limit.
  if (ended && !binary_ && chars > 0 && line->back() == '\r') --chars;
  // End of file with nothing read gives false; an overlong line also sets failed_.
  if (!consumed || failed_ || chars > kMaxLineChars) {
    if (chars > kMaxLineChars) failed_ = true;
    line->clear();
    return false;
  }
  // The line ends at its first CR: "ab\rcd\r" gives "ab".
  const size_t cr = line->find('\r');
  if (cr != std::string::npos) line->resize(cr);
  return true;
}

int32_t TTextFileRead::ReadLine(engine::TagVar& var) {
  std::string line;
  if (!NextLine(&line)) {
    var.AssignString("");
    return -1;
  }
  var.AssignString(line);
  return static_cast<int32_t>(line.size());
}

int32_t TTextFileRead::ReadLines(engine::TagVar& var) {
  std::string line;
  engine::TagVar key;
  int32_t n = 0;
  while (NextLine(&line)) {
    // Keys run 0, 1, 2; a null Element stops the read.
    key.SetInt(n);
    engine::TagVar* element = var.Element(key);
    if (element == nullptr) break;
    element->AssignString(line);
    ++n;
  }
  return n;
}

int32_t TTextFileRead::MapLines(engine::TagVar& var) {
  std::string line;
  engine::TagVar key;
  int32_t number = 1;
  // Each line's text maps to its number from 1, a repeated line keeping the later one; three lines
  // give a result of 4.
  while (NextLine(&line)) {
    key.SetBytes(line.data(), line.size());
    engine::TagVar* element = var.Element(key);
    if (element == nullptr) break;
    element->AssignInt(number);
    ++number;
  }
  return number;
}

int64_t TTextFileRead::Remaining() const {
  const std::optional<int64_t> size = file_.Size();
  // An unknown size gives 0, so ReadAll then reads nothing.
  return size ? std::max<int64_t>(*size - position_, 0) : 0;
}

std::string TTextFileRead::ReadUpTo(int64_t limit) {
  std::string out;
  if (limit <= 0) return out;
  out.reserve(static_cast<size_t>(limit));
  while (static_cast<int64_t>(out.size()) < limit) {
    if (Available() == 0 && !Fill()) break;
    const size_t want = static_cast<size_t>(limit - static_cast<int64_t>(out.size()));
    size_t piece = std::min(Available(), want);
    if (binary_) {
      out.append(InputData(), piece);
      Consume(piece);
      continue;
    }
    // A CR at the end of the piece needs the byte after it: a CR LF pair
    // gives one character, so it still fits.
    if (InputData()[piece - 1] == '\r') {
      // The next byte is buffered: a CR LF pair is taken whole.
      if (piece < Available()) {
        if (InputData()[piece] == '\n') ++piece;
      } else if (piece > 1) {
        // The CR is left to start the next round.
        --piece;  // the CR waits for the byte after it
      } else if (Fill()) {
        continue;
      }
    }
    // Only the bytes ReadTextMode reports as consumed advance the buffer and position_.
    Consume(platform::ReadTextMode(std::string_view(InputData(), piece), false, &out));
  }
  return out;
}

int32_t TTextFileRead::ReadBlock(int32_t count, engine::TagVar& var) {
  std::string bytes;
  if (is_open() && readable_ && !failed_) {
    FlushOutput();
    // Never more than the file can still give: a huge count on a small
    // file allocates only the file's rest.
    bytes = ReadUpTo(std::min<int64_t>(count, Remaining()));
  }
  var.AssignString(bytes);
  return static_cast<int32_t>(bytes.size());
}

int32_t TTextFileRead::ReadAll(engine::TagVar& var) {
  std::string bytes;
  if (is_open() && readable_ && !failed_) {
    FlushOutput();
    bytes = ReadUpTo(Remaining());
  }
  var.AssignString(bytes);
  return static_cast<int32_t>(bytes.size());
}

int32_t TTextFileRead::Seek(int32_t position) {
  // A closed file or a negative position returns it unchanged; otherwise both buffers are dropped,
  // yet position_ moves only when the seek works.
  if (!is_open() || position < 0) return position;
  FlushOutput();
  in_pos_ = in_len_ = 0;
  if (file_.Seek(position)) position_ = position;
  return position;
}

void TTextFileRead::WriteBytes(std::string_view bytes) {
  if (!is_open() || !writable_) return;
  DropInput();
  const size_t before = out_.size();
  if (binary_) {
    out_.append(bytes);
  } else {
    platform::AppendTextMode(bytes, &out_);
  }
  // Counts converted bytes, since text mode may write more than it was given.
  position_ += static_cast<int64_t>(out_.size() - before);
  if (out_.size() >= kTextFileBufferBytes) FlushOutput();
}

int32_t TTextFileRead::Write(const engine::TagVar& value) {
  if (value.kind == engine::kVarString) {
    WriteBytes(value.Bytes());
    return 0;
  }
  // Non-string values are flushed at once; strings wait for a full buffer, a read, a seek or the
  // destructor.
  WriteBytes(value.ToText());
  FlushOutput();
  return 0;
}

}  // namespace services
