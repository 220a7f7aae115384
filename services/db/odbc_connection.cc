/*
 * Wraps ODBC 3 calls for the back end that runs statements over ODBC. Every text passes through
 * DriverText on its way in, as UTF-16 for wide calls or UTF-8 for a narrow driver, and values come
 * back as GBK. OdbcConnection takes its handle from the single environment that Environment builds
 * on first use. OdbcStatement borrows that connection's handle and reuses one statement handle,
 * calling Reset before each Execute or Call. ReadResult chooses a C type for each column through
 * KindOf and reads every row through ReadValue into the OdbcResult's row-major cells. Any failing
 * call goes through Check, which throws an OdbcError whose text Diagnostic builds.
 */
#include "services/db/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/codepage.h"

namespace services {
namespace {

// Seconds a connect may take before the driver gives up.
constexpr SQLULEN kLoginTimeoutSeconds = 10;
// UTF-16 units read per SQLGetData call.
constexpr size_t kReadChunkUnits = 1024;
// Units of a diagnostic message.
constexpr SQLSMALLINT kDiagUnits = 1024;
// Units of a column name.
constexpr SQLSMALLINT kNameUnits = 512;
// MariaDB's own codes of a lost server link: gone away, lost during a
// query, and the connector's failed network read and write.
constexpr SQLINTEGER kLostLinkCodes[] = {2006, 2013, 5013, 5014};

std::u16string Wide(std::string_view gbk) {
  return platform::ToUtf16(platform::CodePage::kGbk, gbk);
}

// Copies the units into a char16_t string first, because SQLWCHAR is a separate type of the same
// size, then converts them to GBK. The caller must keep count within the buffer's filled units.
std::string Narrow(const SQLWCHAR* units, size_t count) {
  std::u16string text(count, u'\0');
  std::memcpy(text.data(), units, count * sizeof(SQLWCHAR));
  return platform::FromUtf16(platform::CodePage::kGbk, text);
}

SQLWCHAR* Units(std::u16string& text) {
  // The cast below is only sound when SQLWCHAR is two bytes wide. On a platform with a wider
  // SQLWCHAR the build stops here.
  static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
  return reinterpret_cast<SQLWCHAR*>(text.data());
}

// The process's ODBC 3 environment, made on first use.
SQLHENV Environment() {
  // C++ runs this lambda once, even when the first calls come from several threads at the same
  // time. If the lambda throws, the next call runs it again.
  static SQLHENV env = [] {
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) {
      throw OdbcError("[HY001] no ODBC environment");
    }
    // The version has to be set before any connection handle is allocated on this environment.
    // Connections allocated on it then follow ODBC 3 behaviour.
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return h;
  }();
  return env;
}

// The message of the handle's first diagnostic record, in the common form.
std::string Diagnostic(SQLSMALLINT kind, SQLHANDLE handle, bool utf8) {
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  std::string sqlstate, text;
  if (utf8) {
    SQLCHAR state[6] = {};
    SQLCHAR buf[kDiagUnits] = {};
    // A message longer than kDiagUnits is truncated by the driver. When there is no first record,
    // the result is an empty string, and Check throws that as an empty message.
    if (!SQL_SUCCEEDED(SQLGetDiagRec(kind, handle, 1, state, &native, buf, kDiagUnits, &length))) {
      return std::string();
    }
    // A SQLSTATE is always five characters. The sixth slot stays zero from the initialiser.
    sqlstate.assign(reinterpret_cast<char*>(state), 5);
    text = platform::Utf8ToGbk(reinterpret_cast<char*>(buf));
  } else {
    SQLWCHAR state[6] = {};
    SQLWCHAR buf[kDiagUnits] = {};
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(kind, handle, 1, state, &native, buf, kDiagUnits, &length))) {
      return std::string();
    }
    sqlstate = Narrow(state, 5);
    // length is the full message length, which can exceed the buffer. It is clamped to kDiagUnits
    // - 1, and a negative length becomes 0. Example: a 1500-unit message keeps 1023 units.
    text = Narrow(buf, std::min<size_t>(std::max<SQLSMALLINT>(length, 0), kDiagUnits - 1));
  }
  std::string message = "[" + sqlstate + "] " + text;
  // A state in class "08" or a native code listed in kLostLinkCodes marks a link failure. Example:
  // native 2013 with state HY000 gives "Connect failure: [HY000] ...".
  if (sqlstate.compare(0, 2, "08") == 0 ||
      std::find(std::begin(kLostLinkCodes), std::end(kLostLinkCodes), native) !=
          std::end(kLostLinkCodes)) {
    return "Connect failure: " + message;
  }
  if (sqlstate == "40001" || sqlstate == "40P01") return "Lock conflict: " + message;
  return message;
}

// Throws the handle's diagnostic unless rc succeeded. A failure without a
// diagnostic throws an empty message.
void Check(SQLRETURN rc, SQLSMALLINT kind, SQLHANDLE handle, bool utf8) {
  // SQL_SUCCEEDED also accepts success with info. SQL_NO_DATA passes as well, because an UPDATE or
  // DELETE that touches no rows returns it.
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  throw OdbcError(Diagnostic(kind, handle, utf8));
}

// A text for the driver: UTF-16 units, or UTF-8 bytes for a narrow driver.
class DriverText {
 public:
  // Only the form the driver uses is built, and the other string stays empty. Both strings end in
  // a zero, so narrow() and wide() can be passed with SQL_NTS.
  DriverText(std::string_view gbk, bool utf8)
      : utf8_(utf8),
        narrow_(utf8 ? platform::GbkToUtf8(gbk) : std::string()),
        wide_(utf8 ? std::u16string() : Wide(gbk)) {}
  SQLCHAR* narrow() { return reinterpret_cast<SQLCHAR*>(narrow_.data()); }
  SQLWCHAR* wide() { return Units(wide_); }
  // This pointer goes to SQLBindParameter, so the DriverText must outlive SQLExecute.
  SQLPOINTER data() { return utf8_ ? static_cast<SQLPOINTER>(narrow()) : wide(); }
  // Bytes, and characters in the driver's units.
  SQLLEN bytes() const {
    // Example: GBK "ab" gives 2 bytes as UTF-8 or 4 bytes as UTF-16.
    return static_cast<SQLLEN>(utf8_ ? narrow_.size() : wide_.size() * sizeof(char16_t));
  }
  SQLULEN units() const { return utf8_ ? narrow_.size() : wide_.size(); }

 private:
  bool utf8_;
  std::string narrow_;
  std::u16string wide_;
};

struct ColumnKind {
  int32_t typeCode;
  SQLSMALLINT target;  // the C type read
  int64_t dataSize;    // bytes of a value of the type; 0: the longest value
};

// Integers and decimals are read as wide text, so every digit the driver gives is kept. REAL and
// FLOAT are read as doubles. A nonzero dataSize is reported as it stands, while 0 asks ReadResult
// to measure the longest value.
ColumnKind KindOf(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR: return {kFieldString, SQL_C_WCHAR, 0};
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return {kFieldWideString, SQL_C_WCHAR, 0};
    case SQL_BIT: return {kFieldBoolean, SQL_C_BIT, 2};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return {kFieldLargeBinary, SQL_C_BINARY, 0};
    case SQL_TINYINT: return {kFieldOther, SQL_C_WCHAR, 1};
    case SQL_SMALLINT: return {kFieldOther, SQL_C_WCHAR, 2};
    case SQL_INTEGER: return {kFieldOther, SQL_C_WCHAR, 4};
    case SQL_BIGINT: return {kFieldOther, SQL_C_WCHAR, 8};
    case SQL_REAL: return {kFieldOther, SQL_C_DOUBLE, 4};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {kFieldOther, SQL_C_DOUBLE, 8};
    case SQL_NUMERIC:
    case SQL_DECIMAL: return {kFieldOther, SQL_C_WCHAR, 19};
    case SQL_TYPE_DATE:
    // Dates and times are both read as a timestamp, so each prints in the full FormatTimestamp
    // form.
    case SQL_TYPE_TIME: return {kFieldOther, SQL_C_TYPE_TIMESTAMP, 6};
    case SQL_TYPE_TIMESTAMP: return {kFieldOther, SQL_C_TYPE_TIMESTAMP, 16};
    // Any other SQL type is read as text, and its size is measured.
    default: return {kFieldOther, SQL_C_WCHAR, 0};
  }
}

std::string FormatDouble(double v) {
  char buf[64];
  // Gives 15 significant digits in general form: 0.1 gives "0.1" and 1e20 gives "1e+20". The
  // buffer holds any such text.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& t) {
  char buf[64];
  // The fraction field is not printed, so 12:30:45.5 appears as 12:30:45.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

// Writes two uppercase digits per byte, high nibble first: bytes 0x0A 0xFF give "0AFF".
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Reads a variable-length value in chunks; false for NULL.
template <typename Unit>
bool ReadChunks(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT target, bool utf8,
                std::basic_string<Unit>* out) {
  Unit chunk[kReadChunkUnits];
  for (;;) {
    SQLLEN ind = 0;
    // sizeof chunk is in bytes, which is the unit SQLGetData takes for its buffer length.
    const SQLRETURN rc = SQLGetData(stmt, col, target, chunk, sizeof chunk, &ind);
    // This comes after an earlier call has taken the last part of the value.
    if (rc == SQL_NO_DATA) return true;
    Check(rc, SQL_HANDLE_STMT, stmt, utf8);
    if (ind == SQL_NULL_DATA) return false;
    // Character targets leave one unit for the zero the driver writes. Binary data uses the whole
    // buffer.
    const size_t terminator = target == SQL_C_BINARY ? 0 : 1;
    const size_t room = kReadChunkUnits - terminator;
    // A part fits when the call succeeded and ind, the remaining bytes, is within room; otherwise
    // the buffer is full up to room and the loop asks again. Example with char16_t: a 3000-unit
    // value appends 1023, then 1023, then 954 units and returns.
    const bool whole =
        rc == SQL_SUCCESS && ind != SQL_NO_TOTAL && static_cast<size_t>(ind) / sizeof(Unit) <= room;
    out->append(chunk, whole ? static_cast<size_t>(ind) / sizeof(Unit) : room);
    if (whole) return true;
  }
}

// Reads one column of the current row and turns it into the common text form. ReadResult calls it
// for columns from left to right. NULL of any type becomes "", so NULL and an empty text read the
// same.
std::string ReadValue(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT target, bool utf8) {
  SQLLEN ind = 0;
  switch (target) {
    case SQL_C_BIT: {
      unsigned char bit = 0;
      Check(SQLGetData(stmt, col, SQL_C_BIT, &bit, sizeof bit, &ind), SQL_HANDLE_STMT, stmt, utf8);
      return ind == SQL_NULL_DATA ? std::string() : bit != 0 ? "True" : "False";
    }
    case SQL_C_DOUBLE: {
      double v = 0;
      Check(SQLGetData(stmt, col, SQL_C_DOUBLE, &v, sizeof v, &ind), SQL_HANDLE_STMT, stmt, utf8);
      return ind == SQL_NULL_DATA ? std::string() : FormatDouble(v);
    }
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT t{};
      Check(SQLGetData(stmt, col, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind), SQL_HANDLE_STMT, stmt,
            utf8);
      return ind == SQL_NULL_DATA ? std::string() : FormatTimestamp(t);
    }
    case SQL_C_BINARY: {
      std::string bytes;
      return ReadChunks<char>(stmt, col, SQL_C_BINARY, utf8, &bytes) ? Hex(bytes) : std::string();
    }
    default: {
      // A narrow driver's text comes back as UTF-8 bytes and is converted to GBK.
      if (utf8) {
        std::string bytes;
        if (!ReadChunks<char>(stmt, col, SQL_C_CHAR, utf8, &bytes)) return std::string();
        return platform::Utf8ToGbk(bytes);
      }
      std::u16string units;
      if (!ReadChunks<char16_t>(stmt, col, SQL_C_WCHAR, utf8, &units)) return std::string();
      return platform::FromUtf16(platform::CodePage::kGbk, units);
    }
  }
}

}  // namespace

OdbcConnection::OdbcConnection(std::string_view connection_string, bool utf8_driver)
    : utf8_(utf8_driver) {
  SQLHENV env = Environment();
  SQLHDBC dbc = SQL_NULL_HDBC;
  // No driver is known yet, so an allocation failure is read from the environment in wide form.
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, false);
  // The login timeout is set before SQLDriverConnect, because that call is where it applies.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds),
                    0);
  DriverText text(connection_string, utf8_);
  const SQLRETURN rc = utf8_ ? SQLDriverConnect(dbc, nullptr, text.narrow(), SQL_NTS, nullptr, 0,
                                                nullptr, SQL_DRIVER_NOPROMPT)
                             : SQLDriverConnectW(dbc, nullptr, text.wide(), SQL_NTS, nullptr, 0,
                                                 nullptr, SQL_DRIVER_NOPROMPT);
  // The diagnostic has to be read before the handle is freed. The handle is freed here because a
  // throwing constructor never runs the destructor.
  if (!SQL_SUCCEEDED(rc)) {
    std::string message = Diagnostic(SQL_HANDLE_DBC, dbc, utf8_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    throw OdbcError(message);
  }
  dbc_ = dbc;
}

// Disconnects and frees the handle. Statements borrow this handle, so they must be destroyed
// first.
OdbcConnection::~OdbcConnection() {
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

OdbcStatement::OdbcStatement(OdbcConnection& connection) : utf8_(connection.utf8_driver()) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt), SQL_HANDLE_DBC,
        connection.handle(), utf8_);
  stmt_ = stmt;
}

OdbcStatement::~OdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }

// Closes any open cursor and unbinds parameters, so a handle whose last statement threw can be
// used again.
void OdbcStatement::Reset() {
  SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
}

int64_t OdbcStatement::Execute(std::string_view sql, bool want_result, OdbcResult* result) {
  Reset();
  // The result is cleared before the statement runs, so a statement that throws leaves it empty.
  result->Clear();
  DriverText text(sql, utf8_);
  Check(utf8_ ? SQLExecDirect(stmt_, text.narrow(), SQL_NTS)
              : SQLExecDirectW(stmt_, text.wide(), SQL_NTS),
        SQL_HANDLE_STMT, stmt_, utf8_);
  if (want_result) {
    ReadResult(result);
    return 0;
  }
  SQLLEN count = 0;
  Check(SQLRowCount(stmt_, &count), SQL_HANDLE_STMT, stmt_, utf8_);
  SQLFreeStmt(stmt_, SQL_CLOSE);
  // The driver's -1 for an unknown count becomes 0.
  return std::max<SQLLEN>(count, 0);
}

void OdbcStatement::Call(std::string_view name, const std::vector<std::string>& params,
                         OdbcResult* result) {
  Reset();
  result->Clear();
  // Example: name "p" with two parameters builds "{call p(?,?)}"; with none it builds "{call
  // p()}".
  std::string call = "{call " + std::string(name) + "(";
  for (size_t i = 0; i < params.size(); ++i) call += i == 0 ? "?" : ",?";
  call += ")}";
  DriverText text(call, utf8_);
  Check(
      utf8_ ? SQLPrepare(stmt_, text.narrow(), SQL_NTS) : SQLPrepareW(stmt_, text.wide(), SQL_NTS),
      SQL_HANDLE_STMT, stmt_, utf8_);
  std::vector<DriverText> values;
  // With the reserve in place, emplace_back never reallocates. The data() pointers and the
  // lengths[i] entries bound below therefore stay valid until SQLExecute.
  values.reserve(params.size());
  std::vector<SQLLEN> lengths(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    DriverText& value = values.emplace_back(params[i], utf8_);
    lengths[i] = value.bytes();
    // The column size is at least 1, even for an empty text. lengths[i] gives the exact byte
    // count, so no terminator is relied on.
    Check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                           utf8_ ? SQL_C_CHAR : SQL_C_WCHAR, utf8_ ? SQL_VARCHAR : SQL_WVARCHAR,
                           std::max<SQLULEN>(value.units(), 1), 0, value.data(), lengths[i],
                           &lengths[i]),
          SQL_HANDLE_STMT, stmt_, utf8_);
  }
  Check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, utf8_);
  ReadResult(result);
}

std::string OdbcStatement::DescribeColumn(uint16_t col, int16_t* type, uint64_t* size) {
  SQLSMALLINT length = 0, digits = 0, nullable = 0;
  SQLULEN column_size = 0;
  std::string name;
  if (utf8_) {
    SQLCHAR buf[kNameUnits] = {};
    Check(SQLDescribeCol(stmt_, col, buf, kNameUnits, &length, type, &column_size, &digits,
                         &nullable),
          SQL_HANDLE_STMT, stmt_, utf8_);
    name = platform::Utf8ToGbk(reinterpret_cast<char*>(buf));
  } else {
    SQLWCHAR buf[kNameUnits] = {};
    Check(SQLDescribeColW(stmt_, col, buf, kNameUnits, &length, type, &column_size, &digits,
                          &nullable),
          SQL_HANDLE_STMT, stmt_, utf8_);
    // Uses the same clamp as Diagnostic, because length may exceed the buffer.
    name = Narrow(buf, std::min<size_t>(std::max<SQLSMALLINT>(length, 0), kNameUnits - 1));
  }
  *size = column_size;
  return name;
}

// The first result set with columns, skipping the counts before it.
void OdbcStatement::ReadResult(OdbcResult* result) {
  SQLSMALLINT cols = 0;
  for (;;) {
    // A batch that opens with count-only results, such as an UPDATE, is advanced through
    // SQLMoreResults until a result has columns. Running out of results throws
    // kNoResultSetMessage.
    Check(SQLNumResultCols(stmt_, &cols), SQL_HANDLE_STMT, stmt_, utf8_);
    if (cols > 0) break;
    const SQLRETURN rc = SQLMoreResults(stmt_);
    if (rc == SQL_NO_DATA) throw OdbcError(std::string(kNoResultSetMessage));
    Check(rc, SQL_HANDLE_STMT, stmt_, utf8_);
  }
  std::vector<SQLSMALLINT> targets(cols);
  std::vector<bool> measured(cols);  // data size: the longest value
  for (SQLSMALLINT c = 0; c < cols; ++c) {
    OdbcColumn column;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    column.name = DescribeColumn(static_cast<SQLUSMALLINT>(c + 1), &type, &size);
    const ColumnKind kind = KindOf(type);
    column.typeCode = kind.typeCode;
    // The declared size is capped at INT32_MAX, so a declared 4294967295 becomes 2147483647.
    column.declaredSize = static_cast<int64_t>(std::min<SQLULEN>(size, INT32_MAX));
    column.dataSize = kind.dataSize;
    result->columns.push_back(std::move(column));
    targets[c] = kind.target;
    measured[c] = kind.dataSize == 0;
  }
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, stmt_, utf8_);
    for (SQLSMALLINT c = 0; c < cols; ++c) {
      std::string value = ReadValue(stmt_, c + 1, targets[c], utf8_);
      OdbcColumn& column = result->columns[c];
      if (measured[c]) {
        // Example: measured values "ab" and "abcd" leave dataSize 4, counted in GBK bytes.
        column.dataSize = std::max(column.dataSize, static_cast<int64_t>(value.size()));
      }
      result->cells.push_back(std::move(value));
    }
    ++result->rows;
  }
  // Closes the cursor, which discards any result sets after the first one.
  SQLFreeStmt(stmt_, SQL_CLOSE);
}

}  // namespace services
