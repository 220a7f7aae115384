/*
 * Converts a text file into a one-page fax. The constructor runs Convert, which loads the code
 * table and fonts, reads and classifies the text, and turns UTF-16 into GBK. It then writes each
 * text line as 16 glyph rows plus one white row through TagCvtFax. A failing step returns its
 * status, and the constructor then abandons any fax file still open so a partial page is removed.
 */
#include "telephony/fax/text_fax.h"

#include "frame/log.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"

namespace telephony {

namespace {

constexpr size_t kLeadingBlanks = 5;
constexpr size_t kTabBlanks = 4;
// The drawn text stops once it holds more characters than this.
constexpr size_t kMaxDrawnChars = 216;

constexpr uint8_t kWhiteRow[kFaxLineBytes] = {};

// The text line that starts at *pos: at most kFaxTextLineBytes bytes,
// ending after a line feed.
std::string_view NextTextLine(std::string_view text, size_t* pos) {
  // A line longer than kFaxTextLineBytes with no line feed is cut there, and its rest starts the
  // next line.
  std::string_view rest = text.substr(*pos, kFaxTextLineBytes);
  const size_t lf = rest.find('\n');
  if (lf != std::string_view::npos) rest = rest.substr(0, lf + 1);
  *pos += rest.size();
  return rest;
}

// What is drawn of a text line: five blanks, then its bytes up to CR, LF or
// NUL, a TAB as four blanks.
std::string DrawnText(std::string_view line) {
  std::string drawn(kLeadingBlanks, ' ');
  for (const char c : line) {
    // The limit is checked before each append, so a tab added at 216 characters can bring the
    // result to 220.
    if (drawn.size() > kMaxDrawnChars || c == '\r' || c == '\n' || c == '\0') break;
    if (c == '\t') {
      drawn.append(kTabBlanks, ' ');
    } else {
      drawn += c;
    }
  }
  return drawn;
}

}  // namespace

FaxTextKind ClassifyFaxText(std::string_view text) {
  const std::string_view probe = text.substr(0, kFaxTextProbeBytes);
  if (probe.substr(0, 2) == "\xFF\xFE") return FaxTextKind::kUtf16;
  if (probe.substr(0, 3) == "\xEF\xBB\xBF") return FaxTextKind::kUtf8;
  // A text without a byte-order mark counts as GB only when no probed byte lies in 0x80..0x9F.
  // Bytes past kFaxTextProbeBytes are not checked.
  for (const char c : probe) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) return FaxTextKind::kOther;
  }
  return FaxTextKind::kGb;
}

TagTxtCvtFax::TagTxtCvtFax(std::string_view dir, std::string_view text, std::string_view fax) {
  status_ = Convert(dir, text, fax);
  // A write that fails mid-page leaves the file open; abandoning it closes and removes it.
  if (status_ != kDone && encoder_ != nullptr) encoder_->AbandonFaxFile();
}

TagTxtCvtFax::~TagTxtCvtFax() = default;

int TagTxtCvtFax::Convert(std::string_view dir, std::string_view text, std::string_view fax) {
  encoder_ = std::make_unique<TagCvtFax>(dir);
  if (encoder_->status() != TagCvtFax::kLoaded) return kTableNotLoaded;
  renderer_ = std::make_unique<DrawMem>(dir);
  if (renderer_->status() != DrawMem::kLoaded) return kFontsNotLoaded;

  platform::FileBytes read =
      platform::ReadScriptFile(text, kMaxFaxTextBytes, 0, platform::EmptyFile::kGivesEmpty);
  if (!read.bytes) {
    if (read.opened) {
      frame::LogAlwaysF("TagTxtCvtFax: %.*s is no text of at most %lld bytes",
                        static_cast<int>(text.size()), text.data(),
                        static_cast<long long>(kMaxFaxTextBytes));
    }
    return kFileNotUsable;
  }
  kind_ = ClassifyFaxText(*read.bytes);
  switch (kind_) {
    case FaxTextKind::kGb: text_ = std::move(*read.bytes); break;
    case FaxTextKind::kUtf16:
      text_ = platform::FromUtf16(
          platform::CodePage::kGbk,
          platform::ToUtf16(platform::CodePage::kUtf16Le, std::string_view(*read.bytes).substr(2)));
      break;
    case FaxTextKind::kUtf8:
    case FaxTextKind::kOther: return kFileNotUsable;
  }

  // Creating the fax file empties it: it must not be the text itself.
  if (platform::SameScriptFile(text, fax)) {
    frame::LogAlwaysF("TagTxtCvtFax: the fax file %.*s is the text file %.*s",
                      static_cast<int>(fax.size()), fax.data(), static_cast<int>(text.size()),
                      text.data());
    return kFileNotUsable;
  }
  if (!encoder_->OpenFaxFile(fax)) return kFileNotUsable;
  for (size_t pos = 0; pos < text_.size();) {
    if (!WriteTextLine(NextTextLine(text_, &pos))) return kFileNotUsable;
  }
  const uint32_t lines = encoder_->scanLines();
  if (!encoder_->CloseFaxFile()) return kFileNotUsable;
  // An empty text still yields a written page with zero scan lines; this is only logged.
  if (lines == 0) {
    frame::LogAlwaysF("TagTxtCvtFax: %.*s is empty: the fax page has no scan lines",
                      static_cast<int>(text.size()), text.data());
  }
  return kDone;
}

bool TagTxtCvtFax::WriteTextLine(std::string_view line) {
  renderer_->DrawTextLine(DrawnText(line));
  for (uint32_t r = 0; r < kGlyphRows; ++r) {
    // A line that is not aligned stops the conversion just like a failed write.
    if (encoder_->EncodeLine(renderer_->Row(r)) != TagCvtFax::kLineWritten) return false;
  }
  // The white row separates text lines, so each text line takes 17 scan lines.
  return encoder_->EncodeLine(kWhiteRow) == TagCvtFax::kLineWritten;
}

}  // namespace telephony
