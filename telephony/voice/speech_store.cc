/*
 * Holds a script's speech state. SetTtsPara records the speech settings in the line's LineSettings
 * and, in mode 1, loads the library in pinyinLib_; SpeakToFile uses that library, and MsTtsSpeak
 * uses msTts_.
 */
#include "telephony/voice/speech_store.h"

#include "engine/script/line_call.h"
#include "engine/statement_context.h"
#include "telephony/voice/line_settings.h"

namespace telephony {

int32_t ScriptSpeech::SetTtsPara(int32_t mode, std::string_view lib_path, std::string_view param) {
  VoiceSettings& voice = LineSettingsOf(script_).voice;
  voice.ttsMode = mode;
  voice.ttsLibPath.assign(lib_path);
  voice.ttsParam.assign(param);
  // Any mode other than 1 only records the settings and returns 0.
  if (mode != 1) return 0;
  pinyinLib_ = &CGetHypy::Instance();
  return pinyinLib_->LoadVocLib(lib_path);
}

int32_t ScriptSpeech::SpeakToFile(std::string_view text, std::string_view path) {
  if (pinyinLib_ == nullptr) pinyinLib_ = &CGetHypy::Instance();
  // The library is loaded again from the recorded path on each call, so it always follows the
  // latest SetTtsPara.
  pinyinLib_->LoadVocLib(LineSettingsOf(script_).voice.ttsLibPath);
  return pinyinLib_->TextToVocFile(text, path);
}

int32_t ScriptSpeech::MsTtsSpeak(std::string_view text, std::string_view path, int32_t chinese,
                                 int32_t type) {
  if (!msTts_) return kNoSpeechVoice;
  engine::LineCallBase* call = engine::ActingCall(script_);
  // With no acting call the speech never stops; otherwise it stops once that call's stopFlag is
  // set.
  auto stopped = [call] { return call != nullptr && call->stopFlag.load() != 0; };
  return msTts_->SpeakToFile(text, path, chinese != 0, type, stopped);
}

ScriptSpeech* FindScriptSpeech(const engine::TagTelBasic& script) {
  return static_cast<ScriptSpeech*>(engine::ActingStore(&script, engine::StoreSlot::kSpeech));
}

void RegisterScriptSpeech() {
  // The line settings are registered first because these methods reach them through
  // LineSettingsOf, which requires that store.
  RegisterLineSettings();
  engine::RegisterStoreFactory(
      engine::StoreSlot::kSpeech,
      [](engine::TagTelBasic& script) -> std::unique_ptr<engine::ScriptStore> {
        return std::make_unique<ScriptSpeech>(script);
      });
}

}  // namespace telephony
