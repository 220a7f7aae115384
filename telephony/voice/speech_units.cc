/*
 * Finds stretches of speech in voice samples: the samples are cut into frames of
 * kSpeechFrameSamples samples, and each frame is counted as loud or quiet by its mean absolute
 * level against kSpeechLevel. StretchBuilder gathers consecutive loud frames and keeps a run as a
 * TagVocUnit only when it has more than kSpeechMinFrames of them. TagWaveUnits reads one voice
 * file's samples and runs this search once, when it is constructed.
 */
#include "telephony/voice/speech_units.h"

#include <cstdlib>
#include <vector>

#include "frame/log.h"
#include "platform/byte_order.h"
#include "telephony/voice/edit_source.h"
#include "telephony/voice/voice_wav.h"

namespace telephony {
namespace {

int PathLength(std::string_view path) { return static_cast<int>(path.size()); }

// Sample i of the buffer as a 16-bit value.
int32_t SampleAt(const uint8_t* samples, size_t i, VoiceSampleType type) {
  // PCM samples are signed little-endian 16-bit values; the two G.711 types take one byte each and
  // are expanded through ExpandG711, with the flag picking A-law.
  switch (type) {
    case VoiceSampleType::kPcm16: return static_cast<int16_t>(platform::LoadLe16(samples + 2 * i));
    case VoiceSampleType::kUlaw: return ExpandG711(samples[i], false);
    case VoiceSampleType::kAlaw: break;
  }
  // A-law, and any type value the switch does not name, expand as A-law.
  return ExpandG711(samples[i], true);
}

// The stretch being built while the frames are walked.
class StretchBuilder {
 public:
  explicit StretchBuilder(qvector<TagVocUnit>* units) : units_(units) {}

  void Loud(int32_t frame) {
    ++open_.loudFrames;
    if (open_.start == 0) open_.start = frame * kSpeechFrameSamples;
  }
  // A quiet frame or the end of the samples: the open stretch is kept
  // when it is speech.
  void Close() {
    // The count is strict, so a run of exactly kSpeechMinFrames loud frames is dropped.
    if (open_.loudFrames > kSpeechMinFrames) (*units_)[units_->count()] = open_;
    open_ = TagVocUnit();
  }

 private:
  qvector<TagVocUnit>* units_;
  TagVocUnit open_;
};

}  // namespace

qvector<TagVocUnit> FindSpeechUnits(const uint8_t* samples, size_t byte_count,
                                    VoiceSampleType type) {
  qvector<TagVocUnit> units;
  // Whole frames only, so trailing samples that do not fill a frame are never measured; PCM has
  // two bytes per sample, which is why the count is halved.
  size_t frames = byte_count / kSpeechFrameSamples;
  if (type == VoiceSampleType::kPcm16) frames /= 2;
  StretchBuilder stretch(&units);
  for (size_t f = 0; f < frames; ++f) {
    int64_t sum = 0;
    for (size_t s = 0; s < kSpeechFrameSamples; ++s) {
      sum += std::abs(SampleAt(samples, f * kSpeechFrameSamples + s, type));
    }
    if (sum / kSpeechFrameSamples < kSpeechLevel) {
      stretch.Close();
    } else {
      stretch.Loud(static_cast<int32_t>(f));
    }
  }
  // Closes a stretch still open at the last frame, so speech that runs to the end of the samples
  // is kept too.
  stretch.Close();
  return units;
}

TagWaveUnits::TagWaveUnits(std::string_view path) : path_(path) {
  const EditFile file = OpenEditSourceLogged(path, "Open '", "' Error!");
  if (!file) return;
  const int64_t length = VoiceFileLength(file.get());
  if (length < kSpeechMinFileBytes) {
    // A file shorter than kSpeechMinFileBytes is logged and yields no units.
    frame::LogMsgF("'%.*s' 太小!", PathLength(path), path.data());
    return;
  }
  // Starts as A-law, which is what stands when ReadEditSamples leaves the type unchanged.
  VoiceSampleType type = VoiceSampleType::kAlaw;
  const std::vector<uint8_t> samples = ReadEditSamples(file.get(), length, &type);
  units_ = FindSpeechUnits(samples.data(), samples.size(), type);
}

}  // namespace telephony
