// The external libraries of the process: every library that a line's
// "DllLoad(" loaded, once per file text, shared by all lines with a
// reference count, and the functions bound in it ("DllFunction("), which
// belong to the library and so serve every line that loaded it.
//
// Ownership: TagGlobalDlls owns its TagDllName entries, a TagDllName its
// TagDllFunc entries; a library is unloaded when its entry is deleted.
//
// Thread rules: any thread. TagGlobalDlls has one lock over its map and
// every reference count, taken only to look an entry up or to record one:
// libraries are tried, loaded and unloaded outside it (a trial load may
// take its whole bound), and it is never held while a library's own lock
// is taken. A line that asks for a file that another line is loading waits
// for that load's result, without holding the lock. A TagDllName's lock
// guards its list of functions. A TagDllFunc never changes once made.
#ifndef VTTEL_SERVICES_EXTCALL_DLL_LIBRARIES_H_
#define VTTEL_SERVICES_EXTCALL_DLL_LIBRARIES_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/library_trial.h"
#include "platform/mutex.h"

namespace services {

// One bound function: looked up by its plain name, then by "_<name>@8";
// when neither is exported (or the library is not loaded) the address is
// null and "'<name>' Not found for DLL." is logged at every log level.
class TagDllFunc {
 public:
  TagDllFunc(void* module, std::string_view name, int32_t count);
  TagDllFunc(const TagDllFunc&) = delete;
  TagDllFunc& operator=(const TagDllFunc&) = delete;

  const std::string name;
  void* const entry;
  const int32_t count;
};

// One library: made without its module, which it is given once its trial
// load and load (shared_library.h) have ended (module() null when either
// failed, logged); unloaded by the destructor.
class TagDllName {
 public:
  explicit TagDllName(std::string_view file);
  ~TagDllName();
  TagDllName(const TagDllName&) = delete;
  TagDllName& operator=(const TagDllName&) = delete;

  // The entry of the first bound function with exactly that name, with its
  // count; null (count 0) when none is bound or the library is not loaded.
  void* FindFunc(std::string_view name, int32_t* count) const;
  // Binds name with count unless FindFunc finds an address for it; the
  // number of bound functions.
  int32_t AddFunc(std::string_view name, int32_t count);

  void* module() const { return module_; }
  const std::string& file() const { return file_; }

 private:
  friend class TagGlobalDlls;
  // Set once under the map's lock, before any line but the loading one
  // is given the library.
  void* module_ = nullptr;
  const std::string file_;
  mutable platform::Mutex mu_;
  std::vector<std::unique_ptr<TagDllFunc>> functions_ GUARDED_BY(mu_);
};

class TagGlobalDlls {
 public:
  // trial_ms: the bound of each library's trial load.
  explicit TagGlobalDlls(uint32_t trial_ms = platform::kLibraryTrialMs) : trial_ms_(trial_ms) {}
  // Deletes (unloads) every library. REQUIRES: no Get running.
  ~TagGlobalDlls();
  TagGlobalDlls(const TagGlobalDlls&) = delete;
  TagGlobalDlls& operator=(const TagGlobalDlls&) = delete;

  // The library of a file text (exact bytes): an existing one with one
  // more reference, or a new one with one reference, loaded or not. A
  // file that another line is loading is given once that load has ended,
  // with its result. *stop (the line's stop flag; may be null) ends the
  // trial load of a new one (it is then not loaded) and the wait for
  // another line's load: then null, with no reference and a log line.
  TagDllName* Get(std::string_view file, const std::atomic<uint8_t>* stop = nullptr);
  // One reference less; at 0 the library is deleted (unloaded) after the
  // map's lock is let go.
  void Release(std::string_view file);
  void ReleaseDll(const TagDllName* dll);
  // Libraries in the map (those being loaded among them).
  size_t size() const;

 private:
  struct Entry {
    std::unique_ptr<TagDllName> dll;
    int32_t references = 1;
    bool loaded = false;  // its load has ended (module set or left null)
  };
  using Map = std::map<std::string, Entry, std::less<>>;

  // Gives the entry its module, and the lines waiting for it the library.
  void Publish(Map::iterator entry, void* module) REQUIRES(mu_);

  const uint32_t trial_ms_;
  mutable platform::Mutex mu_;
  std::condition_variable loaded_;  // a load of an entry ended
  Map dlls_ GUARDED_BY(mu_);
};

// The process-wide libraries. The object lives until the process ends: no
// library is unloaded under a line that is still inside it at exit.
TagGlobalDlls& GlobalDlls();

// Grows by one whenever a function is bound in any library: a look-up
// remembered with the value it had is still right while it is unchanged.
uint32_t BindingGeneration();

}  // namespace services

#endif  // VTTEL_SERVICES_EXTCALL_DLL_LIBRARIES_H_
