/*
 * Reads the settings text of SimBoard.ini into a SimConfig. ApplyIni cuts the text into lines,
 * skips blank and comment lines, splits each at its first '=', lowercases the key and passes the
 * trimmed value to ApplyKey. ApplyKey sends the value to the setter for that key's field. Each
 * setter stores the value, clamped where it has a range, or leaves the field as it was, and
 * returns a reason text that ApplyIni files in warnings. LoadSimConfig sets folder before applying
 * the file, so SocketPath and FolderPath resolve relative paths against it.
 */
#include "simboard/sim_config.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/gbk.h"
#include "platform/text_trim.h"

namespace simboard {
namespace {

std::string_view Trim(std::string_view s) {
  return platform::TrimmedView(s, platform::kBlanksAndLineEnds);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = platform::AsciiLower(c);
  return out;
}

// A whole decimal integer (optional sign); false for anything else.
template <typename T>
bool ParseInt(std::string_view text, T& value) {
  // The leading '+' is dropped by hand because from_chars accepts only '-'. The whole text must be
  // consumed, so "12x" and "" both fail, as does a number that does not fit T; on failure value is
  // left untouched.
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  value = v;
  return true;
}

// The text of a warning about a value, empty when the value was taken as
// written.
std::string OutOfRange(int64_t lo, int64_t hi, int64_t took) {
  return "out of range " + std::to_string(lo) + ".." + std::to_string(hi) + ", took " +
         std::to_string(took);
}

template <typename T>
std::string Unreadable(const T& kept) {
  return "not a number in range, kept " + std::to_string(kept);
}

template <typename T>
std::string SetClamped(std::string_view text, T& field, int64_t lo, int64_t hi) {
  int64_t v;
  if (!ParseInt(text, v)) return Unreadable(field);
  // Parsing into int64_t lets a value outside the field's type still be read and clamped:
  // Trunks=40 gives 16 with the warning "out of range 0..16, took 16".
  field = static_cast<T>(std::clamp<int64_t>(v, lo, hi));
  // The unclamped v decides whether to warn; a serial number beyond int64_t already fails in
  // ParseInt and keeps the old value.
  return v < lo || v > hi ? OutOfRange(lo, hi, field) : "";
}

std::string SetInt(std::string_view text, int32_t& field) {
  return SetClamped(text, field, INT32_MIN, INT32_MAX);
}

std::string SetPorts(std::string_view text, std::vector<int32_t>& ports) {
  // Entries collect in a local list, so "0,x" keeps the old list whole. An empty value clears it,
  // and a trailing comma ("0,1,") ends the loop without error.
  std::vector<int32_t> parsed;
  text = Trim(text);
  while (!text.empty()) {
    // This check runs only while text remains, so exactly kMaxAnalogPorts entries pass without a
    // warning.
    if (parsed.size() == kMaxAnalogPorts) {
      ports = std::move(parsed);
      return "more than " + std::to_string(kMaxAnalogPorts) + " ports, took the first ones";
    }
    size_t comma = text.find(',');
    int32_t type;
    if (!ParseInt(text.substr(0, comma), type)) return "not a list of port types, kept the old one";
    parsed.push_back(type);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  ports = std::move(parsed);
  return "";
}

std::string SetConference(std::string_view text, ConferenceKind& kind) {
  // The value arrives trimmed from ApplyIni, so only case needs folding.
  std::string v = Lower(text);
  if (v == "none") {
    kind = ConferenceKind::kNone;
  } else if (v == "older") {
    kind = ConferenceKind::kOlder;
  } else if (v == "newer") {
    kind = ConferenceKind::kNewer;
  } else {
    return "not none, older or newer, kept the old one";
  }
  return "";
}

std::string SetJournal(std::string_view text, size_t& entries) {
  int64_t v;
  if (!ParseInt(text, v)) return Unreadable(entries);
  // Unlike the clamped keys, a count above the maximum is refused and the old count stays; a
  // negative count is held to 0 with a warning.
  if (v > kMaxJournalEntries) {
    return "more than " + std::to_string(kMaxJournalEntries) + " entries refused, kept " +
           std::to_string(entries);
  }
  entries = static_cast<size_t>(std::max<int64_t>(v, 0));
  return v < 0 ? OutOfRange(0, kMaxJournalEntries, 0) : "";
}

// A flag: 0 off, any other number on.
std::string SetFlag(std::string_view text, bool& flag) {
  int32_t v;
  // Only numbers count, so "yes" or "on" leave the flag as it was.
  if (!ParseInt(text, v)) return "not a number, kept " + std::to_string(flag ? 1 : 0);
  flag = v != 0;
  return "";
}

// Applies one key; what was wrong with its value, empty when nothing was.
std::string ApplyKey(SimConfig& c, const std::string& key, std::string_view value) {
  // The key is already lowercased by ApplyIni, so every name here is written in lowercase.
  if (key == "trunks") return SetClamped(value, c.trunks, 0, kMaxTrunks);
  if (key == "analogports") return SetPorts(value, c.analog_ports);
  if (key == "openresult") return SetInt(value, c.open_result);
  if (key == "serialno") return SetClamped(value, c.serial_no, INT64_MIN, INT64_MAX);
  if (key == "conference") return SetConference(value, c.conference);
  if (key == "confgroups") return SetClamped(value, c.conf_groups, 0, kMaxConfGroups);
  if (key == "faxresources") return SetClamped(value, c.fax_resources, 0, kMaxFaxResources);
  if (key == "faxinit") return SetInt(value, c.fax_init);
  if (key == "faxms") return SetClamped(value, c.fax_ms, 0, kMaxFaxMs);
  if (key == "dtmfdigitms") return SetClamped(value, c.dtmf_digit_ms, 0, kMaxDtmfDigitMs);
  if (key == "fskinit") return SetInt(value, c.fsk_init);
  if (key == "socket") {
    if (value.empty()) return "empty, kept " + c.socket;
    c.socket = std::string(value);
    return "";
  }
  if (key == "journal") return SetJournal(value, c.journal);
  if (key == "strict") return SetFlag(value, c.strict);
  if (key == "changewait") return SetFlag(value, c.change_wait);
  return "unknown key, skipped";
}

std::string JoinFolder(const std::string& folder, std::string_view path) {
  // A path starting with '/' is taken as written. Otherwise folder "/opt/b" and "simboard.sock"
  // give "/opt/b/simboard.sock".
  if (!path.empty() && path.front() == '/') return std::string(path);
  return folder + "/" + std::string(path);
}

}  // namespace

void SimConfig::ApplyIni(std::string_view text) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    // Trim drops the characters of platform::kBlanksAndLineEnds from both ends of each line. A
    // last line without '\n' is taken whole through npos.
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A '#' or ';' starts a comment only at the front of a line, so in "trunks=2 # two" the "#" is
    // part of the value and fails to parse.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // Splitting at the first '=' keeps any later '=' inside the value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      warnings.push_back(std::string(kSimBoardIni) + ": " + std::string(line) +
                         ": not key=value, skipped");
      continue;
    }
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    std::string wrong = ApplyKey(*this, Lower(key), value);
    if (!wrong.empty()) {
      // The warning quotes the key as written, not lowercased.
      warnings.push_back(std::string(kSimBoardIni) + ": " + std::string(key) + "=" +
                         std::string(value) + ": " + wrong);
    }
  }
}

std::string SimConfig::SocketPath() const { return JoinFolder(folder, socket); }

std::string SimConfig::FolderPath(std::string_view path) const { return JoinFolder(folder, path); }

SimConfig LoadSimConfig(const std::string& folder) {
  SimConfig config;
  // An empty folder becomes "." so the file and relative paths resolve against the working
  // directory.
  config.folder = folder.empty() ? "." : folder;
  std::ifstream in(config.folder + "/" + kSimBoardIni, std::ios::binary);
  // A file that does not open leaves the defaults and adds no warning.
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    config.ApplyIni(text.str());
  }
  return config;
}

}  // namespace simboard
