/*
 * Routes each play a script asks for in one of three ways: into the line's play file while the
 * play-to-file switch is on, from a cached copy through PlayMemory, or from the file through the
 * call object's Play, PcPlay or StartLoopPlay. Settings are read through LineSettingsOf. A
 * negative file-play result with no file at the path is logged as a script mistake. MayPlay guards
 * the entry points whose script may lack its stores.
 */
#include "telephony/call/voice_play.h"

#include <cstdio>
#include <iterator>

#include "engine/statement_context.h"
#include "frame/log.h"
#include "platform/file_ops.h"
#include "platform/gbk.h"
#include "platform/host_path.h"
#include "telephony/call/vt_call.h"
#include "telephony/voice/line_settings.h"
#include "telephony/voice/voice_file.h"

namespace telephony {
namespace {

// The longest prefix of a GBK text of at most max bytes that does not cut a
// double-byte character.
std::string_view CutAtCharacter(std::string_view text, size_t max) {
  // With max 3 and a double-byte character starting at byte 2, next is 4, which is above 3, so the
  // cut falls at 2 and the whole character is dropped.
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + platform::GbkCharLength(text, end);
    if (next > max) break;
    end = next;
  }
  return text.substr(0, end);
}

// False for a script without its stores (built without a call object): it
// has no settings to play by, and no line to play on either.
bool MayPlay(const engine::TagTelBasic& script) { return FindLineSettings(script) != nullptr; }

}  // namespace

std::string PlayFilePath(const engine::TagTelBasic& script) {
  const VoiceSettings& voice = LineSettingsOf(script).voice;
  const int32_t language = voice.voiceDirIndex;
  std::string path;
  if (language >= 0 && language < std::ssize(voice.voiceDirs)) path = voice.voiceDirs[language];
  path += 't';
  path += std::to_string(engine::LineNumber(script));
  path += voice.voiceExt;
  return path;
}

bool PlaysToFile(const engine::TagTelBasic& script) {
  return LineSettingsOf(script).voice.playToFile != 0;
}

int32_t SetPlayToFile(engine::TagTelBasic& script, bool on) {
  // The switch is set before the file is opened, so it stays on even when the open fails.
  LineSettingsOf(script).voice.playToFile = on ? 1 : 0;
  if (!on) return 0;
  // "wb" truncates any earlier play file, so each switch-on starts it empty.
  FILE* f = platform::OpenHostFile(PlayFilePath(script), "wb");
  if (f == nullptr) return kPlayFileNotOpen;
  std::fclose(f);
  return 0;
}

bool MayPlayFromMemory(const engine::TagTelBasic& script, bool on_pc) {
  return !PlaysToFile(script) && !on_pc;
}

int32_t AppendToPlayFile(const engine::TagTelBasic& script, std::string_view voice_path) {
  // "r+b" does not create the file, so without an earlier SetPlayToFile(on) this gives
  // kPlayFileNotOpen.
  FILE* play_file = platform::OpenHostFile(PlayFilePath(script), "r+b");
  if (play_file == nullptr) return kPlayFileNotOpen;
  const int32_t r = AppendVoiceFile(play_file, voice_path);
  std::fclose(play_file);
  return r;
}

CachedVoice FindCachedVoice(engine::TagTelBasic& script, std::string_view voice_path) {
  if (auto own = LineSettingsOf(script).voiceCache.Find(voice_path)) return own;
  return GlobalVocCache().Find(voice_path);
}

std::vector<CachedVoice> FindAllCached(engine::TagTelBasic& script,
                                       const std::vector<std::string>& voice_paths) {
  std::vector<CachedVoice> cached;
  for (const std::string& path : voice_paths) {
    CachedVoice voice = FindCachedVoice(script, path);
    // A single miss empties the whole result, so callers get every voice cached or none.
    if (voice == nullptr) return {};
    cached.push_back(std::move(voice));
  }
  return cached;
}

int32_t PlayMemory(engine::TagTelBasic& script, const char* bytes, int32_t length) {
  TagVtCall* call = LineCallOf(script);
  if (call == nullptr) return kNoCallObject;
  // The bytes are a whole voice file, so the start is 0; the reserved argument is 0.
  return call->PlayMemVoc(bytes, 0, length, 0, LineSettingsOf(script).voice.breakOnKey);
}

int32_t PlayFile(engine::TagTelBasic& script, std::string_view path, bool break_on_key,
                 bool on_pc) {
  TagVtCall* call = LineCallOf(script);
  if (call == nullptr) return kNoCallObject;
  const int32_t r = call->Play(path, break_on_key ? 1 : 0, on_pc ? 1 : 0);
  ReportMissingVoice(script, "Play", path, r);
  return r;
}

void ReportMissingVoice(const engine::TagTelBasic& script, std::string_view statement,
                        std::string_view path, int32_t result) {
  // Only a failure whose path has no file is reported; a play that fails on an existing file is
  // not logged.
  if (result >= 0 || platform::ScriptFileExists(path)) return;
  frame::LogScriptMistake("lcnt=" + std::to_string(engine::LineNumber(script)) + ", " +
                          std::string(statement) + " '" + std::string(path) +
                          "': no such voice file");
}

int32_t StartLoopVoice(engine::TagTelBasic& script, std::string_view voice_path) {
  TagVtCall* call = LineCallOf(script);
  if (call == nullptr) return kNoCallObject;
  const int32_t r = call->StartLoopPlay(voice_path, 0);
  ReportMissingVoice(script, "StartLoopPlay", voice_path, r);
  return r;
}

int32_t PlayVoice(engine::TagTelBasic& script, std::string_view voice_path) {
  if (!MayPlay(script)) return kNoCallObject;
  if (PlaysToFile(script)) return AppendToPlayFile(script, voice_path);
  if (auto cached = FindCachedVoice(script, voice_path)) {
    return PlayMemory(script, cached->data.data(), cached->size);
  }
  // Only a file play has its path cut to kMaxPlayPathBytes, on a GBK character boundary.
  return PlayFile(script, CutAtCharacter(voice_path, kMaxPlayPathBytes),
                  LineSettingsOf(script).voice.breakOnKey != 0, false);
}

int32_t PcPlayVoice(engine::TagTelBasic& script, std::string_view voice_path, bool loop,
                    bool wait) {
  if (!MayPlay(script)) return kNoCallObject;
  if (PlaysToFile(script)) return AppendToPlayFile(script, voice_path);
  TagVtCall* call = LineCallOf(script);
  if (call == nullptr) return kNoCallObject;
  // The final 0 turns key break off for sound-card plays, and the voice caches are not consulted
  // on this path.
  return call->PcPlay(voice_path, loop ? 1 : 0, wait ? 1 : 0, 0);
}

}  // namespace telephony
