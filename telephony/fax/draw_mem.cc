/*
 * Renders one text line into a bitmap of glyph rows. The constructor loads the single-byte font,
 * the GB2312 font and an optional Big5 font, all sharing one byte budget tracked by loaded_.
 * DrawTextLine clears the rows and passes the text to DrawGlyphs, converting it first when it
 * reads as Big5. DrawGlyphs places glyphs left to right, and DrawGlyph ORs each one in with every
 * pixel doubled through kDoubled.
 */
#include "telephony/fax/draw_mem.h"

#include <array>
#include <cstring>

#include "frame/log.h"
#include "platform/big5_text.h"
#include "platform/file_ops.h"
#include "telephony/fax/fax_files.h"

namespace telephony {

namespace {

constexpr unsigned char kLastSingleByte = 0xA0;
constexpr uint32_t kGbRowCells = 94;

// Every bit of a byte doubled: bit i goes to bits 2i and 2i + 1.
constexpr std::array<uint16_t, 256> MakeDoubled() {
  std::array<uint16_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t wide = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      // For example, byte 0x81 (bits 7 and 0) becomes 0xC003.
      if (b & (1u << i)) wide |= 3u << (2 * i);
    }
    table[b] = static_cast<uint16_t>(wide);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kDoubled = MakeDoubled();

}  // namespace

DrawMem::DrawMem(std::string_view font_dir) {
  if (LoadFont(font_dir, "asc16", &asc_) != Load::kLoaded ||
      LoadFont(font_dir, "hzk16", &hzk_) != Load::kLoaded) {
    return;
  }
  // A missing hzk16f falls back to hzk16. One that opens but cannot be read within the room left
  // fails the whole load.
  switch (LoadFont(font_dir, "hzk16f", &big5_)) {
    case Load::kFailed: return;
    case Load::kMissing: big5Font_ = &hzk_; break;
    case Load::kLoaded: break;
  }
  status_ = kLoaded;
}

DrawMem::Load DrawMem::LoadFont(std::string_view dir, const char* name, std::string* font) {
  const std::string path = FaxDirFile(dir, name);
  // Each font gets only the room the earlier ones left, so the order asc16, hzk16, hzk16f decides
  // which font overflows.
  const size_t room = kFontAreaBytes - loaded_;
  platform::FileBytes read = platform::ReadScriptFile(path, static_cast<int64_t>(room), 0,
                                                      platform::EmptyFile::kGivesEmpty);
  if (!read.bytes) {
    frame::LogAlwaysF("DrawMem: cannot load %s%s", path.c_str(),
                      read.opened ? " (larger than the font area's room)" : "");
    return read.opened ? Load::kFailed : Load::kMissing;
  }
  *font = std::move(*read.bytes);
  loaded_ += font->size();
  return Load::kLoaded;
}

void DrawMem::DrawTextLine(std::string_view text) {
  std::memset(bitmap_, 0, kGlyphRows * kFaxLineBytes);
  if (platform::IsBig5Text(text)) {
    DrawGlyphs(platform::Big5ToGbk(text), *big5Font_);
  } else {
    DrawGlyphs(text, hzk_);
  }
}

void DrawMem::DrawGlyphs(std::string_view text, const std::string& wide) {
  uint32_t x = kFaxTextLeft;
  int lead = -1;
  for (const char ch : text) {
    // A glyph starting at or past the right edge ends the line; one starting before it is clipped
    // in DrawGlyph.
    if (x >= kFaxLinePixels) return;
    const auto c = static_cast<unsigned char>(ch);
    if (c <= kLastSingleByte) {
      DrawGlyph(asc_, c, 1, x);
      x += 16;
    } else if (lead < 0) {
      lead = c;
    } else {
      // For example, lead 0xB0 and trail 0xA1 give index 15 × 94 + 0 = 1410, at byte 1410 × 32 =
      // 45120 of the font.
      DrawGlyph(wide, (lead - 0xA1) * kGbRowCells + (c - 0xA1), 2, x);
      x += 32;
      lead = -1;
    }
  }
}

void DrawMem::DrawGlyph(const std::string& font, size_t index, uint32_t bytes_per_row, uint32_t x) {
  const size_t glyph_bytes = bytes_per_row * kGlyphRows;
  if ((index + 1) * glyph_bytes > font.size()) return;  // outside the font: blank
  const auto* glyph = reinterpret_cast<const uint8_t*>(font.data()) + index * glyph_bytes;
  // x starts at 40 and grows by 16 or 32, so it stays a multiple of 8 and x / 8 loses no pixels.
  const uint32_t first = x / 8;
  for (uint32_t r = 0; r < kGlyphRows; ++r) {
    uint8_t* row = bitmap_ + r * kFaxLineBytes;
    for (uint32_t b = 0; b < bytes_per_row; ++b) {
      const uint16_t wide = kDoubled[glyph[r * bytes_per_row + b]];
      const uint32_t at = first + 2 * b;
      // The high byte of the doubled value holds the left half, because the leftmost pixel is the
      // high bit.
      if (at < kFaxLineBytes) row[at] |= static_cast<uint8_t>(wide >> 8);
      if (at + 1 < kFaxLineBytes) row[at + 1] |= static_cast<uint8_t>(wide);
    }
  }
}

}  // namespace telephony
