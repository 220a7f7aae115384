/*
 * Tells whether bytes look like Big5, and turns Big5 text into GBK by way of UTF-8, passing the
 * UTF-8 through OpenCC's traditional-to-simplified conversion on the way. The OpenCC library and
 * its converter are opened once, at the first conversion, in a shared converter whose calls are
 * serialised by a mutex. When the library or its configuration does not load, the UTF-8 goes on
 * unconverted.
 */
#include "platform/big5_text.h"

#include <opencc/opencc.h>

#include <mutex>

#include "platform/codepage.h"
#include "platform/shared_library.h"

namespace platform {
namespace {

constexpr unsigned char kLeadMin = 0x81;
constexpr unsigned char kLeadMax = 0xFE;
constexpr unsigned char kLowTrailMin = 0x40;
constexpr unsigned char kLowTrailMax = 0x7E;
constexpr const char* kTraditionalToSimplified = "t2s.json";
constexpr const char* kOpenCcLibrary = "libopencc.so.1.1";

// The entry points of OpenCC's library, loaded with the converter (a
// program that converts no Big5 text never maps it).
struct OpenCcApi {
  decltype(&opencc_open) open = nullptr;
  decltype(&opencc_close) close = nullptr;
  decltype(&opencc_convert_utf8) convert_utf8 = nullptr;
  decltype(&opencc_convert_utf8_free) convert_utf8_free = nullptr;
};

// The bound library, or nothing bound when it does not load.
OpenCcApi BindOpenCc() {
  void* library = OpenSystemLibrary(kOpenCcLibrary);
  OpenCcApi api;
  if (library != nullptr && BindLibrarySymbol(library, "opencc_open", &api.open) &&
      BindLibrarySymbol(library, "opencc_close", &api.close) &&
      BindLibrarySymbol(library, "opencc_convert_utf8", &api.convert_utf8) &&
      BindLibrarySymbol(library, "opencc_convert_utf8_free", &api.convert_utf8_free)) {
    return api;
  }
  return {};
}

// The converter, opened at the first use; (opencc_t)-1 when it cannot be.
class SimplifiedConverter {
 public:
  // api_ is declared before od_, so it is already bound when open is called here.
  SimplifiedConverter()
      : api_(BindOpenCc()),
        od_(api_.open != nullptr ? api_.open(kTraditionalToSimplified)
                                 : reinterpret_cast<opencc_t>(-1)) {}
  ~SimplifiedConverter() {
    if (usable()) api_.close(od_);
  }
  SimplifiedConverter(const SimplifiedConverter&) = delete;
  SimplifiedConverter& operator=(const SimplifiedConverter&) = delete;

  std::string Convert(const std::string& utf8) {
    // When the converter is unusable, the text comes back as it went in, still traditional.
    if (!usable()) return utf8;
    std::lock_guard<std::mutex> lock(mu_);
    char* out = api_.convert_utf8(od_, utf8.data(), utf8.size());
    if (out == nullptr) return utf8;
    std::string result(out);
    api_.convert_utf8_free(out);
    return result;
  }

 private:
  bool usable() const { return od_ != reinterpret_cast<opencc_t>(-1); }

  const OpenCcApi api_;
  opencc_t od_;
  std::mutex mu_;
};

}  // namespace

bool IsBig5Text(std::string_view text) {
  // A byte in the lead range toggles between lead and trail, so the second of two high bytes
  // counts as the trail of the first. Only a byte from 0x40 to 0x7E right after a lead answers
  // true. For example, A4 40 gives true, while B0 A1 41 ends in kAfterTrail and gives false.
  enum class State { kNone, kAfterLead, kAfterTrail } state = State::kNone;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= kLeadMin && c <= kLeadMax) {
      state = state == State::kAfterLead ? State::kAfterTrail : State::kAfterLead;
    } else if (c >= kLowTrailMin && c <= kLowTrailMax) {
      if (state == State::kAfterLead) return true;
    } else {
      state = State::kNone;
    }
  }
  return false;
}

std::string Big5ToGbk(std::string_view big5) {
  static SimplifiedConverter converter;
  return Convert(CodePage::kUtf8, CodePage::kGbk,
                 converter.Convert(Convert(CodePage::kBig5, CodePage::kUtf8, big5)));
}

}  // namespace platform
