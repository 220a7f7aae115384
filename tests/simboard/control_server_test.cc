// The control socket served by ControlServer, driven through the C++
// ControlClient, bare connections that misbehave, and tools/simboard.py run
// as a real process. The board behind it is a far end that records what it
// is asked to do, with a real EventLog.
#include "simboard/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "simboard/control_client.h"
#include "simboard/control_request.h"
#include "simboard/event_log.h"
#include "simboard/far_end.h"
#include "tests/platform/spawned_program.h"
#include "tests/test_support.h"

namespace simboard {
namespace {

// Records each operation as one text ("Call E3 139 8001"); refuses all of
// them with refusal() when it is set. Thread-safe.
class RecordingFarEnd : public FarEnd {
 public:
  // Returns a copy taken under the lock, so the test can look at it while other threads keep
  // recording.
  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  // The calls once there are at least count of them, or those there are
  // when timeout_ms passed first.
  std::vector<std::string> WaitForCalls(size_t count, int timeout_ms) const {
    // wait_for with a predicate rechecks calls_.size() on each notify from Record and on spurious
    // wakeups. The calls are returned either way, so the caller compares the size itself.
    std::unique_lock<std::mutex> hold(mutex_);
    recorded_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                       [&] { return calls_.size() >= count; });
    return calls_;
  }
  // The empty default refusal makes every operation accepted; the tests read a non-empty one as an
  // "ERR" reply.
  void set_refusal(std::string reason) {
    std::lock_guard<std::mutex> hold(mutex_);
    refusal_ = std::move(reason);
  }
  void set_state(std::string fields) {
    std::lock_guard<std::mutex> hold(mutex_);
    state_ = std::move(fields);
  }

  // Each override records one text in the form shown above and returns the current refusal.
  std::string Call(Address l, std::string_view calling, std::string_view called) override {
    return Record("Call " + l.Text() + " " + std::string(calling) + " " + std::string(called));
  }
  std::string Hangup(Address l) override { return Record("Hangup " + l.Text()); }
  std::string Answer(Address l) override { return Record("Answer " + l.Text()); }
  std::string Reject(Address l, int32_t p) override {
    return Record("Reject " + l.Text() + " " + std::to_string(p));
  }
  std::string Block(Address l) override { return Record("Block " + l.Text()); }
  std::string Unblock(Address l) override { return Record("Unblock " + l.Text()); }
  std::string Lift(Address l) override { return Record("Lift " + l.Text()); }
  std::string Drop(Address l) override { return Record("Drop " + l.Text()); }
  std::string Keys(Address l, std::string_view digits, int32_t gap_ms) override {
    return Record("Keys " + l.Text() + " " + std::string(digits) + " " + std::to_string(gap_ms));
  }
  std::string Inject(Address l, std::string_view file) override {
    return Record("Inject " + l.Text() + " " + std::string(file));
  }
  std::string CaptureStart(Address l, std::string_view file) override {
    return Record("CaptureStart " + l.Text() + " " + std::string(file));
  }
  std::string CaptureStop(Address l) override { return Record("CaptureStop " + l.Text()); }
  std::string State(Address l, std::string& fields) override {
    // Record takes and releases mutex_ itself, so the lock for state_ is taken only after it
    // returns; holding it across Record would lock the non-recursive mutex twice. The fields are
    // filled only when nothing was refused.
    std::string refused = Record("State " + l.Text());
    std::lock_guard<std::mutex> hold(mutex_);
    if (refused.empty()) fields = state_;
    return refused;
  }

 private:
  // Appends the call, wakes any WaitForCalls and reads refusal_ under one lock, so a refusal set
  // by the test applies to every call recorded after it.
  std::string Record(std::string call) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(std::move(call));
    recorded_.notify_all();
    return refusal_;
  }

  // These are mutable so that the const readers can lock and wait.
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::vector<std::string> calls_;
  std::string refusal_;
  std::string state_;
};

// A server on a RecordingFarEnd, listening in a fresh folder.
class ControlServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Each test starts with the server listening at a socket file inside its own TempDir.
    ASSERT_TRUE(server_.Start(socket_path_, error)) << error;
  }

  // Connects c and makes sure the server has taken the connection, so that
  // events posted from now on count for it.
  void Open(ControlClient& c) {
    // An ASSERT in a void helper leaves only the helper, so the test goes on after a failed Open
    // unless it checks for failure.
    ASSERT_TRUE(c.Connect(socket_path_, 2000));
    ASSERT_EQ(c.Request("PING"), "OK");
  }

  std::vector<std::string> logged() {
    std::lock_guard<std::mutex> hold(logged_mutex_);
    return logged_;
  }

  // dir_ is declared before socket_path_, which is built from it.
  testing_support::TempDir dir_;
  const std::string socket_path_ = dir_.File("board.sock");
  RecordingFarEnd far_end_;
  EventLog events_;
  std::mutex logged_mutex_;
  std::vector<std::string> logged_;
  // Declared after the far end, the event log and the log vector it writes to, so the server is
  // built after them and destroyed before them. Every line it logs is appended to logged_ under
  // logged_mutex_.
  ControlServer server_{far_end_, events_, [this](std::string_view text) {
                          std::lock_guard<std::mutex> hold(logged_mutex_);
                          logged_.emplace_back(text);
                        }};
};

// A bare connection: sends what it is given, reads with a time limit.
class RawConnection {
 public:
  explicit RawConnection(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address and a copy of at most size-1 bytes keep sun_path terminated, even for a
    // long path.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On a failed connect the descriptor is closed and fd_ is set to -1, which ok() reports.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawConnection() { Close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool Send(const std::string& bytes) {
    // MSG_NOSIGNAL makes a send to a connection the server has closed fail with an error instead
    // of raising SIGPIPE in the test process. A partial send counts as a failure.
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Ends only the sending half: the server sees the end of input, and replies can still be read.
  void ShutdownSending() { shutdown(fd_, SHUT_WR); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // The next line (without "\n"); std::nullopt when none came in time.
  std::optional<std::string> ReadLine(int timeout_ms) {
    for (;;) {
      // Lines already in pending_ are served first; bytes after the first "\n" stay there for the
      // next call.
      size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      char chunk[4096];
      pollfd p{fd_, POLLIN, 0};
      // The limit applies to each poll, so the whole call can take longer than timeout_ms when
      // data trickles in.
      if (poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // A closed or failed connection gives std::nullopt, and an unended rest stays in pending_.
      if (n <= 0) return std::nullopt;
      pending_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Reads what arrives until the peer closes; false when it did not close
  // within timeout_ms. The bytes read go to *got.
  bool ReadToEnd(int timeout_ms, std::string* got) {
    char chunk[65536];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) return false;
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // recv returning 0 is the peer's close; an error also ends the read with true.
      if (n <= 0) return true;
      got->append(chunk, static_cast<size_t>(n));
    }
  }
  // True when the server closed the connection within timeout_ms (its
  // replies may still be unread).
  bool WaitHangUp(int timeout_ms) {
    // No events are asked for, yet poll still reports POLLHUP and POLLERR. Unread replies waiting
    // in the socket therefore do not end the wait.
    pollfd p{fd_, 0, 0};
    return poll(&p, 1, timeout_ms) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// --- Requests to the board. ---

TEST_F(ControlServerFixture, EveryBoardRequestReachesTheFarEnd) {
  // Keys without a gap is recorded with 100, the gap used when none is given. The raw Request
  // lines show the server upper-casing verbs, addresses and key digits, and ignoring tabs, extra
  // spaces and a trailing \r.
  struct Case {
    std::function<std::string(ControlClient&)> send;
    const char* recorded;
  };
  const Case cases[] = {
      {[](ControlClient& c) { return c.Call("E3", "13900000000", "8001"); },
       "Call E3 13900000000 8001"},
      {[](ControlClient& c) { return c.Hangup("E3"); }, "Hangup E3"},
      {[](ControlClient& c) { return c.Answer("E4"); }, "Answer E4"},
      {[](ControlClient& c) { return c.Reject("E5", 3); }, "Reject E5 3"},
      {[](ControlClient& c) { return c.Reject("E5", 4); }, "Reject E5 4"},
      {[](ControlClient& c) { return c.Reject("E5", 8); }, "Reject E5 8"},
      {[](ControlClient& c) { return c.Block("E59"); }, "Block E59"},
      {[](ControlClient& c) { return c.Unblock("E59"); }, "Unblock E59"},
      {[](ControlClient& c) { return c.Lift("A0"); }, "Lift A0"},
      {[](ControlClient& c) { return c.Drop("A1"); }, "Drop A1"},
      {[](ControlClient& c) { return c.Keys("E3", "12*#"); }, "Keys E3 12*# 100"},
      {[](ControlClient& c) { return c.Keys("A2", "9ABCD", 40); }, "Keys A2 9ABCD 40"},
      {[](ControlClient& c) { return c.Inject("E3", "voice/hello.alaw"); },
       "Inject E3 voice/hello.alaw"},
      {[](ControlClient& c) { return c.CaptureStart("E3", "/tmp/cap.alaw"); },
       "CaptureStart E3 /tmp/cap.alaw"},
      {[](ControlClient& c) { return c.CaptureStop("E3"); }, "CaptureStop E3"},
      {[](ControlClient& c) { return c.Request("call e7 1 2"); }, "Call E7 1 2"},
      {[](ControlClient& c) { return c.Request("\tkeys  a1 5d 0\r"); }, "Keys A1 5D 0"},
      {[](ControlClient& c) { return c.Request("capture E3 start x.alaw"); },
       "CaptureStart E3 x.alaw"},
  };
  ControlClient client;
  Open(client);
  size_t done = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    EXPECT_EQ(c.send(client), "OK");
    std::vector<std::string> calls = far_end_.calls();
    // Each request adds exactly one recorded call, in order.
    ASSERT_EQ(calls.size(), ++done);
    EXPECT_EQ(calls.back(), c.recorded);
  }
}

TEST_F(ControlServerFixture, RefusalsOfTheBoardAreSentAsTheirReason) {
  ControlClient client;
  Open(client);
  far_end_.set_refusal("circuit E3 is not idle");
  // A refusal is sent as "ERR " followed by the far end's reason.
  EXPECT_EQ(client.Call("E3", "1", "2"), "ERR circuit E3 is not idle");
  EXPECT_EQ(client.Hangup("E3"), "ERR circuit E3 is not idle");
  // State gives std::nullopt when the reply is an error.
  EXPECT_FALSE(client.State("E3").has_value());
  // A reason must not break the reply into two lines.
  far_end_.set_refusal("first\r\nsecond");
  // The \r and the \n of the reason each become a space, hence two spaces between the words. The
  // reply stays one line, so the following PING reply is read in step.
  EXPECT_EQ(client.Answer("E3"), "ERR first  second");
  EXPECT_EQ(client.Request("PING"), "OK");
}

TEST_F(ControlServerFixture, StateRepliesWithTheLineFields) {
  ControlClient client;
  Open(client);
  far_end_.set_state("state=8 calling=13900000000 called=8001 blocked=0");
  // STATE answers "OK " followed by the far end's fields, and State splits them into key=value
  // pairs, four here.
  EXPECT_EQ(client.Request("STATE E3"), "OK state=8 calling=13900000000 called=8001 blocked=0");
  auto fields = client.State("E3");
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ((*fields)["state"], "8");
  EXPECT_EQ((*fields)["called"], "8001");
  EXPECT_EQ(fields->size(), 4u);
  far_end_.set_state("");
  // Empty fields give a bare "OK", yet the request still reached the far end.
  EXPECT_EQ(client.Request("STATE A0"), "OK");
  EXPECT_EQ(far_end_.calls().back(), "State A0");
}

TEST_F(ControlServerFixture, MalformedRequestsAreRefusedWithoutReachingTheBoard) {
  // A line of exactly kControlMaxLineBytes bytes is parsed and refused as unknown. One byte more
  // is refused as too long before parsing, as is a CALL of over 200,000 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"", "ERR empty request"},
      {"HELLO", "ERR unknown request"},
      {"CALL E3 1", "ERR wrong argument count"},
      {"HANGUP Z3", "ERR bad address"},
      {"REJECT E3 5", "ERR bad progress (3, 4 or 8)"},
      {"KEYS E3 12X", "ERR bad digits"},
      {"KEYS E3 12 soon", "ERR bad gap"},
      {"WAIT X E3 later", "ERR bad timeout"},
      {"CAPTURE E3 PAUSE", "ERR bad capture (START <file> or STOP)"},
      {std::string("PING\0\xff", 6), "ERR unknown request"},
      {std::string(kControlMaxLineBytes, 'x'), "ERR unknown request"},
      {std::string(kControlMaxLineBytes + 1, 'x'), "ERR line too long"},
      {"CALL E3 " + std::string(200000, '1') + " 2", "ERR line too long"},
  };
  ControlClient client;
  Open(client);
  for (const auto& [line, reply] : cases) {
    SCOPED_TRACE(line.substr(0, 40));
    EXPECT_EQ(client.Request(line), reply);
    // A PING after each refusal shows that the connection stays in step, with each refused line
    // getting exactly one reply.
    EXPECT_EQ(client.Request("PING"), "OK");
  }
  EXPECT_TRUE(far_end_.calls().empty());
}

TEST_F(ControlServerFixture, RequestsSentTogetherAreAnsweredInOrder) {
  RawConnection raw(socket_path_);
  ASSERT_TRUE(raw.ok());
  // A long line without an end in the middle of other requests.
  ASSERT_TRUE(raw.Send("PING\r\nHANGUP E1\n" + std::string(9000, 'y')));
  ASSERT_TRUE(raw.Send("\nBLOCK E2\nNOPE\nQUIT\nPING\n"));
  // There is one reply per line up to QUIT: PING, HANGUP, the long line, BLOCK, NOPE and QUIT. The
  // PING after QUIT gets none.
  for (const char* reply : {"OK", "OK", "ERR line too long", "OK", "ERR unknown request", "OK"}) {
    EXPECT_EQ(raw.ReadLine(2000), reply);
  }
  std::string rest;
  EXPECT_TRUE(raw.ReadToEnd(2000, &rest));  // QUIT closed it
  EXPECT_EQ(rest, "");
  EXPECT_EQ(far_end_.calls(), (std::vector<std::string>{"Hangup E1", "Block E2"}));
}

TEST_F(ControlServerFixture, QuitAnswersAndCloses) {
  ControlClient client;
  Open(client);
  EXPECT_EQ(client.Request("QUIT"), "OK");
  // The first request after QUIT finds the connection closed by the server; from then on the
  // client counts as not connected.
  EXPECT_EQ(client.Request("PING", 1000), "ERR client: connection closed");
  EXPECT_EQ(client.Request("PING"), "ERR client: not connected");
}

TEST_F(ControlServerFixture, ALastLineWithoutItsEndIsAnsweredAfterTheSenderStops) {
  RawConnection raw(socket_path_);
  ASSERT_TRUE(raw.ok());
  // "LIFT A3" has no line end. Shutting down sending lets the server treat it as the last line and
  // answer it before closing.
  ASSERT_TRUE(raw.Send("PING\nLIFT A3"));
  raw.ShutdownSending();
  std::string got;
  EXPECT_TRUE(raw.ReadToEnd(2000, &got));
  EXPECT_EQ(got, "OK\nOK\n");
  EXPECT_EQ(far_end_.calls(), (std::vector<std::string>{"Lift A3"}));
}

// Clients that write and close at once, without waiting for a reply: what
// they sent is acted on all the same, whether the last line ends, a reply
// was left unread or a WAIT holds the request back.
TEST_F(ControlServerFixture, RequestsOfClientsThatCloseAtOnceAreAllActedOn) {
  // Four ways of sending, each with {} replaced by a channel number: a whole line, a line without
  // an end, a reply left unread before the HANGUP, and a 20 ms WAIT ahead of it.
  const char* const sends[] = {"HANGUP E{}\n", "HANGUP E{}", "PING\nHANGUP E{}\n",
                               "WAIT X * 20\nHANGUP E{}\n"};
  constexpr int kEach = 50;
  std::vector<std::string> expected;
  int channel = 0;
  for (const char* send : sends) {
    for (int i = 0; i < kEach; ++i, ++channel) {
      std::string request = send;
      request.replace(request.find("{}"), 2, std::to_string(channel));
      // Each raw connection is closed when it goes out of scope at the end of the iteration, right
      // after sending.
      RawConnection raw(socket_path_);
      ASSERT_TRUE(raw.ok());
      ASSERT_TRUE(raw.Send(request));
      expected.push_back("Hangup E" + std::to_string(channel));
    }
  }
  // 4 × 50 = 200 hang-ups are expected. Connections may be served in any order, so both lists are
  // sorted before comparing.
  std::vector<std::string> calls = far_end_.WaitForCalls(expected.size(), 10000);
  std::sort(calls.begin(), calls.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(calls, expected);
  ControlClient client;
  Open(client);  // and the server serves on
}

TEST_F(ControlServerFixture, ASlowReaderGetsEveryReplyBeforeQuitCloses) {
  // Each PING reply is "OK\n", 3 bytes, so with the HANGUP and QUIT replies 3 × 100,002 = 300,006
  // bytes must arrive.
  constexpr int kPings = 100000;
  RawConnection slow(socket_path_);
  ASSERT_TRUE(slow.ok());
  std::string requests;
  for (int i = 0; i < kPings; ++i) requests += "PING\n";
  // Reads nothing until the server has acted on the request before QUIT.
  ASSERT_TRUE(slow.Send(requests + "HANGUP E1\nQUIT\n"));
  // Waiting for the hang-up first means the server has handled 100,000 PINGs while nothing was
  // read. It must therefore keep the replies it could not yet send.
  ASSERT_EQ(far_end_.WaitForCalls(1, 5000).size(), 1u);
  std::string got;
  char chunk[16384];
  for (;;) {
    pollfd p{slow.fd(), POLLIN, 0};
    // Each poll gets 5 s, and a stall fails with the byte count read so far.
    ASSERT_EQ(poll(&p, 1, 5000), 1) << got.size() << " bytes read";
    ssize_t n = recv(slow.fd(), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // reads slowly
  }
  EXPECT_EQ(got.size(), 3u * (kPings + 2));
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), kPings + 2);
}

// A client that quits but never reads its replies is cut off once sending
// has made no progress for the server's bound; others are served meanwhile.
TEST(ControlServerCloseTest, AReaderThatNeverReadsIsCutOffAfterTheBound) {
  constexpr int kStallMs = 300;
  testing_support::TempDir dir;
  const std::string path = dir.File("board.sock");
  RecordingFarEnd far_end;
  EventLog events;
  ControlServer server(far_end, events);
  // The close stall is set short, to 300 ms, before Start.
  server.SetCloseStall(std::chrono::milliseconds(kStallMs));
  std::string error;
  ASSERT_TRUE(server.Start(path, error)) << error;

  // Replies of 4 kB each: far more than the sockets hold, quickly made.
  constexpr int kStates = 150;
  // Each STATE reply is "OK ", then 4000 bytes, then "\n", 4004 bytes in all, so 150 of them come
  // to 600,600 bytes.
  far_end.set_state(std::string(4000, 's'));
  RawConnection deaf(path);
  ASSERT_TRUE(deaf.ok());
  std::string requests;
  for (int i = 0; i < kStates; ++i) requests += "STATE E1\n";
  ASSERT_TRUE(deaf.Send(requests));
  // The server cannot start closing before QUIT is sent.
  Clock::time_point quit = Clock::now();
  ASSERT_TRUE(deaf.Send("QUIT\n"));
  // Another client is served while the deaf one's replies are stuck.
  ControlClient other;
  ASSERT_TRUE(other.Connect(path, 2000));
  EXPECT_EQ(other.Request("PING"), "OK");

  // The limit gives the server the 300 ms bound plus 5 s of slack to close.
  ASSERT_TRUE(deaf.WaitHangUp(kStallMs + 5000));
  EXPECT_GE(MsSince(quit), kStallMs);  // kept trying to send until the bound
  std::string got;
  deaf.ReadToEnd(1000, &got);
  // Fewer bytes than all 150 replies arrived, so the server closed with replies still unsent.
  EXPECT_LT(got.size(), kStates * 4004u);
  EXPECT_EQ(other.Request("PING"), "OK");
}

// --- WAIT. ---

TEST_F(ControlServerFixture, WaitFindsAnEventPostedBeforeItButNeverTwice) {
  ControlClient client;
  Open(client);
  // Event lines read "EV <number> <type> <address> <arguments>", numbered from 1 in posting order.
  // The type and address of a WAIT match without regard to case.
  events_.Post("CHARGE", "E3", "37");
  EXPECT_EQ(client.Wait("CHARGE", "E3", 1000), "EV 1 CHARGE E3 37");
  // The same event is not returned twice on one connection, so a second wait times out and gives
  // std::nullopt.
  EXPECT_EQ(client.Wait("CHARGE", "E3", 20), std::nullopt);
  events_.Post("charge", "E4", "38");
  events_.Post("CHARGE", "E3", "38");
  // Through Request the reply carries the "OK " prefix, which Wait strips.
  EXPECT_EQ(client.Request("WAIT charge e3 1000"), "OK EV 3 CHARGE E3 38");
  // Event 3 was already returned, so "*" finds the older event 2, whose type keeps the case it was
  // posted with.
  EXPECT_EQ(client.Wait("CHARGE", "*", 1000), "EV 2 charge E4 38");
  EXPECT_EQ(client.Wait("CHARGE", "*", 20), std::nullopt);
}

TEST_F(ControlServerFixture, WaitReturnsTheOldestUnreturnedEventOfItsType) {
  ControlClient client;
  Open(client);
  events_.Post("PLAY", "E3", "a.alaw 0");
  events_.Post("PLAYEND", "G1", "");
  events_.Post("PLAY", "E3", "b.alaw 0");
  // The PLAYEND wait takes event 2, while event 1 stays unreturned for the later PLAY wait.
  EXPECT_EQ(client.Wait("PLAYEND", "g1", 1000), "EV 2 PLAYEND G1");
  EXPECT_EQ(client.Wait("PLAY", "E3", 1000), "EV 1 PLAY E3 a.alaw 0");
  EXPECT_EQ(client.Wait("*", "*", 20), std::nullopt);  // "*" is no type
  EXPECT_EQ(client.Wait("PLAY", "*", 1000), "EV 3 PLAY E3 b.alaw 0");
  EXPECT_EQ(client.Wait("PLAY", "*", 20), std::nullopt);
}

TEST_F(ControlServerFixture, AConnectionCountsOnlyEventsSinceItOpened) {
  // Event 1 comes before any connection, event 2 between the two Opens and event 3 after both.
  // Numbering runs over the whole log, not per connection.
  events_.Post("RING", "A0", "");
  ControlClient first;
  Open(first);
  events_.Post("RING", "A1", "");
  ControlClient second;
  Open(second);
  events_.Post("RING", "A2", "");
  EXPECT_EQ(second.Wait("RING", "*", 1000), "EV 3 RING A2");
  EXPECT_EQ(second.Wait("RING", "*", 20), std::nullopt);
  EXPECT_EQ(first.Wait("RING", "*", 1000), "EV 2 RING A1");
  EXPECT_EQ(first.Wait("RING", "*", 1000), "EV 3 RING A2");
  EXPECT_EQ(first.Wait("RING", "*", 20), std::nullopt);
}

TEST_F(ControlServerFixture, WaitTimesOutInAboutItsTime) {
  ControlClient client;
  Open(client);
  // A 0 ms wait times out at once, and each timeout is allowed 500 ms beyond its time.
  for (int ms : {0, 150}) {
    Clock::time_point start = Clock::now();
    EXPECT_EQ(client.Request("WAIT CHARGE E3 " + std::to_string(ms)), "ERR timeout");
    EXPECT_GE(MsSince(start), ms);
    EXPECT_LT(MsSince(start), ms + 500);
  }
}

TEST_F(ControlServerFixture, AWaitHoldsBackOnlyItsOwnConnection) {
  RawConnection waiting(socket_path_);
  ASSERT_TRUE(waiting.ok());
  // The HANGUP E9 and the PING behind the WAIT are held until the WAIT ends.
  ASSERT_TRUE(waiting.Send("PING\nWAIT ANSWER E9 3000\nHANGUP E9\nPING\n"));
  EXPECT_EQ(waiting.ReadLine(2000), "OK");

  ControlClient other;
  Clock::time_point start = Clock::now();
  Open(other);
  EXPECT_EQ(other.Hangup("E1"), "OK");
  // Another connection is served within 1 s while the WAIT still holds the first.
  EXPECT_LT(MsSince(start), 1000);
  // The requests behind the WAIT wait for it.
  EXPECT_EQ(waiting.ReadLine(50), std::nullopt);
  EXPECT_EQ(far_end_.calls(), (std::vector<std::string>{"Hangup E1"}));

  events_.Post("ANSWER", "E9", "1");
  // The event ends the WAIT, and the held HANGUP and PING are then answered in order.
  EXPECT_EQ(waiting.ReadLine(2000), "OK EV 1 ANSWER E9 1");
  EXPECT_EQ(waiting.ReadLine(2000), "OK");
  EXPECT_EQ(waiting.ReadLine(2000), "OK");
  EXPECT_EQ(far_end_.calls(), (std::vector<std::string>{"Hangup E1", "Hangup E9"}));
}

TEST_F(ControlServerFixture, AClientGoneDuringAWaitOrARequestLeavesTheServerServing) {
  {
    // Each connection is closed at the end of its block: one during a 5 s WAIT, and one after half
    // a CALL line. That CALL has too few arguments and would not reach the far end anyway.
    RawConnection gone(socket_path_);
    ASSERT_TRUE(gone.Send("WAIT CHARGE E3 5000\n"));
  }
  {
    RawConnection half(socket_path_);
    ASSERT_TRUE(half.Send("CALL E3 139"));
  }
  // An event posted for the gone waiter must not upset the server.
  events_.Post("CHARGE", "E3", "37");
  ControlClient client;
  Open(client);
  EXPECT_EQ(client.Call("E3", "1", "2"), "OK");
  EXPECT_EQ(far_end_.calls(), (std::vector<std::string>{"Call E3 1 2"}));
}

// --- EVENTS. ---

TEST_F(ControlServerFixture, EventsPushesEveryLineFromThenOn) {
  ControlClient client;
  Open(client);
  events_.Post("RING", "A0", "");  // before EVENTS: only for WAIT
  // From EVENTS on, each new event is pushed to this connection.
  ASSERT_TRUE(client.Events());
  events_.Post("PLAY", "E3", "hello.alaw 0");
  events_.Post("LINK", "E3", "A0");
  EXPECT_EQ(client.NextEvent(1000), "EV 2 PLAY E3 hello.alaw 0");
  EXPECT_EQ(client.NextEvent(1000), "EV 3 LINK E3 A0");
  EXPECT_EQ(client.NextEvent(20), std::nullopt);

  // Events between replies are kept for NextEvent; replies stay replies.
  events_.Post("UNLINK", "E3", "");
  // Event 4 arrives before the WAIT reply. The client keeps it aside, so the reply is still
  // matched to its request.
  EXPECT_EQ(client.Wait("RING", "A0", 1000), "EV 1 RING A0");
  EXPECT_EQ(client.Request("PING"), "OK");
  EXPECT_EQ(client.NextEvent(1000), "EV 4 UNLINK E3");
}

TEST_F(ControlServerFixture, AClientThatNeverReadsIsDroppedAlone) {
  RawConnection deaf(socket_path_);
  ASSERT_TRUE(deaf.Send("EVENTS\n"));
  ASSERT_EQ(deaf.ReadLine(2000), "OK");
  ControlClient client;
  Open(client);
  const std::string args(200, 'x');
  // 8000 event lines of about 220 bytes each, about 1.7 MB in all, are pushed to a client that
  // reads nothing.
  for (int i = 0; i < 8000; ++i) events_.Post("NOISE", "E1", args);  // about 1.7 MB
  EXPECT_EQ(client.Request("PING"), "OK");
  std::string got;
  // The deaf connection is closed with fewer than all its lines sent, while the other client is
  // served both before and after.
  EXPECT_TRUE(deaf.ReadToEnd(5000, &got));
  EXPECT_LT(got.size(), 8000u * 220u);
  EXPECT_EQ(client.Request("PING"), "OK");
}

// --- Connections and the server's life. ---

TEST_F(ControlServerFixture, ServesManyConnectionsAtOnce) {
  constexpr int kClients = 150;
  std::vector<std::unique_ptr<ControlClient>> clients;
  // All 150 connections are open at the same time before the first request.
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<ControlClient>());
    ASSERT_TRUE(clients.back()->Connect(socket_path_, 2000));
  }
  for (int i = 0; i < kClients; ++i) {
    ASSERT_EQ(clients[i]->Hangup("E" + std::to_string(i)), "OK");
  }
  EXPECT_EQ(far_end_.calls().size(), static_cast<size_t>(kClients));
}

// Holds every descriptor the process may still open, under a limit lowered
// for the purpose, and gives them and the limit back when it goes.
class DescriptorsTaken {
 public:
  // Lowers the soft limit to at most 512, so that taking every descriptor needs few opens, then
  // opens /dev/null until open fails.
  DescriptorsTaken() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lower = saved_;
    lower.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
    setrlimit(RLIMIT_NOFILE, &lower);
    for (;;) {
      int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        // Only a failure because the table is full (EMFILE) counts as all taken.
        all_taken_ = errno == EMFILE;
        return;
      }
      held_.push_back(fd);
    }
  }
  // Closes what it held before raising the limit back.
  ~DescriptorsTaken() {
    for (int fd : held_) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

  bool all_taken() const { return all_taken_; }

 private:
  rlimit saved_{};
  std::vector<int> held_;
  bool all_taken_ = false;
};

// What a connection received until the server closed it; std::nullopt when
// it was not closed within timeout_ms.
std::optional<std::string> ReadUntilClosed(int fd, int timeout_ms) {
  std::string got;
  char chunk[256];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll error gives std::nullopt; a closed connection gives what was read.
    if (poll(&p, 1, timeout_ms) != 1) return std::nullopt;
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return got;
    got.append(chunk, static_cast<size_t>(n));
  }
}

// With no descriptor left for the server to accept with, connections are
// closed with the reason rather than left waiting, with one line to the
// log; the server takes new connections again once descriptors are free.
TEST_F(ControlServerFixture, ConnectionsWhileNoDescriptorIsFreeAreClosedAndLaterOnesServed) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path_.c_str(), sizeof address.sun_path - 1);
  // The clients' sockets are made while descriptors are free.
  int clients[2];
  for (int& fd : clients) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
  }
  bool all_taken = false;
  std::vector<std::optional<std::string>> got;
  {
    DescriptorsTaken taken;
    all_taken = taken.all_taken();
    for (int fd : clients) {
      // Connecting is pointless unless every descriptor is taken. The ASSERT on all_taken comes
      // after the scope, so the descriptors and the limit are restored first.
      if (!all_taken) break;
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
      got.push_back(ReadUntilClosed(fd, 3000));
    }
  }
  for (int fd : clients) close(fd);
  ASSERT_TRUE(all_taken);
  // Both connections get the same reason line and are then closed.
  EXPECT_EQ(got, (std::vector<std::optional<std::string>>(2, "ERR no descriptor free\n")));
  // Once DescriptorsTaken is gone, new connections are accepted and served again.
  for (int i = 0; i < 3; ++i) {
    ControlClient later;
    Open(later);
    EXPECT_EQ(later.Hangup("E1"), "OK");
  }
  EXPECT_EQ(logged(), (std::vector<std::string>{"simboard control socket " + socket_path_ +
                                                ": no descriptor free: closed a connection"}));
}

TEST_F(ControlServerFixture, StopWithConnectionsOpenClosesThemAndRemovesTheSocket) {
  RawConnection waiting(socket_path_);
  // A WAIT of 600,000 ms, an EVENTS listener and an idle connection are all open when Stop is
  // called.
  ASSERT_TRUE(waiting.Send("WAIT X * 600000\n"));
  ControlClient listening;
  Open(listening);
  ASSERT_TRUE(listening.Events());
  RawConnection idle(socket_path_);
  ASSERT_TRUE(idle.ok());
  ASSERT_TRUE(testing_support::FileExists(socket_path_));

  Clock::time_point start = Clock::now();
  // Stop must return within 1 s even with the long WAIT pending.
  server_.Stop();
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_FALSE(testing_support::FileExists(socket_path_));
  std::string got;
  // Each open connection is closed by the server.
  EXPECT_TRUE(waiting.ReadToEnd(1000, &got));
  EXPECT_TRUE(idle.ReadToEnd(1000, &got));
  EXPECT_EQ(listening.NextEvent(100), std::nullopt);
  ControlClient late;
  // With the socket file gone, a new connection fails within 50 ms.
  EXPECT_FALSE(late.Connect(socket_path_, 50));
  server_.Stop();  // a second Stop does nothing
}

TEST_F(ControlServerFixture, StartReplacesALeftOverSocketButNoOtherFile) {
  // A socket file left behind by a board that died.
  const std::string stale = dir_.File("stale.sock");
  {
    RecordingFarEnd far_end;
    // The first server is destroyed at the end of the block.
    ControlServer old(far_end, events_);
    std::string error;
    ASSERT_TRUE(old.Start(stale, error)) << error;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
  // Binding creates a socket file, and closing without listen leaves it with no server behind it:
  // a left-over socket.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);

  ControlServer again(far_end_, events_);
  std::string error;
  // Start replaces such a file and serves on the path.
  ASSERT_TRUE(again.Start(stale, error)) << error;
  ControlClient client;
  ASSERT_TRUE(client.Connect(stale, 1000));
  EXPECT_EQ(client.Request("PING"), "OK");
  // A second Start on a path that a live server uses fails with a reason.
  EXPECT_FALSE(again.Start(stale, error));
  EXPECT_FALSE(error.empty());

  const std::string plain = dir_.File("plain.txt");
  testing_support::WriteFile(plain, "keep me");
  ControlServer refused(far_end_, events_);
  // A path holding an ordinary file is refused, and the file keeps its contents.
  EXPECT_FALSE(refused.Start(plain, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(testing_support::ReadFile(plain), "keep me");
  // A 200-character name makes the path longer than sun_path can hold.
  EXPECT_FALSE(refused.Start(dir_.File(std::string(200, 'n')), error));
}

TEST(ControlClientTest, ConnectGivesUpInTimeWhenNoBoardListens) {
  testing_support::TempDir dir;
  ControlClient client;
  Clock::time_point start = Clock::now();
  // Connect keeps trying until its 100 ms run out and then fails. The timing checks that it
  // neither gives up early nor overruns by much.
  EXPECT_FALSE(client.Connect(dir.File("none.sock"), 100));
  EXPECT_GE(MsSince(start), 100);
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(client.Request("PING"), "ERR client: not connected");
  EXPECT_EQ(client.NextEvent(10), std::nullopt);
}

TEST(ControlClientTest, ConnectWaitsForABoardThatStartsLater) {
  testing_support::TempDir dir;
  RecordingFarEnd far_end;
  EventLog events;
  ControlServer server(far_end, events);
  std::string error;
  // The server starts 50 ms after Connect begins, well within its 3000 ms. The thread is joined
  // before the client's PING.
  std::thread starter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.Start(dir.File("late.sock"), error);
  });
  ControlClient client;
  EXPECT_TRUE(client.Connect(dir.File("late.sock"), 3000));
  starter.join();
  EXPECT_EQ(client.Request("PING"), "OK");
}

// --- tools/simboard.py as a real process. ---

const std::string kTool = std::string(VTTEL_SOURCE_DIR) + "/tools/simboard.py";

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class ControlToolTest : public ControlServerFixture {
 protected:
  ToolRun Run(std::vector<std::string> args, bool with_socket = true) {
    // Prepends --socket with the fixture's path unless with_socket is false; a tool that cannot
    // start gives status -1.
    if (with_socket) args.insert(args.begin(), {"--socket", socket_path_});
    testing_support::SpawnedProgram tool;
    if (!tool.Start(kTool, args)) return {-1, "", "cannot start"};
    int status = tool.Wait(10000);
    return {status, tool.stdout_text(), tool.stderr_text()};
  }
};

TEST_F(ControlToolTest, PrintsTheReplyAndExitsByIt) {
  far_end_.set_state("state=8 calling=13900000000");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
  };
  // Exit status 0 follows an OK reply and 1 an ERR reply, and the reply itself is printed.
  const Case cases[] = {
      {{"ping"}, 0, "OK\n"},
      {{"call", "E3", "13900000000", "8001"}, 0, "OK\n"},
      {{"KEYS", "E3", "123#", "50"}, 0, "OK\n"},
      {{"state", "E3"}, 0, "OK state=8 calling=13900000000\n"},
      {{"reject", "E3", "5"}, 1, "ERR bad progress (3, 4 or 8)\n"},
      {{"frobnicate"}, 1, "ERR unknown request\n"},
      {{"wait", "CHARGE", "E3", "50"}, 1, "ERR timeout\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  // Only the three requests that parse and act on a line reach the far end. Ping and wait do not,
  // and the refused reject and the unknown verb stop at parsing.
  EXPECT_EQ(far_end_.calls(),
            (std::vector<std::string>{"Call E3 13900000000 8001", "Keys E3 123# 50", "State E3"}));
}

TEST_F(ControlToolTest, ExitsWithTwoWhenNoBoardListens) {
  // With no board listening, the tool exits with 2, prints nothing on stdout and explains on
  // stderr.
  ToolRun run = Run({"--socket", dir_.File("none.sock"), "ping"}, false);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err, "");
}

TEST_F(ControlToolTest, TakesTheSocketFromTheEnvironment) {
  testing_support::ScopedEnv env("SIMBOARD_SOCKET", socket_path_);
  // There is no --socket here, so the tool takes the path from SIMBOARD_SOCKET.
  ToolRun run = Run({"hangup", "E2"}, false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(far_end_.calls(), (std::vector<std::string>{"Hangup E2"}));
}

TEST_F(ControlToolTest, WaitPrintsTheEventThatCame) {
  testing_support::SpawnedProgram tool;
  ASSERT_TRUE(tool.Start(kTool, {"--socket", socket_path_, "wait", "CHARGE", "E3", "5000"}));
  // The tool's connection counts events from its opening: post until it
  // has seen one.
  int status = testing_support::SpawnedProgram::kTimedOut;
  // Posts a fresh CHARGE every 50 ms, up to 100 times, until the tool exits. The event's number is
  // not known, so only the start and end of the reply are checked.
  for (int i = 0; i < 100 && status == testing_support::SpawnedProgram::kTimedOut; ++i) {
    events_.Post("CHARGE", "E3", "37");
    status = tool.Wait(50);
  }
  EXPECT_EQ(status, 0) << tool.stderr_text();
  EXPECT_TRUE(tool.stdout_text().starts_with("OK EV ")) << tool.stdout_text();
  EXPECT_TRUE(tool.stdout_text().ends_with(" CHARGE E3 37\n")) << tool.stdout_text();
}

TEST_F(ControlToolTest, EventsPrintsEventLinesUntilInterrupted) {
  testing_support::SpawnedProgram tool;
  ASSERT_TRUE(tool.Start(kTool, {"--socket", socket_path_, "events"}));
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    uint64_t seq = events_.Post("TICK", "E1", std::to_string(i));
    // Post returns the event's number, so the exact line the tool must print is known.
    seen = tool.WaitForLine("EV " + std::to_string(seq) + " TICK E1 " + std::to_string(i), 50);
  }
  ASSERT_TRUE(seen);
  uint64_t seq = events_.Post("DTMF", "A0", "123");
  EXPECT_TRUE(tool.WaitForLine("EV " + std::to_string(seq) + " DTMF A0 123", 2000));
  // SIGINT ends the listener, which must then exit with 0.
  tool.Kill(SIGINT);
  EXPECT_EQ(tool.Wait(5000), 0) << tool.stderr_text();
}

TEST_F(ControlToolTest, TheModuleClientSpeaksTheSameProtocol) {
  far_end_.set_state("state=1 blocked=0");
  // argv[1] is the tools folder to import simboard from, and argv[2] is the socket path. The
  // expected output is OK, the state field 1, None for the timed-out wait, and the error's text.
  const std::string script =
      "import sys\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import simboard\n"
      "c = simboard.Client(sys.argv[2], timeout=5)\n"
      "print(c.call('E3', '139', '8001'))\n"
      "print(c.state('E3')['state'])\n"
      "print(c.wait('CHARGE', 'E3', 20))\n"
      "try:\n"
      "    c.reject('E3', 5)\n"
      "except simboard.Error as e:\n"
      "    print(e)\n"
      "c.close()\n";
  testing_support::SpawnedProgram python;
  const std::string tools = std::string(VTTEL_SOURCE_DIR) + "/tools";
  // -B: importing the module leaves no byte code in the source tree.
  ASSERT_TRUE(python.Start("/usr/bin/env", {"python3", "-B", "-c", script, tools, socket_path_}));
  EXPECT_EQ(python.Wait(10000), 0) << python.stderr_text();
  EXPECT_EQ(python.stdout_text(), "OK\n1\nNone\nERR bad progress (3, 4 or 8)\n");
}

}  // namespace
}  // namespace simboard
