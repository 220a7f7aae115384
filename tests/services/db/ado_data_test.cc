// The ADO back end over the SQLite ODBC driver (no server needed): how SQL
// texts are read, values and widths as every driver gives them, moves,
// failures and the shared SQL log. The sqlite3 program checks what was
// stored.
#include "services/db/ado_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame/settings.h"
#include "platform/message_service.h"
#include "services/db/ado_connection_string.h"
#include "services/db/ado_sql.h"
#include "services/db/local_data.h"
#include "tests/test_support.h"

namespace services_test {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::TempDir;

using services::AdoSqlKind;
using services::TagAdoData;
using services::TagLocalData;

// The first seven characters decide the kind: "SELECT\t1" counts as a call, unlike "select * from
// t", and so does "SELECT", shorter than seven. Insert, drop, use and set texts are statements,
// while "DROPX" is a call.
TEST(AdoSql, TextsAreClassifiedByTheirFirstSevenCharacters) {
  const struct {
    const char* sql;
    AdoSqlKind kind;
  } cases[] = {
      {"select * from t", AdoSqlKind::kQuery},
      {"SELECT\t1", AdoSqlKind::kCall},
      {"Insert into t values(1)", AdoSqlKind::kStatement},
      {"drop table t", AdoSqlKind::kStatement},
      {"use db", AdoSqlKind::kStatement},
      {"SET x=1", AdoSqlKind::kStatement},
      {"DROPX", AdoSqlKind::kCall},
      {"exec p", AdoSqlKind::kCall},
      {"SELECT", AdoSqlKind::kCall},
  };
  for (const auto& c : cases) EXPECT_EQ(services::ClassifyAdoSql(c.sql), c.kind) << c.sql;
}

// Per these cases, a leading "exec" or "EXEC" is dropped but "Exec" becomes the name. Parameters
// split at commas outside quotes, and each keeps only its first word, so "x  ignored" gives "x".
TEST(AdoSql, ProcedureCallsGiveTheirNameAndParameters) {
  const struct {
    const char* sql;
    const char* name;
    std::vector<std::string> params;
  } cases[] = {
      {"exec rec 'a, b', 2", "rec", {"'a, b'", "2"}},
      {"EXEC rec", "rec", {}},
      {"Exec rec", "Exec", {"rec"}},
      {"rec  x  ignored, 3 ", "rec", {"x", "3"}},
      {"SELECT\t1", "SELECT", {"1"}},
  };
  for (const auto& c : cases) {
    const services::ExecCall call = services::ParseExecCall(c.sql);
    EXPECT_EQ(call.name, c.name) << c.sql;
    EXPECT_EQ(call.params, c.params) << c.sql;
  }
  // CallParameterValue takes off the surrounding single quotes and leaves unquoted values as they
  // are.
  EXPECT_EQ(services::CallParameterValue("'a, b'"), "a, b");
  EXPECT_EQ(services::CallParameterValue("2"), "2");
  // A leading separator yields an empty first piece rather than being skipped.
  EXPECT_EQ(services::SplitQuoted(" a", ' '), (std::vector<std::string>{"", "a"}));
}

TEST(AdoConnectionString, ProvidersMapToTheirDrivers) {
  const struct {
    const char* ado;
    const char* part;  // in the ODBC string; null: refused
  } cases[] = {
      {"Provider=SQLite;Data Source=/tmp/x.db", "libsqlite3odbc.so;Database=/tmp/x.db;"},
      {"Provider=SQLOLEDB.1;Data Source=h;Initial Catalog=c;User ID=u;Password=p",
       "libtdsodbc.so;Server=h;Database=c;UID=u;PWD=p;"},
      {"Driver={MySQL ODBC 5.3 Unicode Driver};Server=h;Persist Security Info=True",
       "libmaodbc.so;Server=h;CHARSET=utf8mb4;"},
      {"Provider=MSDASQL;DSN=x;UID=u", "DSN=x;UID=u;"},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb", nullptr},
      {"Provider=OraOLEDB.Oracle;Data Source=o", nullptr},
  };
  for (const auto& c : cases) {
    const services::OdbcTarget t = services::MapAdoConnectionString(c.ado);
    // A refused provider leaves the ODBC string empty and fills refusal with the reason.
    if (c.part == nullptr) {
      EXPECT_TRUE(t.connection.empty()) << c.ado;
      EXPECT_FALSE(t.refusal.empty()) << c.ado;
    } else {
      // The mapped driver part must appear, and no "Provider" key may pass through into the ODBC
      // string.
      EXPECT_NE(t.connection.find(c.part), std::string::npos) << c.ado << " -> " << t.connection;
      EXPECT_EQ(t.connection.find("Provider"), std::string::npos) << t.connection;
    }
  }
}

// What a failed open names: the database and server keys in their order,
// never the user or the password.
TEST(AdoConnectionString, TheTargetNamesTheDatabaseNeverThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"DRIVER=/x/libsqlite3odbc.so;Database=calls.db;", "Database=calls.db"},
      {"DRIVER=/x/libtdsodbc.so;Server=db1;Database=ivr;UID=sa;PWD=secret;",
       "Server=db1, Database=ivr"},
      {"DSN=calls;uid=app;pwd=secret", "DSN=calls"},
      {"Driver={MariaDB};SERVER=127.0.0.1;PORT=3307;DATABASE=ivr;PASSWORD=secret",
       "SERVER=127.0.0.1, PORT=3307, DATABASE=ivr"},
      {"DRIVER=/x/libsqlite3odbc.so;", ""},
  };
  for (const auto& [odbc, names] : cases) {
    EXPECT_EQ(services::ConnectionTarget(odbc), names) << odbc;
  }
}

// The output of a program, run through the shell of popen (test harness).
std::string Output(const std::string& command) {
  std::string out;
  // Returns whatever was read, or an empty string when popen fails. It reads in 256-byte blocks
  // until fread gives 0.
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Each test runs in its own temporary directory, which becomes the working directory, so relative
// paths such as "log" land inside it.
class AdoSqliteTest : public ::testing::Test {
 protected:
  AdoSqliteTest() : chdir_(dir_.path()) {}
  // db_bitfield_is_digit is a global setting that some tests turn on, so it is reset here to keep
  // later tests unaffected.
  ~AdoSqliteTest() override { frame::GetSettings().db_bitfield_is_digit = 0; }

  std::unique_ptr<TagAdoData> Open(const std::string& log_name = "") {
    // Every back end of the test opens the same SQLite file through the SQLite provider mapping.
    return std::make_unique<TagAdoData>("Provider=SQLite;Data Source=" + db_, log_name);
  }
  std::string Value(TagAdoData& ado, int32_t col, int32_t row) {
    // A fixed buffer of kDbValueBytes holds the value, which is read back as a null-terminated
    // string.
    char buf[services::kDbValueBytes];
    ado.GetValByIndex(buf, col, row);
    return buf;
  }
  void Fill(TagAdoData& ado) {
    // Exec gives 0 for this table creation and the affected row count, 1, for each insert.
    ASSERT_EQ(ado.Exec("create table t(name varchar(10), n integer, x double, b boolean, "
                       "d timestamp)"),
              0);
    // The n=7 row is inserted first, then rows with n from 2 to 6, so under "order by n" it
    // becomes row 6.
    ASSERT_EQ(ado.Exec("insert into t values('中', 7, 0.1, 1, '2014-03-05 08:15:00')"), 1);
    for (int i = 2; i <= 6; ++i) {
      ASSERT_EQ(ado.Exec("insert into t values('r" + std::to_string(i) + "', " + std::to_string(i) +
                         ", 1.5, 0, null)"),
                1);
    }
  }

  // dir_ is declared before chdir_ and db_, so it exists before their initializers use its path.
  TempDir dir_;
  ScopedChdir chdir_;
  std::string db_ = dir_.File("a.db");
};

TEST_F(AdoSqliteTest, ValuesComeBackAsEveryDriverGivesThem) {
  auto ado = Open();
  ASSERT_EQ(ado->state, 0);
  Fill(*ado);
  // Surrounding blanks still make this a query, and a query gives 0.
  ASSERT_EQ(ado->Exec("  select name, n, x, b, d from t order by n  "), 0);
  EXPECT_EQ(ado->Rows(), 6);
  EXPECT_EQ(ado->Cols(), 5);
  const std::vector<std::string> row1 = {"中", "7", "0.1", "True", "2014-03-05 08:15:00"};
  // Rows are numbered from 1, and row 6 is the n=7 row holding the Chinese text and the set
  // Boolean.
  for (int c = 0; c < 5; ++c) EXPECT_EQ(Value(*ado, c, 6), row1[c]) << c;
  // Row 1 is n=2, with b=0 and a null timestamp, which reads back as an empty string.
  EXPECT_EQ(Value(*ado, 3, 1), "False");
  EXPECT_EQ(Value(*ado, 4, 1), "");
  // With the setting on, Booleans come back as 1 and 0 instead of True and False.
  frame::GetSettings().db_bitfield_is_digit = 1;
  EXPECT_EQ(Value(*ado, 3, 6), "1");
  EXPECT_EQ(Value(*ado, 3, 1), "0");
  // "N" finds column n, so names are matched without regard to case; an unknown name gives -2.
  EXPECT_EQ(ado->ColIndex("N"), 1);
  EXPECT_EQ(ado->ColIndex("none"), -2);
  // 中 is stored as UTF-8.
  EXPECT_EQ(Output("sqlite3 " + db_ + " \"select hex(name) from t where n = 7\""), "E4B8AD\n");
}

TEST_F(AdoSqliteTest, RowsAreReadInAnyOrder) {
  auto ado = Open();
  Fill(*ado);
  ASSERT_EQ(ado->Exec("select n from t order by n"), 0);
  // Row r holds n=r+1 because n runs from 2 to 7, and visiting the rows out of order and twice
  // shows random access.
  for (int row : {5, 1, 6, 2, 5}) EXPECT_EQ(Value(*ado, 0, row), std::to_string(row + 1)) << row;
  char buf[services::kDbValueBytes];
  // Row 7 lies past the six rows and column 1 past the single column, and both give -1.
  EXPECT_EQ(ado->GetValByIndex(buf, 0, 7), -1);
  EXPECT_EQ(ado->GetValByIndex(buf, 1, 1), -1);
  // The update affects n=5, 6 and 7, so it returns 3 and leaves no result set.
  EXPECT_EQ(ado->Exec("update t set n = n + 10 where n > 4"), 3);
  EXPECT_EQ(ado->Rows(), 0);
  EXPECT_EQ(ado->Cols(), 0);
}

TEST_F(AdoSqliteTest, ProviderErrorsGiveMinusThreeAndTheirText) {
  auto ado = Open();
  // kDbDebugKeepError makes the driver's error text stay in lastError.
  ado->SetDebug(services::kDbDebugKeepError);
  EXPECT_EQ(ado->Exec("select * from missing"), services::kAdoProviderError);
  // The text starts with the SQLSTATE in brackets.
  EXPECT_EQ(ado->lastError.rfind("[HY000] ", 0), 0u) << ado->lastError;
  EXPECT_EQ(ado->Rows(), 0);
  // A procedure call the driver cannot run fails the same way.
  EXPECT_EQ(ado->Exec("exec nothing 1"), services::kAdoProviderError);
  // A successful query clears the kept error.
  EXPECT_EQ(ado->Exec("select 1 as one"), 0);
  EXPECT_TRUE(ado->lastError.empty());
  EXPECT_EQ(ado->Rows(), 1);
}

// A refused open says what was refused and why in the ADO box (which also
// reaches the system's log, or stderr without a window), never the
// password of the string.
TEST_F(AdoSqliteTest, BadConnectionStringsFailTheOpenWithAMessage) {
  const struct {
    const char* cs;
    const char* said;
  } cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Password=pw9",
       "provider 'Microsoft.Jet.OLEDB.4.0' refused: no ODBC driver"},
      {"Provider=OraOLEDB.Oracle;Data Source=o;Password=pw9", "'OraOLEDB.Oracle' refused"},
      {"Provider=Other;Password=pw9", "'Other' refused"},
      {"Data Source=a.db;Password=pw9", "names no Provider, Driver or DSN"},
      {"DRIVER=/nonexistent/driver.so;Database=x;PWD=pw9", "/nonexistent/driver.so"},
  };
  for (const auto& c : cases) {
    // Each case records its own message boxes, so exactly one box per failed open can be checked.
    platform::RecordingMessageService messages;
    platform::ScopedMessageService scoped(&messages);
    TagAdoData ado(c.cs, "");
    // A failed open leaves state at -1.
    EXPECT_EQ(ado.state, -1) << c.cs;
    const std::vector<platform::Message> shown = messages.messages();
    ASSERT_EQ(shown.size(), 1u) << c.cs;
    EXPECT_EQ(shown[0].caption, "初始化ADO错误...");
    EXPECT_EQ(shown[0].icon, platform::MessageIcon::kError);
    EXPECT_NE(shown[0].text.find(c.said), std::string::npos) << shown[0].text;
    // The password pw9 never appears in the shown text.
    EXPECT_EQ(shown[0].text.find("pw9"), std::string::npos) << shown[0].text;
    // A statement reconnects once, and is refused again.
    EXPECT_EQ(ado.Exec("select 1"), services::kAdoProviderError) << c.cs;
  }
}

TEST_F(AdoSqliteTest, ExecToLocalCopiesTheResultWithWidthsByType) {
  auto ado = Open();
  Fill(*ado);
  services::DbPool& pool = services::GetDbPool();
  // The local table comes from the shared pool and receives the copied rows.
  TagLocalData local(pool, 4, services::DbOpenTexts{});
  frame::GetSettings().db_bitfield_is_digit = 1;
  ASSERT_EQ(ado->ExecToLocal("select name, n, x, b, d from t order by n", local), 6);
  ASSERT_EQ(local.Cols(), 5);
  // varchar(10) in GBK bytes (ten characters of two bytes each); integer,
  // double, Boolean and timestamp three times their data size.
  const std::vector<int32_t> widths = {20, 12, 24, 6, 48};
  for (size_t f = 0; f < widths.size(); ++f) EXPECT_EQ(local.fields().fields[f].width, widths[f]);
  char buf[services::kDbValueBytes];
  local.GetValByIndex(buf, 0, 6);
  EXPECT_STREQ(buf, "中");
  local.GetValByIndex(buf, 3, 6);
  EXPECT_STREQ(buf, "1");
  local.GetValByIndex(buf, 3, 1);
  EXPECT_STREQ(buf, "0");
  // A query with no rows copies nothing and returns 0.
  EXPECT_EQ(ado->ExecToLocal("select n from t where n > 100", local), 0);
  // A column full of two-byte characters is copied whole.
  const std::string ten = "一二三四五六七八九十";
  ASSERT_EQ(ado->Exec("create table full_names(name varchar(10))"), 0);
  ASSERT_EQ(ado->Exec("insert into full_names values('" + ten + "')"), 1);
  // Ten characters at two GBK bytes each fill the 20-byte width exactly, and the value reads back
  // as the same UTF-8 text.
  ASSERT_EQ(ado->ExecToLocal("select name from full_names", local), 1);
  local.GetValByIndex(buf, 0, 1);
  EXPECT_EQ(std::string(buf), ten);
  ado->SetDebug(services::kDbDebugKeepError);
  local.debug = services::kDbDebugKeepError;
  // With keep-error set on both objects, the failure returns kAdoProviderError and the error lands
  // in the local copy's lastError.
  EXPECT_EQ(ado->ExecToLocal("select nope from t", local), services::kAdoProviderError);
  EXPECT_FALSE(local.lastError.empty());
}

TEST_F(AdoSqliteTest, TheSqlLogLivesWhileANamedBackEndDoes) {
  // The SQL log goes to log/sql<name>.log under the working directory, so the directory has to
  // exist first.
  ASSERT_EQ(mkdir("log", 0755), 0);
  auto named = Open("app");
  EXPECT_TRUE(services::SharedSqlLog().IsOpen());
  {
    auto unnamed = Open();
    // A back end without a log name still writes its statement and error into the shared log while
    // a named one keeps it open.
    unnamed->Exec("select * from missing");
  }
  EXPECT_TRUE(services::SharedSqlLog().IsOpen());
  // Dropping the last named back end closes the log and writes its End line.
  named.reset();
  EXPECT_FALSE(services::SharedSqlLog().IsOpen());
  const std::string log = ReadFile("log/sqlapp.log").value_or("");
  // The log shows the start, the failed statement, the driver's error text and the end.
  EXPECT_NE(log.find("] Start.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] select * from missing\n"), std::string::npos) << log;
  EXPECT_NE(log.find("no such table"), std::string::npos) << log;
  EXPECT_NE(log.find("] End.\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace services_test
