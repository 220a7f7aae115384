/*
 * Keeps one line's 50 library slots and its declared function names. Load takes a reference from
 * the process-wide TagGlobalDlls into the first empty slot, unless a slot already holds the file;
 * Free, FreeAll and the destructor give references back through ReleaseDll. Binding and look-up go
 * through each slot's TagDllName, and generation_ grows on every slot change.
 */
#include "services/extcall/dll_store.h"

#include "engine/statement_context.h"

namespace services {
namespace {

// Rejects a negative slot or one of kSlots (50) and above before slots_ is indexed.
bool InRange(int32_t slot) { return slot >= 0 && slot < TagVtDll::kSlots; }

// Only NewVtDll fills slot kDlls.
TagVtDll* StoreOf(engine::ScriptStore* store) { return static_cast<TagVtDll*>(store); }

}  // namespace

TagVtDll::~TagVtDll() { FreeAll(); }

int32_t TagVtDll::Load(std::string_view file, const std::atomic<uint8_t>* stop) {
  // A file already held is returned with no new reference, so loading it twice uses one slot.
  const int32_t loaded = FindLoaded(file);
  if (loaded >= 0) return loaded;
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    TagDllName*& entry = slots_[static_cast<size_t>(slot)];
    if (entry != nullptr) continue;
    // Get runs only once an empty slot is found: with all 50 used no reference is taken and
    // kNoSlot results.
    TagDllName* dll = global_.Get(file, stop);
    if (dll == nullptr) return kLoadFailed;
    // Get gave a reference even for a failed load; it is handed back at once so a failed Load
    // keeps nothing.
    if (dll->module() == nullptr) {
      global_.ReleaseDll(dll);
      return kLoadFailed;
    }
    entry = dll;
    ++generation_;
    return slot;
  }
  return kNoSlot;
}

void TagVtDll::Free(int32_t slot) {
  if (!InRange(slot)) return;
  TagDllName*& entry = slots_[static_cast<size_t>(slot)];
  if (entry == nullptr) return;
  // Nulling the slot after the release keeps FreeAll and the destructor from releasing it twice.
  global_.ReleaseDll(entry);
  entry = nullptr;
  ++generation_;
}

void TagVtDll::FreeAll() {
  for (int32_t slot = 0; slot < kSlots; ++slot) Free(slot);
}

int32_t TagVtDll::BindFunc(int32_t slot, std::string_view name, int32_t count) {
  // Functions belong to the TagDllName, so a binding here also serves other slots and lines
  // holding that library.
  if (!InRange(slot) || slots_[static_cast<size_t>(slot)] == nullptr) return -1;
  slots_[static_cast<size_t>(slot)]->AddFunc(name, count);
  return slot;
}

void* TagVtDll::FindFunc(std::string_view name, int32_t* count) const {
  *count = 0;
  // Slots are tried from 0 up: a name bound in the libraries of slots 3 and 7 gives slot 3's
  // entry.
  for (const TagDllName* dll : slots_) {
    if (dll == nullptr) continue;
    if (void* entry = dll->FindFunc(name, count)) return entry;
  }
  *count = 0;
  return nullptr;
}

int32_t TagVtDll::FindLoaded(std::string_view file) const {
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    const TagDllName* dll = slots_[static_cast<size_t>(slot)];
    // Exact bytes: "a.dll" and "A.DLL" go to two slots.
    if (dll != nullptr && dll->file() == file) return slot;
  }
  return -1;
}

int32_t TagVtDll::DeclareName(std::string_view name, int32_t count) {
  int32_t first = 0;
  // first is only scratch; a repeat keeps the first count.
  if (FindDeclaredName(name, &first) >= 0) return -1;
  declared_.push_back(TagDllFuncName{std::string(name), count});
  return 0;
}

int32_t TagVtDll::FindDeclaredName(std::string_view name, int32_t* count) const {
  for (size_t i = 0; i < declared_.size(); ++i) {
    if (declared_[i].name == name) {
      *count = declared_[i].count;
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

TagVtDll* DllsOf(engine::TagTelBasic* script) {
  return StoreOf(engine::ActingStore(script, engine::StoreSlot::kDlls));
}

TagVtDll* CompilingDllsOf(engine::TagTelBasic& script) {
  return StoreOf(engine::CompilingStore(script, engine::StoreSlot::kDlls));
}

std::unique_ptr<engine::ScriptStore> NewVtDll(engine::TagTelBasic&) {
  return std::make_unique<TagVtDll>();
}

}  // namespace services
