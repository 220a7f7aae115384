/*
 * Implements the shared store. Every operation goes through OnMap, which takes the store's lock
 * and picks the map by the key's kind. It then hands that map and the converted key to a generic
 * lambda, so one body serves all three maps. Values go in and out with Assign, and ReleaseMap
 * gives back map references wherever a temporary or the maps themselves are dropped. Claim runs an
 * optional test hook between its comparison and its write.
 */
#include "services/interline/share_mem.h"

#include <atomic>
#include <type_traits>

namespace services {

using engine::TagVar;

namespace {

// Atomic because SetClaimHook and Claim may run on different threads without any store's lock.
std::atomic<void (*)()> g_claim_hook{nullptr};

// Gives back the map references the values of a map hold, then empties it.
template <typename Map>
void ReleaseAll(Map& map) {
  for (auto& entry : map) {
    if (entry.second.kind == engine::kVarMap) entry.second.ReleaseMap();
  }
  map.clear();
}

}  // namespace

TagShareMem::~TagShareMem() { ClearLocked(); }

void TagShareMem::SetClaimHook(void (*hook)()) { g_claim_hook.store(hook); }

template <typename Step>
int32_t TagShareMem::OnMap(const TagVar& key, Step step) {
  platform::MutexLock lock(mu_);
  if (key.kind == engine::kVarString) return step(texts_, key.Bytes());
  if (key.kind == engine::kVarFloat) return step(floats_, key.floatValue);
  return step(ints_, key.intValue);
}

int32_t TagShareMem::Set(const TagVar& key, const TagVar& value) {
  return OnMap(key, [&](auto& map, const auto& k) {
    auto it = map.find(k);
    if (it == map.end()) {
      using Key = typename std::decay_t<decltype(map)>::key_type;
      // Key(k) builds the map's own key type, for the text map a std::string from the key's bytes;
      // the find before it needs none, as the text map compares with std::less<>.
      it = map.emplace(Key(k), TagVar()).first;
    }
    it->second.Assign(value);
    // The size after any insert: the first Set on an empty map returns 1.
    return static_cast<int32_t>(map.size());
  });
}

int32_t TagShareMem::Get(const TagVar& key, TagVar& out) {
  return OnMap(key, [&](auto& map, const auto& k) {
    const auto it = map.find(k);
    if (it == map.end()) return kShareMemAbsent;
    out.Assign(it->second);
    return static_cast<int32_t>(map.size());
  });
}

int32_t TagShareMem::Exchange(const TagVar& key, TagVar& out, const TagVar& value) {
  return OnMap(key, [&](auto& map, const auto& k) {
    const auto it = map.find(k);
    if (it == map.end()) return kShareMemAbsent;
    // The new value is taken before out is written: out may be the same
    // variable.
    TagVar fresh;
    fresh.Assign(value);
    out.Assign(it->second);
    it->second.Assign(fresh);
    // fresh and the entry each took a reference to a map value; fresh's is given back here so only
    // the entry keeps one.
    if (fresh.kind == engine::kVarMap) fresh.ReleaseMap();
    return static_cast<int32_t>(map.size());
  });
}

int32_t TagShareMem::Clear() {
  platform::MutexLock lock(mu_);
  ClearLocked();
  return 0;
}

void TagShareMem::ClearLocked() {
  ReleaseAll(ints_);
  ReleaseAll(texts_);
  ReleaseAll(floats_);
}

int32_t TagShareMem::Update(const TagVar& key, const TagVar& operand, TagVar& out, Arith op) {
  return OnMap(key, [&](auto& map, const auto& k) {
    const auto it = map.find(k);
    if (it == map.end()) return kShareMemAbsent;
    TagVar result;
    (result.*op)(it->second, operand);
    it->second.Assign(result);
    out.Assign(result);
    if (result.kind == engine::kVarMap) result.ReleaseMap();
    return 0;
  });
}

int32_t TagShareMem::Inc(const TagVar& key, const TagVar& operand, TagVar& out) {
  return Update(key, operand, out, &TagVar::AddAssign);
}

int32_t TagShareMem::Dec(const TagVar& key, const TagVar& operand, TagVar& out) {
  return Update(key, operand, out, &TagVar::SubtractAssign);
}

bool TagShareMem::Claim(const TagVar& key, const TagVar& value, const TagVar& new_value) {
  return OnMap(key, [&](auto& map, const auto& k) {
           const auto it = map.find(k);
           // Absent or unequal: false, and no entry is made.
           if (it == map.end() || TagVar::Equals(it->second, value) == 0) return 0;
           if (void (*hook)() = g_claim_hook.load()) hook();
           it->second.Assign(new_value);
           return 1;
         }) != 0;
}

std::unique_ptr<engine::ScriptStore> NewShareMem(engine::TagTelBasic&) {
  return std::make_unique<TagShareMem>();
}

}  // namespace services
