/*
 * Exercises the Thread wrapper and its process-wide registry of live threads under real
 * concurrency: the stack size and kernel name set at Start, JoinFor timeouts, refusal of a second
 * Start, moves, detaching on destruction, and many threads starting and joining at once, plus a
 * named event signalled from many threads. Gate keeps a body blocked until the test opens it, so
 * counts and names are read while bodies are known to be running. Eventually polls where a
 * detached body ends on its own schedule. Each registry test first records LiveThreadCount and
 * checks only changes from it, so threads left by other tests do not matter.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "platform/named_event.h"
#include "tests/test_support.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Holds thread bodies until a test opens it.
class Gate {
 public:
  // Blocks until Open has run; the predicate form rechecks open_ after every wakeup, so a spurious
  // wakeup keeps waiting and a Wait after Open returns at once.
  void Wait() {
    MutexLock lock(mu_);
    // The condition variable needs the underlying lock, hence native(); REQUIRES(mu_) on the
    // lambda tells the thread-safety annotations that open_ is read with mu_ held.
    cv_.wait(lock.native(), [this]() REQUIRES(mu_) { return open_; });
  }
  // Sets the flag under mu_ before notifying, so a waiter cannot test open_ between the set and
  // the wakeup and miss it; one Open releases every waiter, now and later.
  void Open() {
    MutexLock lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  Mutex mu_;
  std::condition_variable cv_;
  bool open_ GUARDED_BY(mu_) = false;
};

// Polls cond for up to 5 s.
bool Eventually(const std::function<bool()>& cond) {
  // The deadline is fixed once on the steady clock, so changes to the wall clock cannot shorten or
  // stretch the five seconds.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!cond()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// glibc may hand a thread a cached stack up to four times the size asked
// for, never a smaller one; the default (8 MiB here) is far above that.
TEST(ThreadTest, StackSizeIsApplied) {
  // Three sizes: the line-thread size, 0x40000 (256 KiB) and 0x100000 (1 MiB); for 0x40000 the
  // size seen must lie in [0x40000, 0x100000).
  for (size_t bytes : {kLineThreadStackBytes, size_t{0x40000}, size_t{0x100000}}) {
    SCOPED_TRACE(bytes);
    size_t seen = 0;
    Thread thread;
    // The body reads its own stack size from inside the thread; a failed ASSERT there only returns
    // from the lambda, and the EXPECTs below then see seen still 0.
    ASSERT_TRUE(thread.Start("stack", bytes, [&seen] {
      pthread_attr_t attr;
      ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
      pthread_attr_getstacksize(&attr, &seen);
      pthread_attr_destroy(&attr);
    }));
    thread.Join();
    EXPECT_GE(seen, bytes);
    EXPECT_LT(seen, 4 * bytes);
  }
}

// The kernel keeps at most 15 bytes of a name; the cut falls back one byte when the 15th would be
// a lead byte. The 16-byte GBK name keeps 14, and "abcdefghijklmn" plus one two-byte character
// also keeps 14 rather than half a character.
TEST(ThreadTest, KernelNameIsCutWithoutSplittingACharacter) {
  struct Case {
    std::string given;
    std::string kernel;
  };
  const Case cases[] = {
      {"line7", "line7"},
      {"vttel-line-0042-x", "vttel-line-0042"},
      // GBK bytes written out, so the case holds under any compiler's
      // execution charset (the ThreadSanitizer build's clang has no GBK).
      // "线路线程一二三四", 16 bytes: 14 fit.
      {"\xCF\xDF\xC2\xB7\xCF\xDF\xB3\xCC\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4",
       "\xCF\xDF\xC2\xB7\xCF\xDF\xB3\xCC\xD2\xBB\xB6\xFE\xC8\xFD"},
      {"abcdefghijklmn\xCF\xDF", "abcdefghijklmn"},  // "...线"
  };
  for (const Case& c : cases) {
    char kernel[32] = {};
    std::vector<std::string> live;
    Thread thread;
    // The body records its kernel name and the registry list from inside, while its own entry is
    // certainly still present.
    ASSERT_TRUE(thread.Start(c.given, 0, [&] {
      pthread_getname_np(pthread_self(), kernel, sizeof(kernel));
      live = LiveThreadNames();
    }));
    thread.Join();
    EXPECT_EQ(kernel, c.kernel);
    EXPECT_TRUE(Contains(live, c.given)) << "the list keeps the whole name";
  }
}

TEST(ThreadTest, JoinForTimesOutWhileTheBodyRuns) {
  Gate gate;
  Thread thread;
  ASSERT_TRUE(thread.Start("blocked", kLineThreadStackBytes, [&gate] { gate.Wait(); }));
  const auto before = Clock::now();
  // JoinFor(60) must give up after at least 60 ms and well under 2 s while the body is blocked,
  // leaving the thread joinable for a later join.
  EXPECT_FALSE(thread.JoinFor(60));
  const auto waited = Clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(60));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_TRUE(thread.joinable());

  gate.Open();
  EXPECT_TRUE(thread.JoinFor(5000));
  EXPECT_FALSE(thread.joinable());
  EXPECT_FALSE(thread.JoinFor(0)) << "nothing left to join";
}

TEST(ThreadTest, LiveCountFollowsTheBodies) {
  const size_t base = LiveThreadCount();
  Gate gates[3];
  std::vector<Thread> threads(3);
  for (size_t i = 0; i < threads.size(); ++i) {
    // Each body holds a pointer to its own gate; threads is declared after gates, so the threads
    // are destroyed before the gates they point to.
    Gate* gate = &gates[i];
    ASSERT_TRUE(threads[i].Start("live" + std::to_string(i), 0, [gate] { gate->Wait(); }));
  }
  EXPECT_EQ(LiveThreadCount(), base + 3) << "counted from Start, not from the first run";
  std::vector<std::string> names = LiveThreadNames();
  for (const char* name : {"live0", "live1", "live2"}) EXPECT_TRUE(Contains(names, name));

  gates[1].Open();
  ASSERT_TRUE(threads[1].JoinFor(5000));
  EXPECT_EQ(LiveThreadCount(), base + 2) << "a joined body no longer counts";
  EXPECT_FALSE(Contains(LiveThreadNames(), "live1"));
  for (Gate& gate : gates) gate.Open();
  for (Thread& t : threads) t.Join();
  EXPECT_EQ(LiveThreadCount(), base);
}

TEST(ThreadTest, StartRefusesWhileRunningAndAfterCreateFails) {
  const size_t base = LiveThreadCount();
  std::atomic<int> runs{0};
  Thread thread;
  // More stack than the user address space holds: pthread_create fails.
  EXPECT_FALSE(thread.Start("huge", size_t{1} << 48, [&runs] { ++runs; }));
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(LiveThreadCount(), base);

  Gate gate;
  ASSERT_TRUE(thread.Start("first", 0, [&gate, &runs] {
    gate.Wait();
    ++runs;
  }));
  // A second Start while the first body runs is refused and its body never runs: runs ends at 1
  // and the name stays "first".
  EXPECT_FALSE(thread.Start("second", 0, [&runs] { ++runs; }));
  gate.Open();
  thread.Join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(thread.name(), "first");
}

TEST(ThreadTest, MovedThreadIsJoinedThroughItsNewOwner) {
  Gate gate;
  Thread first;
  ASSERT_TRUE(first.Start("moved", 0, [&gate] { gate.Wait(); }));
  // Move construction and move assignment hand the running body over; the moved-from object is no
  // longer joinable and only the last owner joins.
  Thread second(std::move(first));
  EXPECT_FALSE(first.joinable());
  ASSERT_TRUE(second.joinable());
  Thread third;
  third = std::move(second);
  EXPECT_EQ(third.name(), "moved");
  gate.Open();
  EXPECT_TRUE(third.JoinFor(5000));
}

TEST(ThreadTest, DestroyingARunningThreadDetachesItAfterTheWait) {
  const size_t base = LiveThreadCount();
  // The gate and the flag are shared with the body because the body outlives the Thread object
  // destroyed at the end of the inner block.
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  const auto before = Clock::now();
  {
    Thread thread;
    // The destructor waits up to 50 ms for the body, then detaches it; the 2 s bound checks that
    // destruction did not wait for the blocked body.
    thread.set_destroy_wait_ms(50);
    ASSERT_TRUE(thread.Start("stuck", 0, [gate, finished] {
      gate->Wait();
      finished->store(true);
    }));
  }
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(LiveThreadCount(), base + 1) << "the body keeps running detached";
  EXPECT_TRUE(Contains(LiveThreadNames(), "stuck"));

  gate->Open();
  // A detached body leaves the registry only when it ends, which the test cannot join on, so the
  // count is polled.
  EXPECT_TRUE(Eventually([&] { return LiveThreadCount() == base; }));
  EXPECT_TRUE(finished->load());
}

// 8 starters each start 32 children, 256 runs in all. The watcher reads the registry throughout; a
// relaxed load suffices since starting is only a stop flag.
TEST(ThreadTest, ManyThreadsStartAndJoinConcurrently) {
  constexpr int kStarters = 8;
  constexpr int kChildren = 32;
  const size_t base = LiveThreadCount();
  std::atomic<int> runs{0};
  std::atomic<bool> starting{true};
  Thread watcher;  // reads the registry while it changes
  ASSERT_TRUE(watcher.Start("watcher", 0, [&] {
    while (starting.load(std::memory_order_relaxed)) {
      LiveThreadNames();
      LiveThreadCount();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }));
  std::vector<Thread> starters(kStarters);
  for (int s = 0; s < kStarters; ++s) {
    ASSERT_TRUE(starters[s].Start("starter" + std::to_string(s), 0, [&runs] {
      // emplace_back reallocates the vector and moves Thread objects whose bodies are already
      // running, so a move must not disturb a live body.
      std::vector<Thread> children;  // grows while its threads run: moves them
      for (int c = 0; c < kChildren; ++c) {
        children.emplace_back();
        if (!children.back().Start("line" + std::to_string(c), kLineThreadStackBytes,
                                   [&runs] { runs.fetch_add(1); })) {
          ADD_FAILURE() << "Start failed";
        }
      }
      for (Thread& child : children) child.Join();
    }));
  }
  for (Thread& starter : starters) EXPECT_TRUE(starter.JoinFor(30000));
  starting.store(false);
  watcher.Join();
  EXPECT_EQ(runs.load(), kStarters * kChildren);
  EXPECT_EQ(LiveThreadCount(), base);
}

// Named events: any thread may signal while the owner thread polls.
TEST(NamedEventThreadsTest, SignalsFromManyThreadsReachThePollingOwner) {
  // XDG_RUNTIME_DIR points at a fresh temporary directory, so whatever the event places under it
  // is private to this test run.
  testing_support::TempDir tmp;
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", tmp.path());
  NamedEvent quit;
  ASSERT_TRUE(quit.Create(kQuitEventName));
  constexpr int kSignallers = 40;  // more than the listen backlog holds
  std::atomic<int> delivered{0};
  std::atomic<int> finished{0};
  std::vector<Thread> signallers(kSignallers);
  for (Thread& t : signallers) {
    ASSERT_TRUE(t.Start("signal", 0, [&] {
      if (SignalNamedEvent(kQuitEventName)) delivered.fetch_add(1);
      finished.fetch_add(1);
    }));
  }
  bool seen = false;
  // The owner polls while the signallers run; seen latches true once any poll finds the event set,
  // and polling ends when every signaller has finished.
  EXPECT_TRUE(Eventually([&] {
    seen = quit.IsSet() || seen;
    return finished.load() == kSignallers;
  }));
  for (Thread& t : signallers) t.Join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(delivered.load(), kSignallers) << "a signaller was turned away";
  // Reset, then IsSet to take in signals still queued, then Reset again, so the last IsSet shows
  // that nothing is left over.
  quit.Reset();
  quit.IsSet();  // takes in the signals still queued
  quit.Reset();
  EXPECT_FALSE(quit.IsSet());
}

}  // namespace
}  // namespace platform
