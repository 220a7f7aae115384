/*
 * Implements two script statements that report system and line facts by a fixed list of named
 * keys. "GetSysInfo(" fills a map variable with every key, and "GetSysInfoVal(" stores the one key
 * named by a string. Each statement builds a SysSources snapshot (acting script, call object, line
 * number, drive facts), then StoreKey reads each key as text or as an integer. Integer keys come
 * from the drive facts (connected counts, block state, talk times) or from the call object. Text
 * keys come from the card serial number, the version text or the script's last database error, and
 * a missing source gives 0 or an empty string.
 */
#include "telephony/statements/sys_info_statements.h"

#include <cstdint>
#include <string>

#include "engine/run/run_stores.h"
#include "engine/script/line_call.h"
#include "engine/statement_context.h"
#include "frame/line_facts.h"
#include "frame/version_text.h"
#include "platform/gbk.h"
#include "telephony/board/dj_digit_drive.h"
#include "telephony/statements/line_statement.h"

namespace telephony {

namespace {

// The keys in the order "GetSysInfo(" stores them.
enum class SysKey {
  // Each enum value is also an index into kKeyNames, and FindKey's index is cast straight back to
  // SysKey, so the two lists must keep the same order.
  kCardSerNo,
  kVersion,
  kAcmBci1,
  kAcmBci2,
  kCauseId,
  kIsLastExitConf,
  kIsMediaOk,
  kChState,
  kCallType,
  kDbErrInfo,
  kExLineConnectedNum,
  kInLineConnectedNum,
  kVoipConnectedNum,
  kIsBlock,
  kTalkTime,
  kConnectedTime1,
};

// Entry i is the name of SysKey i. FindKey matches against these names, and GetSysInfo uses them
// as the map's element keys.
constexpr const char* kKeyNames[kSysInfoKeys] = {
    "CardSerNo",
    "Version",
    "AcmBci1",
    "AcmBci2",
    "CauseId",
    "IsLastExitConf",
    "IsMediaOk",
    "ChState",
    "CallType",
    "DbErrInfo",
    "ExLineConnectedNum",
    "InLineConnectedNum",
    "VoipConnectedNum",
    "IsBlock",
    "TalkTime",
    "ConnectedTime1",
};

// Only these three keys hold strings; every other key is stored as an integer.
bool IsTextKey(SysKey k) {
  return k == SysKey::kCardSerNo || k == SysKey::kVersion || k == SysKey::kDbErrInfo;
}

// The index of a key name (any letter case), or -1.
int FindKey(const char* name) {
  // A linear scan with a GBK-aware, case-insensitive compare, where the first match wins. For
  // example, "talktime" matches entry 14, kTalkTime.
  for (size_t i = 0; i < kSysInfoKeys; ++i) {
    if (platform::EqualsIgnoreCaseGbk(name, kKeyNames[i])) return static_cast<int>(i);
  }
  return -1;
}

// What the keys are read from at one statement.
struct SysSources {
  engine::TagTelBasic* script = nullptr;
  TagVtCall* call = nullptr;
  // Stays -1 when Sources finds no acting script, and the drive calls then receive -1.
  int32_t line = -1;
  // The default initializer fetches the engine's drive facts each time a SysSources is built; this
  // may be null, and every reader checks for that.
  const frame::LineDriveFacts* drive = engine::LineDriveFacts();
};

// All three connected-count keys share one counting pass. kVoipConnectedNum takes the last branch
// and reads the ip count, while the virtual-line count is fetched but no key reports it.
int32_t ConnectedCount(const SysSources& s, SysKey k) {
  if (s.drive == nullptr) return 0;
  int32_t external = 0, internal = 0, virtual_lines = 0, ip = 0;
  s.drive->CountConnectedLines(&external, &internal, &virtual_lines, &ip);
  return k == SysKey::kExLineConnectedNum   ? external
         : k == SysKey::kInLineConnectedNum ? internal
                                            : ip;
}

// Both keys read 0 when there is no drive or the drive reports failure for the line.
int32_t TalkTimes(const SysSources& s, SysKey k) {
  int32_t talk = 0, connected = 0;
  if (s.drive == nullptr || !s.drive->GetTalkTime(s.line, &talk, &connected)) return 0;
  return k == SysKey::kTalkTime ? talk : connected;
}

// AcmBci1, AcmBci2 and CauseId reach the default case here and always read 0.
int32_t CallValue(const SysSources& s, SysKey k) {
  if (s.call == nullptr) return 0;
  switch (k) {
    case SysKey::kIsLastExitConf: return s.call->nameConfClosed;
    case SysKey::kIsMediaOk: return s.call->IsMediaOk() ? 1 : 0;
    case SysKey::kChState: return s.call->GetChState();
    case SysKey::kCallType: return s.call->GetCallType();
    default: return 0;
  }
}

int32_t IntValue(const SysSources& s, SysKey k) {
  switch (k) {
    case SysKey::kExLineConnectedNum:
    case SysKey::kInLineConnectedNum:
    case SysKey::kVoipConnectedNum: return ConnectedCount(s, k);
    case SysKey::kIsBlock: return s.drive != nullptr ? s.drive->GetBlockState(s.line) : 0;
    case SysKey::kTalkTime:
    case SysKey::kConnectedTime1: return TalkTimes(s, k);
    default: return CallValue(s, k);
  }
}

// IsTextKey lets only three keys in, so kDbErrInfo is the only key that takes the default branch.
std::string TextValue(const SysSources& s, SysKey k) {
  switch (k) {
    case SysKey::kCardSerNo: return CardSerialNo();
    case SysKey::kVersion: return frame::VersionText();
    default: return s.script != nullptr ? engine::LastDatabaseError(*s.script) : std::string();
  }
}

// Sets v to the value of key k.
void StoreKey(const SysSources& s, SysKey k, engine::TagVar& v) {
  if (IsTextKey(k)) {
    v.AssignString(TextValue(s, k));
  } else {
    v.AssignInt(IntValue(s, k));
  }
}

class SysInfoStatement : public LineStatement {
 protected:
  explicit SysInfoStatement(const engine::StatementBuild& b) : LineStatement(b) {}
  // Built anew on each Execute, so the values reflect the moment the statement runs.
  SysSources Sources() const {
    SysSources s;
    s.script = Acting();
    s.call = Call();
    if (s.script != nullptr) s.line = engine::LineNumber(*s.script);
    return s;
  }
};

// "GetSysInfo(" (map variable): every key as an element; the element count.
class TagGetSysInfo : public SysInfoStatement {
 public:
  explicit TagGetSysInfo(const engine::StatementBuild& b) : SysInfoStatement(b) {}
  // Each key name is copied as raw bytes into an element key, and that element receives the value.
  // The return is the map's length after all the stores.
  int32_t Execute() override {
    const SysSources s = Sources();
    engine::TagVar& map = Argument(0);
    for (size_t i = 0; i < kSysInfoKeys; ++i) {
      engine::TagVar key;
      key.SetBytes(kKeyNames[i], std::char_traits<char>::length(kKeyNames[i]));
      StoreKey(s, static_cast<SysKey>(i), *map.Element(key));
    }
    return map.Length();
  }
};

// "GetSysInfoVal(" (key, variable).
class TagGetSysInfoVal : public SysInfoStatement {
 public:
  explicit TagGetSysInfoVal(const engine::StatementBuild& b) : SysInfoStatement(b) {}
  int32_t Execute() override {
    // A non-string argument or an unknown name returns -1 and leaves the variable untouched.
    if (Argument(0).kind != engine::kVarString) return -1;
    const int index = FindKey(Argument(0).text());
    if (index < 0) return -1;
    const SysKey k = static_cast<SysKey>(index);
    const SysSources s = Sources();
    engine::TagVar& v = Argument(1);
    // GetSysInfo takes this key from the drive's GetBlockState instead. Here, with no call object,
    // the variable is left as it was and the result is still 0.
    if (k == SysKey::kIsBlock) {
      // This key reads the line's own call object.
      if (s.call != nullptr) v.AssignInt(s.call->blocked.load());
      return 0;
    }
    StoreKey(s, k, v);
    return 0;
  }
};

}  // namespace

// The registered names include the opening parenthesis, as scripts write them.
void RegisterSysInfoStatements() {
  engine::StatementRegistry& r = engine::Statements();
  r.Register("GetSysInfo(", &engine::BuildStatement<TagGetSysInfo>);
  r.Register("GetSysInfoVal(", &engine::BuildStatement<TagGetSysInfoVal>);
}

}  // namespace telephony
