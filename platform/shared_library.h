// Shared libraries that scripts load by name, found the way the system's
// scripts expect a library to be found: a bare name (no folder in it) in
// the program folder, then in the working folder, then by the dynamic
// loader's own search; a name with a folder at that path. Script names go
// through ToHostPath. A name ending in ".dll" (any case) that is not found
// so is tried again as "<name>.so" and as "lib<name>.so" (name without
// ".dll").
//
// Thread-safe: the loader serialises itself; a handle is the loader's.
#ifndef VTTEL_PLATFORM_SHARED_LIBRARY_H_
#define VTTEL_PLATFORM_SHARED_LIBRARY_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/library_trial.h"

namespace platform {

// The program folder: VTTEL_HOME when set and not empty, else the folder
// of the running executable.
std::string ProgramFolder();

// Why a library that a script names did not load.
struct LibraryLoadError {
  std::string text;
  // Its load-time code crashed, aborted, exited or did not end in time in
  // the trial load (rather than no file being a library that loads).
  bool loadTimeCode = false;
  // No trial load could be made (its program missing or not started).
  bool noTrial = false;
  // The line's stop flag ended its trial load.
  bool stopped = false;
};

// Loads a library (all its symbols bound now, kept local to it) from a
// sealed copy of its file (library_file.h) after the trial load of that
// copy in the trial program (library_trial.h) returned; null when it is
// not found or does not load, when its load-time code crashed, aborted,
// exited or took more than trial_ms there, when *stop (may be null)
// became non-zero during the trial, or when no trial could be made
// (*error, when given, says why).
void* OpenSharedLibrary(std::string_view script_name, LibraryLoadError* error = nullptr,
                        uint32_t trial_ms = kLibraryTrialMs,
                        const std::atomic<uint8_t>* stop = nullptr);
// The address of an exported symbol, or null.
void* FindLibrarySymbol(void* library, const char* name);
// Loads a client library the system binds at start-up (host names, not
// script paths): a bare name in the program folder, then by the loader's
// search; a name with a folder at that path. The library is never unmapped
// (RTLD_NODELETE): client libraries keep threads and thread-local data that
// outlive a close, and back ends may still hold what it gave them. Null
// when it does not load (*error, when given, says why).
void* OpenClientLibrary(const std::string& host_name, std::string* error = nullptr);
// Gives a library back to the loader (null is ignored).
void CloseSharedLibrary(void* library);

// Loads a library of the system by its file name (a soname, through the
// loader's own search only) where it is first needed, so that a program
// that never needs it never maps it: its symbols bound now and kept local
// to it, never unmapped. Null when it does not load.
void* OpenSystemLibrary(const char* file_name);
// Points *entry at the library's symbol name: false when it is missing.
template <typename F>
bool BindLibrarySymbol(void* library, const char* name, F* entry) {
  *entry = reinterpret_cast<F>(FindLibrarySymbol(library, name));
  return *entry != nullptr;
}

}  // namespace platform

#endif  // VTTEL_PLATFORM_SHARED_LIBRARY_H_
