/*
 * Keeps voice files read whole into memory, keyed by path text, in a map guarded by one mutex, and
 * hands each out as a shared immutable MemStruct. LoadVocFile reads the file with no lock held and
 * locks only to insert it. Find, UnloadVocFile, Clear, Count and IsLoaded each hold the lock only
 * briefly. Entries that are removed are first moved into locals, so their memory is freed after
 * the lock is released.
 */
#include "telephony/voice/voc_cache.h"

#include <algorithm>
#include <optional>

#include "frame/log.h"
#include "platform/file_ops.h"

namespace telephony {

int32_t TagMemVocs::LoadVocFile(std::string_view path, int32_t /*flag*/) {
  if (path.empty()) return kVocNoPath;
  // This check is only a shortcut: two lines can both pass it for the same path, and the emplace
  // below decides which copy stays.
  if (IsLoaded(path)) return kVocNotLoaded;
  platform::FileBytes read = platform::ReadScriptFile(path, kMaxVocFileBytes, kVocReadChunk);
  if (!read.opened) {
    std::string line = " LoadVocFile() error : ";
    line.append(path);
    frame::LogAlways(line);
    return kVocNotLoaded;
  }
  std::optional<std::string>& bytes = read.bytes;
  if (!bytes) return kVocNotLoaded;
  auto file = std::make_shared<MemStruct>();
  file->size = static_cast<int32_t>(bytes->size());
  file->data = std::move(*bytes);
  int32_t size = file->size;
  platform::MutexLock lock(mu_);
  // Another line may have loaded the path while this one read it.
  bool added = files_.emplace(std::string(path), std::move(file)).second;
  // The size is copied before the lock because file has been moved into the map.
  return added ? size : kVocNotLoaded;
}

std::shared_ptr<const MemStruct> TagMemVocs::Find(std::string_view path) {
  platform::MutexLock lock(mu_);
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

bool TagMemVocs::UnloadVocFile(std::string_view path) {
  if (path == kUnloadAllPath) {
    Clear();
    return true;
  }
  // Declared before the lock, so it is destroyed after the lock is released and a large file is
  // never freed while the lock is held.
  std::shared_ptr<const MemStruct> dropped;  // freed after the lock
  platform::MutexLock lock(mu_);
  auto it = files_.find(path);
  if (it == files_.end()) return false;
  dropped = std::move(it->second);
  files_.erase(it);
  return true;
}

void TagMemVocs::Clear() {
  FileMap dropped;  // freed after the lock
  platform::MutexLock lock(mu_);
  // The whole map is swapped out under the lock and freed once the function returns.
  dropped.swap(files_);
}

size_t TagMemVocs::Count() {
  platform::MutexLock lock(mu_);
  return files_.size();
}

bool TagMemVocs::IsLoaded(std::string_view path) {
  platform::MutexLock lock(mu_);
  return files_.find(path) != files_.end();
}

TagMemVocs& GlobalVocCache() {
  static TagMemVocs cache;
  return cache;
}

}  // namespace telephony
