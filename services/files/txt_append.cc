/*
 * Appends records to files through one process-wide table of open streams, keyed by file name.
 * Append finds or creates a record under the map lock and copies its shared pointer there. It then
 * formats and writes outside the map lock, holding only the record's lock, drops its copy and runs
 * the idle scan. RecordText builds the optional time and line prefix. AppendTextMode turns each LF
 * into CR LF before a single WriteAll. Close and CloseIdle take records out of the map under its
 * lock and let the files close after the lock is released.
 */
#include "services/files/txt_append.h"

#include <cstdio>
#include <vector>

#include "engine/script/arguments.h"
#include "engine/statement_args.h"
#include "engine/statement_context.h"
#include "platform/clock.h"
#include "platform/text_mode.h"

namespace services {

using engine::ArgInt;
using engine::ArgsStatement;
using engine::ArgText;
using engine::BuildStatement;
using engine::StatementBuild;

namespace {

// The mode from which the prefix carries the time, and the line number.
constexpr int32_t kTimeModeFrom = 2;
constexpr int32_t kLineModeFrom = 3;

// Sets write, create and append; every other field keeps FileOpenMode's default.
platform::FileOpenMode AppendMode() {
  platform::FileOpenMode mode;
  mode.write = mode.create = mode.append = true;
  return mode;
}

// The bytes of one record, before the line-end translation.
std::string RecordText(int32_t line, std::string_view text, int32_t mode) {
  // For example, mode 0 gives only the text, mode 1 or -5 the text and '\n', mode 2 the time
  // prefix, the text and '\n', and mode 3 the time and line prefix, the text and '\n'.
  std::string record;
  if (mode >= kTimeModeFrom) {
    const platform::WallTime t = platform::GetClock().Now();
    char prefix[96];
    const int n =
        mode >= kLineModeFrom
            ? std::snprintf(prefix, sizeof prefix,
                            "%d-%02d-%02d %02d:%02d:%02d.%03d [%d]: ", t.year, t.month, t.day,
                            t.hour, t.minute, t.second, t.millis, line)
            : std::snprintf(prefix, sizeof prefix, "%d-%02d-%02d %02d:%02d:%02d.%03d : ", t.year,
                            t.month, t.day, t.hour, t.minute, t.second, t.millis);
    record.append(prefix, static_cast<size_t>(n));
  }
  record.append(text);
  // Any nonzero mode ends the record with a line end, negative modes included.
  if (mode != 0) record.push_back('\n');
  return record;
}

}  // namespace

// A file that fails to open still yields a record, and its writes give -1. lastUse_ starts at
// creation, so a record that is never written still ages toward the idle close.
TTxtRec::TTxtRec(std::string_view path)
    : file_(platform::FileHandle::Open(path, AppendMode())),
      lastUse_(platform::GetClock().TickCount()) {}

int32_t TTxtRec::Write(int32_t line, std::string_view text, int32_t mode) {
  std::string bytes;
  // The text-mode conversion runs before the lock is taken, so the lock covers only the write
  // itself.
  platform::AppendTextMode(RecordText(line, text, mode), &bytes);
  platform::MutexLock lock(mu_);
  if (!file_.is_open() || !file_.WriteAll(bytes)) return -1;
  // Only a successful write refreshes the tick, so a record whose writes fail ages and is closed
  // by a later scan.
  lastUse_ = platform::GetClock().TickCount();
  return 0;
}

void TTxtRec::Close() {
  // Taking the record's lock keeps the close from landing in the middle of a Write on another
  // thread.
  platform::MutexLock lock(mu_);
  file_.Close();
}

uint32_t TTxtRec::last_use() const {
  platform::MutexLock lock(mu_);
  return lastUse_;
}

int32_t TTxtAppend::Append(std::string_view file, int32_t line, std::string_view text,
                           int32_t mode) {
  std::shared_ptr<TTxtRec> rec;
  {
    platform::MutexLock lock(mu_);
    // The transparent comparator lets the string_view be looked up directly, and the name is
    // copied only when a record is inserted.
    auto it = records_.find(file);
    if (it == records_.end()) {
      it = records_.emplace(std::string(file), std::make_shared<TTxtRec>(file)).first;
    }
    rec = it->second;
  }
  const int32_t written = rec->Write(line, text, mode);
  // The copy is released before the scan so the appender's own reference does not mark the record
  // as held.
  rec.reset();
  CloseIdle();
  return written;
}

int32_t TTxtAppend::Close(std::string_view file) {
  std::shared_ptr<TTxtRec> closed;  // closes after the lock, when no writer holds it
  platform::MutexLock lock(mu_);
  const auto it = records_.find(file);
  // An unknown name changes nothing and gives -1.
  if (it == records_.end()) return -1;
  closed = std::move(it->second);
  records_.erase(it);
  return 0;
}

int32_t TTxtAppend::CloseIdle() {
  // The idle time is unsigned subtraction, so it holds across the tick's wrap. For example, a last
  // use of 0xFFFFFF00 and a now of 0x100 give 0x200, which is 512 ms.
  const uint32_t now = platform::GetClock().TickCount();
  std::vector<std::shared_ptr<TTxtRec>> closed;
  {
    platform::MutexLock lock(mu_);
    for (auto it = records_.begin(); it != records_.end();) {
      // Under mu_ the map's own pointer counts 1, so any higher count is an Append's copy still in
      // use.
      const bool held = it->second.use_count() > 1;
      if (!held && now - it->second->last_use() >= kIdleCloseMs) {
        closed.push_back(std::move(it->second));
        it = records_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Files are closed after the map lock is released, and each Close takes only its record's lock.
  for (const std::shared_ptr<TTxtRec>& rec : closed) rec->Close();
  return static_cast<int32_t>(closed.size());
}

size_t TTxtAppend::size() const {
  platform::MutexLock lock(mu_);
  return records_.size();
}

TTxtAppend& TextAppender() {
  // A function-local static is initialized once even when several threads call at the same time.
  static TTxtAppend* appender = new TTxtAppend();  // lives until the process ends
  return *appender;
}

namespace {

// "TextFileAppend(" (file name as text, value as its text form, mode as an
// integer).
class TagTextFileAppend : public ArgsStatement {
 public:
  explicit TagTextFileAppend(const StatementBuild& b) : ArgsStatement(b) {}
  int32_t Execute() override {
    // The script's current line number is used for the mode-3 prefix, or 0 when there is no
    // compiling script.
    const int32_t line = Compiling() != nullptr ? engine::LineNumber(*Compiling()) : 0;
    // Argument 1 goes through ToText, so a value of any type is appended as its text form.
    return TextAppender().Append(ArgText(Argument(0)), line, Argument(1).ToText(),
                                 ArgInt(Argument(2)));
  }
};

// "TextFileClose(" (file name as text).
class TagTextFileClose : public ArgsStatement {
 public:
  explicit TagTextFileClose(const StatementBuild& b) : ArgsStatement(b) {}
  int32_t Execute() override { return TextAppender().Close(ArgText(Argument(0))); }
};

}  // namespace

// No store factory is registered here because the appender belongs to the process, not to a
// script.
void RegisterTextAppendStatements() {
  engine::StatementRegistry& r = engine::Statements();
  r.Register("TextFileAppend(", &BuildStatement<TagTextFileAppend>);
  r.Register("TextFileClose(", &BuildStatement<TagTextFileClose>);
}

}  // namespace services
