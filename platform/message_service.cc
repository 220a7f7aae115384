#include "platform/message_service.h"

#include <atomic>
#include <cstdio>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/repeat_filter.h"

namespace platform {
namespace {

std::atomic<MessageService*>& InstalledService() {
  static ConsoleMessageService console;
  static std::atomic<MessageService*> service{&console};
  return service;
}

Mutex& HookMutex() {
  static Mutex mu;
  return mu;
}

std::function<void(std::string_view)>& Hook() REQUIRES(HookMutex()) {
  static std::function<void(std::string_view)> hook;
  return hook;
}

// The lines written to stderr, and what of them is counted. Never
// destroyed: the console service's destructor writes the counts at exit,
// after other statics may have gone.
Mutex& StderrMutex() {
  static Mutex* mu = new Mutex;
  return *mu;
}

RepeatFilter& StderrRepeats() REQUIRES(StderrMutex()) {
  static RepeatFilter* filter = new RepeatFilter;
  return *filter;
}

// The filter holds the lines as written (UTF-8), so that the counts at
// exit need no conversion.
void WriteStderr(std::string_view utf8_line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(utf8_line.size()), utf8_line.data());
}

void WriteStderrCount(std::string_view utf8_line, uint32_t count) {
  WriteStderr(RepeatFilter::CountLine(utf8_line, count));
}

// The console form of a line: a line break of a box ("\r" alone) is a
// space, since a terminal would go back to the line's start and write the
// rest over it. (No GBK trail byte is a carriage return.)
std::string ConsoleText(std::string_view gbk) {
  std::string text(gbk);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) text[i] = ' ';
  }
  return GbkToUtf8(text);
}

}  // namespace

ConsoleMessageService::~ConsoleMessageService() { FlushRepeatedMessages(true); }

void ConsoleMessageService::Show(const Message& message) {
  TellOperator(message.caption + ": " + message.text);
}

void ConsoleMessageService::OpenDocument(std::string_view path) {
  MutexLock lock(HookMutex());
  if (Hook()) Hook()(std::string("open: ") + std::string(path));
}

void RecordingMessageService::OpenDocument(std::string_view path) {
  MutexLock lock(mu_);
  documents_.emplace_back(path);
}

std::vector<std::string> RecordingMessageService::documents() const {
  MutexLock lock(mu_);
  return documents_;
}

void RecordingMessageService::Show(const Message& message) {
  MutexLock lock(mu_);
  messages_.push_back(message);
}

std::vector<Message> RecordingMessageService::messages() const {
  MutexLock lock(mu_);
  return messages_;
}

void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) {
  InstalledService()
      .load(std::memory_order_acquire)
      ->Show(Message{std::string(text), std::string(caption), icon});
}

void OpenDocument(std::string_view path) {
  InstalledService().load(std::memory_order_acquire)->OpenDocument(path);
}

void SetMessageLogHook(std::function<void(std::string_view)> hook) {
  MutexLock lock(HookMutex());
  Hook() = std::move(hook);
}

void WriteLogLine(std::string_view line) {
  MutexLock lock(HookMutex());
  if (Hook()) Hook()(line);
}

void TellOperator(std::string_view line) {
  WriteLogLine(line);
  const std::string utf8 = ConsoleText(line);
  MutexLock lock(StderrMutex());
  if (StderrRepeats().Take(utf8, GetClock().TickCount(), WriteStderrCount)) WriteStderr(utf8);
  std::fflush(stderr);
}

void FlushRepeatedMessages(bool all) {
  MutexLock lock(StderrMutex());
  if (all) {
    StderrRepeats().TakeAll(WriteStderrCount);
  } else {
    StderrRepeats().TakeDue(GetClock().TickCount(), WriteStderrCount);
  }
  std::fflush(stderr);
}

ScopedMessageService::ScopedMessageService(MessageService* service)
    : previous_(InstalledService().exchange(service, std::memory_order_acq_rel)) {}

ScopedMessageService::~ScopedMessageService() {
  InstalledService().store(previous_, std::memory_order_release);
}

}  // namespace platform
