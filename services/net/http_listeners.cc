/*
 * Keeps one process-wide map from port to listener, guarded by g_mu. AddHttpListener enters a
 * listener and installs ForgetListener as the close hook for kind kHttpListener, so a listener
 * leaving the socket table also leaves the map. AcceptHttpListener finds the entry by handle, then
 * polls and accepts under the same lock.
 */
#include "services/net/http_listeners.h"

#include <map>
#include <mutex>

#include "frame/tcp_socket.h"
#include "platform/mutex.h"
#include "services/net/socket_set.h"

namespace services {
namespace {

struct Listener {
  int32_t handle;
  int socket;
};

platform::Mutex g_mu;
// Allocated once and never deleted, so the map outlives every caller.
std::map<int, Listener>& Map() {
  static auto* map = new std::map<int, Listener> GUARDED_BY(g_mu);
  return *map;
}

// The entry of a handle; g_mu held.
std::map<int, Listener>::iterator FindHandle(int32_t handle) {
  auto& map = Map();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second.handle == handle) return it;
  }
  return map.end();
}

void ForgetListener(int32_t handle, int /*socket*/) {
  platform::MutexLock lock(g_mu);
  const auto it = FindHandle(handle);
  if (it != Map().end()) Map().erase(it);
}

}  // namespace

void AddHttpListener(int port, int32_t handle, int socket) {
  SetSocketCloseHook(SocketKind::kHttpListener, &ForgetListener);
  platform::MutexLock lock(g_mu);
  // A second listener on the same port overwrites the first, whose handle is then no longer found.
  Map()[port] = Listener{handle, socket};
}

int AcceptHttpListener(int32_t handle, std::string* address) {
  address->clear();
  platform::MutexLock lock(g_mu);
  const auto it = FindHandle(handle);
  if (it == Map().end()) return kNoListener;
  const int ready = frame::TcpCanRead(it->second.socket);
  if (ready == 0) return -1;
  if (ready < 0) return -2;
  char peer[frame::kTcpAddressRoom];
  const int socket = frame::TcpAcceptClient(it->second.socket, peer);
  // On failure address stays empty from the clear above.
  if (socket >= 0) address->assign(peer);
  return socket;
}

size_t HttpListenerCount() {
  platform::MutexLock lock(g_mu);
  return Map().size();
}

}  // namespace services
