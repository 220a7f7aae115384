/*
 * A line's view of the process-wide socket table: each member forwards to the table functions with
 * this set as owner, so handles, leases and closing stay in the table while the set only marks
 * which sockets belong to its line. Add is the one place that checks the line's stop, and the
 * destructor closes whatever the line still owns.
 */
#include "services/net/socket_set.h"

#include "engine/statement_context.h"
#include "frame/tcp_socket.h"
#include "platform/socket.h"

namespace services {

SocketSet::SocketSet(const engine::TagTelBasic& script) : script_(script) {}

SocketSet::~SocketSet() { CloseAll(); }

int32_t SocketSet::Add(int socket, SocketKind kind) {
  const int32_t handle = EnterSocket(socket, kind, this);
  if (handle == kNoSocketHandle) return -1;
  // A stop raised before the socket joined: OnStop has not seen it.
  if (engine::QuitRequested(script_)) {
    // The lease can be null if another line already closed the handle.
    if (const SocketLease lease = LeaseSocket(handle, kind)) {
      platform::ShutdownSocket(lease->socket());
    }
  }
  return handle;
}

SocketLease SocketSet::Lease(int32_t handle, SocketKind kind) const {
  return LeaseSocket(handle, kind);
}

int SocketSet::Find(int32_t handle, SocketKind kind) const {
  const SocketLease lease = LeaseSocket(handle, kind);
  return lease != nullptr ? lease->socket() : -1;
}

bool SocketSet::Close(int32_t handle, SocketKind kind) { return RemoveSocket(handle, kind); }

void SocketSet::CloseAll() { RemoveSocketsOf(this, nullptr); }

void SocketSet::CloseAllOf(SocketKind kind) { RemoveSocketsOf(this, &kind); }

size_t SocketSet::size() const { return SocketCountOf(this); }

void SocketSet::OnStop() { VisitSocketsOf(this, &platform::ShutdownSocket); }

bool WaitReadableOrStop(engine::TagTelBasic* script, const OpenSocket& socket) {
  // The line's own sockets need no poll because OnStop shuts them down, which ends a blocked
  // receive.
  if (socket.owner() == SocketSetOf(script) || !platform::ReceiveWaits(socket.socket())) {
    return true;
  }
  constexpr int64_t kPollNanos = int64_t{kStopPollMs} * 1000000;
  // Each wait lasts at most kStopPollMs (100 ms, so 100,000,000 ns), which means this line's stop
  // is noticed within that time.
  while (!engine::LineStopping(*script)) {
    if (platform::WaitSocket(socket.socket(), platform::SocketEvent::kReadable, kPollNanos) != 0) {
      return true;
    }
  }
  return false;
}

SocketSet* SocketSetOf(engine::TagTelBasic* script) {
  return dynamic_cast<SocketSet*>(engine::ActingStore(script, engine::StoreSlot::kSockets));
}

std::unique_ptr<engine::ScriptStore> NewSocketSet(engine::TagTelBasic& script) {
  frame::TcpStartup();
  return std::make_unique<SocketSet>(script);
}

}  // namespace services
