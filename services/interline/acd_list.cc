/*
 * Implements the ACD list on a name-ordered map of group nodes, with every operation running under
 * the list mutex. Send creates groups and stamps them. Read and Recv claim a group by setting its
 * owner and tick. Recv and Clear remove a group through DropIfEmpty when they leave it empty.
 */
#include "services/interline/acd_list.h"

#include "platform/clock.h"

namespace services {

TagAcdList::~TagAcdList() {
  platform::MutexLock lock(mu_);
  groups_.clear();
}

// Erasing invalidates the iterator, so every caller returns right after this call.
void TagAcdList::DropIfEmpty(Groups::iterator it) {
  if (it->second->messages.GetMsgNum() == 0) groups_.erase(it);
}

int32_t TagAcdList::Send(std::string_view group, const TagMsgFields& message) {
  platform::MutexLock lock(mu_);
  auto it = groups_.find(group);
  if (it == groups_.end()) {
    it = groups_.emplace(std::string(group), std::make_unique<TagAcdGroupNode>()).first;
  }
  TagAcdGroupNode& node = *it->second;
  // The group is stamped even when its queue is full and the message is dropped.
  node.lastActivity = platform::GetClock().TickCount();
  node.messages.Send(message);
  return node.messages.GetMsgNum();
}

int32_t TagAcdList::Num(std::string_view group) {
  platform::MutexLock lock(mu_);
  const auto it = groups_.find(group);
  return it != groups_.end() ? it->second->messages.GetMsgNum() : 0;
}

int32_t TagAcdList::Read(int32_t line, TagMsgFields& out) {
  platform::MutexLock lock(mu_);
  const uint32_t now = platform::GetClock().TickCount();
  TagAcdGroupNode* pick = nullptr;
  // Because the test is strictly greater, an idle time of 0 is never picked, and on a tie the
  // group that comes first by name wins. For example, a and b both idle 500 ms leaves a picked.
  uint32_t longest = 0;  // an idle time of 0 is never picked
  for (auto& [name, node] : groups_) {
    // Groups claimed by another line are skipped, while free groups and the reader's own groups
    // compete.
    if (node->owner != kAcdNoOwner && node->owner != line) continue;
    const uint32_t idle = now - node->lastActivity;
    if (idle > longest) {
      longest = idle;
      pick = node.get();
    }
  }
  if (pick == nullptr) return 0;
  // Owner and tick are set before ReadMsg, so a return of 0 from an empty picked group still
  // claims and stamps it.
  pick->lastActivity = now;
  pick->owner = line;
  return pick->messages.ReadMsg(-1, engine::TagVar(), out) ? 1 : 0;
}

int32_t TagAcdList::Recv(int32_t line, int32_t i, const engine::TagVar& value, TagMsgFields& out) {
  platform::MutexLock lock(mu_);
  for (auto it = groups_.begin(); it != groups_.end(); ++it) {
    TagAcdGroupNode& node = *it->second;
    if (!node.messages.RecvForField(i, value, out)) continue;
    node.lastActivity = platform::GetClock().TickCount();
    node.owner = line;
    // The group may be erased here, which is why the loop returns at once instead of advancing the
    // iterator.
    DropIfEmpty(it);
    return 1;
  }
  return 0;
}

int32_t TagAcdList::Clear(int32_t i, const engine::TagVar& value) {
  platform::MutexLock lock(mu_);
  for (auto it = groups_.begin(); it != groups_.end(); ++it) {
    // Groups with no matching message are left untouched, and only the first group that has
    // matches is cleared.
    if (it->second->messages.ClearForField(i, value) == 0) continue;
    DropIfEmpty(it);
    return 1;
  }
  return 0;
}

int32_t TagAcdList::Write(int32_t selector, const engine::TagVar& value, int32_t j,
                          const engine::TagVar& new_value) {
  platform::MutexLock lock(mu_);
  for (auto& entry : groups_) {
    // A write changes neither the group's owner nor its activity tick.
    if (entry.second->messages.WriteMsg(selector, value, j, new_value) != 0) return 1;
  }
  return 0;
}

}  // namespace services
