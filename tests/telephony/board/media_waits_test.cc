// The waits of busy board lines: "Play(" and "GetKeys(" on an E1 channel and
// on a phone port, on a board that offers the wait for its channels' changes
// (the line then looks at its play and its keys when its channel changes:
// the play's end, a key, the far end's release, a stop) and on one without it
// (the line polls at its own pace). Results, the order of what the line sees
// and the time-outs are the same on both; a told line does not look at its
// channel while nothing changes on it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "tests/telephony/analog_lines_fixture.h"
#include "tests/telephony/tel_drive_fixture.h"  // WaitUntil

namespace telephony {
namespace {

constexpr int kWaitMs = 3000;
constexpr auto kStretch = std::chrono::milliseconds(400);
// A play of 0.5 s: a polling line looks at it at least twice.
constexpr size_t kShortPlayBytes = 4000;
constexpr size_t kLongPlayBytes = 80000;
// The journal's ordinal of the board's "has this voice ended".
constexpr const char* kPlayLook = "e1:123";

std::string Raw(size_t bytes) { return std::string(bytes, static_cast<char>(0x55)); }

struct LineKind {
  const char* name;
  const char* sim_ini;
  int32_t line;      // AnalogLines::kE1 or kPhone
  const char* addr;  // its far-end address
  bool told_play;    // its play waits for changes
  bool told_keys;    // its key reads wait for changes
};

void PrintTo(const LineKind& kind, std::ostream* os) { *os << kind.name; }

class MediaWaitTest : public ::testing::TestWithParam<LineKind> {
 protected:
  MediaWaitTest() : lines_(GetParam().sim_ini) {}

  TagDjBaseCall& call() { return lines_[GetParam().line]; }
  const char* addr() const { return GetParam().addr; }

  // The far end calls the E1 line (which answers) or lifts the phone's set.
  void Connect() {
    if (GetParam().line == AnalogLines::kE1) {
      ASSERT_EQ(lines_.far().Call(addr(), "13900000000", "8001"), "OK");
      ASSERT_EQ(call().IsRings(1), 1);
    } else {
      ASSERT_EQ(lines_.far().Lift(addr()), "OK");
      ASSERT_NE(call().GetHookState(), 0);
    }
    ASSERT_EQ(call().callState.load(), engine::kCallConnected);
  }
  std::string Voice(size_t bytes) {
    const std::string path = lines_.File("v" + std::to_string(bytes) + ".raw");
    testing_support::WriteFile(path, Raw(bytes));
    return path;
  }
  size_t PlayLooks() { return lines_.Calls(kPlayLook).size(); }
  // Clears the journal once the line has gone quiet (a loaded machine may
  // still be in the line's first look).
  bool QuietJournal() {
    return WaitUntil(
        [&] {
          lines_.board().ClearJournal();
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
          return PlayLooks() == 0;
        },
        kWaitMs);
  }

  AnalogLines lines_;
};

TEST_P(MediaWaitTest, APlayEndsWithItsResultAndIsLookedAtWhenItEnds) {
  Connect();
  lines_.board().ClearJournal();
  EXPECT_EQ(call().Play(Voice(kShortPlayBytes), 1, 0), 1);
  EXPECT_TRUE(lines_.far().Wait("PLAYEND", addr(), kWaitMs));
  EXPECT_EQ(lines_.State(addr(), "playing"), "0");
  if (GetParam().told_play) {
    EXPECT_LE(PlayLooks(), 2u);  // at its start and at its end
  } else {
    EXPECT_GE(PlayLooks(), 2u);
  }
}

TEST_P(MediaWaitTest, AKeyDuringAPlayEndsItAndIsSeenAtOnce) {
  Connect();
  auto played =
      std::async(std::launch::async, [&] { return call().Play(Voice(kLongPlayBytes), 1, 0); });
  ASSERT_TRUE(lines_.far().Wait("PLAY", addr(), kWaitMs));
  if (GetParam().told_play) {
    ASSERT_TRUE(QuietJournal());
    std::this_thread::sleep_for(kStretch);
    EXPECT_EQ(PlayLooks(), 0u);  // nothing changed: no look
  }
  ASSERT_EQ(lines_.far().Keys(addr(), "9", 0), "OK");
  ASSERT_EQ(played.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(played.get(), 0);
  EXPECT_EQ(call().keyBuf, "9");
  EXPECT_TRUE(lines_.far().Wait("PLAYEND", addr(), kWaitMs));
}

TEST_P(MediaWaitTest, APlayWithoutBreakOnKeyGoesOnToItsEndAndKeepsTheKeys) {
  Connect();
  auto played =
      std::async(std::launch::async, [&] { return call().Play(Voice(kShortPlayBytes), 0, 0); });
  ASSERT_TRUE(lines_.far().Wait("PLAY", addr(), kWaitMs));
  ASSERT_EQ(lines_.far().Keys(addr(), "12", 0), "OK");
  ASSERT_EQ(played.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(played.get(), 1);
  EXPECT_EQ(call().KeysLen(), 2);
  EXPECT_EQ(call().keyBuf, "12");
}

TEST_P(MediaWaitTest, TheFarEndsReleaseEndsAPlay) {
  Connect();
  auto played =
      std::async(std::launch::async, [&] { return call().Play(Voice(kLongPlayBytes), 1, 0); });
  ASSERT_TRUE(lines_.far().Wait("PLAY", addr(), kWaitMs));
  const std::string released =
      GetParam().line == AnalogLines::kE1 ? lines_.far().Hangup(addr()) : lines_.far().Drop(addr());
  ASSERT_EQ(released, "OK");
  ASSERT_EQ(played.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(played.get(), 0);  // the play's start result: it did not end
  EXPECT_TRUE(lines_.far().Wait("PLAYEND", addr(), kWaitMs));
}

TEST_P(MediaWaitTest, GetKeysTakesKeysAsTheyComeUpToTheEndKey) {
  Connect();
  auto read = std::async(std::launch::async, [&] {
    std::string keys;
    const int32_t r = call().GetKeys(keys, 8, 10, "#");
    return std::make_pair(r, keys);
  });
  ASSERT_EQ(lines_.far().Keys(addr(), "12", 0), "OK");
  ASSERT_EQ(lines_.far().Keys(addr(), "3#4", 100), "OK");
  ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto [r, keys] = read.get();
  EXPECT_EQ(r, 3);
  EXPECT_EQ(keys, "123");
  EXPECT_TRUE(WaitUntil([&] { return call().KeysLen() == 1; }, kWaitMs));
  EXPECT_EQ(call().keyBuf, "4");  // the key after the end key stays
}

// The time-outs of "GetKeys(" on the installed clock: the inter-key time
// (SetKeyTime) from the last new key, the total time from the start.
struct KeysTimeoutCase {
  const char* name;
  int32_t key_time;
  int32_t total_seconds;
  uint32_t due_ms;  // the time-out is over once more than this passed
};

TEST_P(MediaWaitTest, GetKeysTimeOutsEndWithTheKeysSoFarWhenDue) {
  const KeysTimeoutCase cases[] = {
      {"inter-key", 2, 0, 2000},
      {"total", 0, 3, 3000},
      {"total before inter-key", 5, 3, 3000},
      {"inter-key before total", 1, 4, 1000},
  };
  platform::FakeClock clock;
  platform::ScopedClock use(&clock);
  Connect();
  for (const KeysTimeoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    call().SetKeyTime(c.key_time);
    call().keyBuf = "12";
    const uint32_t start = clock.TickCount();
    const uint64_t sleeps = clock.SleepCalls();
    std::string keys;
    EXPECT_EQ(call().GetKeys(keys, 5, c.total_seconds, "#"), -1);
    EXPECT_EQ(keys, "12");
    EXPECT_EQ(call().keyBuf, "");
    const uint32_t elapsed = clock.TickCount() - start;
    EXPECT_GT(elapsed, c.due_ms);
    EXPECT_LE(elapsed, c.due_ms + 300);  // by the next pass at the latest
    // A told line sleeps until the time-out instead of passing every 65 ms.
    if (GetParam().told_keys) {
      EXPECT_LE(clock.SleepCalls() - sleeps, 3u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MediaWaitTest,
    ::testing::Values(LineKind{"E1Told", "", AnalogLines::kE1, "E3", true, true},
                      LineKind{"E1Polling", "ChangeWait=0\n", AnalogLines::kE1, "E3", false, false},
                      LineKind{"PhoneTold", "", AnalogLines::kPhone, "A0", true, false},
                      LineKind{"PhonePolling", "ChangeWait=0\n", AnalogLines::kPhone, "A0", false,
                               false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace telephony
