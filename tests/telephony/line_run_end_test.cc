// A line's run that ends for good ("return(" in the main script) releases
// the call it leaves connected, as "Hangup(" does, with one log line: an E1
// circuit, an analog trunk port and a virtual line, each through the line
// drive on the simulated board, the far end watching through the control
// socket. A run that a reload follows keeps the call for the new script.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "tests/telephony/tel_drive_fixture.h"

namespace telephony {
namespace {

constexpr int kWaitMs = 5000;
constexpr const char* kReleasedLog =
    ": the line's run has ended with its call connected; the call is released.";

// The real clock with the long fixed pauses of a dial on an analog trunk
// port (450 ms on hook, 2 s for the dial tone) cut short; the tick stays
// real, so the line's shorter waits and time limits are as in service.
class ShortPauseClock : public platform::RealClock {
 public:
  bool Sleep(uint32_t ms, const std::atomic<bool>* stop = nullptr) override {
    return RealClock::Sleep(ms >= kLongPauseMs ? ms / 50 : ms, stop);
  }

 private:
  static constexpr uint32_t kLongPauseMs = 400;
};

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The sequence number of an event line ("EV 12 RELEASE E0 16").
int EventSeq(const std::optional<std::string>& event) {
  if (!event || event->rfind("EV ", 0) != 0) return -1;
  return std::stoi(event->substr(3));
}

enum class Kind { kE1, kAnalogTrunk, kVirtual };

struct RunEndCase {
  const char* label;
  Kind kind;
  const char* sim_ini;
  int32_t line;
  const char* addr;    // the line's address on the board ("" for a virtual line)
  const char* script;  // brings the call up and "return("s
};

void PrintTo(const RunEndCase& c, std::ostream* os) { *os << c.label; }

class LineRunEndTest : public testing::TestWithParam<RunEndCase> {
 protected:
  // The far end's part in bringing the call up: true when it is up.
  static bool BringUp(DriveFolder& f, const RunEndCase& c) {
    switch (c.kind) {
      case Kind::kE1:
        return f.far().Call(c.addr, "13900000000", "8000") == "OK" &&
               f.far().Wait("ANSWER", c.addr, kWaitMs).has_value();
      case Kind::kAnalogTrunk:
        return f.far().Wait("CALLOUT", c.addr, kWaitMs).has_value() &&
               f.far().Answer(c.addr) == "OK";
      case Kind::kVirtual: return true;
    }
    return false;
  }

  // True when the call is released: the far end's circuit is released and
  // idle, the trunk port back on hook, the virtual line's call state 2.
  static bool Released(DriveFolder& f, const RunEndCase& c) {
    switch (c.kind) {
      case Kind::kE1:
        return f.far().Wait("RELEASE", c.addr, kWaitMs).has_value() &&
               WaitUntil([&] { return State(f, c.addr, "state") == "1"; }, kWaitMs);
      case Kind::kAnalogTrunk:
        return WaitUntil(
            [&] { return State(f, c.addr, "hook") == "0" && State(f, c.addr, "connected") == "0"; },
            kWaitMs);
      case Kind::kVirtual:
        return WaitUntil(
            [&] {
              return f.drive().Line(c.line)->call().callState.load() == engine::kCallReleased;
            },
            kWaitMs);
    }
    return false;
  }

  static std::string State(DriveFolder& f, const std::string& addr, const std::string& field) {
    auto state = f.far().State(addr);
    return state && state->count(field) ? state->at(field) : "";
  }

  ShortPauseClock clock_;
  platform::ScopedClock use_clock_{&clock_};
};

TEST_P(LineRunEndTest, TheCallLeftConnectedIsReleasedWithOneLogLine) {
  const RunEndCase& c = GetParam();
  DriveFolder f(c.sim_ini, RunCfgText(std::to_string(c.line) + "=end.vts\n"));
  f.WriteScript("end.vts", c.script);
  TagTelDrive& drive = f.MakeDrive();
  f.ConnectFarEnd();
  ASSERT_EQ(drive.RunAllLines("VtTelRun.cfg"), kRunOk);
  ASSERT_TRUE(BringUp(f, c)) << f.Log();
  EXPECT_TRUE(Released(f, c)) << f.Log();
  drive.CloseAllTelLine();  // joins the line's run thread
  EXPECT_EQ(Count(f.Log(), std::to_string(c.line) + kReleasedLog), 1) << f.Log();
}

INSTANTIATE_TEST_SUITE_P(
    LineKinds, LineRunEndTest,
    testing::Values(RunEndCase{"E1", Kind::kE1, "Trunks=1\n", 0, "E0", "WaitRing(1)\nreturn(0)\n"},
                    RunEndCase{"AnalogTrunk", Kind::kAnalogTrunk, "Trunks=1\nAnalogPorts=1\n", 30,
                               "A0", "r = OutCall(\"8001\")\nreturn(r)\n"},
                    RunEndCase{"Virtual", Kind::kVirtual, "Trunks=1\n", 30, "",
                               "WaitRing(1)\nreturn(0)\n"}),
    [](const testing::TestParamInfo<RunEndCase>& param_info) { return param_info.param.label; });

// The first script ends while a reload waits for the connected call: the
// reload follows, the call stays up, and the new script answers it again
// (the board takes an answer only on a call still up) before its own
// "return(" releases it.
TEST(LineRunEndReloadTest, AReloadKeepsTheCallForTheNewScript) {
  DriveFolder f("Trunks=1\n", RunCfgText("0=call.vts\n"));
  f.WriteScript("call.vts", "k = \"\"\nWaitRing(1)\nGetKeys(k, 1, 30)\nreturn(0)\n");
  TagTelDrive& drive = f.MakeDrive();
  f.ConnectFarEnd();
  ASSERT_EQ(drive.RunAllLines("VtTelRun.cfg"), kRunOk);
  ASSERT_TRUE(f.WaitRunning(0));
  ASSERT_EQ(f.far().Call("E0", "13900000000", "8000"), "OK");
  ASSERT_TRUE(f.far().Wait("ANSWER", "E0", kWaitMs).has_value());
  ASSERT_TRUE(WaitUntil([&] { return drive.Line(0)->call().callState == 1; }, kWaitMs));
  const auto before = drive.Line(0)->Script();
  f.WriteScript("call.vts", "Answer(1)\nreturn(0)\n");
  drive.StartReload();
  ASSERT_TRUE(drive.WaitReload(kWaitMs));
  ASSERT_EQ(drive.CountReloadPending(), 1);
  ASSERT_EQ(f.far().Keys("E0", "5", 0), "OK");
  const std::optional<std::string> answer = f.far().Wait("ANSWER", "E0", kWaitMs);
  const std::optional<std::string> release = f.far().Wait("RELEASE", "E0", kWaitMs);
  ASSERT_TRUE(answer.has_value()) << f.Log();
  ASSERT_TRUE(release.has_value()) << f.Log();
  EXPECT_LT(EventSeq(answer), EventSeq(release));
  EXPECT_NE(drive.Line(0)->Script(), before);
  drive.CloseAllTelLine();
  EXPECT_EQ(Count(f.Log(), std::string("0") + kReleasedLog), 1) << f.Log();
}

}  // namespace
}  // namespace telephony
