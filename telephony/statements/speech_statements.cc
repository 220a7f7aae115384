/*
 * Implements the text-to-speech statements. SetTtsPara passes a mode, path and parameter to the
 * script's speech object. TxtSpeak and PcTxtSpeak speak text on the line or on the PC: in syllable
 * mode the speech object writes a temporary voice file that is played and then deleted; otherwise
 * the call object's own TTS is used. TxtSpeakToFile writes speech to a file through the syllable
 * speech, the call object, or the system voice, which converts its output to A-law when asked.
 * Each statement keeps the argument values found at build time and reads them when it runs.
 * SpeechText turns Big5 text into GBK first.
 */
#include "telephony/statements/speech_statements.h"

#include <cstdint>
#include <string>

#include "engine/script/arguments.h"
#include "engine/statement_args.h"
#include "engine/statement_context.h"
#include "frame/log.h"
#include "platform/big5_text.h"
#include "platform/file_ops.h"
#include "telephony/call/vt_call.h"
#include "telephony/voice/line_settings.h"
#include "telephony/voice/speech_store.h"
#include "telephony/voice/voice_path.h"
#include "telephony/voice/wave_convert.h"

namespace telephony {
namespace {

using engine::TagTelBasic;
using engine::TagVar;

// The first bytes of a converted text shown in the log.
constexpr int kLoggedTextBytes = 16;
// Values of the line settings' ttsMode; in TxtSpeakToFile, any other value goes to the call
// object's TTS.
constexpr int32_t kSyllableMode = 1;
constexpr int32_t kSystemVoiceMode = 0;

// The voice directory currently selected by voiceDirIndex; the path helpers append names to it
// directly.
const std::string& VoiceDir(const TagTelBasic& script) {
  const VoiceSettings& voice = LineSettingsOf(script).voice;
  return voice.voiceDirs[voice.voiceDirIndex];
}

// Writes an error line to the line's always-written log.
void LineErrorLog(const TagTelBasic& script, const char* text) {
  // Goes through the call object's error log when the line has one; otherwise the message is
  // prefixed with the line number.
  if (TagVtCall* call = LineCallOf(script)) {
    call->ErrorLog(text);
  } else {
    frame::LogAlwaysF("lcnt=%d, %s", engine::LineNumber(script), text);
  }
}

class TagSetTtsPara : public engine::TagOper {
 public:
  explicit TagSetTtsPara(const engine::StatementBuild& build)
      : mode_(engine::Arg(build, 0)),
        path_(engine::Arg(build, 1)),
        param_(engine::Arg(build, 2)),
        script_(build.script) {}

  int32_t Execute() override {
    const int32_t mode = engine::ArgInt(*mode_);
    const std::string path = engine::ArgConvertedText(*path_);
    const std::string param = engine::ArgConvertedText(*param_);
    // A missing script and a script without a speech object both give kNoCallObject.
    ScriptSpeech* speech = script_ ? FindScriptSpeech(*script_) : nullptr;
    return speech ? speech->SetTtsPara(mode, path, param) : kNoCallObject;
  }

 private:
  TagVar* mode_;
  TagVar* path_;
  TagVar* param_;
  TagTelBasic* script_;
};

class TagTxtSpeak : public engine::TagOper {
 public:
  explicit TagTxtSpeak(const engine::StatementBuild& build)
      : text_(engine::Arg(build, 0)),
        from_file_(engine::Arg(build, 1)),
        xml_(engine::Arg(build, 2)),
        script_(build.script),
        onPc_(build.pcMode) {}

  int32_t Execute() override {
    std::string text = engine::ArgConvertedText(*text_);
    const bool from_file = engine::ArgInt(*from_file_) != 0;
    const bool xml = engine::ArgInt(*xml_) != 0;
    if (script_ == nullptr) return kNoCallObject;
    // Settings, call object and speech object all come from the acting script, not from the one
    // the statement was compiled in.
    TagTelBasic& script = *engine::ActingScript(script_);
    // With the file flag the text is a file name, so it is not converted from Big5.
    if (!from_file) text = SpeechText(text);
    TagVtCall* call = LineCallOf(script);
    if (LineSettingsOf(script).voice.ttsMode == kSyllableMode) {
      // Syllable mode runs even without a call object: the file is still written and deleted, and
      // its count is returned.
      return SpeakSyllables(script, call, text, from_file);
    }
    if (call == nullptr) return kNoCallObject;
    return call->TxtSpeak(text, from_file, xml, onPc_ ? 1 : 0);
  }

 private:
  int32_t SpeakSyllables(TagTelBasic& script, TagVtCall* call, const std::string& text,
                         bool from_file) {
    const VoiceSettings& voice = LineSettingsOf(script).voice;
    const std::string temp =
        VoiceDir(script) + "tts" + std::to_string(engine::LineNumber(script)) + voice.voiceExt;
    ScriptSpeech* speech = FindScriptSpeech(script);
    // Without a speech object nothing is written and kVocNoSpeech is the result.
    const int32_t count = speech ? speech->SpeakToFile(text, temp) : kVocNoSpeech;
    if (count > 0 && call != nullptr) {
      if (onPc_) {
        call->PcPlay(temp, 0, 1, 0);
      } else {
        // The file flag would make the line play from the PC: the caller
        // would hear nothing. The text is spoken as given, on the line.
        if (from_file) {
          frame::LogMsgF("%d TxtSpeak: the file flag is not honoured in syllable mode",
                         engine::LineNumber(script));
        }
        call->Play(temp, voice.breakOnKey, 0);
      }
    }
    // Deleted on every path, including when nothing was spoken or played.
    platform::RemoveScriptFile(temp);
    return count;
  }

  TagVar* text_;
  TagVar* from_file_;
  TagVar* xml_;
  TagTelBasic* script_;
  bool onPc_;
};

class TxtSpeakToFile : public engine::TagOper {
 public:
  explicit TxtSpeakToFile(const engine::StatementBuild& build)
      : text_(engine::Arg(build, 0)),
        file_(engine::Arg(build, 1)),
        format_(engine::Arg(build, 2)),
        flag_(engine::Arg(build, 3)),
        script_(build.script) {}

  int32_t Execute() override {
    const std::string text_arg = engine::ArgConvertedText(*text_);
    const std::string name = engine::ArgConvertedText(*file_);
    const int32_t format = engine::ArgInt(*format_);
    const int32_t flag = engine::ArgInt(*flag_);
    if (script_ == nullptr) return kNoCallObject;
    TagTelBasic& script = *engine::ActingScript(script_);
    // A relative name is taken inside the current voice directory.
    const std::string path = IsAbsoluteVoicePath(name) ? name : VoiceDir(script) + name;
    const std::string text = SpeechText(text_arg);
    const int32_t mode = LineSettingsOf(script).voice.ttsMode;
    ScriptSpeech* speech = FindScriptSpeech(script);
    // Syllable mode writes the file directly, and format and flag are not used.
    if (mode == kSyllableMode) return speech ? speech->SpeakToFile(text, path) : kVocNoSpeech;
    if (mode != kSystemVoiceMode) {
      TagVtCall* call = LineCallOf(script);
      return call ? call->TxtSpeakToFile(text, path, format, flag) : kNoCallObject;
    }
    if (speech == nullptr) return kNoSpeechVoice;
    // Any format other than A-law is spoken straight into the target file.
    if (format != kSpeechAlaw) {
      const int32_t result = speech->MsTtsSpeak(text, path, flag, format);
      if (result < 0) LineErrorLog(script, "MsTxt2Voc(PCM) Err.");
      return result;
    }
    // The system voice first writes 16-bit PCM next to the target, for example "x.voc.wav" for
    // "x.voc", and that file is then converted into the target.
    const std::string pcm = path + ".wav";
    int32_t result = speech->MsTtsSpeak(text, pcm, flag, kSpeechPcm16);
    // The A-law file is the output: when it cannot be written, the output
    // could not be made.
    if (result >= 0 && ConvertPcmWavToAlaw(pcm, path) != kConvertDone) result = kSpeechNoStream;
    if (result < 0) LineErrorLog(script, "MsTxt2Voc(A-Law) Err.");
    // The intermediate PCM file is removed whether or not the speech or the conversion succeeded.
    platform::RemoveScriptFile(pcm);
    return result;
  }

 private:
  TagVar* text_;
  TagVar* file_;
  TagVar* format_;
  TagVar* flag_;
  TagTelBasic* script_;
};

}  // namespace

std::string SpeechText(std::string_view text) {
  // Text that is not Big5 is returned unchanged.
  if (!platform::IsBig5Text(text)) return std::string(text);
  const int shown = static_cast<int>(std::min<size_t>(text.size(), kLoggedTextBytes));
  // The logged bytes, at most 16 of them, are from the Big5 input, before it is converted.
  frame::LogMsgF("Big5 text converted: '%.*s'", shown, text.data());
  return platform::Big5ToGbk(text);
}

void RegisterSpeechStatements() {
  // Registers the script speech store before the statements that look it up.
  RegisterScriptSpeech();
  engine::StatementRegistry& r = engine::Statements();
  r.Register("SetTtsPara(", &engine::BuildStatement<TagSetTtsPara>);
  r.Register("TxtSpeak(", &engine::BuildStatement<TagTxtSpeak>);
  // Both keywords build TagTxtSpeak; whether it plays on the PC comes from the build's pcMode.
  r.Register("PcTxtSpeak(", &engine::BuildStatement<TagTxtSpeak>);
  r.Register("TxtSpeakToFile(", &engine::BuildStatement<TxtSpeakToFile>);
}

}  // namespace telephony
