/*
 * Answers the monitor's questions from whatever drive is attached. Attach takes the shared mutex
 * exclusively, so it waits for every question in progress; each question holds it shared while it
 * reads the drive, so a drive cannot be detached while a question is using it. With no drive, each
 * question gives its empty or failing answer: an empty string, false or -1.
 */
#include "telephony/tel_line_info.h"

#include <mutex>

#include "telephony/tel_drive.h"
#include "telephony/voice/line_settings.h"

namespace telephony {

void TelLineInfo::Attach(const TagTelDrive* drive) {
  platform::ScopedLock<platform::SharedMutex> lock(mu_);
  drive_ = drive;
}

bool TelLineInfo::DriveReady() {
  platform::SharedLock lock(mu_);
  return drive_ != nullptr && drive_->status.load() == kDriveReady;
}

std::string TelLineInfo::LineName(int line) {
  platform::SharedLock lock(mu_);
  // Line gives null for negative numbers and for numbers beyond the lines in use, so these take
  // the same answer as having no drive.
  const TagTelLine* rec = drive_ != nullptr ? drive_->Line(line) : nullptr;
  return rec != nullptr ? rec->lineName() : std::string();
}

bool TelLineInfo::HasScript(int line) {
  platform::SharedLock lock(mu_);
  const TagTelLine* rec = drive_ != nullptr ? drive_->Line(line) : nullptr;
  return rec != nullptr && rec->Script() != nullptr;
}

std::string TelLineInfo::ScriptFileName(int line) {
  platform::SharedLock lock(mu_);
  const TagTelLine* rec = drive_ != nullptr ? drive_->Line(line) : nullptr;
  return rec != nullptr ? rec->ScriptFile() : std::string();
}

int TelLineInfo::CompileResult(int line) {
  platform::SharedLock lock(mu_);
  const TagTelLine* rec = drive_ != nullptr ? drive_->Line(line) : nullptr;
  if (rec == nullptr) return -1;
  // The reference keeps the script alive after Script has released the line's lock, even if the
  // script is taken off the line in the meantime.
  const std::shared_ptr<engine::TagTelBasic> script = rec->Script();
  return script != nullptr ? script->initResult : -1;
}

bool TelLineInfo::KeyDisplayMode(int line, int* mode) {
  platform::SharedLock lock(mu_);
  const TagTelLine* rec = drive_ != nullptr ? drive_->Line(line) : nullptr;
  if (rec == nullptr) return false;
  const std::shared_ptr<engine::TagTelBasic> script = rec->Script();
  // When no settings are found, the result is false and mode is left unchanged.
  const LineSettings* settings = script != nullptr ? FindLineSettings(*script) : nullptr;
  if (settings == nullptr) return false;
  *mode = settings->keys.dispKeys.load(std::memory_order_relaxed);
  return true;
}

// The statements of a compiled script never change; the reference keeps
// the script alive while its text is copied.
std::string TelLineInfo::StatementText(int line, int32_t index) {
  platform::SharedLock lock(mu_);
  const TagTelLine* rec = drive_ != nullptr ? drive_->Line(line) : nullptr;
  if (rec == nullptr) return {};
  const std::shared_ptr<engine::TagTelBasic> script = rec->Script();
  const engine::TagOper* oper = script != nullptr ? script->statements.at(index) : nullptr;
  return oper != nullptr ? oper->sourceText : std::string();
}

}  // namespace telephony
