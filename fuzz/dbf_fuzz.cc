// Random files as dBASE tables: opened, every field of every record read
// (by index and by name), a record appended and read back. Nothing may read
// or write past a buffer, whatever the header claims, and the append adds
// one record at most: a header's count never makes the file grow further.
// The record goes at the header's end or at the end of the whole records in
// the file, whichever is later; a file shorter than its header grows by the
// gap to the header's end as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/byte_order.h"
#include "services/db/data_set.h"
#include "services/db/dbf_data.h"

namespace {

// Records read per input: a header may claim billions.
constexpr int32_t kMaxRecords = 64;
// Where the header keeps its own length and its records' length (16 bits
// each, little-endian).
constexpr size_t kHeaderLengthOffset = 8;
constexpr size_t kRecordLengthOffset = 10;

// The largest file that opening the input and appending one record may
// leave: the record and the end byte after the header's end or the file's
// end, whichever is later. An input too short to hold the lengths is never
// opened as a table and stays as it is.
uintmax_t LargestAfterAppend(const uint8_t* data, size_t size) {
  if (size < kRecordLengthOffset + 2) return size;
  const uintmax_t header = platform::LoadLe16(data + kHeaderLengthOffset);
  const uintmax_t record = platform::LoadLe16(data + kRecordLengthOffset);
  return std::max<uintmax_t>(size, header) + record + 1;
}

void ReadAll(services::TagDbfData& d) {
  char value[services::kDbValueBytes];
  char name[services::kDbColNameBytes];
  const int32_t rows = std::min(d.Rows(), kMaxRecords);
  for (int32_t row = 0; row <= rows + 1; ++row) {
    for (int32_t c = -1; c <= d.Cols(); ++c) {
      d.GetValByIndex(value, c, row);
      if (c >= 0 && d.ColName(c, name) == c) {
        d.GetValByName(value, name, row);
        if (d.ColIndex(name) < 0) __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_support::WriteInput("fuzz.dbf", data, size);
  if (path.empty()) return 0;
  {
    services::TagDbfData d(path);
    if (d.state == 0) {
      ReadAll(d);
      d.SetValByIndex("fuzz", 0, -1);
      d.SetValByIndex(std::string(1000, 'x'), 0, 1);
      ReadAll(d);
    }
  }
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) > LargestAfterAppend(data, size) && !ec) {
    __builtin_trap();
  }
  return 0;
}
