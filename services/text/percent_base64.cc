/*
 * Percent escaping and Base64 coding of byte strings, as free functions that each build a new
 * std::string. Each decoder takes back what its encoder writes. Base64Value maps one character to
 * its 6-bit value for Base64Decode.
 */
#include "services/text/percent_base64.h"

#include <cstdint>

#include "platform/gbk.h"

namespace services {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Any other byte, '=' included, counts as 0, so the decoder never fails on content.
  return 0;
}

}  // namespace

std::string PercentEscape(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Plain bytes run from 0x21 to 0x7E, except '%' (0x25) and '+' (0x2B). A space becomes "%20"
    // and byte 0xC4 becomes "%C4".
    const bool plain =
        (c >= 0x21 && c <= 0x24) || (c >= 0x26 && c <= 0x2A) || (c >= 0x2C && c <= 0x7E);
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string PercentUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two more characters that are both hex digits, so "%41" gives "A", while "%4G"
    // and a trailing "%4" are copied as they stand.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = platform::AsciiHexValue(text[i + 1]);
      const int lo = platform::AsciiHexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out.push_back(kBase64Alphabet[(v >> 18) & 63]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(kBase64Alphabet[(v >> 6) & 63]);
    out.push_back(kBase64Alphabet[v & 63]);
  }
  // A tail of one or two bytes is padded to four characters: "M" gives "TQ==" and "Ma" gives
  // "TWE=".
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    out.push_back(kBase64Alphabet[(v >> 18) & 63]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

bool Base64Decode(std::string_view text, std::string* out) {
  out->clear();
  // A length that is not a multiple of 4 fails and leaves the output empty.
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      v = (v << 6) | static_cast<uint32_t>(Base64Value(static_cast<unsigned char>(text[i + k])));
    }
    size_t n = 3;
    // An '=' in the last one or two places of a group trims it to 2 or 1 bytes. The padding itself
    // decodes as zero bits.
    if (text[i + 3] == '=') n = text[i + 2] == '=' ? 1 : 2;
    const char group[3] = {static_cast<char>(v >> 16), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>(v & 0xFF)};
    out->append(group, n);
  }
  return true;
}

}  // namespace services
