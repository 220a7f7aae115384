/*
 * Holds the out-of-line parts of TagVar: its text buffers, its copies and assignments, its
 * conversions, its text form and its comparisons. Text buffers come from AllocateText and
 * ReallocateText, which check the script data room first and throw std::bad_alloc after giving
 * back the memory reserve. Each path that needs a new buffer reserves it before changing any
 * field, so a throw leaves the value as it was. Map references are counted through MapTable():
 * assignments and setters take the new reference before they release the old one.
 */
#include "engine/value/tag_var.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/value/data_room.h"
#include "engine/value/map_table.h"
#include "platform/number_text.h"

namespace engine {
namespace {

// An empty name shares kSharedEmptyText, so anonymous values allocate nothing; FreeName must skip
// that shared text.
char* CopyName(std::string_view name) {
  if (name.empty()) return kSharedEmptyText;
  char* p = AllocateText(name.size());
  std::memcpy(p, name.data(), name.size());
  p[name.size()] = '\0';
  return p;
}

void FreeName(char* name) {
  if (name != kSharedEmptyText) std::free(name);
}

}  // namespace

// Maps hold a value per element: keep it at six words on 64-bit targets.
static_assert(sizeof(void*) != 8 || sizeof(TagVar) == 48);

TagVar::TagVar(const TagVar& other)
    : kind(other.kind),
      readOnly(other.readOnly),
      intValue(other.intValue),
      mapHandle(other.mapHandle),
      floatValue(other.floatValue),
      function(other.function),
      name_(CopyName(other.name_)),
      text_(kSharedEmptyText) {
  if (kind == kVarString) {
    // A string's length is intValue - 1, and a non-positive intValue counts as 0 bytes. For
    // example, "abc" has intValue 4, so 3 bytes are copied and the terminator goes at index 3.
    const size_t n = static_cast<size_t>(intValue > 0 ? intValue - 1 : 0);
    ReserveText(n);
    std::memcpy(text_, other.text_, n);
    text_[n] = '\0';
  }
}

// malloc_usable_size can exceed the n + 1 bytes asked for, so this slack counts as capacity; the -
// 1 keeps room for the terminator.
size_t TagVar::TextCapacity() const { return OwnsText() ? malloc_usable_size(text_) - 1 : 0; }

namespace {

// The buffer an allocation gave, or the end of the line's run when it gave
// none: the rest of the program goes on with the reserve meanwhile.
char* CheckedText(void* p) {
  // The reserve is given back before the throw so that the rest of the program has room while the
  // line's run ends.
  if (p == nullptr) {
    platform::ReleaseMemoryReserve();
    throw std::bad_alloc();
  }
  return static_cast<char*>(p);
}

// The least room a text grows to, so that short texts do not grow byte by
// byte.
constexpr size_t kLeastGrownText = 32;

}  // namespace

char* AllocateText(size_t n) {
  CheckScriptDataRoom();
  return CheckedText(std::malloc(n + 1));
}

char* ReallocateText(char* text, size_t n) {
  CheckScriptDataRoom();
  // When realloc fails it leaves text allocated and unchanged, so the caller's buffer stays valid
  // after the throw.
  return CheckedText(std::realloc(text, n + 1));
}

void TagVar::ReserveText(size_t n) {
  // A new buffer is allocated before the old one is freed, so a failed allocation keeps the old
  // text.
  if (OwnsText() && n <= TextCapacity()) return;
  char* p = AllocateText(n);
  if (OwnsText()) std::free(text_);
  text_ = p;
}

void TagVar::GrowText(size_t n) {
  const size_t capacity = TextCapacity();
  if (n <= capacity) return;
  // Example: a capacity of 40 grown to 50 gives max(80, 32) = 80 bytes of room; the shared text
  // (capacity 0) grown to 5 gets 32. The room is capped at kMaxStringBytes.
  const size_t doubled = std::max(2 * capacity, kLeastGrownText);
  const size_t room = std::min(std::max(n, doubled), static_cast<size_t>(kMaxStringBytes));
  text_ = OwnsText() ? ReallocateText(text_, room) : AllocateText(room);
}

void TagVar::AdoptText(char* text) {
  if (OwnsText()) std::free(text_);
  text_ = text;
}

void TagVar::SetName(std::string_view name) {
  FreeName(name_);
  name_ = CopyName(name);
}

std::string_view TagVar::Bytes() const {
  if (kind != kVarString || intValue <= 1) return std::string_view();
  return std::string_view(text_, static_cast<size_t>(intValue - 1));
}

void TagVar::SetLength(size_t n) {
  // The new length is clamped to the capacity: asking for 100 bytes in a 40-byte buffer gives a
  // length of 40 and an intValue of 41.
  n = std::min(n, TextCapacity());
  text_[n] = '\0';
  intValue = static_cast<int32_t>(n + 1);
}

// --- definitions -----------------------------------------------------------

int32_t TagVar::InitInt(std::string_view name, const char*, int32_t value, uint8_t read_only) {
  SetName(name);
  readOnly = read_only;
  kind = kVarInt;
  intValue = value;
  floatValue = 0.0;
  function = nullptr;
  return value;
}

double TagVar::InitFloat(std::string_view name, const char*, double value, uint8_t read_only) {
  SetName(name);
  readOnly = read_only;
  kind = kVarFloat;
  floatValue = value;
  intValue = 0;
  function = nullptr;
  return value;
}

void TagVar::InitString(std::string_view name, const char*, std::string_view text,
                        uint8_t read_only) {
  SetName(name);
  // SetBytes refuses read-only values, so readOnly is cleared for the store and set afterwards.
  readOnly = 0;
  SetBytes(text.data(), text.size());
  readOnly = read_only;
  floatValue = 0.0;
  function = nullptr;
}

void TagVar::InitFunction(std::string_view name, const char*, ScriptFunction* fn,
                          uint8_t read_only) {
  SetName(name);
  readOnly = read_only;
  kind = kVarFunction;
  function = fn;
  intValue = 0;
  floatValue = 0.0;
}

// --- setters ---------------------------------------------------------------

char* TagVar::SetString(const char* text) { return SetBytes(text, std::strlen(text)); }

char* TagVar::SetBytes(const char* bytes, size_t n) {
  if (readOnly || static_cast<int64_t>(n) > kMaxStringBytes) return nullptr;
  // The source lies inside this buffer, and ReserveText could free it, so the bytes are moved in
  // place.
  if (OwnsText() && bytes >= text_ && bytes <= text_ + TextCapacity()) {
    // Setting a value to a piece of its own text.
    std::memmove(text_, bytes, n);
  } else {
    ReserveText(n);
    if (n != 0) std::memcpy(text_, bytes, n);
  }
  text_[n] = '\0';
  // The map is released only after the text is in place; a throw above therefore leaves the map
  // reference held.
  ReleaseMap();
  kind = kVarString;
  intValue = static_cast<int32_t>(n + 1);
  return text_;
}

TagVar& TagVar::AssignString(std::string_view text) {
  SetBytes(text.data(), text.size());
  return *this;
}

char* TagVar::ReleaseText() {
  if (readOnly || !OwnsText()) return nullptr;
  char* text = text_;
  text_ = kSharedEmptyText;
  // A string that hands its buffer out becomes "", with intValue 1, on the shared text.
  if (kind == kVarString) intValue = 1;
  return text;
}

bool TagVar::AdoptString(char* text, size_t n) {
  if (readOnly || static_cast<int64_t>(n) > kMaxStringBytes) return false;
  // The terminator is written at text[n], which relies on the caller's n + 1 bytes of room.
  text[n] = '\0';
  ReleaseMap();
  AdoptText(text);
  kind = kVarString;
  intValue = static_cast<int32_t>(n + 1);
  return true;
}

void TagVar::TakeMapReference(int32_t handle) {
  const bool was_map = kind == kVarMap;
  // Keeping the same handle keeps the one reference already held. Otherwise the new reference is
  // taken first, because releasing the old map could delete it, and its elements could hold the
  // only reference to the new map.
  if (was_map && mapHandle == handle) return;
  MapTable().AddRef(handle);
  if (was_map) MapTable().Release(mapHandle);
}

TagVar& TagVar::AssignSlow(const TagVar& source) {
  if (&source == this || readOnly) return *this;
  // The room for a string first: when it cannot be had, nothing changed.
  const size_t n = static_cast<size_t>(source.intValue > 0 ? source.intValue - 1 : 0);
  if (source.kind == kVarString) ReserveText(n);
  if (source.kind == kVarMap) {
    TakeMapReference(source.mapHandle);
  } else if (kind == kVarMap) {
    MapTable().Release(mapHandle);
  }
  // Only the fields of the new kind are copied. A string keeps its old floatValue, mapHandle and
  // function as left-over fields; for example, 7 assigned the string "hi" ends as kind 1 with
  // intValue 3.
  kind = source.kind;
  if (kind == kVarString) {
    std::memcpy(text_, source.text_, n);
    text_[n] = '\0';
    intValue = source.intValue;
  } else {
    intValue = source.intValue;
    floatValue = source.floatValue;
    mapHandle = source.mapHandle;
    function = source.function;
  }
  return *this;
}

TagVar& TagVar::AssignMoved(TagVar& source) {
  if (source.kind != kVarString || &source == this || readOnly) return Assign(source);
  if (kind == kVarMap) MapTable().Release(mapHandle);
  // The buffers are swapped, so source keeps this value's old text, which its destructor frees.
  std::swap(text_, source.text_);
  kind = kVarString;
  intValue = source.intValue;
  source.kind = kVarNull;
  return *this;
}

void TagVar::ReleaseMap() {
  if (kind != kVarMap) return;
  MapTable().Release(mapHandle);
  kind = kVarNull;
}

// --- conversions -----------------------------------------------------------

int32_t TagVar::ConvertToInt() const {
  switch (kind) {
    case kVarFloat: {
      // Beyond 32 bits: the low 32 bits of the 64-bit truncation; NaN and
      // values beyond 64 bits read as 0.
      if (!(std::fabs(floatValue) < 9223372036854775808.0)) return 0;
      // Example: 4294967297.0 truncates to the int64 4294967297, whose low 32 bits give 1; -1.5
      // truncates to -1, which stays -1.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(floatValue)));
    }
    case kVarString: return platform::AtoL(text_);
    // A map converts to its handle, both here and in GetFloat.
    case kVarMap: return mapHandle;
    default: return intValue;
  }
}

double TagVar::GetFloat() const {
  switch (kind) {
    case kVarInt: return intValue;
    case kVarString: return platform::StrToD(text_);
    case kVarMap: return mapHandle;
    default: return floatValue;
  }
}

void TagVar::ToText(std::string& out, bool quote) const {
  out.clear();
  switch (kind) {
    case kVarString:
      if (quote) out.push_back('"');
      out.append(Bytes());
      if (quote) out.push_back('"');
      break;
    case kVarInt: platform::AppendInt(intValue, out); break;
    case kVarFloat: platform::AppendFloatText(floatValue, out); break;
    case kVarMap: MapTable().Dump(mapHandle, out); break;
    case kVarFunction:
      out.append("function ");
      if (function != nullptr) out.append(function->FunctionName());
      break;
    default: out.append("NULL"); break;
  }
}

std::string TagVar::ToText(bool quote) const {
  std::string out;
  ToText(out, quote);
  return out;
}

int32_t TagVar::Length() const {
  switch (kind) {
    case kVarString: return intValue > 0 ? intValue - 1 : 0;
    case kVarMap: return MapTable().Count(mapHandle);
    default: return kScalarLength;
  }
}

// --- comparisons -----------------------------------------------------------

int32_t TagVar::Equals(const TagVar& a, const TagVar& b) {
  // NULL and function values equal only values of their own kind. Otherwise a float side compares
  // as floats and then an integer side compares as integers, so the integer 1 equals the string
  // "1".
  if (a.kind == kVarNull && b.kind == kVarNull) return 1;
  const bool odd_kind =
      a.kind == kVarNull || b.kind == kVarNull || a.kind == kVarFunction || b.kind == kVarFunction;
  if (odd_kind && a.kind != b.kind) return 0;
  if (a.kind == kVarFloat || b.kind == kVarFloat) return a.GetFloat() == b.GetFloat();
  if (a.kind == kVarInt || b.kind == kVarInt) return a.GetInt() == b.GetInt();
  if (a.kind != b.kind) return 0;
  switch (a.kind) {
    case kVarMap: return a.mapHandle == b.mapHandle;
    // strcmp stops at the first zero byte, so strings that differ only after an embedded zero
    // compare equal here and order as equal below.
    case kVarString: return std::strcmp(a.text_, b.text_) == 0;
    default: return a.function == b.function;
  }
}

int32_t TagVar::Greater(const TagVar& a, const TagVar& b) {
  if (a.kind == kVarFloat || b.kind == kVarFloat) return a.GetFloat() > b.GetFloat();
  if (a.kind == kVarInt || b.kind == kVarInt) return a.GetInt() > b.GetInt();
  // Two maps order by their element counts.
  if (a.kind == kVarMap && b.kind == kVarMap) return a.Length() > b.Length();
  if (a.kind == kVarString && b.kind == kVarString) return std::strcmp(a.text_, b.text_) > 0;
  return 0;
}

int32_t TagVar::Less(const TagVar& a, const TagVar& b) {
  // Written as !(>=) so that a NaN operand gives 1 here, while Greater gives 0 for it.
  if (a.kind == kVarFloat || b.kind == kVarFloat) return !(a.GetFloat() >= b.GetFloat());
  if (a.kind == kVarInt || b.kind == kVarInt) return a.GetInt() < b.GetInt();
  if (a.kind == kVarMap && b.kind == kVarMap) return a.Length() < b.Length();
  if (a.kind == kVarString && b.kind == kVarString) return std::strcmp(a.text_, b.text_) < 0;
  return 0;
}

}  // namespace engine
