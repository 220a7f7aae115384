#include "services/extcall/dll_libraries.h"

#include <chrono>

#include "frame/log.h"
#include "platform/clock.h"
#include "platform/shared_library.h"

namespace services {
namespace {

std::atomic<uint32_t> binding_generation{0};

// A library whose own load-time code failed, that could not be tried or
// whose trial the line's stop ended, is logged at every level, as a failed
// call is; one that is missing or no library at log levels above 0.
void* LoadLibraryFile(std::string_view file, uint32_t trial_ms, const std::atomic<uint8_t>* stop) {
  platform::LibraryLoadError error;
  void* module = platform::OpenSharedLibrary(file, &error, trial_ms, stop);
  if (module == nullptr) {
    const bool always = error.loadTimeCode || error.noTrial || error.stopped;
    auto log = always ? &frame::LogAlwaysF : &frame::LogMsgF;
    log("DllLoad('%s'): %s", std::string(file).c_str(), error.text.c_str());
  }
  return module;
}

void* LookUp(void* module, std::string_view name) {
  if (module == nullptr) return nullptr;
  const std::string plain(name);
  if (void* entry = platform::FindLibrarySymbol(module, plain.c_str())) return entry;
  // The decorated name of the 32-bit standard call convention; a library
  // built for this system exports the plain name.
  const std::string decorated = "_" + plain + "@8";
  return platform::FindLibrarySymbol(module, decorated.c_str());
}

}  // namespace

TagDllFunc::TagDllFunc(void* module, std::string_view name, int32_t count)
    : name(name), entry(LookUp(module, name)), count(count) {
  if (entry == nullptr) frame::LogAlwaysF("'%s' Not found for DLL.", this->name.c_str());
}

TagDllName::TagDllName(std::string_view file) : file_(file) {}

TagDllName::~TagDllName() {
  functions_.clear();
  platform::CloseSharedLibrary(module_);
}

void* TagDllName::FindFunc(std::string_view name, int32_t* count) const {
  *count = 0;
  if (module_ == nullptr) return nullptr;
  platform::MutexLock lock(mu_);
  for (const auto& f : functions_) {
    if (f->name == name) {
      *count = f->count;
      return f->entry;
    }
  }
  return nullptr;
}

int32_t TagDllName::AddFunc(std::string_view name, int32_t count) {
  platform::MutexLock lock(mu_);
  for (const auto& f : functions_) {
    if (f->name == name && f->entry != nullptr) return static_cast<int32_t>(functions_.size());
  }
  functions_.push_back(std::make_unique<TagDllFunc>(module_, name, count));
  binding_generation.fetch_add(1, std::memory_order_release);
  return static_cast<int32_t>(functions_.size());
}

TagGlobalDlls::~TagGlobalDlls() {
  platform::MutexLock lock(mu_);
  dlls_.clear();
}

TagDllName* TagGlobalDlls::Get(std::string_view file, const std::atomic<uint8_t>* stop) {
  platform::MutexLock lock(mu_);
  auto it = dlls_.find(file);
  if (it != dlls_.end()) {
    ++it->second.references;
    // Another line's load of the file: its result, the lock let go meanwhile.
    while (!it->second.loaded) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) {
        // The loading line holds a reference: this one is not the last.
        --it->second.references;
        frame::LogAlwaysF("DllLoad('%s'): stopped while another line loads it", it->first.c_str());
        return nullptr;
      }
      loaded_.wait_for(lock.native(), std::chrono::milliseconds(platform::kStopCheckMs));
    }
    return it->second.dll.get();
  }
  it = dlls_.emplace(std::string(file), Entry{std::make_unique<TagDllName>(file)}).first;
  // The entry stays while it is not loaded: Release leaves it alone.
  lock.Unlock();
  void* module = nullptr;
  try {
    module = LoadLibraryFile(file, trial_ms_, stop);
  } catch (...) {
    // The lines waiting get the library unloaded; this one gets nothing.
    lock.Lock();
    Publish(it, nullptr);
    if (--it->second.references == 0) dlls_.erase(it);
    throw;
  }
  lock.Lock();
  Publish(it, module);
  return it->second.dll.get();
}

void TagGlobalDlls::Publish(Map::iterator entry, void* module) {
  entry->second.dll->module_ = module;
  entry->second.loaded = true;
  loaded_.notify_all();
}

void TagGlobalDlls::Release(std::string_view file) {
  // Declared before the lock, so deleted (unloaded: the library's own
  // unload code runs) after the lock is let go.
  std::unique_ptr<TagDllName> unloaded;
  platform::MutexLock lock(mu_);
  auto it = dlls_.find(file);
  if (it == dlls_.end() || !it->second.loaded) return;
  if (--it->second.references > 0) return;
  unloaded = std::move(it->second.dll);
  dlls_.erase(it);
}

void TagGlobalDlls::ReleaseDll(const TagDllName* dll) {
  if (dll != nullptr) Release(dll->file());
}

size_t TagGlobalDlls::size() const {
  platform::MutexLock lock(mu_);
  return dlls_.size();
}

TagGlobalDlls& GlobalDlls() {
  static TagGlobalDlls* const dlls = new TagGlobalDlls;
  return *dlls;
}

uint32_t BindingGeneration() { return binding_generation.load(std::memory_order_acquire); }

}  // namespace services
