/*
 * Drives a board's control socket from a test. Connect retries a Unix-socket connect until its
 * deadline and confirms it with PING. Each verb method joins its words with spaces and passes the
 * line to Request, which sends it and reads lines until one is not an event. Event lines read
 * along the way queue in events_, which NextEvent hands out before it reads more. Any send or read
 * failure goes through Fail, so later requests answer "not connected" until Connect runs again.
 */
#include "simboard/control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "simboard/control_request.h"

namespace simboard {
namespace {

// Pause between attempts to reach a socket that is not there yet.
constexpr int kConnectRetryMs = 10;
// Bytes taken per recv; a longer reply comes in over several passes of ReadLine.
constexpr size_t kReadChunkBytes = 4096;

using Clock = std::chrono::steady_clock;

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Whole milliseconds until the deadline, rounded up so that a wait never
// ends before it.
int LeftMs(Clock::time_point deadline) {
  // Rounding up turns 0.2 ms left into 1, so poll never gives up early; a deadline already passed
  // gives 0, a poll that returns at once.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// One attempt; the connected descriptor or -1.
int TryConnect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the closing zero, which the zeroed address supplies; a bad path fails
  // every attempt until the deadline.
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Each failure closes the descriptor, so every retry starts with a fresh socket.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool IsEvent(std::string_view line) { return line.starts_with(kEventPrefix); }

std::string Words(std::initializer_list<std::string_view> words) {
  std::string line;
  for (std::string_view w : words) {
    if (!line.empty()) line += ' ';
    line.append(w);
  }
  return line;
}

}  // namespace

ControlClient::~ControlClient() { Close(); }

bool ControlClient::Connect(const std::string& path, int timeout_ms) {
  Close();
  const Clock::time_point deadline = After(timeout_ms);
  for (;;) {
    fd_ = TryConnect(path);
    // The board counts a connection's events from when it took the
    // connection in, not from connect(): a first request answered means it
    // has, so no event of the test's own doing is missed.
    if (fd_ >= 0) return Request("PING", std::max(LeftMs(deadline), 1)) == "OK";
    if (Clock::now() >= deadline) return false;
    // poll with no descriptors only sleeps; min keeps the last pause inside the deadline, so 4 ms
    // left sleeps 4 ms, not 10.
    poll(nullptr, 0, std::min(kConnectRetryMs, LeftMs(deadline)));
  }
}

void ControlClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // A partial line from a closed connection must not prefix the replies of the next one.
  received_.clear();
}

std::string ControlClient::Request(std::string_view line, int timeout_ms) {
  if (fd_ < 0) return Fail("not connected");
  const Clock::time_point deadline = After(timeout_ms);
  std::string why;
  std::string message(line);
  message += '\n';
  if (!WriteAll(message, deadline, why)) return Fail(why);
  std::string reply;
  for (;;) {
    if (!ReadLine(deadline, reply, why)) return Fail(why);
    // Events can arrive between sending and the reply; they are kept for NextEvent, and reading
    // goes on until a line that is not an event.
    if (!IsEvent(reply)) return reply;
    events_.push_back(std::move(reply));
  }
}

std::string ControlClient::Call(std::string_view addr, std::string_view calling,
                                std::string_view called) {
  return Request(Words({"CALL", addr, calling, called}));
}
std::string ControlClient::Hangup(std::string_view addr) {
  return Request(Words({"HANGUP", addr}));
}
std::string ControlClient::Answer(std::string_view addr) {
  return Request(Words({"ANSWER", addr}));
}
std::string ControlClient::Reject(std::string_view addr, int32_t progress) {
  return Request(Words({"REJECT", addr, std::to_string(progress)}));
}
std::string ControlClient::Block(std::string_view addr) { return Request(Words({"BLOCK", addr})); }
std::string ControlClient::Unblock(std::string_view addr) {
  return Request(Words({"UNBLOCK", addr}));
}
std::string ControlClient::Lift(std::string_view addr) { return Request(Words({"LIFT", addr})); }
std::string ControlClient::Drop(std::string_view addr) { return Request(Words({"DROP", addr})); }
std::string ControlClient::Keys(std::string_view addr, std::string_view digits, int32_t gap_ms) {
  // A negative gap sends no gap word, so the server uses its default.
  if (gap_ms < 0) return Request(Words({"KEYS", addr, digits}));
  return Request(Words({"KEYS", addr, digits, std::to_string(gap_ms)}));
}
std::string ControlClient::Inject(std::string_view addr, std::string_view file) {
  return Request(Words({"INJECT", addr, file}));
}
std::string ControlClient::CaptureStart(std::string_view addr, std::string_view file) {
  return Request(Words({"CAPTURE", addr, "START", file}));
}
std::string ControlClient::CaptureStop(std::string_view addr) {
  return Request(Words({"CAPTURE", addr, "STOP"}));
}

std::optional<std::map<std::string, std::string>> ControlClient::State(std::string_view addr) {
  std::string reply = Request(Words({"STATE", addr}));
  // Only kReplyOk alone, or kReplyOk followed by a space, is a state reply; error replies give
  // nullopt.
  if (reply != kReplyOk && !reply.starts_with(std::string(kReplyOk) + " ")) return std::nullopt;
  std::map<std::string, std::string> fields;
  size_t i = kReplyOk.size();
  while (i < reply.size()) {
    size_t start = reply.find_first_not_of(' ', i);
    if (start == std::string::npos) break;
    // A field runs to the next space or to the end: "a=1 b" maps a to "1" and b to an empty value,
    // and a repeated key keeps its last value.
    size_t end = std::min(reply.find(' ', start), reply.size());
    std::string_view field = std::string_view(reply).substr(start, end - start);
    size_t eq = field.find('=');
    fields[std::string(field.substr(0, eq))] =
        eq == std::string_view::npos ? std::string() : std::string(field.substr(eq + 1));
    i = end;
  }
  return fields;
}

std::optional<std::string> ControlClient::Wait(std::string_view type, std::string_view addr,
                                               int timeout_ms) {
  // The server cuts longer waits to its limit; the reply comes by then.
  const int wait_ms = std::clamp(timeout_ms, 0, kControlMaxWaitMs);
  // The caller's own timeout is sent, while the local read waits the clamped time plus
  // kReplyTimeoutMs, so a huge timeout waits only kControlMaxWaitMs plus that margin.
  std::string reply =
      Request(Words({"WAIT", type, addr, std::to_string(timeout_ms)}), wait_ms + kReplyTimeoutMs);
  const std::string ok_event = std::string(kReplyOk) + " " + std::string(kEventPrefix);
  if (!reply.starts_with(ok_event)) return std::nullopt;
  // Drops kReplyOk and its space, leaving the event line itself.
  return reply.substr(kReplyOk.size() + 1);
}

bool ControlClient::Events() { return Request("EVENTS") == kReplyOk; }

std::optional<std::string> ControlClient::NextEvent(int timeout_ms) {
  const Clock::time_point deadline = After(timeout_ms);
  std::string line;
  std::string why;
  // Events queued by earlier requests come out before the socket is read.
  while (events_.empty()) {
    if (fd_ < 0 || !ReadLine(deadline, line, why)) return std::nullopt;
    // A reply line outside a request has no one to go to.
    if (IsEvent(line)) events_.push_back(std::move(line));
  }
  std::string next = std::move(events_.front());
  events_.pop_front();
  return next;
}

bool ControlClient::ReadLine(Deadline deadline, std::string& line, std::string& why) {
  for (;;) {
    size_t end = received_.find('\n');
    if (end != std::string::npos) {
      line = received_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      received_.erase(0, end + 1);
      return true;
    }
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, LeftMs(deadline));
    // After a signal, poll starts again with the time still left.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      why = "no reply in time";
      return false;
    }
    char chunk[kReadChunkBytes];
    // MSG_DONTWAIT stops a spurious wakeup from blocking past the deadline; EAGAIN goes back to
    // poll.
    ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      why = "connection closed";
      return false;
    }
    received_.append(chunk, static_cast<size_t>(n));
  }
}

bool ControlClient::WriteAll(std::string_view bytes, Deadline deadline, std::string& why) {
  while (!bytes.empty()) {
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    // EAGAIN, EINTR or a zero-byte send falls through to wait for room.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      why = "connection closed";
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, LeftMs(deadline)) == 0) {
      why = "cannot send in time";
      return false;
    }
  }
  return true;
}

std::string ControlClient::Fail(const std::string& why) {
  // Closing also drops any half-read reply, so a late answer to a timed-out request is never taken
  // as the reply to the next one.
  Close();
  return std::string(kReplyErrPrefix) + "client: " + why;
}

}  // namespace simboard
