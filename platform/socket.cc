/*
 * Wraps the POSIX calls the program needs for IPv4 TCP and UDP sockets: creating, binding,
 * listening, accepting, connecting, waiting and moving bytes. Every transfer goes through Repeat,
 * which retries calls a signal interrupted and turns would-block errors into kSocketWouldBlock;
 * the blocking variants then pass that through AsBlocking as -1, while the NoWait variants hand it
 * to the caller. Connecting takes three calls in order: StartConnect, a WaitSocket for
 * writability, then ConnectSucceeded. Waits use ppoll with a nanosecond limit, and an interrupted
 * wait reads as a timeout.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/descriptor_reserve.h"

namespace platform {
namespace {

constexpr int64_t kNanosPerSecond = 1000 * 1000 * 1000;

// The address is stored as given, already in network order; only the port is converted, after a
// cast to 16 bits.
sockaddr_in MakeAddress(uint32_t network_order, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = network_order;
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// The dotted text of an IPv4 socket address, "" for another family.
std::string DottedText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN];
  if (address.sin_family != AF_INET) return "";
  if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) return "";
  return text;
}

// A transfer call repeated while interrupted; a transfer that would block
// becomes kSocketWouldBlock.
template <typename Transfer>
long Repeat(Transfer transfer) {
  ssize_t n;
  do {
    n = transfer();
  } while (n < 0 && errno == EINTR);
  // The test sits after the loop, so errno is that of the last attempt.
  if (n < 0 && WouldBlock(errno)) return kSocketWouldBlock;
  return static_cast<long>(n);
}

// A blocking transfer never reports kSocketWouldBlock as such: it is an
// error of a socket left non-blocking, as the OS reports it.
long AsBlocking(long n) { return n == kSocketWouldBlock ? -1 : n; }

// Any event other than kReadable asks for writability.
short WantedBy(SocketEvent event) { return event == SocketEvent::kReadable ? POLLIN : POLLOUT; }

// ppoll over the sockets for at most wait_nanos: its result, with an
// interrupted wait as 0.
int PollFor(pollfd* sockets, nfds_t count, int64_t wait_nanos) {
  // ppoll wants seconds plus nanoseconds: 2,500,000,000 ns splits into 2 s and 500,000,000 ns.
  const timespec wait{static_cast<time_t>(wait_nanos / kNanosPerSecond),
                      static_cast<long>(wait_nanos % kNanosPerSecond)};
  const int n = ppoll(sockets, count, &wait, nullptr);
  // An interrupted wait returns 0, so callers cannot tell it from a timeout.
  if (n < 0) return errno == EINTR ? 0 : -1;
  return n;
}

}  // namespace

int NewTcpSocket() {
  return KeepForScript(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP),
                       ScriptOpen::kSocket);
}

void CloseSocket(int socket) {
  if (socket >= 0) ::close(socket);
}

void ShutdownSocket(int socket) { ::shutdown(socket, SHUT_RDWR); }

bool ReceiveWaits(int socket) {
  const int flags = ::fcntl(socket, F_GETFL);
  int listening = 0;
  socklen_t size = sizeof listening;
  if (::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0) listening = 0;
  // A receive can wait only on a socket without O_NONBLOCK that is not listening; a failed F_GETFL
  // gives false, and a failed getsockopt counts as not listening.
  return flags != -1 && (flags & O_NONBLOCK) == 0 && listening == 0;
}

bool ParseIpv4(const std::string& text, Ipv4Address* address) {
  in_addr parsed{};
  if (inet_aton(text.c_str(), &parsed) == 0) return false;
  address->network_order = parsed.s_addr;
  return true;
}

bool LookUpIpv4(const std::string& name, Ipv4Address* address, std::string* canonical) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* answer = nullptr;
  // Only the first answer is used.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr) return false;
  address->network_order = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr.s_addr;
  if (canonical != nullptr) {
    *canonical = answer->ai_canonname != nullptr ? answer->ai_canonname : name;
  }
  // The list is freed only after the canonical name is copied, since ai_canonname points into it.
  freeaddrinfo(answer);
  return true;
}

void StartConnect(int socket, Ipv4Address address, int port) {
  const int flags = fcntl(socket, F_GETFL);
  // If F_GETFL fails, O_NONBLOCK becomes the only flag. The connect result is ignored because a
  // non-blocking connect normally reports EINPROGRESS; its outcome is learned through WaitSocket
  // and ConnectSucceeded.
  fcntl(socket, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
  const sockaddr_in to = MakeAddress(address.network_order, port);
  (void)::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool ConnectSucceeded(int socket) {
  int error = 0;
  socklen_t len = sizeof error;
  // SO_ERROR holds the pending connect error; getpeername also fails while the socket is not
  // connected yet.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return false;
  sockaddr_in peer{};
  socklen_t peer_len = sizeof peer;
  return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0;
}

int WaitSocket(int socket, SocketEvent event, int64_t wait_nanos) {
  if (socket < 0) return -1;
  const short wanted = WantedBy(event);
  pollfd p{socket, wanted, 0};
  const int n = PollFor(&p, 1, wait_nanos);
  // 0 is a timeout or interruption, -1 a failed poll.
  if (n <= 0) return n;
  // POLLNVAL means the descriptor is not open.
  if ((p.revents & POLLNVAL) != 0) return -1;
  // Errors and hang-ups count as ready, so the caller's next call reports them instead of waiting
  // again.
  return (p.revents & (wanted | POLLERR | POLLHUP)) != 0 ? 1 : 0;
}

int WaitAnySocket(const int* sockets, size_t count, SocketEvent event, int64_t wait_nanos) {
  std::vector<pollfd> polled(count);
  for (size_t i = 0; i < count; ++i) polled[i] = pollfd{sockets[i], WantedBy(event), 0};
  // Only the number of ready sockets is returned; which ones were ready is dropped with polled.
  return PollFor(polled.data(), polled.size(), wait_nanos);
}

bool MakeWakePair(int* wait_end, int* wake_end) {
  int ends[2];
  // Both ends are non-blocking, so a wake write never stalls and the waiting end can be drained.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return false;
  *wait_end = ends[0];
  *wake_end = ends[1];
  return true;
}

int BindTcpAny(int socket, int port) {
  const int on = 1;
  // SO_REUSEADDR allows rebinding a port whose earlier connections linger in TIME_WAIT; a failure
  // to set it is ignored.
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = MakeAddress(htonl(INADDR_ANY), port);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0
                                                                                          : errno;
}

int ListenOn(int socket, int backlog) {
  if (::listen(socket, backlog) != 0) return errno;
  // Reached only after listen succeeded.
  HoldSpareDescriptor();
  return 0;
}

int AcceptTcp(int listening, std::string* address, int* port, SocketOwner owner) {
  // A poll that saw a connection does not keep it for the caller: another
  // thread may take it first, so accept itself must never wait.
  const int flags = fcntl(listening, F_GETFL);
  // The listener stays non-blocking from here on.
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(listening, F_SETFL, flags | O_NONBLOCK);
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  // Without SOCK_NONBLOCK the new socket blocks (Linux does not pass the
  // listener's O_NONBLOCK on).
  int s = AcceptOrShed(listening, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC, nullptr);
  if (owner == SocketOwner::kScript) s = KeepForScript(s, ScriptOpen::kSocket);
  // The outputs are reset before the failure test, so a failed accept leaves "" and 0.
  address->clear();
  *port = 0;
  if (s < 0) return -1;
  *address = DottedText(peer);
  // The port is set only when the peer gave dotted text.
  if (!address->empty()) *port = ntohs(peer.sin_port);
  return s;
}

std::string SocketPeerAddress(int socket) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return "";
  return DottedText(peer);
}

long ReceiveSome(int socket, char* buffer, size_t size) {
  // A result of 0 means the peer closed the connection.
  return AsBlocking(Repeat([&] { return ::recv(socket, buffer, size, 0); }));
}

long SendSome(int socket, const char* bytes, size_t size) {
  // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE rather than raise SIGPIPE.
  return AsBlocking(Repeat([&] { return ::send(socket, bytes, size, MSG_NOSIGNAL); }));
}

long ReceiveNoWait(int socket, char* buffer, size_t size) {
  // MSG_DONTWAIT keeps this one call from waiting whatever the socket's flags.
  return Repeat([&] { return ::recv(socket, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL); });
}

long SendNoWait(int socket, const char* bytes, size_t size) {
  return Repeat([&] { return ::send(socket, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL); });
}

int NewUdpSocket() {
  return KeepForScript(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP),
                       ScriptOpen::kSocket);
}

int BindUdpAny(int socket, int port) {
  const sockaddr_in address = MakeAddress(htonl(INADDR_ANY), port);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0
                                                                                          : errno;
}

int SetReceiveBuffer(int socket, int bytes) {
  return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : errno;
}

long SendDatagram(int socket, Ipv4Address address, int port, const char* bytes, size_t size) {
  const sockaddr_in to = MakeAddress(address.network_order, port);
  return AsBlocking(Repeat([&] {
    return ::sendto(socket, bytes, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to);
  }));
}

long ReceiveDatagram(int socket, char* buffer, size_t size, std::string* address, int* port) {
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const long n = AsBlocking(Repeat([&] {
    len = sizeof from;
    // len is reset on each try because recvfrom overwrites it. With MSG_TRUNC on a datagram
    // socket, Linux returns the datagram's full length, so n above size means the buffer cut it
    // short.
    return ::recvfrom(socket, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
  }));
  // On zero or failure, address and port keep their earlier values.
  if (n > 0) {
    *address = DottedText(from);
    *port = address->empty() ? 0 : ntohs(from.sin_port);
  }
  return n;
}

}  // namespace platform
