// The descriptor reserve: scripts' sockets, files, folder walks and
// programs are refused while fewer than kDescriptorReserve descriptors
// remain, each with one log line; the process's own accepts are not.
#include "platform/descriptor_reserve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_search.h"
#include "platform/host_path.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "tests/platform/script_open_refusal.h"
#include "tests/test_support.h"

namespace platform {
namespace {

using testing_support::DescriptorSqueeze;
using testing_support::ScriptOpenCase;
using testing_support::TempDir;
using testing_support::WriteFile;

// Turns an open's result into a success flag. A negative descriptor means the open was refused.
// Any other descriptor is closed at once, so no case leaves a descriptor open that would throw off
// the squeeze's count for the next case.
bool CloseFd(int fd) {
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(DescriptorReserveTest, ScriptOpensAreRefusedWithinTheReserve) {
  TempDir dir;
  WriteFile(dir.File("a.txt"), "x");
  // Each case pairs a label, a kind word and a flag with an open that reports whether it
  // succeeded. The folder walk is the only case whose flag is false.
  const ScriptOpenCase cases[] = {
      {"tcp socket", "socket", true, [] { return CloseFd(NewTcpSocket()); }},
      {"udp socket", "socket", true, [] { return CloseFd(NewUdpSocket()); }},
      {"file descriptor", "file", true,
       [&] { return CloseFd(OpenHostFd(dir.File("a.txt"), O_RDONLY)); }},
      {"file stream", "file", true,
       [&] {
         // The stream is closed straight away, and success is judged only by the pointer being
         // non-null.
         FILE* f = OpenHostFile(dir.File("a.txt"), "rb");
         if (f != nullptr) std::fclose(f);
         return f != nullptr;
       }},
      {"folder walk", "folder", false, [&] { return !FindScriptFiles(dir.File("*.*")).empty(); }},
      {"program", "program", true,
       [] {
         // Success here needs both a started child and a Wait that ends with kEnded within the
         // 10000 limit.
         std::unique_ptr<ChildProcess> child = ChildProcess::Start("/bin/true");
         int code = -1;
         return child != nullptr &&
                child->Wait(10000, nullptr, &code) == ChildProcess::WaitEnd::kEnded;
       }},
  };
  for (const ScriptOpenCase& c : cases) testing_support::ExpectRefusedWithinTheReserve(c);
}

// A listener with one connection waiting on it.
class WaitingConnection : public ::testing::Test {
 protected:
  // Binding to port 0 lets the system choose a free port, and getsockname reads it back in network
  // order for Connect. The client connects before any accept, so every test starts with one
  // connection waiting in the listener's backlog of 4.
  void SetUp() override {
    listening_ = NewTcpSocket();
    ASSERT_GE(listening_, 0);
    ASSERT_EQ(BindTcpAny(listening_, 0), 0);
    ASSERT_EQ(ListenOn(listening_, 4), 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    client_ = Connect();
    ASSERT_GE(client_, 0);
  }
  void TearDown() override {
    CloseSocket(client_);
    CloseSocket(listening_);
  }
  int Connect() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the descriptor is closed and -1 is returned, which SetUp's ASSERT_GE then stops
    // on.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  // Whether the client's connection was closed by the other end.
  static bool SeesClose(int client) {
    char byte;
    // A peer's orderly close makes the socket readable and recv return 0. A byte of data would
    // give 1, and a timeout gives false.
    return WaitSocket(client, SocketEvent::kReadable, 5'000'000'000) == 1 &&
           ::recv(client, &byte, 1, 0) == 0;
  }
  // A zero timeout makes this a poll: 0 means the listener is not readable, so no connection is
  // queued.
  bool NothingWaits() { return WaitSocket(listening_, SocketEvent::kReadable, 0) == 0; }
  int Accept(SocketOwner owner) {
    std::string address;
    int port = 0;
    return AcceptTcp(listening_, &address, &port, owner);
  }

  int listening_ = -1;
  int client_ = -1;
  int port_ = 0;
};

// FillTo(kDescriptorReserve) leaves exactly the reserve free. A script's accept must then fail
// with EMFILE, and the queued connection must be closed, so the client reads end-of-file rather
// than waiting.
TEST_F(WaitingConnection, AScriptsAcceptIsRefusedWithinTheReserveAndClosed) {
  int accepted = 0;
  int error = 0;
  {
    DescriptorSqueeze squeeze;
    squeeze.FillTo(kDescriptorReserve);
    accepted = Accept(SocketOwner::kScript);
    // errno is read inside the block, before anything run at its end can overwrite it.
    error = errno;
  }
  EXPECT_EQ(accepted, -1);
  EXPECT_EQ(error, EMFILE);
  EXPECT_TRUE(SeesClose(client_));
}

// With the same squeeze as the refused script case, a kSystem accept must succeed by drawing on
// the reserve.
TEST_F(WaitingConnection, TheProcesssOwnAcceptTakesFromTheReserve) {
  int accepted = -1;
  {
    DescriptorSqueeze squeeze;
    squeeze.FillTo(kDescriptorReserve);
    accepted = Accept(SocketOwner::kSystem);
  }
  EXPECT_GE(accepted, 0);
  CloseSocket(accepted);
}

TEST_F(WaitingConnection, WithNoDescriptorLeftEachConnectionIsClosedNotLeftWaiting) {
  DescriptorSqueeze squeeze;
  // FillTo(0) leaves no descriptor at all, so even the process's own accept fails. The queued
  // connection must still be taken off the backlog and closed.
  squeeze.FillTo(0);
  const int first = Accept(SocketOwner::kSystem);
  const int error = errno;
  const bool first_waits = !NothingWaits();
  // Descriptors are released before the checks and before Connect, which needs one.
  squeeze.Release();
  EXPECT_EQ(first, -1);
  EXPECT_EQ(error, EMFILE);
  EXPECT_FALSE(first_waits);
  EXPECT_TRUE(SeesClose(client_));
  // The spare was taken back: a second connection fares the same.
  const int second = Connect();
  ASSERT_GE(second, 0);
  // Squeezing to zero again shows that the spare used to close the first connection was taken
  // back.
  squeeze.FillTo(0);
  const int again = Accept(SocketOwner::kSystem);
  const bool second_waits = !NothingWaits();
  squeeze.Release();
  EXPECT_EQ(again, -1);
  EXPECT_FALSE(second_waits);
  EXPECT_TRUE(SeesClose(second));
  ::close(second);
}

}  // namespace
}  // namespace platform
