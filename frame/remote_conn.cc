/*
 * Owns one monitor client's socket, which the destructor closes, and the builder that turns the
 * monitor table into that client's updates. TakeRequest reads a request without blocking;
 * SendUpdate builds the next update and writes all of it within kSendLimitMs. Any socket failure
 * clears alive_, after which both calls return false at once; Shutdown does the same from another
 * thread.
 */
#include "frame/remote_conn.h"

#include <algorithm>

#include "frame/tcp_socket.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace frame {
namespace {

constexpr int64_t kNanosPerMs = 1000 * 1000;

}  // namespace

TagRemoteConn::TagRemoteConn(int socket, std::string address, const TagMonitor& monitor,
                             int32_t line_count)
    : socket_(socket), address_(std::move(address)), builder_(monitor, line_count) {}

TagRemoteConn::~TagRemoteConn() { platform::CloseSocket(socket_); }

bool TagRemoteConn::TakeRequest() {
  if (!alive()) return false;
  // A negative result is a socket error and ends the client; zero means no request is waiting.
  int readable = TcpCanRead(socket_);
  if (readable < 0) {
    alive_.store(false, std::memory_order_relaxed);
    return false;
  }
  if (readable == 0) return false;
  char request[kRequestBytes];
  // Reads at most one request; only a read of exactly kRequestBytes counts as a request.
  const long got = platform::ReceiveNoWait(socket_, request, sizeof request);
  if (got == platform::kSocketWouldBlock) return false;
  // Zero bytes means the peer closed the connection.
  if (got <= 0) {
    alive_.store(false, std::memory_order_relaxed);
    return false;
  }
  return static_cast<size_t>(got) == kRequestBytes;
}

bool TagRemoteConn::SendUpdate(std::string_view summary, const std::atomic<bool>* stop) {
  if (!alive()) return false;
  const std::string update = builder_.Next(summary);
  // A failed or too slow send ends the client rather than being retried.
  if (!SendAll(update, stop)) alive_.store(false, std::memory_order_relaxed);
  return alive();
}

bool TagRemoteConn::SendAll(std::string_view bytes, const std::atomic<bool>* stop) {
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCount();
  while (!bytes.empty()) {
    const long sent = platform::SendNoWait(socket_, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent != platform::kSocketWouldBlock) return false;
    // The send buffer is full: wait for room, a slice at a time.
    const uint32_t spent = clock.TickCount() - start;
    if (spent >= kSendLimitMs) return false;
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    // Waits one slice, but never past the budget left: with only 20 ms of kSendLimitMs left, the
    // wait is 20 ms.
    const uint32_t wait = std::min(kSendSliceMs, kSendLimitMs - spent);
    // The wait is converted to nanoseconds in 64 bits.
    if (platform::WaitSocket(socket_, platform::SocketEvent::kWritable,
                             int64_t{wait} * kNanosPerMs) < 0) {
      return false;
    }
  }
  return true;
}

void TagRemoteConn::Shutdown() {
  alive_.store(false, std::memory_order_relaxed);
  // The descriptor itself stays open until the destructor closes it.
  platform::ShutdownSocket(socket_);
}

}  // namespace frame
