// SimBoard: switching (two lines carry each other's audio) and both
// conference group interfaces.
#include <algorithm>
#include <cstring>

#include "simboard/sim_board_entry.h"

namespace simboard {
namespace {

// Member resources of one conference module (16 groups).
constexpr int32_t kGroupsPerModule = 16;
// ConfModuleFree reports 32 less the members of a module's 16 groups, never below zero.
constexpr int32_t kMembersPerModule = 32;
// Results of the newer interface.
constexpr int32_t kConfBadArgument = -1;

}  // namespace

// --- Switching. ---

int32_t SimBoard::Link(int32_t a, int32_t b) {
  // A link needs two different existing lines, neither already linked; otherwise the result is 0.
  if (a < 0 || b < 0 || a == b) return 0;
  SimLine& la = lines_[a];
  SimLine& lb = lines_[b];
  if (la.partner >= 0 || lb.partner >= 0) return 0;
  // The partner fields are always set and cleared in pairs, so each side names the other.
  la.partner = b;
  lb.partner = a;
  // Both lines are clocked because SendLine sends each one the other's received bytes.
  Clock(la);
  Clock(lb);
  Post("LINK", la.name, lb.name);
  Post("LINK", lb.name, la.name);
  return 1;
}

int32_t SimBoard::Unlink(int32_t line, Address::Kind partner_kind) {
  // A line without a link gives 0.
  if (line < 0 || lines_[line].partner < 0) return 0;
  SimLine& l = lines_[line];
  SimLine& other = lines_[l.partner];
  // Each clearing entry takes down only its own kind of link.
  if (other.addr.kind != partner_kind) return 0;
  // The lines stay in the clocked list until the next tick's UpdateClockedLines finds they no
  // longer need the clock. For example, ClearLinkTrunkAndTrunk on a trunk linked to an analog port
  // returns 0 and leaves the link up.
  l.partner = -1;
  other.partner = -1;
  Post("UNLINK", l.name, "");
  Post("UNLINK", other.name, "");
  return 1;
}

int32_t SimBoard::LinkTrunkAndTrunk(int32_t ch, int32_t other_ch) {
  Entry e(*this, board::E1Entry::kLinkTrunkAndTrunk, ch, other_ch);
  return e.Done(Link(LineOfChannel(ch), LineOfChannel(other_ch)));
}

int32_t SimBoard::LinkTrunkAndUser(int32_t ch, int32_t port) {
  Entry e(*this, board::E1Entry::kLinkTrunkAndUser, ch, port);
  return e.Done(Link(LineOfChannel(ch), LineOfPort(port)));
}

int32_t SimBoard::LinkUserAndUser(int32_t port, int32_t other_port) {
  Entry e(*this, board::E1Entry::kLinkUserAndUser, port, other_port);
  return e.Done(Link(LineOfPort(port), LineOfPort(other_port)));
}

int32_t SimBoard::ClearLinkTrunkAndTrunk(int32_t ch) {
  Entry e(*this, board::E1Entry::kClearLinkTrunkAndTrunk, ch);
  return e.Done(Unlink(LineOfChannel(ch), Address::Kind::kE1));
}

int32_t SimBoard::ClearLinkTrunkAndUserByTrunk(int32_t ch) {
  Entry e(*this, board::E1Entry::kClearLinkTrunkAndUserByTrunk, ch);
  // This is cleared from the trunk side, so the partner must be an analog line.
  return e.Done(Unlink(LineOfChannel(ch), Address::Kind::kAnalog));
}

int32_t SimBoard::ClearLinkUserAndUser(int32_t port) {
  Entry e(*this, board::E1Entry::kClearLinkUserAndUser, port);
  return e.Done(Unlink(LineOfPort(port), Address::Kind::kAnalog));
}

int32_t SimBoard::ChannelSwitchState(int32_t ch) {
  Entry e(*this, board::E1Entry::kChannelSwitchState, ch);
  int32_t line = LineOfChannel(ch);
  // The result is the partner's line index, not a channel number: -1 when there is no link, and -1
  // as well for an unknown channel.
  return e.Done(line < 0 ? -1 : lines_[line].partner);
}

// --- Conference groups. ---

bool SimBoard::GroupValid(int32_t group) const {
  return group >= 0 && static_cast<size_t>(group) < groups_.size();
}

int32_t SimBoard::JoinGroup(int32_t group, int32_t line, bool talk, int32_t gain) {
  // A bad group or a missing line gives -1. A line already in any group gives kConfMemberInGroup.
  // The gain only appears in the event.
  if (!GroupValid(group) || line < 0) return kConfBadArgument;
  SimLine& l = lines_[line];
  if (l.group >= 0) return board::kConfMemberInGroup;
  l.group = group;
  // Only talkers' received audio is summed into the group's mix; listeners just hear the mix.
  l.talker = talk;
  // Clocking the line makes SendLine send it the group's mix on each tick.
  Clock(l);
  groups_[group].members.push_back(line);
  Post("CONFJOIN", l.name,
       std::to_string(group) + (talk ? " talk " : " listen ") + std::to_string(gain));
  return 0;
}

bool SimBoard::LeaveGroup(int32_t line) {
  // Leaving fails when the line is in no group. The event is posted before the group field is
  // cleared, so it still names the group.
  if (line < 0 || lines_[line].group < 0) return false;
  SimLine& l = lines_[line];
  std::vector<int32_t>& members = groups_[l.group].members;
  // Erase-remove drops every entry of the line from the member list.
  members.erase(std::remove(members.begin(), members.end(), line), members.end());
  Post("CONFLEAVE", l.name, std::to_string(l.group));
  l.group = -1;
  l.talker = false;
  return true;
}

// Each LeaveGroup shrinks the member list, so the loop keeps taking the front until it is empty.
// An invalid group is ignored.
void SimBoard::FreeGroup(int32_t group) {
  if (!GroupValid(group)) return;
  while (!groups_[group].members.empty()) LeaveGroup(groups_[group].members.front());
}

void SimBoard::FillConfRecord(board::ConfInfoRecord& record, ConferenceKind kind) const {
  // The record is zeroed, then the group count is stored as 16 bits, low byte first. For example,
  // 300 groups (0x12C) give 0x2C then 0x01. A disabled interface reports 0.
  record.fill(0);
  uint16_t count = ConfEnabled(kind) ? static_cast<uint16_t>(groups_.size()) : 0;
  record[board::kConfInfoGroupCountOffset] = static_cast<uint8_t>(count & 0xFF);
  record[board::kConfInfoGroupCountOffset + 1] = static_cast<uint8_t>(count >> 8);
}

// Older interface.

int32_t SimBoard::ConfInitOld() {
  Entry e(*this, board::E1Entry::kConfInitOld);
  return e.Done(ConfEnabled(ConferenceKind::kOlder) ? 0 : -1);
}

void SimBoard::ConfInfoOld(board::ConfInfoRecord& record) {
  Entry e(*this, board::E1Entry::kConfInfoOld);
  FillConfRecord(record, ConferenceKind::kOlder);
}

void SimBoard::ConfReleaseOld() { Entry e(*this, board::E1Entry::kConfReleaseOld); }

int32_t SimBoard::ConfEnter(int32_t group, int32_t listen, int32_t type, int32_t number,
                            int32_t gain, int32_t reserved) {
  Entry e(*this, board::E1Entry::kConfEnter, group, listen, type, number, gain, reserved);
  if (!ConfEnabled(ConferenceKind::kOlder)) return e.Done(-1);
  // A listen value of 0 makes the member a talker. Any negative result from JoinGroup is reported
  // as -1.
  int32_t r = JoinGroup(group, LineOfMember(type, number), listen == 0, gain);
  return e.Done(r < 0 ? -1 : r);
}

int32_t SimBoard::ConfLeave(int32_t type, int32_t number) {
  Entry e(*this, board::E1Entry::kConfLeave, type, number);
  if (!ConfEnabled(ConferenceKind::kOlder)) return e.Done(-1);
  // 0 when the line left a group, -1 for a missing line or a line in no group.
  return e.Done(LeaveGroup(LineOfMember(type, number)) ? 0 : -1);
}

void SimBoard::ConfFreeOld(int32_t group) {
  Entry e(*this, board::E1Entry::kConfFreeOld, group);
  if (ConfEnabled(ConferenceKind::kOlder)) FreeGroup(group);
}

int32_t SimBoard::ConfGroupOfOld(int32_t type, int32_t number) {
  Entry e(*this, board::E1Entry::kConfGroupOfOld, type, number);
  int32_t line = LineOfMember(type, number);
  // A line in no group reads as its group field, -1.
  if (!ConfEnabled(ConferenceKind::kOlder) || line < 0) return e.Done(-1);
  return e.Done(lines_[line].group);
}

int32_t SimBoard::ConfModuleFree(int32_t module) {
  Entry e(*this, board::E1Entry::kConfModuleFree, module);
  // A disabled interface or a negative module reports no free members.
  if (!ConfEnabled(ConferenceKind::kOlder) || module < 0) return e.Done(0);
  int32_t used = 0;
  // Module m covers groups m*16 to m*16+15, e.g. module 1 covers groups 16 to 31; groups beyond
  // groups_ count as empty. With 5 members there, the result is 27.
  for (int32_t g = module * kGroupsPerModule; g < (module + 1) * kGroupsPerModule; ++g) {
    if (GroupValid(g)) used += static_cast<int32_t>(groups_[g].members.size());
  }
  return e.Done(std::max(0, kMembersPerModule - used));
}

// Newer interface.

int32_t SimBoard::ConfInitNew() {
  Entry e(*this, board::E1Entry::kConfInitNew);
  // Every entry of the newer interface stores its result here for ConfLastResult.
  conf_last_result_ = ConfEnabled(ConferenceKind::kNewer) ? 0 : -1;
  return e.Done(conf_last_result_);
}

void SimBoard::ConfInfoNew(board::ConfInfoRecord& record) {
  Entry e(*this, board::E1Entry::kConfInfoNew);
  FillConfRecord(record, ConferenceKind::kNewer);
}

void SimBoard::ConfSetMode(int32_t a, int32_t b) {
  // Setting the mode is recorded by the Entry and changes nothing on the board.
  Entry e(*this, board::E1Entry::kConfSetMode, a, b);
}

void SimBoard::ConfReleaseNew() { Entry e(*this, board::E1Entry::kConfReleaseNew); }

int32_t SimBoard::ConfJoin(int32_t group, int32_t type, int32_t number, int32_t mode, int32_t gain,
                           int32_t level, int32_t flag) {
  Entry e(*this, board::E1Entry::kConfJoin, group, type, number, mode, gain, level, flag);
  int32_t r = kConfBadArgument;
  // Mode 1 joins as a listener and mode 2 as a talker; any other mode, or a disabled interface,
  // gives kConfBadArgument.
  if (ConfEnabled(ConferenceKind::kNewer) && (mode == 1 || mode == 2)) {
    r = JoinGroup(group, LineOfMember(type, number), mode == 2, gain);
  }
  conf_last_result_ = r;
  return e.Done(r);
}

int32_t SimBoard::ConfTalkSetup(int32_t type, int32_t number, int32_t flag) {
  Entry e(*this, board::E1Entry::kConfTalkSetup, type, number, flag);
  // Talk setup always succeeds and sets the last result to 0.
  conf_last_result_ = 0;
  return e.Done(0);
}

int32_t SimBoard::ConfExit(int32_t type, int32_t number, int32_t flag) {
  Entry e(*this, board::E1Entry::kConfExit, type, number, flag);
  // The && short-circuits, so a disabled interface never calls LeaveGroup.
  bool left = ConfEnabled(ConferenceKind::kNewer) && LeaveGroup(LineOfMember(type, number));
  conf_last_result_ = left ? 0 : kConfBadArgument;
  return e.Done(conf_last_result_);
}

int32_t SimBoard::ConfGroupOfNew(int32_t type, int32_t number) {
  Entry e(*this, board::E1Entry::kConfGroupOfNew, type, number);
  int32_t line = LineOfMember(type, number);
  int32_t group = ConfEnabled(ConferenceKind::kNewer) && line >= 0 ? lines_[line].group : -1;
  conf_last_result_ = group;
  return e.Done(group);
}

int32_t SimBoard::ConfFreeNew(int32_t group) {
  Entry e(*this, board::E1Entry::kConfFreeNew, group);
  // An invalid group is refused here, where FreeGroup alone would ignore it silently.
  if (!ConfEnabled(ConferenceKind::kNewer) || !GroupValid(group)) {
    conf_last_result_ = kConfBadArgument;
  } else {
    FreeGroup(group);
    conf_last_result_ = 0;
  }
  return e.Done(conf_last_result_);
}

int32_t SimBoard::ConfLastResult() {
  Entry e(*this, board::E1Entry::kConfLastResult);
  return e.Done(conf_last_result_);
}

}  // namespace simboard
