/*
 * Tests named events, which are sockets in the runtime folder. One NamedEvent owns each socket,
 * and SignalNamedEvent, NamedEventExists and the vttelctl tool reach it by name. Each
 * NamedEventTest gets its own XDG_RUNTIME_DIR, so fixed event names never clash between tests. The
 * tests cover the manual-reset behaviour of IsSet and Reset, the socket file a crashed owner
 * leaves, names that must be refused, folders and users that must be refused, and vttelctl's exit
 * codes and messages.
 */
#include "platform/named_event.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime_dir.h"
#include "tests/platform/spawned_program.h"
#include "tests/test_support.h"

namespace platform {
namespace {

using testing_support::FileExists;
using testing_support::RunProgram;
using testing_support::ScopedEnv;
using testing_support::TempDir;

const std::string kVttelctl = std::string(VTTEL_TOOLS_DIR) + "/vttelctl";

// Every test gets its own runtime folder.
class NamedEventTest : public ::testing::Test {
 protected:
  // The file behind an event name in the current runtime folder; calling RuntimeDir here also
  // creates the folder.
  std::string EventPath(const std::string& name) { return RuntimeDir() + "/" + name; }

  TempDir tmp_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", tmp_.path()};
};

// A socket file as a crashed owner leaves it: bound, listened, closed, not
// removed.
void LeaveStaleSocket(const std::string& path) {
  // SOCK_CLOEXEC keeps the descriptor out of any program the test starts.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  // Closing without unlink leaves a socket file with no listener, so a connect to it is refused.
  close(fd);
  ASSERT_TRUE(FileExists(path));
}

TEST_F(NamedEventTest, SignalSetsUntilReset) {
  NamedEvent event;
  ASSERT_TRUE(event.Create(kQuitEventName));
  EXPECT_TRUE(FileExists(EventPath(kQuitEventName)));
  EXPECT_FALSE(event.IsSet());

  EXPECT_TRUE(SignalNamedEvent(kQuitEventName));
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.IsSet()) << "manual reset: stays set";
  event.Reset();
  EXPECT_FALSE(event.IsSet());

  // Two signals waiting before one IsSet are both consumed by it, so after Reset nothing is left
  // to set the event again.
  EXPECT_TRUE(SignalNamedEvent(kQuitEventName));
  EXPECT_TRUE(SignalNamedEvent(kQuitEventName));
  EXPECT_TRUE(event.IsSet());
  event.Reset();
  EXPECT_FALSE(event.IsSet()) << "both signals were taken by one IsSet";

  // Set marks the event from the owning process with no connection.
  event.Set();
  EXPECT_TRUE(event.IsSet());
}

TEST_F(NamedEventTest, SignalIsTakenWhenTheProcessHasNoDescriptorLeft) {
  NamedEvent event;
  ASSERT_TRUE(event.Create(kQuitEventName));
  // Two signals wait in the socket while every descriptor is taken: both
  // are accepted (on the spare descriptor) and the event is set.
  ASSERT_TRUE(SignalNamedEvent(kQuitEventName));
  ASSERT_TRUE(SignalNamedEvent(kQuitEventName));
  testing_support::DescriptorSqueeze squeeze;
  // FillTo(0) takes descriptors until none are free, so IsSet must take the waiting signals
  // without a new descriptor of its own.
  squeeze.FillTo(0);
  const bool set = event.IsSet();
  // Released before the EXPECT, so failure reporting does not run with the descriptor table full.
  squeeze.Release();
  EXPECT_TRUE(set);
  event.Reset();
  EXPECT_FALSE(event.IsSet()) << "both signals were taken";
}

TEST_F(NamedEventTest, ProbeDoesNotSet) {
  NamedEvent event;
  ASSERT_TRUE(event.Create(kShowEventName));
  // NamedEventExists only probes: it finds an owned event without setting it, and it reports false
  // for a name no one created.
  EXPECT_TRUE(NamedEventExists(kShowEventName));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(NamedEventExists(kQuitEventName));
}

TEST_F(NamedEventTest, NoOwnerMeansNoSignal) {
  EXPECT_FALSE(SignalNamedEvent(kShowEventName));
  {
    NamedEvent event;
    ASSERT_TRUE(event.Create(kShowEventName));
  }
  // After the owner's scope ends, its socket file is gone, so signalling and probing both report
  // false.
  EXPECT_FALSE(FileExists(EventPath(kShowEventName))) << "destructor removes the socket";
  EXPECT_FALSE(SignalNamedEvent(kShowEventName));
  EXPECT_FALSE(NamedEventExists(kShowEventName));
}

TEST_F(NamedEventTest, StaleSocketIsReplaced) {
  LeaveStaleSocket(EventPath(kAutoRunQuitEventName));
  // The leftover socket file counts as no event: it neither exists nor takes a signal, and Create
  // replaces it with a live socket.
  EXPECT_FALSE(NamedEventExists(kAutoRunQuitEventName));
  EXPECT_FALSE(SignalNamedEvent(kAutoRunQuitEventName));

  NamedEvent event;
  ASSERT_TRUE(event.Create(kAutoRunQuitEventName));
  EXPECT_TRUE(SignalNamedEvent(kAutoRunQuitEventName));
  EXPECT_TRUE(event.IsSet());
}

TEST_F(NamedEventTest, LiveEventCannotBeTakenOver) {
  NamedEvent first;
  ASSERT_TRUE(first.Create(kShowEventName));
  // A second Create on an already open object fails, and so does a Create of a live name by
  // another object, which stays closed.
  EXPECT_FALSE(first.Create(kQuitEventName)) << "one object owns one event";
  NamedEvent second;
  EXPECT_FALSE(second.Create(kShowEventName));
  EXPECT_FALSE(second.is_open());

  EXPECT_TRUE(SignalNamedEvent(kShowEventName));
  EXPECT_TRUE(first.IsSet()) << "the failed Create left the owner's socket alone";
}

TEST_F(NamedEventTest, CloseLeavesASuccessorsSocketAlone) {
  const std::string path = EventPath(kShowEventName);
  NamedEvent old_owner;
  ASSERT_TRUE(old_owner.Create(kShowEventName));
  // With the file unlinked and a new owner bound to the same path, the old owner's Close must not
  // unlink the path, which now names the new socket.
  ASSERT_EQ(unlink(path.c_str()), 0);  // removed behind its back
  NamedEvent new_owner;
  ASSERT_TRUE(new_owner.Create(kShowEventName));

  old_owner.Close();
  EXPECT_TRUE(FileExists(path));
  EXPECT_TRUE(SignalNamedEvent(kShowEventName));
  EXPECT_TRUE(new_owner.IsSet());
  // The old owner's socket no longer has a path, so the signal reached only the new owner.
  EXPECT_FALSE(old_owner.IsSet());
}

TEST_F(NamedEventTest, NonSocketInTheWayIsNotRemoved) {
  testing_support::WriteFile(EventPath("VtTel Data"), "keep");
  NamedEvent event;
  // Create refuses a path taken by a file that is not a socket, and it leaves that file's content
  // as it was.
  EXPECT_FALSE(event.Create("VtTel Data"));
  EXPECT_EQ(testing_support::ReadFile(EventPath("VtTel Data")), "keep");
}

TEST_F(NamedEventTest, BadNamesAreRefused) {
  const std::string too_long(200, 'x');
  // Create, SignalNamedEvent and NamedEventExists refuse every one of these names.
  // IsValidEventName judges the name alone, so the 200-byte name passes it. That name still fails
  // once it is joined to the folder path, because the result is longer than a UNIX socket address
  // can hold.
  const std::vector<std::string> names = {"",
                                          "a/b",
                                          "/abs",
                                          ".",
                                          "..",
                                          "instance.lock",
                                          std::string("nul\0x", 5),
                                          "tab\tname",
                                          "\xD6\xD0\xCE\xC4",
                                          too_long};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    NamedEvent event;
    EXPECT_FALSE(event.Create(name));
    EXPECT_FALSE(SignalNamedEvent(name));
    EXPECT_FALSE(NamedEventExists(name));
    if (name != too_long) {
      EXPECT_FALSE(IsValidEventName(name));
    }
  }
  EXPECT_TRUE(IsValidEventName(too_long)) << "length depends on the folder";
  EXPECT_TRUE(IsValidEventName("AutoRun Quit"));
}

TEST_F(NamedEventTest, UnsafeRuntimeFolderRefusesEvents) {
  ASSERT_FALSE(RuntimeDir().empty());
  // A runtime folder opened to group and others makes RuntimeDir refuse it, so neither owning nor
  // signalling works.
  ASSERT_EQ(chmod(RuntimeDir().c_str(), 0755), 0);
  NamedEvent event;
  EXPECT_FALSE(event.Create(kShowEventName));
  EXPECT_FALSE(SignalNamedEvent(kShowEventName));
}

// A connection from another user must not set the event. Needs root to
// become another user; the owner opens folder and socket to that user.
TEST_F(NamedEventTest, SignalFromAnotherUserIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another uid";
  NamedEvent event;
  ASSERT_TRUE(event.Create(kShowEventName));
  const std::string dir = RuntimeDir();
  const std::string path = EventPath(kShowEventName);
  // Opening the temporary folder, the runtime folder and the socket to others lets the other
  // user's connect reach the socket. What is tested is then the owner ignoring the byte, not a
  // file permission refusing the connect.
  ASSERT_EQ(chmod(tmp_.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {  // only async-signal-safe calls from here
    // The group is changed first, because after setuid the process can no longer change it; exit
    // codes 10 to 12 tell which step failed.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) _exit(11);
    const char byte = 1;
    // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE, so the child reports 12
    // rather than dying.
    _exit(send(fd, &byte, 1, MSG_NOSIGNAL) == 1 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit 0 means the byte was delivered, so a clear event below means the owner ignored it.
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not write";
  EXPECT_FALSE(event.IsSet());
  // Closing the folder back to 0700 lets RuntimeDir accept it again for this process's own signal.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  EXPECT_TRUE(SignalNamedEvent(kShowEventName));
  EXPECT_TRUE(event.IsSet()) << "the socket still works for us";
}

TEST_F(NamedEventTest, VttelctlSetsTheEvents) {
  struct Case {
    std::vector<std::string> args;
    const char* event;
  };
  // show and quit reach their fixed events, and signal takes the event's name as its argument;
  // each case creates its event before running the tool.
  const Case cases[] = {{{"show"}, kShowEventName},
                        {{"quit"}, kQuitEventName},
                        {{"signal", "AutoRun Quit"}, kAutoRunQuitEventName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    NamedEvent event;
    ASSERT_TRUE(event.Create(c.event));
    std::string err;
    EXPECT_EQ(RunProgram(kVttelctl, c.args, &err), 0) << err;
    EXPECT_TRUE(event.IsSet());
  }
}

TEST_F(NamedEventTest, VttelctlWithoutOwnerExitsOne) {
  std::string err;
  // With no owner, vttelctl exits 1 and names the event in its message, both for a fixed event and
  // for a name given to signal.
  EXPECT_EQ(RunProgram(kVttelctl, {"quit"}, &err), 1);
  EXPECT_EQ(err, "vttelctl: no running instance owns the event \"VtTel Quit\"\n");
  EXPECT_EQ(RunProgram(kVttelctl, {"signal", "AutoRun Quit"}, &err), 1);
  EXPECT_EQ(err, "vttelctl: no running instance owns the event \"AutoRun Quit\"\n");
}

TEST_F(NamedEventTest, VttelctlBadArgumentsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"bogus"},
                                                       {"show", "extra"},
                                                       {"signal"},
                                                       {"signal", ""},
                                                       {"signal", "a/b"},
                                                       {"signal", "a", "b"}};
  // The show event is held open so that any bad argument list that still signalled would be seen
  // at the end.
  NamedEvent show;
  ASSERT_TRUE(show.Create(kShowEventName));
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::string err;
    EXPECT_EQ(RunProgram(kVttelctl, args, &err), 2);
    EXPECT_NE(err.find("usage: vttelctl"), std::string::npos) << err;
  }
  EXPECT_FALSE(show.IsSet());
}

}  // namespace
}  // namespace platform
