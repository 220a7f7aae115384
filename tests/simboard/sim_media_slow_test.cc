// The simulated board in real time: plays, recordings, switching and
// conference mixing at 8000 bytes/s, and the sending that takes time (keys,
// DTMF, FSK, fax). Each case runs a few hundred ms of media.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/g711.h"
#include "simboard/sim_board.h"
#include "tests/simboard/sim_board_fixture.h"

namespace simboard {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

bool HasEvent(SimBoard& board, const std::string& type, const std::string& text) {
  std::vector<std::string> all = EventsOf(board, type);
  return std::find(all.begin(), all.end(), text) != all.end();
}

class MediaTest : public SimBoardTest {};

// A capture on E(0) gives the clock something to run for. With 160 bytes a tick at 8000 bytes/s a
// tick is 20 ms, so one second should be about 50 ticks; the window is three ticks either way.
TEST_F(MediaTest, ClockKeepsTime) {
  Make("");
  ASSERT_EQ(b().CaptureStart(E(0), "cap.raw"), "");  // something to clock
  uint64_t start = b().ClockTicks();
  std::this_thread::sleep_for(milliseconds(1000));
  uint64_t ticks = b().ClockTicks() - start;
  EXPECT_GE(ticks, 47u);
  EXPECT_LE(ticks, 53u);
}

// With nothing to clock (no media, timers, far-end files, voices or fax)
// the clock rests; whatever an entry starts wakes it, also right after it
// went to rest, and the rest never cuts a play.
TEST_F(MediaTest, ClockRestsWhileTheBoardIsIdle) {
  Make("");
  // 800 bytes played from offset 0 with no length, so each round's capture must be exactly this
  // file.
  std::string file = Pattern(800);
  Write("p.raw", file);
  // Each round uses channel `round` for both the capture and the play, so the three rounds run on
  // three different channels.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The 100 ms let the clock go to rest after the previous round's voice was freed and capture
    // stopped, before the resting value is read.
    std::this_thread::sleep_for(milliseconds(100));
    const uint64_t resting = b().ClockTicks();
    std::this_thread::sleep_for(milliseconds(200));
    // No tick in 200 ms proves the clock is resting, not just slow.
    EXPECT_EQ(b().ClockTicks(), resting);
    // Starting the capture and the play must wake the clock, even right after it went to rest. A
    // capture equal to the whole file shows the rest cut none of the play.
    ASSERT_EQ(b().CaptureStart(E(round), "cap.raw"), "");
    ASSERT_GE(b().ChannelPlay(round, Path("p.raw"), 0, -1), 0);
    const int32_t id = b().ChannelPlayId(round);
    ASSERT_TRUE(WaitUntil([&] { return b().IsVoiceEnded(id) != 0; }));
    // Freeing the ended voice and stopping the capture leave nothing to clock, so the next round
    // starts from an idle board.
    b().FreeVoice(id);
    ASSERT_EQ(b().CaptureStop(E(round)), "");
    EXPECT_EQ(Read("cap.raw"), file);
  }
}

TEST_F(MediaTest, CaptureOfAPlayIsTheFileFromTheOffset) {
  Make("AnalogPorts=0");
  std::string file = Pattern(1000);
  Write("p.raw", file);
  ASSERT_EQ(b().CaptureStart(E(3), "cap.raw"), "");
  // A stretch of idle time: nothing is captured in it.
  std::this_thread::sleep_for(milliseconds(60));
  auto start = Clock::now();
  // Offset 200 with length -1 plays to the end of the file: 1000 - 200 = 800 bytes.
  ASSERT_GE(b().ChannelPlay(3, Path("p.raw"), 200, -1), 0);
  int32_t id = b().ChannelPlayId(3);
  ASSERT_TRUE(WaitUntil([&] { return b().IsVoiceEnded(id) != 0; }));
  auto took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(80));  // 800 bytes at 8000 bytes/s
  EXPECT_LT(took, milliseconds(400));
  EXPECT_EQ(b().ChannelPlayId(3), id);  // the id stays after the end
  // A stretch after the end: the capture takes nothing more.
  std::this_thread::sleep_for(milliseconds(60));
  ASSERT_EQ(b().CaptureStop(E(3)), "");
  // The capture holds exactly the 800 played bytes, so the idle stretches before and after added
  // nothing to it.
  EXPECT_EQ(Read("cap.raw"), file.substr(200));
  EXPECT_EQ(EventsOf(b(), "PLAYEND"), (std::vector<std::string>{"E3"}));

  // A play with a length; an analog port plays the same way.
  ASSERT_EQ(b().CaptureStart(A(0), "cap2.raw"), "");
  // Offset 10 and length 330 play bytes 10 to 339 of the file, and nothing after them.
  ASSERT_GE(b().PortPlay(0, Path("p.raw"), 10, 330), 0);
  int32_t port_id = b().PortPlayId(0);
  ASSERT_TRUE(WaitUntil([&] { return b().IsVoiceEnded(port_id) != 0; }));
  ASSERT_EQ(b().CaptureStop(A(0)), "");
  EXPECT_EQ(Read("cap2.raw"), file.substr(10, 330));
}

TEST_F(MediaTest, RecordingTakesTheInjectedBytesThenSilence) {
  Make("");
  // Only 400 bytes are injected into a recording of 1000, so the last 600 bytes come from the
  // board's own fill.
  std::string sent = Pattern(400);
  Write("in.raw", sent);
  ASSERT_EQ(b().Inject(E(0), "in.raw"), "");
  ASSERT_NE(b().ChannelRecord(0, Path("rec.raw"), 0, 1000), 0);
  int32_t id = b().ChannelRecordId(0);
  ASSERT_TRUE(WaitUntil([&] { return b().IsVoiceEnded(id) != 0; }));
  EXPECT_EQ(b().ChannelRecordId(0), id);  // ended, not stopped
  // The media thread writes the last bytes after the end.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Read("rec.raw").size() >= 1000; }));
  // After the injected 400 bytes, all 600 remaining bytes are '\xD5', the fill this test calls
  // silence.
  EXPECT_EQ(Read("rec.raw"), sent + std::string(600, '\xD5'));
  // Stopping a recording that has already ended adds no second RECORDEND. The single event carries
  // the channel address and the byte count, 1000.
  b().StopChannelRecord(0);
  EXPECT_EQ(EventsOf(b(), "RECORDEND"), (std::vector<std::string>{"E0 1000"}));
}

TEST_F(MediaTest, RecordingFromAPositionKeepsTheFileBefore) {
  Make("");
  std::string old(500, 'o');
  Write("rec.raw", old);
  Write("in.raw", std::string(160, 'z'));
  ASSERT_EQ(b().Inject(E(1), "in.raw"), "");
  // Offset 100 and length 160 into a 500-byte file: bytes 0 to 99 stay 'o', bytes 100 to 259
  // become 'z', and bytes 260 to 499 stay 'o'. The file is not cut short.
  ASSERT_NE(b().ChannelRecord(1, Path("rec.raw"), 100, 160), 0);
  int32_t id = b().ChannelRecordId(1);
  ASSERT_TRUE(WaitUntil([&] { return b().IsVoiceEnded(id) != 0; }));
  b().StopChannelRecord(1);
  EXPECT_EQ(Read("rec.raw"), old.substr(0, 100) + std::string(160, 'z') + old.substr(260));
}

TEST_F(MediaTest, StopWritesEveryRecordedByte) {
  Make("");
  ASSERT_NE(b().ChannelRecord(2, Path("rec.raw"), 0, 80000), 0);
  // 8 ticks of 160 bytes are 1280 bytes, above the 800 checked below.
  ASSERT_TRUE(WaitTicks(8));  // more than 800 bytes recorded
  b().StopChannelRecord(2);
  // The file is read right after the stop returns. Its size matching the count in RECORDEND shows
  // the stop itself wrote every recorded byte.
  std::string got = Read("rec.raw");
  std::vector<std::string> ends = EventsOf(b(), "RECORDEND");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], "E2 " + std::to_string(got.size()));
  EXPECT_GE(got.size(), 800u);
  // Nothing was injected, so every recorded byte is the fill byte.
  EXPECT_EQ(got, std::string(got.size(), '\xD5'));
}

TEST_F(MediaTest, SwitchedLinesCarryEachOthersAudio) {
  Make("AnalogPorts=0");
  std::string x = Pattern(480), y(480, 'y');
  Write("x.raw", x);
  Write("y.raw", y);
  ASSERT_EQ(b().Inject(E(0), "x.raw"), "");
  ASSERT_EQ(b().Inject(A(0), "y.raw"), "");
  ASSERT_EQ(b().CaptureStart(E(0), "c0.raw"), "");
  ASSERT_EQ(b().CaptureStart(A(0), "ca.raw"), "");
  // The recording on channel 0 takes E0's far-end audio, the injected x, for its full 480 bytes.
  ASSERT_NE(b().ChannelRecord(0, Path("r0.raw"), 0, 480), 0);
  // The link switches trunk channel 0 with user port 0, so each side hears the other's far end.
  // The call returns 1 on success, as does the clear below.
  ASSERT_EQ(b().LinkTrunkAndUser(0, 0), 1);
  int32_t id = b().ChannelRecordId(0);
  ASSERT_TRUE(WaitUntil([&] { return b().IsVoiceEnded(id) != 0; }));
  ASSERT_TRUE(WaitTicks(2));  // both sides capture 320 bytes of the link
  ASSERT_EQ(b().ClearLinkTrunkAndUserByTrunk(0), 1);
  b().CaptureStop(E(0));
  b().CaptureStop(A(0));
  std::string c0 = Read("c0.raw"), ca = Read("ca.raw");
  // The recording started a tick before the link at most: the port hears
  // the channel's far end from where the link began.
  std::string r0 = Read("r0.raw");
  EXPECT_EQ(r0, x);
  ASSERT_GE(ca.size(), 320u);
  // The link began partway into x, so the port's first 160 captured bytes must appear somewhere in
  // x, not necessarily at its start.
  EXPECT_NE(x.find(ca.substr(0, 160)), std::string::npos);
  ASSERT_GE(c0.size(), 320u);
  // E0's far end hears the port's injected y from its first byte.
  EXPECT_EQ(c0.substr(0, 320), y.substr(0, 320));
}

TEST_F(MediaTest, ConferenceMixesTheOtherTalkersAndThePlay) {
  Make("ConfGroups=4");
  // The expected mixes are built from the decoded values of these encoded bytes, not from 1000,
  // -3000 and 500. A-law rounds each level, and codes cannot be added directly.
  const uint8_t c0 = platform::LinearToAlaw(1000), c1 = platform::LinearToAlaw(-3000),
                cp = platform::LinearToAlaw(500);
  Write("t0.raw", std::string(2400, static_cast<char>(c0)));
  Write("t1.raw", std::string(2400, static_cast<char>(c1)));
  Write("play.raw", std::string(2400, static_cast<char>(cp)));
  for (int ch : {0, 1, 2}) ASSERT_EQ(b().CaptureStart(E(ch), "c" + std::to_string(ch)), "");
  ASSERT_EQ(b().Inject(E(0), "t0.raw"), "");
  ASSERT_EQ(b().Inject(E(1), "t1.raw"), "");
  // Channels 0 and 1 join with 2 as the fourth argument and carry injected audio. Channel 2 joins
  // with 1 and has nothing injected; it hears both talkers and the play.
  ASSERT_EQ(b().ConfJoin(1, 0, 0, 2, 0, 0, 1), 0);
  ASSERT_EQ(b().ConfJoin(1, 0, 1, 2, 0, 0, 1), 0);
  ASSERT_EQ(b().ConfJoin(1, 0, 2, 1, 0, 0, 1), 0);
  ASSERT_GT(b().ConfPlay(1, Path("play.raw"), 0, -1), 0);
  int32_t rec = b().ConfRecord(1, Path("conf.raw"), 0, 1600);
  ASSERT_GT(rec, 0);
  ASSERT_TRUE(WaitUntil([&] { return b().IsVoiceEnded(rec) != 0; }));
  for (int ch : {0, 1, 2}) b().CaptureStop(E(ch));
  auto d = [](uint8_t c) { return platform::AlawToLinear(c); };
  // The most frequent byte of a capture, so the ticks before every member has joined or after the
  // mix settles do not decide the check.
  auto most = [](const std::string& s) {
    std::array<int, 256> n{};
    for (unsigned char c : s) ++n[c];
    return static_cast<uint8_t>(std::max_element(n.begin(), n.end()) - n.begin());
  };
  // Each talker hears the other talker and the play, never itself. Channel 2 and the conference
  // recording hear all three sources.
  EXPECT_EQ(most(Read("c0")), platform::LinearToAlaw(static_cast<int16_t>(d(c1) + d(cp))));
  EXPECT_EQ(most(Read("c1")), platform::LinearToAlaw(static_cast<int16_t>(d(c0) + d(cp))));
  EXPECT_EQ(most(Read("c2")), platform::LinearToAlaw(static_cast<int16_t>(d(c0) + d(c1) + d(cp))));
  EXPECT_EQ(most(Read("conf.raw")),
            platform::LinearToAlaw(static_cast<int16_t>(d(c0) + d(c1) + d(cp))));
  // The conference recording stops at its length of 1600 bytes.
  EXPECT_EQ(Read("conf.raw").size(), 1600u);
}

TEST_F(MediaTest, KeysArriveWithTheirGaps) {
  Make("");
  auto start = Clock::now();
  // Three keys 150 ms apart: the first arrives at once, the second at 150 ms and the third at 300
  // ms.
  ASSERT_EQ(b().Keys(E(4), "123", 150), "");
  EXPECT_EQ(b().ChannelKey(4), '1');  // the first at once
  std::this_thread::sleep_for(milliseconds(50));
  // 50 ms in, the second key's gap has not passed, so no key is waiting.
  EXPECT_EQ(b().ChannelKey(4), 0);
  // Two keys waiting means the third has arrived, two gaps of 150 ms after the first, hence at
  // least 300 ms.
  ASSERT_TRUE(WaitUntil([&] { return StateOf(b(), E(4)).find("keys=2") != std::string::npos; }));
  EXPECT_GE(Clock::now() - start, milliseconds(300));
  EXPECT_EQ(b().ChannelKey(4), '2');
  EXPECT_EQ(b().ChannelKey(4), '3');
}

TEST_F(MediaTest, DtmfTakesItsTime) {
  Make("DtmfDigitMs=50");
  // A second SendDtmf on the same channel replaces the first, so only "1234" reaches the DTMF
  // events.
  b().SendDtmf(1, "999");  // replaced by the next one
  b().SendDtmf(1, "1234");
  EXPECT_EQ(b().IsDtmfSent(1), 0);
  std::this_thread::sleep_for(milliseconds(120));
  // Four digits of 50 ms each are still being sent 120 ms in.
  EXPECT_EQ(b().IsDtmfSent(1), 0);
  ASSERT_TRUE(WaitUntil([&] { return b().IsDtmfSent(1) != 0; }, 1000));
  EXPECT_EQ(EventsOf(b(), "DTMF"), (std::vector<std::string>{"E1 1234"}));
}

TEST_F(MediaTest, FskTakesBell202Time) {
  Make("AnalogPorts=1,0");
  EXPECT_EQ(b().FskInit(1), 0);
  std::vector<uint8_t> message = {0x80, 0x0E, 0x01, 0x08, '0',  '1', '0', '1',
                                  '1',  '2',  '3',  '0',  0x02, '8', '8', 0xAB};
  // Each refusal returns a negative value: port 0 is not a phone port, a zero length sends
  // nothing, and port 2 is refused too.
  EXPECT_LT(b().FskSend(0, message.data(), 16, 1), 0);  // not a phone port
  EXPECT_LT(b().FskSend(1, message.data(), 0, 1), 0);
  EXPECT_LT(b().FskSend(2, message.data(), 16, 1), 0);
  auto start = Clock::now();
  ASSERT_GE(b().FskSend(1, message.data(), 16, 1), 0);
  // Seizure, marks and 16 bytes at 1200 bit/s take about half a second, so the send is unfinished
  // at 400 ms and done by 700 ms.
  std::this_thread::sleep_until(start + milliseconds(400));
  EXPECT_EQ(b().FskIsSent(1, 1), 0);
  std::this_thread::sleep_until(start + milliseconds(700));
  EXPECT_NE(b().FskIsSent(1, 1), 0);
  b().FskEndSend(1, 1);
  b().FskClose();
  // The FSK event holds the port address and the 16 sent bytes in upper-case hex.
  EXPECT_EQ(EventsOf(b(), "FSK"),
            (std::vector<std::string>{"A1 800E01083031303131323330023838AB"}));
}

TEST_F(MediaTest, FaxTransfers) {
  Make("FaxMs=100\nFaxResources=3");
  Write("doc.tif", "II*\0page");
  // Send on a connected circuit: done.
  ASSERT_EQ(b().Call(E(0), "1", "2"), "");
  // The call and this message leave circuit 0 connected, so the send on it can succeed.
  b().TupSendMessage(0, 0, 6, 1);
  ASSERT_NE(b().FaxAttachChannel(0, 0), 0);
  b().FaxSetLocalId(0, "8000");
  ASSERT_GT(b().FaxStartSend(0, Path("doc.tif")), 0);
  // The state is 0 while the transfer runs, and 1 on success once FaxMs have passed.
  EXPECT_EQ(b().FaxState(0), 0);
  ASSERT_TRUE(WaitUntil([&] { return b().FaxState(0) != 0; }));
  EXPECT_EQ(b().FaxState(0), 1);
  // Send while the far end has gone: failed.
  ASSERT_NE(b().FaxAttachChannel(1, 1), 0);
  ASSERT_GT(b().FaxStartSend(1, Path("doc.tif")), 0);
  ASSERT_TRUE(WaitUntil([&] { return b().FaxState(1) != 0; }));
  // Channel 1 was never called, so its send ends at -1.
  EXPECT_EQ(b().FaxState(1), -1);
  // Receive: the injected document, or nothing.
  Write("far.tif", std::string("II*\0far document", 16));
  ASSERT_EQ(b().Inject(E(2), "far.tif"), "");
  ASSERT_NE(b().FaxAttachChannel(2, 2), 0);
  ASSERT_GT(b().FaxStartReceive(2, Path("got.tif")), 0);
  ASSERT_TRUE(WaitUntil([&] { return b().FaxState(2) != 0; }));
  EXPECT_EQ(b().FaxState(2), 1);
  EXPECT_EQ(b().FaxReceiveResult(2), 1);
  EXPECT_EQ(Read("got.tif"), std::string("II*\0far document", 16));
  // A second receive, with no new injection, ends at -2.
  ASSERT_GT(b().FaxStartReceive(2, Path("none.tif")), 0);
  ASSERT_TRUE(WaitUntil([&] { return b().FaxState(2) != 0; }));
  EXPECT_EQ(b().FaxState(2), -2);
  b().FaxRelease(2);
  b().FaxDetach(2, 2);
  // Two of the three resources are counted free at the end.
  EXPECT_EQ(b().FaxFreeResource(), 2);
  // Each FAX event holds the address, the direction, the path and the final state.
  EXPECT_TRUE(HasEvent(b(), "FAX", "E0 send " + Path("doc.tif") + " 1"));
  EXPECT_TRUE(HasEvent(b(), "FAX", "E1 send " + Path("doc.tif") + " -1"));
  EXPECT_TRUE(HasEvent(b(), "FAX", "E2 recv " + Path("got.tif") + " 1"));
  EXPECT_TRUE(HasEvent(b(), "FAX", "E2 recv " + Path("none.tif") + " -2"));
}

}  // namespace
}  // namespace simboard
