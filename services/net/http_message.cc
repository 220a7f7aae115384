/*
 * Reads a body whose length the head gave, starting from the bytes that arrived with the head. It
 * also holds one exchange's socket either in a line's socket set, closed through the set by handle
 * and kind, or as a bare descriptor closed directly.
 */
#include "services/net/http_message.h"

#include "frame/log.h"
#include "platform/socket.h"
#include "services/net/http_limits.h"
#include "services/net/http_transfer.h"

namespace services {

SizedBody ReadSizedBody(int socket, std::string_view text, size_t head_length, int64_t length,
                        const TickDeadline& deadline, const char* who, std::string* head,
                        engine::TextBuffer* body) {
  std::string_view extra = text.substr(head_length);
  const size_t want = static_cast<size_t>(length);
  // Example: text of 130 bytes, head_length 100, length 20: extra is 30 bytes, the body is its
  // first 20, and the remaining 10 must hold a full "\r\n\r\n"-ended head or the message is
  // malformed.
  if (extra.size() > want) {
    const std::string_view after = extra.substr(want);
    const size_t end = after.find("\r\n\r\n");
    if (end == std::string_view::npos) {
      frame::LogAlwaysF("%s: %d bytes after the body", who, static_cast<int>(after.size()));
      return SizedBody::kMalformed;
    }
    head->append(after.substr(0, end + 4));
    extra = extra.substr(0, want);
  }
  body->clear();
  body->Reserve(want);
  body->Assign(extra);
  // Only the missing count is asked for: with 20 wanted and 12 already here, at most 8 more are
  // received before the deadline.
  if (body->size() < want) ReceiveUpTo(socket, body, want - body->size(), deadline);
  if (body->size() == want) return SizedBody::kWhole;
  frame::LogAlwaysF("%s: body short by %d of %d bytes", who, static_cast<int>(want - body->size()),
                    static_cast<int>(want));
  body->clear();
  return SizedBody::kShort;
}

void LogHeadNotEnded(const char* who) {
  frame::LogAlwaysF("%s: head not ended within %d bytes", who, static_cast<int>(kHttpHeadLimit));
}

ExchangeSocket::ExchangeSocket(SocketSet* set, int socket, SocketKind kind)
    : set_(set), socket_(socket), kind_(kind) {
  if (set_ == nullptr) return;
  // Close later needs handle_ to close through the set.
  handle_ = set_->Add(socket, kind);
  // Add closed the socket when no handle was free.
  if (handle_ < 0) socket_ = -1;
}

ExchangeSocket::ExchangeSocket(SocketSet* set, int socket, SocketKind kind, int32_t handle)
    : set_(set), socket_(socket), kind_(kind), handle_(handle) {}

ExchangeSocket::~ExchangeSocket() { Close(); }

// With socket_ at -1 the destructor's Close does nothing, so the set keeps the socket under the
// returned handle.
int32_t ExchangeSocket::Release() {
  socket_ = -1;
  return handle_;
}

// Setting socket_ to -1 afterwards makes a second Close, or the destructor after an explicit
// Close, a no-op.
void ExchangeSocket::Close() {
  if (socket_ < 0) return;
  if (set_ != nullptr) {
    set_->Close(handle_, kind_);
  } else {
    platform::CloseSocket(socket_);
  }
  socket_ = -1;
}

}  // namespace services
