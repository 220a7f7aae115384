// Every slot of the call operation table on a base call object: its fixed
// result and everything it changes (fields of the call and out-values),
// computed as the difference of two snapshots so that a row also proves
// that nothing else changed.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "telephony/call/vt_call.h"

namespace telephony {
namespace {

// Out-values handed to the operations, preset so that a write shows.
struct Outs {
  // Each string out-value starts as "?". An operation that writes an empty string therefore shows
  // as "out.s1=" in the change list, as rows 12, 13, 30 and 31 expect.
  std::string s1 = "?", s2 = "?", s3 = "?", s4 = "?";
  // Integer out-values start at 7, a value no row expects. A write of 0 shows as "out.i1=0" (rows
  // 34, 78, 90 and 94). Row 112 reuses i1 as its destruction counter.
  int32_t i1 = 7, i2 = 7, i3 = 7;
  // Each vector holds one element, so a clear or a refill changes its size. The snapshot joins the
  // three sizes into one string, "111" at the start, and row 51 expects GetLinkList to leave that
  // string as it is.
  std::vector<int32_t> v1{9}, v2{9}, v3{9};
};

using State = std::map<std::string, std::string>;

// Renders each observed field of the call and each out-value as a string keyed by name. Atomic
// fields are read with load(), and keyBuf appears both as its text and as its size. The peer
// pointer lets the linkedCall entry tell the test's own peer from any other pointer. That is how
// row 73 shows DisconnectMedia clearing the link while every other row proves it still points at
// the peer.
State Snapshot(const TagVtCall& c, const Outs& o, const TagVtCall* peer) {
  // A generic lambda formats int, bool and size_t fields alike through std::to_string, so a bool
  // becomes "0" or "1".
  auto n = [](auto v) { return std::to_string(v); };
  // The std::map keeps names in byte order, and this gives Changes its order. Every expected
  // string lists its names that way, so "callState" comes before "out.s1" and "subAddr1" before
  // "subAddr2".
  return {
      {"callState", n(c.callState.load())},
      {"prevState", n(c.prevState)},
      {"connectTime", n(c.connectTime.load())},
      {"blocked", n(c.blocked.load())},
      {"stopFlag", n(c.stopFlag.load())},
      {"maxTalkTime", n(c.maxTalkTime)},
      {"noRingbackAns", n(c.noRingbackAns)},
      {"volume", n(c.volume)},
      {"playVolume", n(c.playVolume)},
      {"confVolume", n(c.confVolume)},
      {"lineClosed", n(c.lineClosed)},
      {"breakOnKey", n(c.breakOnKey)},
      {"keyBuf", c.keyBuf},
      {"keyCount", n(c.keyBuf.size())},
      {"keyTime", n(c.keyTime)},
      {"dialFailedTo", n(c.dialFailedTo)},
      {"wavePlay", c.wavePlay ? "set" : "null"},
      {"loopPlaying", n(c.loopPlaying)},
      {"loopFile", c.loopFile},
      {"loopPos", n(c.loopPos)},
      {"callerId", c.callerId},
      {"subAddr1", c.subAddr1},
      {"subAddr2", c.subAddr2},
      {"firstCalleeId", c.firstCalleeId},
      {"firstCalleeVal", n(c.firstCalleeVal)},
      {"tones", n(c.signalTones.size())},
      {"dialOnMode", n(c.dialOnMode)},
      {"sigRawRecvLen", n(c.sigRawRecvLen)},
      {"sigRawSendLen", n(c.sigRawSendLen)},
      {"linkedCall", c.linkedCall == peer ? "peer"
                     : c.linkedCall       ? "other"
                                          : "null"},
      {"callType", n(c.callType)},
      {"recordPos", n(c.recordPos)},
      {"sigPara1", n(c.sigPara1)},
      {"sigPara2", n(c.sigPara2)},
      {"out.s1", o.s1},
      {"out.s2", o.s2},
      {"out.s3", o.s3},
      {"out.s4", o.s4},
      {"out.i1", n(o.i1)},
      {"out.i2", n(o.i2)},
      {"out.i3", n(o.i3)},
      {"out.v", n(o.v1.size()) + n(o.v2.size()) + n(o.v3.size())},
  };
}

// "name=value;..." of what differs between two snapshots, in name order.
std::string Changes(const State& before, const State& after) {
  // Collects the names whose values differ; a row whose call changes nothing expects the empty
  // string.
  std::string out;
  // Walks the after snapshot. Both snapshots come from Snapshot and have the same keys, and
  // before.at() would throw if a name were missing.
  for (const auto& [name, value] : after) {
    // Equal values are skipped, so only what the call changed is listed.
    if (before.at(name) == value) continue;
    // A separator goes only between entries, giving "a=1;b=2" with no trailing semicolon.
    if (!out.empty()) out += ";";
    // Only the new value is written, not the old one. For example, CloseLine on a fresh call
    // yields "lineClosed=1".
    out += name + "=" + value;
  }
  // Empty when the two snapshots are equal.
  return out;
}

// A call whose destruction a row observes.
struct Counted : TagVtCall {
  // Keeps a pointer to a counter the caller owns; row 112 points it at out.i1.
  explicit Counted(int32_t* destroyed) : destroyed_(destroyed) {}
  // The override keyword only compiles if TagVtCall's destructor is virtual. Deleting through a
  // base pointer therefore runs this body, and the counter rises by one per destruction.
  ~Counted() override { ++*destroyed_; }
  // Not owned: the counter must outlive the object, which holds for row 112 because outs lives for
  // the whole row.
  int32_t* destroyed_;
};

using Op = std::function<int32_t(TagVtCall&, Outs&, TagVtCall&)>;

// One slot of the operation table: its index, its name, a lambda that calls it with fixed
// arguments, the expected return and the expected Changes string.
struct Row {
  // Must equal the row's position in kRows. The test asserts this, so a dropped or reordered row
  // fails at the slot where it happens.
  int slot;
  // Used only in the trace message that names a failing row.
  const char* name;
  // Called with the call under test, the out-values and the peer. Only row 72 uses the peer,
  // passing its address to ConnectMedia.
  Op call;
  // A bool result is widened with int32_t{...}, as rows 71 and 110 do, so every row is compared as
  // one integer type.
  int32_t result;       // void operations give 0, bool ones 0/1
  // An empty string means the row must leave every snapshot entry unchanged.
  const char* changes;  // Changes() after the call
};

// Returned by the lambdas that wrap void operations so that every Op yields an int32_t.
constexpr int32_t kVoid = 0;

// clang-format off
const Row kRows[] = {
  {0, "ReLoopPlay", [](auto& c, auto&, auto&) { return c.ReLoopPlay(); }, -2, ""},
  {1, "SetCallerId", [](auto& c, auto&, auto&) { c.SetCallerId("8001"); return kVoid; }, 0, "callerId=8001"},
  {2, "SetSubAddr", [](auto& c, auto&, auto&) { c.SetSubAddr("甲", "B"); return kVoid; }, 0, "subAddr1=甲;subAddr2=B"},
  {3, "SetFirstCalleeId", [](auto& c, auto&, auto&) { c.SetFirstCalleeId("95", 3); return kVoid; }, 0, "firstCalleeId=95;firstCalleeVal=3"},
  {4, "OpenLine", [](auto& c, auto&, auto&) { c.lineClosed = 1; c.OpenLine(); return kVoid; }, 0, ""},
  {5, "CloseLine", [](auto& c, auto&, auto&) { c.CloseLine(); return kVoid; }, 0, "lineClosed=1"},
  {6, "ClearKeys", [](auto& c, auto&, auto&) { c.ClearKeys(); return kVoid; }, 0, ""},
  {7, "OutCall", [](auto& c, auto&, auto&) { return c.OutCall("62345678"); }, 0, "callState=1"},
  {8, "WaitRing", [](auto& c, auto&, auto&) { return c.WaitRing(2); }, 0, "callState=1"},
  {9, "IsRings", [](auto& c, auto&, auto&) { return c.IsRings(2); }, 1, "callState=6"},
  {10, "SetCharge", [](auto& c, auto&, auto&) { return c.SetCharge(0); }, 1, ""},
  {11, "Answer", [](auto& c, auto&, auto&) { return c.Answer(5); }, 5, ""},
  {12, "IsRinging", [](auto& c, auto& o, auto&) { return c.IsRinging(o.s1, o.s2); }, 1, "callState=6;out.s1=;out.s2="},
  {13, "SipGetPeerMsg", [](auto& c, auto& o, auto&) { return c.SipGetPeerMsg(o.s1, o.s2); }, 0, "out.s1=;out.s2="},
  {14, "Spare14", [](auto& c, auto&, auto&) { return c.Spare14(); }, 0, ""},
  {15, "Play", [](auto& c, auto&, auto&) { return c.Play("a.wav", 1, 1); }, -2, ""},
  {16, "PlayMemVoc", [](auto& c, auto&, auto&) { return c.PlayMemVoc("\x55\xd5", 0, 2, 0, 1); }, -2, ""},  // played as a file, as Play
  {17, "StartLoopPlay", [](auto& c, auto&, auto&) { return c.StartLoopPlay("a.wav", 0); }, -2, ""},
  {18, "PcPlay", [](auto& c, auto&, auto&) { return c.PcPlay("a.wav", 0, 1, 1); }, -2, ""},
  {19, "IsPcPlayEnd", [](auto& c, auto&, auto&) { return c.IsPcPlayEnd(); }, 1, ""},
  {20, "Record", [](auto& c, auto&, auto&) { return c.Record("r.wav", 10, 1); }, 0, ""},
  {21, "StartRecord", [](auto& c, auto&, auto&) { return c.StartRecord("r.wav", 10); }, 0, ""},
  {22, "GetKeys", [](auto& c, auto& o, auto&) { return c.GetKeys(o.s1, 4, 10, "#"); }, 0, ""},
  {23, "SetKeyTime", [](auto& c, auto&, auto&) { return c.SetKeyTime(5); }, 5, "keyTime=5"},
  {24, "SetKeys", [](auto& c, auto&, auto&) { return c.SetKeys("123#"); }, 0, ""},
  {25, "KeysLen", [](auto& c, auto&, auto&) { return c.KeysLen(); }, 0, ""},
  {26, "StopPlay", [](auto& c, auto&, auto&) { c.StopPlay(); return kVoid; }, 0, ""},
  {27, "Hangup", [](auto& c, auto&, auto&) { c.Hangup(); return kVoid; }, 0, "callState=2"},
  {28, "Spare28", [](auto& c, auto&, auto&) { return c.Spare28(); }, 0, ""},
  {29, "Spare29", [](auto& c, auto&, auto&) { return c.Spare29(); }, 0, ""},
  {30, "GetCallerId", [](auto& c, auto& o, auto&) { return c.GetCallerId(o.s1); }, 0, "out.s1="},
  {31, "GetCalleeId", [](auto& c, auto& o, auto&) { return c.GetCalleeId(o.s1); }, 0, "out.s1="},
  {32, "GetFirstCalleeId", [](auto& c, auto& o, auto&) { c.SetFirstCalleeId("95", 1); return c.GetFirstCalleeId(o.s1); }, 0, "firstCalleeId=95;firstCalleeVal=1;out.s1="},
  {33, "SetFaxLocalId", [](auto& c, auto&, auto&) { c.SetFaxLocalId("FAX1"); return kVoid; }, 0, ""},
  {34, "GetFaxResource", [](auto& c, auto& o, auto&) { return c.GetFaxResource(o.i1, o.i2); }, 0, "out.i1=0;out.i2=0"},
  {35, "SendFax", [](auto& c, auto&, auto&) { return c.SendFax("f.tif"); }, 0, ""},
  {36, "RecvFax", [](auto& c, auto&, auto&) { return c.RecvFax("f.tif"); }, 0, ""},
  {37, "Spare37", [](auto& c, auto&, auto&) { c.Spare37(); return kVoid; }, 0, ""},
  {38, "TxtSpeak", [](auto& c, auto&, auto&) { return c.TxtSpeak("你好", 0, 0, 0); }, -1, ""},
  {39, "TxtSpeakToFile", [](auto& c, auto&, auto&) { return c.TxtSpeakToFile("你好", "o.wav", 1, 0); }, 0, ""},
  {40, "SetNobkringAns", [](auto& c, auto&, auto&) { return c.SetNobkringAns(1); }, 1, "noRingbackAns=1"},
  {41, "GetNobkringAns", [](auto& c, auto&, auto&) { return c.GetNobkringAns(); }, 0, ""},
  {42, "SetVolume", [](auto& c, auto&, auto&) { c.SetVolume(40, 1); return kVoid; }, 0, "playVolume=40"},
  {43, "SetBusyPara", [](auto& c, auto&, auto&) { c.SetBusyPara(1, 2, 3); return kVoid; }, 0, ""},
  {44, "SetRingbackPara", [](auto& c, auto&, auto&) { c.SetRingbackPara(1, 2, 3); return kVoid; }, 0, ""},
  {45, "SetSignalFreqPara", [](auto& c, auto&, auto&) { c.SetSignalFreqPara(1, 2, 3); return kVoid; }, 0, ""},
  {46, "EnableLineSpeaker", [](auto& c, auto&, auto&) { c.EnableLineSpeaker(1); return kVoid; }, 0, ""},
  {47, "LinkTo", [](auto& c, auto&, auto&) { return c.LinkTo(3, 1); }, 0, ""},
  {48, "UnlinkTo", [](auto& c, auto&, auto&) { return c.UnlinkTo(3, 1); }, 0, ""},
  {49, "UnlinkAll", [](auto& c, auto&, auto&) { return c.UnlinkAll(); }, 0, ""},
  {50, "ListenTo", [](auto& c, auto&, auto&) { return c.ListenTo(3, 1); }, 0, ""},
  {51, "GetLinkList", [](auto& c, auto& o, auto&) { return c.GetLinkList(o.v1, o.v2, o.v3); }, 0, ""},
  {52, "SetBreak", [](auto& c, auto&, auto&) { return c.SetBreak(0); }, 0, "breakOnKey=0"},
  {53, "Dial", [](auto& c, auto&, auto&) { return c.Dial("62345678"); }, 0, ""},
  {54, "ImSend", [](auto& c, auto&, auto&) { return c.ImSend("sip:a@b", "x", "消息", 4); }, 0, ""},
  {55, "ImTest", [](auto& c, auto&, auto&) { return c.ImTest(); }, 0, ""},
  {56, "ImRead", [](auto& c, auto& o, auto&) { return c.ImRead(o.s1, o.s2, o.s3, o.s4); }, 0, ""},
  {57, "ImRecv", [](auto& c, auto& o, auto&) { return c.ImRecv(o.s1, o.i1); }, 0, ""},
  {58, "ImMsgGetField", [](auto& c, auto& o, auto&) { return c.ImMsgGetField(1, "From", "", o.s1); }, 0, ""},
  {59, "ImMakeAns", [](auto& c, auto&, auto&) { return c.ImMakeAns(1, 200, "a", "b", "c", "d"); }, 0, ""},
  {60, "ImMsgFree", [](auto& c, auto&, auto&) { return c.ImMsgFree(1); }, 0, ""},
  {61, "ImMakeReq", [](auto& c, auto& o, auto&) { return c.ImMakeReq({"1", "2", "3", "4", "5", "6", "7", "8"}, o.s1); }, 0, ""},
  {62, "ImFileSend", [](auto& c, auto& o, auto&) { return c.ImFileSend("f", o.s1, o.i1, o.s2, o.i2, o.s3); }, 0, ""},
  {63, "ImFileRecv", [](auto& c, auto& o, auto&) { return c.ImFileRecv(1, "n", 3, o.i1, o.s1, o.s2, o.s3, o.s4, o.i2); }, 0, ""},
  {64, "ImFileCheck", [](auto& c, auto& o, auto&) { return c.ImFileCheck(1, o.i1, o.i2); }, 0, ""},
  {65, "ImFileEnd", [](auto& c, auto&, auto&) { return c.ImFileEnd(1); }, 0, ""},
  {66, "ImFileProcAnswer", [](auto& c, auto&, auto&) { return c.ImFileProcAnswer("ok"); }, 0, ""},
  {67, "CheckDial", [](auto& c, auto&, auto&) { return c.CheckDial(); }, 1, "callState=1"},
  {68, "MakeRing", [](auto& c, auto&, auto&) { return c.MakeRing("8001"); }, 0, ""},
  {69, "GetHookState", [](auto& c, auto&, auto&) { return c.GetHookState(); }, 1, ""},
  {70, "TransferTo", [](auto& c, auto&, auto&) { return c.TransferTo("8002"); }, 0, ""},
  {71, "IsOnline", [](auto& c, auto&, auto&) { return int32_t{c.IsOnline()}; }, 0, ""},
  {72, "ConnectMedia", [](auto& c, auto&, auto& peer) { return c.ConnectMedia(&peer); }, 0, ""},
  {73, "DisconnectMedia", [](auto& c, auto&, auto&) { return c.DisconnectMedia(); }, 0, "linkedCall=null"},
  {74, "StartRtp", [](auto& c, auto&, auto&) { return c.StartRtp(); }, 0, ""},
  {75, "EndRtp", [](auto& c, auto&, auto&) { return c.EndRtp(); }, 0, ""},
  {76, "GetCallType", [](auto& c, auto&, auto&) { c.callType = 3; return c.GetCallType(); }, 0, "callType=3"},
  {77, "SendFskMsg", [](auto& c, auto&, auto&) { return c.SendFskMsg(0x80, "8001", 0); }, 0, ""},
  {78, "RecvFskMsg", [](auto& c, auto& o, auto&) { return c.RecvFskMsg(o.i1, o.s1, 5); }, 0, "out.i1=0;out.s1="},
  {79, "SipGetDestAddr", [](auto& c, auto& o, auto&) { return c.SipGetDestAddr("u", o.s1); }, -1, ""},
  {80, "SipGetAccAddr", [](auto& c, auto& o, auto&) { return c.SipGetAccAddr("u", "d", o.s1, o.i1); }, -1, ""},
  {81, "SipSetDialRoute", [](auto& c, auto&, auto&) { return c.SipSetDialRoute("a", "b"); }, 0, ""},
  {82, "SipGetRtpCount", [](auto& c, auto& o, auto&) { return c.SipGetRtpCount(o.i1, o.i2); }, 0, ""},
  {83, "SetOnSipGetAccPwd", [](auto& c, auto&, auto&) { return c.SetOnSipGetAccPwd(nullptr); }, 0, ""},
  {84, "SetOnSipGetAccPwdIp", [](auto& c, auto&, auto&) { return c.SetOnSipGetAccPwdIp(nullptr); }, 0, ""},
  {85, "SetOnSipRegisterNotify", [](auto& c, auto&, auto&) { return c.SetOnSipRegisterNotify(nullptr); }, 0, ""},
  {86, "CreateConfRoom", [](auto& c, auto& o, auto&) { return c.CreateConfRoom(o.i1, o.i2); }, -1, ""},
  {87, "JoinConfRoom", [](auto& c, auto&, auto&) { return c.JoinConfRoom(1, 0, 0); }, -1, ""},
  {88, "ExitConfRoom", [](auto& c, auto&, auto&) { return c.ExitConfRoom(1, 0); }, -1, ""},
  {89, "CloseConfRoom", [](auto& c, auto&, auto&) { return c.CloseConfRoom(1, 0); }, -1, ""},
  {90, "StartConfRecord", [](auto& c, auto& o, auto&) { return c.StartConfRecord(1, 0, "r.wav", o.i1); }, -1, "out.i1=0"},
  {91, "StopConfRecord", [](auto& c, auto&, auto&) { return c.StopConfRecord(1, 0, 2); }, -1, ""},
  {92, "StartConfChRecord", [](auto& c, auto& o, auto&) { return c.StartConfChRecord(1, "r.wav", o.i1); }, -1, ""},
  {93, "StopConfChRecord", [](auto& c, auto&, auto&) { return c.StopConfChRecord(2); }, -1, ""},
  {94, "StartConfPlay", [](auto& c, auto& o, auto&) { return c.StartConfPlay(1, 0, "a.wav", o.i1); }, -1, "out.i1=0"},
  {95, "IsConfPlayEnd", [](auto& c, auto&, auto&) { return c.IsConfPlayEnd(1, 0, 2); }, -1, ""},
  {96, "StopConfPlay", [](auto& c, auto&, auto&) { return c.StopConfPlay(1, 0, 2); }, -1, ""},
  {97, "SipProxyRecv", [](auto& c, auto& o, auto&) { return c.SipProxyRecv(o.s1, o.s2, o.i1, o.s3); }, 0, ""},
  {98, "SipProxyGetField", [](auto& c, auto& o, auto&) { return c.SipProxyGetField(1, "To", std::nullopt, o.s1); }, 0, ""},
  {99, "SipProxyAddField", [](auto& c, auto&, auto&) { return c.SipProxyAddField(1, "To", "x", 0); }, 0, ""},
  {100, "SipProxyRemoveField", [](auto& c, auto&, auto&) { return c.SipProxyRemoveField(1, "To"); }, 0, ""},
  {101, "SipProxySend", [](auto& c, auto&, auto&) { return c.SipProxySend(1, "d"); }, 0, ""},
  {102, "SipProxySendEx", [](auto& c, auto&, auto&) { return c.SipProxySendEx(1, "d", 1); }, 0, ""},
  {103, "SipProxyDirAns", [](auto& c, auto&, auto&) { return c.SipProxyDirAns(1, 200, "OK"); }, 0, ""},
  {104, "SipProxySendKeepAlives", [](auto& c, auto&, auto&) { return c.SipProxySendKeepAlives("a", "b"); }, 0, ""},
  {105, "SipUnregisterSpecUser", [](auto& c, auto&, auto&) { return c.SipUnregisterSpecUser("u"); }, 0, ""},
  {106, "SipSetRtpAddr", [](auto& c, auto&, auto&) { return c.SipSetRtpAddr("10.0.0.1", 4000, "0"); }, 0, ""},
  {107, "SetSigPara", [](auto& c, auto&, auto&) { return c.SetSigPara(2, 17); }, 0, "sigPara2=17"},
  {108, "SetSigParaText", [](auto& c, auto&, auto&) { return c.SetSigParaText(1, "x"); }, 0, ""},
  {109, "SipGetAccStat", [](auto& c, auto&, auto&) { return c.SipGetAccStat("u"); }, 0, ""},
  {110, "IsMediaOk", [](auto& c, auto&, auto&) { return int32_t{c.IsMediaOk()}; }, 1, ""},
  {111, "GetChState", [](auto& c, auto&, auto&) { return c.GetChState(); }, 0, ""},
  {112, "~TagVtCall", [](auto&, auto& o, auto&) {
     // The counter goes from its preset 7 to 0 here, and then to 1 on destruction, so the row's
     // change list shows only the final count.
     o.i1 = 0;
     // A separate object, not the call the test passes in, so the snapshotted call and peer are
     // left untouched by the delete.
     TagVtCall* doomed = new Counted(&o.i1);
     delete doomed;  // through the base: the line record's delete
     // After the delete the only difference is the counter, 7 before the row and 1 after, which is
     // the expected "out.i1=1".
     return kVoid; }, 0, "out.i1=1"},
};
// clang-format on

TEST(CallTableTest, EveryBaseSlotHasItsFixedBody) {
  // The table must cover slots 0 through 112 exactly, so adding a row means raising this count.
  ASSERT_EQ(std::size(kRows), 113u);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    // The trace names the slot and operation, so a failing EXPECT inside the loop points at its
    // row.
    SCOPED_TRACE(std::to_string(row.slot) + " " + row.name);
    // ASSERT stops the loop at the first row whose slot number does not match its position.
    ASSERT_EQ(row.slot, static_cast<int>(i));
    // A fresh call and peer for each row, so no row sees state left by an earlier one.
    TagVtCall call;
    TagVtCall peer;
    // Linked before the first snapshot, so linkedCall starts as "peer" and any operation that
    // clears or moves the link shows in the change list.
    call.linkedCall = &peer;
    // Fresh out-values with their presets for each row.
    Outs outs;
    // Taken after the link is set, so the link itself is not reported as a change.
    const State before = Snapshot(call, outs, &peer);
    // The return value is checked first, and the second snapshot is taken afterwards, so the
    // snapshot sees everything the call did.
    EXPECT_EQ(row.call(call, outs, peer), row.result);
    // Compares the whole difference, so a row fails both on a missing change and on any unexpected
    // one.
    EXPECT_EQ(Changes(before, Snapshot(call, outs, &peer)), row.changes);
  }
}

TEST(CallTableTest, ConstructionGivesTheInitialValues) {
  TagVtCall call;
  // The call starts in kCallNone, and prevState starts there as well.
  EXPECT_EQ(call.callState.load(), engine::kCallNone);
  EXPECT_EQ(call.prevState, engine::kCallNone);
  EXPECT_EQ(call.stopFlag.load(), 0);
  EXPECT_EQ(call.blocked.load(), 0);
  EXPECT_EQ(call.maxTalkTime, 0);
  // Only the sum of the three volumes is pinned here. StoresFollowTheirType shows playVolume still
  // at 100 after SetVolume calls that do not target it.
  EXPECT_EQ(call.volume + call.playVolume + call.confVolume, 300);
  // breakOnKey starts at 1, so row 52's SetBreak(0) shows as "breakOnKey=0".
  EXPECT_EQ(call.breakOnKey, 1);
  // Both signalling parameters start at -1. Row 107's SetSigPara(2, 17) therefore shows only as
  // "sigPara2=17".
  EXPECT_EQ(call.sigPara1, -1);
  EXPECT_EQ(call.sigPara2, -1);
  EXPECT_EQ(call.wavePlay, nullptr);
  EXPECT_TRUE(call.keyBuf.empty());
  EXPECT_TRUE(call.signalTones.empty());
}

// The stores whose branches the table shows once.
TEST(CallTableTest, StoresFollowTheirType) {
  TagVtCall call;
  // Type 2 stores into confVolume.
  call.SetVolume(30, 2);
  // Type 7 stores into volume. Row 42 shows type 1 storing into playVolume.
  call.SetVolume(20, 7);
  EXPECT_EQ(call.confVolume, 30);
  EXPECT_EQ(call.volume, 20);
  // playVolume keeps its initial value because neither call above uses type 1.
  EXPECT_EQ(call.playVolume, 100);
  // Index 1 stores into sigPara1 and returns 0.
  EXPECT_EQ(call.SetSigPara(1, 5), 0);
  // Index 3 is refused with -1 and stores nothing.
  EXPECT_EQ(call.SetSigPara(3, 9), -1);
  EXPECT_EQ(call.sigPara1, 5);
  // sigPara2 keeps its initial -1, so the refused index 3 did not fall through to the second
  // parameter.
  EXPECT_EQ(call.sigPara2, -1);
}

// GetHookState: always 1 on a virtual line; on a board line only while connected.
TEST(CallTableTest, HookStateOfABoardLineFollowsTheCall) {
  TagVtCall call;
  // An E1 line with the call in its initial state reports 0.
  call.lineKind = engine::kLineE1;
  EXPECT_EQ(call.GetHookState(), 0);
  // Once the call is connected, the same E1 line reports 1.
  call.callState = engine::kCallConnected;
  EXPECT_EQ(call.GetHookState(), 1);
  // On a virtual line the result is 1 even for a released call. Row 69 also gets 1 from a freshly
  // built call.
  call.lineKind = engine::kLineVirtual;
  call.callState = engine::kCallReleased;
  EXPECT_EQ(call.GetHookState(), 1);
}

}  // namespace
}  // namespace telephony
