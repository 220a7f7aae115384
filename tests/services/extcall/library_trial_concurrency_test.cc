// Trial loads beside the rest of the process: a line's trial holds no lock
// of the process (the loader's, the table of libraries') and none of its
// descriptors, so other lines load and free libraries, open database
// connections and close sockets while it runs as if none ran.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "platform/shared_library.h"
#include "platform/socket.h"
#include "services/db/odbc_connection.h"
#include "services/extcall/dll_libraries.h"
#include "services/extcall/dll_store.h"
#include "tests/services/extcall/extcall_lines.h"
#include "tests/test_support.h"

namespace services_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using services::TagGlobalDlls;
using services::TagVtDll;

// The bound of the trials here: long enough for what the other lines do
// during a trial that hangs, under a loaded sanitizer build.
constexpr uint32_t kTrialMs = 1500;
// What another line's load, free or close may take during a trial.
constexpr auto kPromptly = 1s;

bool WaitUntil(const std::function<bool()>& condition, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The port a socket is bound to, or 0.
int PortOf(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

class LibraryTrialTest : public ExtcallLines {
 protected:
  // A copy of a built library under a name of its own in the working
  // folder, never tried before: the name a script loads it by.
  std::string FreshLibrary(const std::string& built, const std::string& name) {
    std::filesystem::copy_file(built, dir_.File("lib" + name + ".so"));
    return name + ".dll";
  }
  // How often the hanging library's load-time code has started.
  long HangingRuns() const {
    const std::string runs = testing_support::ReadFile(dir_.File("loads.txt")).value_or("");
    return std::count(runs.begin(), runs.end(), '\n');
  }
};

// A line opens and closes SQLite ODBC connections (the driver manager
// loads and unloads the driver each time) while another loads libraries
// never tried before: each load is as quick as ever (a trial never waits
// on the loader's lock that the connecting line holds).
TEST_F(LibraryTrialTest, LoadsBesideALineOpeningDatabaseConnections) {
  constexpr int kLoads = 50;
  const std::string database = "Driver=SQLite3;Database=" + dir_.File("lines.db");
  std::atomic<bool> done{false};
  std::atomic<int> connections{0};
  std::string connect_error;
  std::thread database_line([&] {
    try {
      while (!done.load()) {
        services::OdbcConnection connection(database, true);
        ++connections;
      }
    } catch (const services::OdbcError& e) {
      connect_error = e.what();
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return connections > 0 || done; }, 10s));
  TagGlobalDlls dlls(kTrialMs);
  TagVtDll line(dlls);
  Clock::duration slowest{};
  for (int i = 0; i < kLoads; ++i) {
    const std::string name = FreshLibrary(TestLibraryPath(), "plain" + std::to_string(i));
    const auto start = Clock::now();
    EXPECT_EQ(line.Load(name), 0) << name;
    slowest = std::max(slowest, Clock::now() - start);
    line.FreeAll();
  }
  done = true;
  database_line.join();
  EXPECT_EQ(connect_error, "");
  EXPECT_GT(connections, 1);
  EXPECT_LT(slowest, kPromptly)
      << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms";
}

// While one line's library hangs in its load-time code, another line loads
// a library never tried before and frees one, each at once; a line asking
// for the hanging file meanwhile gets the first line's result without a
// trial of its own; both are refused at the trial's bound.
TEST_F(LibraryTrialTest, AHangingTrialHoldsUpNoOtherLine) {
  TagGlobalDlls dlls(kTrialMs);
  TagVtDll held(dlls);
  ASSERT_EQ(held.Load(kTestLibName), 0);
  const std::string hanging = FreshLibrary(LoadFaultLibraryPath("sleep"), "hang");
  const std::string plain = FreshLibrary(TestLibraryPath(), "plain");
  struct HangingLine {
    int32_t result = 0;
    Clock::duration took{};
    std::atomic<bool> ended{false};
  };
  const auto start = Clock::now();
  HangingLine first, second;
  auto load_hanging = [&](HangingLine* line) {
    TagVtDll slots(dlls);
    line->result = slots.Load(hanging);
    line->took = Clock::now() - start;
    line->ended = true;
  };
  std::thread first_thread(load_hanging, &first);
  ASSERT_TRUE(WaitUntil([&] { return HangingRuns() == 1 || first.ended; }, 10s));
  std::thread second_thread(load_hanging, &second);

  const auto others_start = Clock::now();
  {
    TagVtDll other(dlls);
    EXPECT_EQ(other.Load(plain), 0);
  }
  held.FreeAll();
  const auto others_took = Clock::now() - others_start;
  const bool trial_ended_before = first.ended;
  first_thread.join();
  second_thread.join();

  EXPECT_LT(others_took, kPromptly)
      << std::chrono::duration_cast<std::chrono::milliseconds>(others_took).count() << " ms";
  EXPECT_FALSE(trial_ended_before) << "the other line waited for the hanging trial";
  for (const HangingLine* line : {&first, &second}) {
    EXPECT_EQ(line->result, TagVtDll::kLoadFailed);
    EXPECT_GE(line->took, std::chrono::milliseconds(kTrialMs));
    EXPECT_LT(line->took, std::chrono::milliseconds(kTrialMs) + 5s);
  }
  EXPECT_EQ(HangingRuns(), 1) << "one trial for both lines";
  EXPECT_EQ(dlls.size(), 0u);
}

// Sockets that a line closes while another line's trial hangs are closed
// for the rest of the world at once: the peer of a connection reads its
// end, and the ports of a listener and of a UDP socket are free again.
TEST_F(LibraryTrialTest, SocketsClosedDuringATrialAreClosedForTheirPeers) {
  platform::Ipv4Address loopback;
  ASSERT_TRUE(platform::ParseIpv4("127.0.0.1", &loopback));
  const int server = platform::NewTcpSocket();
  ASSERT_EQ(platform::BindTcpAny(server, 0), 0);
  ASSERT_EQ(platform::ListenOn(server, 1), 0);
  const int connection = platform::NewTcpSocket();
  platform::StartConnect(connection, loopback, PortOf(server));
  ASSERT_EQ(platform::WaitSocket(connection, platform::SocketEvent::kWritable, 5'000'000'000), 1);
  ASSERT_TRUE(platform::ConnectSucceeded(connection));
  ASSERT_EQ(platform::WaitSocket(server, platform::SocketEvent::kReadable, 5'000'000'000), 1);
  std::string peer_address;
  int peer_port = 0;
  const int peer = platform::AcceptTcp(server, &peer_address, &peer_port);
  ASSERT_GE(peer, 0);
  const int listener = platform::NewTcpSocket();
  ASSERT_EQ(platform::BindTcpAny(listener, 0), 0);
  ASSERT_EQ(platform::ListenOn(listener, 1), 0);
  const int listener_port = PortOf(listener);
  const int udp = platform::NewUdpSocket();
  ASSERT_EQ(platform::BindUdpAny(udp, 0), 0);
  const int udp_port = PortOf(udp);

  std::atomic<bool> trial_ended{false};
  platform::LibraryLoadError error;
  std::thread trial([&] {
    EXPECT_EQ(platform::OpenSharedLibrary(LoadFaultLibraryPath("sleep"), &error, kTrialMs),
              nullptr);
    trial_ended = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return HangingRuns() == 1 || trial_ended; }, 10s));
  for (int socket : {connection, listener, udp}) platform::CloseSocket(socket);

  struct Case {
    const char* label;
    std::function<bool()> closed;
  };
  const Case cases[] = {
      {"the connection's peer reads its end",
       [&] {
         char byte = 0;
         return platform::ReceiveNoWait(peer, &byte, 1) == 0;
       }},
      {"the listener's port takes a new listener",
       [&] {
         const int again = platform::NewTcpSocket();
         const bool free =
             platform::BindTcpAny(again, listener_port) == 0 && platform::ListenOn(again, 1) == 0;
         platform::CloseSocket(again);
         return free;
       }},
      {"the UDP port takes a new socket",
       [&] {
         const int again = platform::NewUdpSocket();
         const bool free = platform::BindUdpAny(again, udp_port) == 0;
         platform::CloseSocket(again);
         return free;
       }},
  };
  // Each seen closed within the one wait.
  bool seen[std::size(cases)] = {};
  WaitUntil(
      [&] {
        bool all = true;
        for (size_t i = 0; i < std::size(cases); ++i) all &= seen[i] = seen[i] || cases[i].closed();
        return all;
      },
      kPromptly);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(seen[i]) << cases[i].label;
  EXPECT_FALSE(trial_ended) << "seen only once the trial had ended";
  trial.join();
  EXPECT_EQ(error.text, "its load-time code did not end within 1500 ms");
  platform::CloseSocket(peer);
  platform::CloseSocket(server);
}

}  // namespace
}  // namespace services_test
