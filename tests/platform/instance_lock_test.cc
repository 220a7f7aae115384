/*
 * Tests the single-instance lock and the runtime folder that holds it. Each InstanceLockTest
 * points XDG_RUNTIME_DIR at a fresh temporary folder. The test process and a spawned
 * instance_holder program therefore meet on the same lock and the same "VtTel Show" event, and the
 * holder must print "ready" before the test probes it. The RuntimeDir tests set the variable
 * themselves and check the folder's mode, its reuse, and the states it must refuse.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/named_event.h"
#include "platform/runtime_dir.h"
#include "tests/platform/spawned_program.h"
#include "tests/test_support.h"

namespace platform {
namespace {

using testing_support::FileExists;
using testing_support::RunProgram;
using testing_support::ScopedEnv;
using testing_support::SpawnedProgram;
using testing_support::TempDir;

const std::string kVttelctl = std::string(VTTEL_TOOLS_DIR) + "/vttelctl";
const std::string kHolder = std::string(VTTEL_TEST_TOOLS_DIR) + "/instance_holder";
// Upper bound, in milliseconds, on each wait for a line from a spawned program or for its end.
constexpr int kWaitMs = 10000;

class InstanceLockTest : public ::testing::Test {
 protected:
  // Starts the holder and waits until it owns the lock and "VtTel Show".
  void StartHolder(SpawnedProgram* holder) {
    ASSERT_TRUE(holder->Start(kHolder, {}));
    // On failure the message waits for the holder to end, so its exit code and stderr say why
    // "ready" never came.
    ASSERT_TRUE(holder->WaitForLine("ready", kWaitMs))
        << "holder ended with " << holder->Wait(kWaitMs) << ": " << holder->stderr_text();
  }

  // Declared before env_ so the folder exists when env_ is built from its path; members die in
  // reverse order.
  TempDir tmp_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", tmp_.path()};
};

TEST_F(InstanceLockTest, SecondProcessIsTurnedAwayUntilTheFirstEnds) {
  SpawnedProgram holder;
  StartHolder(&holder);
  InstanceLock mine;
  EXPECT_FALSE(mine.TryAcquire());
  EXPECT_FALSE(mine.held());
  // The holder's show event is visible here because both processes share the runtime folder.
  EXPECT_TRUE(NamedEventExists(kShowEventName));

  std::string err;
  EXPECT_EQ(RunProgram(kVttelctl, {"show"}, &err), 0) << err;
  // Waiting for the holder's exit makes its release of the lock come before the next TryAcquire.
  EXPECT_EQ(holder.Wait(kWaitMs), 0) << "the holder did not see \"VtTel Show\"";

  EXPECT_TRUE(mine.TryAcquire());
  EXPECT_TRUE(mine.held());
  // The holder removed its event socket as it ended.
  EXPECT_FALSE(FileExists(RuntimeDir() + "/" + kShowEventName));
}

TEST_F(InstanceLockTest, HolderStartedSecondGivesUp) {
  InstanceLock mine;
  ASSERT_TRUE(mine.TryAcquire());
  // With the lock held by this process, the holder is expected to give up with exit code 4.
  EXPECT_EQ(RunProgram(kHolder, {}), 4);
}

TEST_F(InstanceLockTest, KilledHolderLeavesNothingHeld) {
  SpawnedProgram holder;
  StartHolder(&holder);
  holder.Kill(SIGKILL);
  // SIGKILL gives the holder no chance to clean up, and Wait is expected to report it as 128 plus
  // the signal number.
  ASSERT_EQ(holder.Wait(kWaitMs), 128 + SIGKILL);
  ASSERT_TRUE(FileExists(RuntimeDir() + "/" + kShowEventName)) << "a stale socket remains";

  InstanceLock mine;
  // The lock is free although the holder never released it, and the following Create must replace
  // the socket file it left.
  EXPECT_TRUE(mine.TryAcquire());
  NamedEvent show;
  ASSERT_TRUE(show.Create(kShowEventName));
  EXPECT_EQ(RunProgram(kVttelctl, {"show"}), 0);
  EXPECT_TRUE(show.IsSet());
}

TEST_F(InstanceLockTest, OneHolderWithinAProcess) {
  InstanceLock second;
  {
    InstanceLock first;
    ASSERT_TRUE(first.TryAcquire());
    // Acquiring again on the object that already holds the lock succeeds, while another object in
    // the same process is refused.
    EXPECT_TRUE(first.TryAcquire()) << "acquiring again keeps it";
    EXPECT_FALSE(second.TryAcquire());
  }
  EXPECT_TRUE(second.TryAcquire()) << "released when its object dies";
}

TEST_F(InstanceLockTest, StartedProgramsDoNotKeepTheLock) {
  SpawnedProgram sleeper;
  {
    InstanceLock mine;
    ASSERT_TRUE(mine.TryAcquire());
    // The sleeper starts while the lock is held, so it would inherit the lock's descriptor unless
    // that descriptor is close-on-exec.
    ASSERT_TRUE(sleeper.Start("/bin/sleep", {"30"}));
  }
  // The kernel wakes a spawning parent before the child's close-on-exec
  // descriptors are closed, so the lock may stay held for a moment; a
  // descriptor that leaked would hold it for the sleeper's 30 s.
  InstanceLock again;
  bool acquired = again.TryAcquire();
  // Retries every 10 ms for up to 2000 ms, well short of the sleeper's 30 s, so a pass means the
  // descriptor was not inherited.
  for (int waited = 0; !acquired && waited < 2000; waited += 10) {
    usleep(10 * 1000);
    acquired = again.TryAcquire();
  }
  EXPECT_TRUE(acquired) << "the lock file leaked into a child";
}

TEST_F(InstanceLockTest, UnusableRuntimeFolderGivesNoLock) {
  // The RuntimeDir call creates the folder first; opening it to mode 0755 then makes it unusable
  // for the lock.
  ASSERT_EQ(chmod(RuntimeDir().c_str(), 0755), 0);
  InstanceLock mine;
  EXPECT_FALSE(mine.TryAcquire());
}

// RuntimeDir: where the lock and the events live.

TEST(RuntimeDirTest, CreatesAPrivateFolderWhateverTheUmask) {
  // Under umask 0777 a plain mkdir would get no permission bits at all, so 0700 under both masks
  // shows the mode does not depend on the umask.
  for (mode_t mask : {mode_t{022}, mode_t{0777}}) {
    SCOPED_TRACE(mask);
    TempDir tmp;
    ScopedEnv env("XDG_RUNTIME_DIR", tmp.path());
    // umask is process-wide, so it is restored right after the call, before any assertion can end
    // the loop body.
    mode_t old = umask(mask);
    std::string dir = RuntimeDir();
    umask(old);
    ASSERT_EQ(dir, tmp.path() + "/vttel");
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(RuntimeDir(), dir) << "an existing good folder is used";
  }
}

TEST(RuntimeDirTest, FollowsTheEnvironmentAtEveryCall) {
  TempDir a, b;
  ScopedEnv env("XDG_RUNTIME_DIR", a.path());
  EXPECT_EQ(RuntimeDir(), a.path() + "/vttel");
  setenv("XDG_RUNTIME_DIR", b.path().c_str(), 1);
  EXPECT_EQ(RuntimeDir(), b.path() + "/vttel");
}

// Each case leaves a "vttel" entry that RuntimeDir must refuse, and it then returns an empty
// string: group or other bits set, a symlink even to a private folder, a dangling symlink, or a
// regular file.
TEST(RuntimeDirTest, RefusesAFolderSomeoneElseMayControl) {
  struct Case {
    const char* what;
    std::function<void(const std::string& tmp)> prepare;
  };
  const Case cases[] = {
      {"mode 0755",
       [](const std::string& t) {
         ASSERT_EQ(mkdir((t + "/vttel").c_str(), 0700), 0);
         ASSERT_EQ(chmod((t + "/vttel").c_str(), 0755), 0);
       }},
      {"mode 0701",
       [](const std::string& t) {
         ASSERT_EQ(mkdir((t + "/vttel").c_str(), 0700), 0);
         ASSERT_EQ(chmod((t + "/vttel").c_str(), 0701), 0);
       }},
      {"symlink to a private folder",
       [](const std::string& t) {
         ASSERT_EQ(mkdir((t + "/real").c_str(), 0700), 0);
         ASSERT_EQ(symlink((t + "/real").c_str(), (t + "/vttel").c_str()), 0);
       }},
      {"dangling symlink",
       [](const std::string& t) {
         ASSERT_EQ(symlink((t + "/nowhere").c_str(), (t + "/vttel").c_str()), 0);
       }},
      {"regular file", [](const std::string& t) { testing_support::WriteFile(t + "/vttel", ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    ScopedEnv env("XDG_RUNTIME_DIR", tmp.path());
    c.prepare(tmp.path());
    EXPECT_EQ(RuntimeDir(), "");
  }
}

TEST(RuntimeDirTest, MissingXdgFolderIsNotCreated) {
  TempDir tmp;
  ScopedEnv env("XDG_RUNTIME_DIR", tmp.path() + "/missing");
  EXPECT_EQ(RuntimeDir(), "");
  // RuntimeDir creates only its own vttel folder, never a missing XDG_RUNTIME_DIR.
  EXPECT_FALSE(FileExists(tmp.path() + "/missing"));
}

}  // namespace
}  // namespace platform
