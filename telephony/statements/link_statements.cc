/*
 * Registers the channel-link and named-conference statements, each a CallOperation over the acting
 * script's call object that gives kNoCallObject without one. A room argument of any value kind
 * becomes a registry key through ToText(true). A file argument is resolved against the acting
 * script by the voice path rule. Lists and member tables that the call object fills are written
 * back into elements of map variables under integer keys.
 */
#include "telephony/statements/link_statements.h"

#include <map>
#include <string>
#include <vector>

#include "engine/script/arguments.h"
#include "engine/value/tag_var.h"
#include "telephony/call/vt_call.h"
#include "telephony/statements/line_statement.h"
#include "telephony/voice/voice_path.h"

namespace telephony {

namespace {

using engine::ArgInt;
using engine::ArgText;
using Call = TagVtCall;
using Line = LineStatement;

// The registry key of the room argument i.
std::string RoomKey(const Line& s, size_t i) { return s.Argument(i).ToText(true); }

// The file argument i through the voice path rule.
std::string VoiceFile(const Line& s, size_t i) {
  return ResolveVoicePath(*s.Acting(), ArgText(s.Argument(i)));
}

// The element of map variable target under integer key.
engine::TagVar* ElementAt(engine::TagVar& target, int32_t key) {
  // Element looks an entry up by a TagVar, so the integer key is wrapped in one.
  engine::TagVar k;
  k.SetInt(key);
  return target.Element(k);
}

// Entry i of each list goes to the element i of map argument i.
int32_t GetLinkList(Call& c, const Line& s) {
  // For example, lists[1] = {5, 7} writes 5 to element 0 and 7 to element 1 of argument 1.
  std::vector<int32_t> lists[3];
  const int32_t group = c.GetLinkList(lists[0], lists[1], lists[2]);
  for (size_t arg = 0; arg < 3; ++arg) {
    engine::TagVar& target = s.Argument(arg);
    for (size_t i = 0; i < lists[arg].size(); ++i) {
      // An element that Element does not give is skipped, and the rest are still written.
      if (engine::TagVar* e = ElementAt(target, static_cast<int32_t>(i))) {
        e->AssignInt(lists[arg][i]);
      }
    }
  }
  // The result is what GetLinkList returned, whatever the lists hold.
  return group;
}

int32_t GetConfNum(Call& c, const Line& s) {
  std::map<int32_t, int32_t> members;
  const int32_t n = c.GetNameConfMembers(RoomKey(s, 0), members);
  engine::TagVar& target = s.Argument(1);
  // A read-only target is left as it is, but the member count is still given.
  if (target.readOnly) return n;
  // Each member's line number keys an element that receives its listen value; elements of lines
  // not in the conference keep their old values.
  for (const auto& [line, listen] : members) {
    if (engine::TagVar* e = ElementAt(target, line)) e->AssignInt(listen);
  }
  return n;
}

int32_t IsInConf(Call& c, const Line& s) {
  std::string room;
  int32_t listen = 0, session = 0;
  const int32_t found = c.FindNameConfOfChannel(ArgInt(s.Argument(0)), room, listen, session);
  // With no room found, the room variable gets empty text and the listen variable 0.
  if (found == 0) {
    room.clear();
    listen = 0;
  }
  s.Argument(1).AssignString(room);
  s.Argument(2).AssignInt(listen);
  return found;
}

int32_t RecConfCh(Call& c, const Line& s) {
  const std::string_view name = ArgText(s.Argument(2));
  // An empty file name skips the voice path rule and reaches RecNameConfCh as an empty path.
  const std::string file = name.empty() ? std::string() : VoiceFile(s, 2);
  return c.RecNameConfCh(RoomKey(s, 0), ArgInt(s.Argument(1)), file);
}

// The link operations of two integers.
template <int32_t (Call::*kLink)(int32_t, int32_t)>
int32_t LinkPair(Call& c, const Line& s) {
  // Both arguments are read as integers and passed in order, and the result is the operation's
  // own.
  return (c.*kLink)(ArgInt(s.Argument(0)), ArgInt(s.Argument(1)));
}

}  // namespace

void RegisterLinkStatements() {
  engine::StatementRegistry& r = engine::Statements();
  r.Register("LinkTo(", &CallOperation<LinkPair<&Call::LinkTo>>::Build);
  r.Register("ListenTo(", &CallOperation<LinkPair<&Call::ListenTo>>::Build);
  r.Register("UnlinkTo(", &CallOperation<LinkPair<&Call::UnlinkTo>>::Build);
  r.Register("UnlinkAll(",
             &CallOperation<[](Call& c, const Line&) { return c.UnlinkAll(); }>::Build);
  r.Register("GetLinkList(", &CallOperation<GetLinkList>::Build);
  r.Register("JoinConf(", &CallOperation<[](Call& c, const Line& s) {
               return c.JoinNameConf(RoomKey(s, 0), ArgInt(s.Argument(1)));
             }>::Build);
  r.Register("ExitConf(",
             &CallOperation<[](Call& c, const Line&) { return c.ExitNameConf(); }>::Build);
  r.Register("GetConfNum(", &CallOperation<GetConfNum>::Build);
  r.Register("IsInConf(", &CallOperation<IsInConf>::Build);
  // Unlike "RecConfCh(", this resolves the file even when the name is empty.
  r.Register("RecConf(", &CallOperation<[](Call& c, const Line& s) {
               return c.RecNameConf(RoomKey(s, 0), VoiceFile(s, 1));
             }>::Build);
  r.Register("RecConfCh(", &CallOperation<RecConfCh>::Build);
  r.Register("PlayConf(", &CallOperation<[](Call& c, const Line& s) {
               return c.PlayNameConf(RoomKey(s, 0), VoiceFile(s, 1), ArgInt(s.Argument(2)));
             }>::Build);
}

}  // namespace telephony
