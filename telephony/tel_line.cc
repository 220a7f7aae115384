/*
 * Implements the line record: the constructor takes ownership of the call object, and the script
 * and script file are read and replaced under the line's lock. Each script change has two steps:
 * the pointer is exchanged under the lock, then, outside it, the call object is told and the old
 * script's LeaveLine runs, so readers are never held up by a leaving script.
 */
#include "telephony/tel_line.h"

#include <utility>

namespace telephony {

TagTelLine::TagTelLine(int32_t line_no, TagVtCard* card, std::unique_ptr<TagVtCall> call)
    : line_no_(line_no), card_(card), call_(std::move(call)) {}

TagTelLine::~TagTelLine() {
  // Taking the script first makes it leave the line while the call object it uses still exists;
  // reset then drops only this line's reference.
  TakeScript().reset();
  call_.reset();
}

std::string TagTelLine::ScriptFile() const {
  platform::MutexLock lock(mu_);
  return script_file_;
}

void TagTelLine::SetScriptFile(std::string_view file) {
  platform::MutexLock lock(mu_);
  script_file_.assign(file);
}

std::shared_ptr<engine::TagTelBasic> TagTelLine::Script() const {
  platform::MutexLock lock(mu_);
  return script_;
}

std::shared_ptr<engine::ScriptStore> TagTelLine::Store(engine::StoreSlot slot) const {
  platform::MutexLock lock(mu_);
  // A script whose initResult is not 0 gives no store, so callers never reach the stores of a
  // script that did not compile.
  if (script_ == nullptr || script_->initResult != 0) return nullptr;
  return script_->SharedStore(slot);
}

void TagTelLine::SetScript(std::shared_ptr<engine::TagTelBasic> script) {
  std::shared_ptr<engine::TagTelBasic> old;
  {
    platform::MutexLock lock(mu_);
    old = std::exchange(script_, std::move(script));
  }
  if (call_ != nullptr) call_->NoteScriptChange();
  // The old script leaves the line outside the lock (its files are deleted
  // there); it is freed when its last reader lets go of it.
  if (old != nullptr) old->LeaveLine();
}

std::shared_ptr<engine::TagTelBasic> TagTelLine::TakeScript() {
  std::shared_ptr<engine::TagTelBasic> taken;
  {
    platform::MutexLock lock(mu_);
    taken = std::exchange(script_, nullptr);
  }
  if (call_ != nullptr) call_->NoteScriptChange();
  if (taken != nullptr) taken->LeaveLine();
  return taken;
}

}  // namespace telephony
