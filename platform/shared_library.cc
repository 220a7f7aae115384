#include "platform/shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gbk.h"
#include "platform/host_path.h"
#include "platform/library_file.h"
#include "platform/library_trial.h"
#include "platform/mutex.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr std::string_view kDllSuffix = ".dll";
// All symbols bound at once, kept local to the library.
constexpr int kLibraryFlags = RTLD_NOW | RTLD_LOCAL;

bool IsBareName(std::string_view name) {
  return name.find_first_of("\\/:") == std::string_view::npos;
}

bool EndsWithDll(std::string_view name) {
  return name.size() > kDllSuffix.size() && EndsWithIgnoreCaseGbk(name, kDllSuffix);
}

// The names tried in order: the name, then for "x.dll" "x.so" and "libx.so"
// (in the same folder).
std::vector<std::string> NamesToTry(std::string_view name) {
  std::vector<std::string> names{std::string(name)};
  if (!EndsWithDll(name)) return names;
  const std::string_view stem = name.substr(0, name.size() - kDllSuffix.size());
  names.push_back(std::string(stem) + ".so");
  const size_t cut = stem.find_last_of("\\/:");
  const size_t base = cut == std::string_view::npos ? 0 : cut + 1;
  names.push_back(std::string(stem.substr(0, base)) + "lib" + std::string(stem.substr(base)) +
                  ".so");
  return names;
}

void* OpenFile(const std::string& host_path, std::string* error, int extra_flags = 0) {
  void* library = ::dlopen(host_path.c_str(), kLibraryFlags | extra_flags);
  if (library == nullptr && error != nullptr && error->empty()) {
    if (const char* text = ::dlerror()) *error = text;
  }
  return library;
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The host paths the loader is given for one name, in order: a bare one in
// the program folder and the working folder (where it is a file there),
// then as it is, for the loader's own search; one with a folder at its
// path. (The case of a bare name is matched in the working folder, where
// ToHostPath looks.)
void AddCandidates(const std::string& name, std::vector<std::string>* candidates) {
  const std::optional<std::string> host = ToHostPath(name);
  if (!host) return;
  if (IsBareName(name)) {
    std::error_code ec;
    for (const std::filesystem::path& folder :
         {std::filesystem::path(ProgramFolder()), std::filesystem::current_path(ec)}) {
      const std::filesystem::path path = folder / *host;
      if (!folder.empty() && IsFile(path)) candidates->push_back(path.string());
    }
  }
  candidates->push_back(*host);
}

// The files of a script's name, in the order they are tried: each file
// found copied (library_file.h), each bare name for the loader's search.
// A file that cannot be copied is passed over; *first_failure says why
// for the first.
std::vector<LibraryFile> CandidateFiles(std::string_view script_name, std::string* first_failure) {
  std::vector<std::string> candidates;
  for (const std::string& name : NamesToTry(script_name)) AddCandidates(name, &candidates);
  std::vector<LibraryFile> files;
  for (std::string& c : candidates) {
    if (c.find('/') == std::string::npos) {
      files.push_back(LibraryFile::Searched(std::move(c)));
      continue;
    }
    std::string failure;
    LibraryFile file = LibraryFile::CopyOf(c, &failure);
    if (file.valid()) {
      files.push_back(std::move(file));
    } else if (first_failure->empty()) {
      *first_failure = std::move(failure);
    }
  }
  return files;
}

// The libraries loaded from copies, with the copies' descriptors: the
// loader knows such a library by its descriptor's name, so the descriptor
// stays open (its number taken) while the library is loaded. A library
// the loader keeps after its last close (one that marks itself never to
// be unloaded) keeps its descriptor for good, and a later load of the same
// file, unchanged, is given that library again (the bytes it tried),
// rather than a new copy each time.
class CopiesLoaded {
 public:
  // Loads file's copy; null (*error says why) when it does not load.
  void* Load(LibraryFile file, std::string* error) {
    void* library = OpenFile(file.LoadName(), error);
    if (library == nullptr || file.fd() < 0) return library;
    MutexLock lock(mu_);
    Copy& copy = copies_[library];
    if (copy.opens++ == 0) {
      copy.fd = file.ReleaseFd();
      copy.source = file.identity();
    }
    return library;
  }

  // The library kept from an earlier load of the same file, unchanged,
  // opened once more; null when there is none. The loader is called
  // outside the lock.
  void* Reopen(const LibraryFile& file) {
    if (file.fd() < 0 || !file.identity()) return nullptr;
    void* library = nullptr;
    std::string name;
    {
      MutexLock lock(mu_);
      for (auto& [kept, copy] : copies_) {
        if (copy.kept && copy.source == file.identity()) {
          library = kept;
          name = "/proc/self/fd/" + std::to_string(copy.fd);
          ++copy.opens;
          break;
        }
      }
    }
    if (library == nullptr) return nullptr;
    if (::dlopen(name.c_str(), kLibraryFlags | RTLD_NOLOAD) == library) return library;
    MutexLock lock(mu_);
    if (const auto it = copies_.find(library); it != copies_.end()) --it->second.opens;
    return nullptr;
  }

  // Closes a library loaded from a copy: false when it was not. The
  // library's unload code runs outside the lock.
  bool Close(void* library) {
    std::optional<Copy> last;
    {
      MutexLock lock(mu_);
      const auto it = copies_.find(library);
      if (it == copies_.end()) return false;
      if (--it->second.opens == 0) {
        last = it->second;
        copies_.erase(it);
      }
    }
    ::dlclose(library);
    if (!last) return true;
    // The descriptor is still open: its name is still this library's.
    const std::string name = "/proc/self/fd/" + std::to_string(last->fd);
    if (void* still = ::dlopen(name.c_str(), kLibraryFlags | RTLD_NOLOAD)) {
      ::dlclose(still);
      last->kept = true;
      MutexLock lock(mu_);
      copies_[library] = *last;
      return true;
    }
    ::close(last->fd);
    return true;
  }

 private:
  struct Copy {
    int fd = -1;
    std::optional<FileIdentity> source;
    int opens = 0;
    bool kept = false;  // the loader keeps it loaded after its last close
  };
  Mutex mu_;
  std::map<void*, Copy> copies_ GUARDED_BY(mu_);
};

CopiesLoaded& LoadedCopies() {
  static CopiesLoaded* const copies = new CopiesLoaded;
  return *copies;
}

}  // namespace

std::string ProgramFolder() {
  if (const char* home = std::getenv("VTTEL_HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  return ExecutableFolder();
}

void* OpenSharedLibrary(std::string_view script_name, LibraryLoadError* error, uint32_t trial_ms,
                        const std::atomic<uint8_t>* stop) {
  std::string first_failure;
  std::vector<LibraryFile> files = CandidateFiles(script_name, &first_failure);
  LibraryLoadError why{first_failure.empty() ? "not found" : first_failure};
  void* library = nullptr;
  if (!files.empty()) {
    const LibraryTrial trial = TrialLoad(files, kLibraryFlags, trial_ms, stop);
    if (!trial.error.empty()) why = {trial.error, trial.loadTimeCode, trial.noTrial, trial.stopped};
    if (trial.loaded >= 0) {
      why.text.clear();
      LibraryFile& file = files[static_cast<size_t>(trial.loaded)];
      library = LoadedCopies().Reopen(file);
      if (library == nullptr) library = LoadedCopies().Load(std::move(file), &why.text);
    }
  }
  if (error != nullptr) *error = std::move(why);
  return library;
}

void* OpenClientLibrary(const std::string& host_name, std::string* error) {
  if (error != nullptr) error->clear();
  if (host_name.find('/') == std::string::npos) {
    const std::filesystem::path path = std::filesystem::path(ProgramFolder()) / host_name;
    if (!ProgramFolder().empty() && IsFile(path)) {
      if (void* library = OpenFile(path.string(), error, RTLD_NODELETE)) return library;
    }
  }
  return OpenFile(host_name, error, RTLD_NODELETE);
}

void* OpenSystemLibrary(const char* file_name) {
  return OpenFile(file_name, nullptr, RTLD_NODELETE);
}

void* FindLibrarySymbol(void* library, const char* name) {
  return library != nullptr ? ::dlsym(library, name) : nullptr;
}

void CloseSharedLibrary(void* library) {
  if (library != nullptr && !LoadedCopies().Close(library)) ::dlclose(library);
}

}  // namespace platform
