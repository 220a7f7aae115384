// ScratchVoice: a voice held in memory ("LoadVocFile(") written to a file of
// its own for the length of one play, since the players of every line kind
// (the board, the sound card) play files.
//
// The file lies in the user's private runtime folder (platform/runtime_dir.h,
// mode 0700), never in the working or program folder, so no file of the
// user's is overwritten and nothing is left there. Its name,
// "memvoc-<process id>-L<line>-<thread id>", carries the process, the line
// and the thread that writes it: each line's thread has a file of its own,
// in every process that shares the folder. It keeps the form the voice's
// file had: bytes beginning with "RIFF" are a WAV voice, named ".WAV" (the
// board starts past its header as for any WAV voice); any other bytes are
// headerless A-law, named ".ALW", which the board plays from its first byte
// and the sound card as A-law (a ".VOX" name would make the sound card
// decode it as ADPCM).
//
// A process that ends before its plays do (a line thread left running at
// the end, a process killed) leaves its files behind. The first scratch
// file of a process in a runtime folder therefore first removes the files
// there whose process no longer runs; a file named without a process id
// ("memvoc-L<line>-<thread id>") is removed only once it is more than a day
// old, since its writer cannot be told and no voice held in memory plays
// for a day. RemoveAllLive removes the process's own files at its orderly
// end.
//
// Thread rules: a ScratchVoice is made, used and destroyed on one line's
// thread. The process-wide list of live files is locked: RemoveAllLive may
// be called from any thread.
#ifndef VTTEL_TELEPHONY_VOICE_SCRATCH_VOICE_H_
#define VTTEL_TELEPHONY_VOICE_SCRATCH_VOICE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace telephony {

class ScratchVoice {
 public:
  // Writes bytes into the scratch file of line on the calling thread (after
  // the removal of stale files when it is the process's first in the
  // folder).
  ScratchVoice(int32_t line, std::string_view bytes);
  // Removes the file.
  ~ScratchVoice();
  ScratchVoice(const ScratchVoice&) = delete;
  ScratchVoice& operator=(const ScratchVoice&) = delete;

  // False when there is no runtime folder or the file could not be written.
  bool written() const { return written_; }
  // The file as the OS names it (empty without a runtime folder), and as a
  // script path names it (what Play takes).
  const std::string& host() const { return host_; }
  const std::string& scriptPath() const { return script_path_; }

  // Removes every scratch file of this process that is still there: at a
  // program's orderly end, for plays whose threads outlive it.
  static void RemoveAllLive();

 private:
  std::string host_;
  std::string script_path_;
  bool written_ = false;
};

}  // namespace telephony

#endif  // VTTEL_TELEPHONY_VOICE_SCRATCH_VOICE_H_
