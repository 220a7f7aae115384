// The database opens of a script against the process's descriptor
// reserve, one row for each kind of open a script has (the rows of the
// refusal table, tests/platform/script_open_refusal.h): each is opened
// with the reserve and some more free and refused with only the reserve
// free; opened over and over it is opened until the reserve is reached,
// then "DbOpen(" gives -2 with the reserve's log line; and closing what the
// script opened gives back every descriptor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/settings.h"
#include "platform/descriptor_reserve.h"
#include "services/db/db_connection_pool.h"
#include "services/db/db_pool.h"
#include "services/db/syb_api.h"
#include "tests/db/client_library_fixture.h"
#include "tests/db/db_server_fixture.h"
#include "tests/db/wrndb_server_fixture.h"
#include "tests/platform/script_open_refusal.h"
#include "tests/services/db/dbf_fixture.h"
#include "tests/services/tcp_script_fixture.h"
#include "tests/test_servers.h"

namespace db_test {
namespace {

using testing_support::DescriptorSqueeze;
using testing_support::LogLines;
using testing_support::ScriptOpenCase;

// Before anything in the process sets the client libraries up.
[[maybe_unused]] const bool client_env = [] {
  if (auto s = testing_support::FindTestServer(VTTEL_DB_SERVERS_STATE, "mariadb")) {
    SetMySqlServerEnv(s->port, s->socket);
  }
  setenv("VTTEL_WRNDB_LIB", VTTEL_WRNDB_LIBRARY, 1);
  return true;
}();

// The descriptors the process holds.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n - 1;  // the iterator's own
}

// One kind of database open: "DbOpen(" type and texts, pooled or not (the
// process's connection pool).
struct DbOpenKind {
  const char* label;
  int32_t type;
  std::vector<std::string> texts;
  bool pooled = false;
};

class DbReserveTest : public services_test::TcpScriptTest {
 protected:
  static void SetUpTestSuite() {
    LoadDbClientLibraries();
    services::LoadSybLibrary();
  }
  static void TearDownTestSuite() { services::FreeSybLibrary(); }
  void SetUp() override {
    TcpScriptTest::SetUp();
    testing_support::WriteFile("t.dbf", services_test::DbfBytes({{"NAME", 'C', 6}}, {{"Ann"}}));
  }
  void TearDown() override {
    Exec("DbCloseAll(", {});
    services::SetDbPool(nullptr);
    frame::GetSettings().db_max_conn = 0;
    TcpScriptTest::TearDown();
  }

  // "DbOpen(" of the kind: the handle, or the failure. Each pooled open
  // names a user of its own, so that it is a connection of its own in the
  // pool, with a member of its own.
  int32_t Open(const DbOpenKind& k) {
    std::string second = k.texts[1];
    services::SetDbPool(k.pooled ? &services::ProcessDbConnections() : nullptr);
    frame::GetSettings().db_max_conn = k.pooled ? 5 : 0;
    if (k.pooled) second = "u" + std::to_string(++pooled_opens_);
    return Exec("DbOpen(", {Val(k.type), Val(k.texts[0]), Val(second), Val(k.texts[2]),
                            Val(k.texts[3]), Val(-99)});
  }
  bool OpenAndClose(const DbOpenKind& k) {
    const int32_t handle = Open(k);
    if (handle < 0) return false;
    Exec("DbClose(", {Val(handle)});
    return true;
  }

  // Every row of the kind: the refusal table's, opened until refused, and
  // everything given back on close.
  void Check(const DbOpenKind& k) {
    SCOPED_TRACE(k.label);
    // The first open loads drivers and their files: what stays of them is
    // the process's from then on.
    ASSERT_TRUE(OpenAndClose(k));
    const size_t held = OpenDescriptors();
    testing_support::ExpectRefusedWithinTheReserve(
        ScriptOpenCase{k.label, "database", false, [&] { return OpenAndClose(k); }});
    LogLines log;
    int opened = 0;
    int32_t last = 0;
    int limit = 0;
    {
      DescriptorSqueeze squeeze;
      limit = squeeze.limit();
      squeeze.FillTo(platform::kDescriptorReserve + 16);
      for (; opened < 100 && (last = Open(k)) >= 0; ++opened) {
      }
      Exec("DbCloseAll(", {});
    }
    EXPECT_GE(opened, 1);
    EXPECT_EQ(last, -2) << "refused at the reserve";
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{testing_support::RefusalLine("database", limit)});
    EXPECT_EQ(OpenDescriptors(), held) << "every descriptor given back";
  }

  int pooled_opens_ = 0;
};

TEST_F(DbReserveTest, EveryKindOfDatabaseOpenStopsAtTheReserve) {
  const std::string sqlite = "DRIVER=" + std::string(VTTEL_ODBC_DRIVER_DIR) +
                             "/libsqlite3odbc.so;Database=" + dir_.File("calls.db") + ";";
  std::vector<DbOpenKind> kinds = {
      {"ADO on SQLite", services::kDbTypeAdo, {sqlite, "", "", ""}},
      {"dBASE file", services::kDbTypeDbf, {"t.dbf", "", "", ""}},
      {"pooled ADO on SQLite", services::kDbTypeAdo, {sqlite, "", "", ""}, true},
  };
  ServerDb postgres(Kind::kPostgreSql);
  if (postgres.running()) {
    kinds.push_back(
        {"ADO on PostgreSQL", services::kDbTypeAdo, {postgres.ConnectionString(), "", "", ""}});
  }
  ServerDb mariadb(Kind::kMariaDb);
  if (mariadb.running()) {
    kinds.push_back({"MySQL", services::kDbTypeMySql, {"127.0.0.1", "root", "", ""}});
  }
  if (auto tds = testing_support::FindTestServer(VTTEL_DB_SERVERS_STATE, "tds")) {
    kinds.push_back({"DB-Library",
                     services::kDbTypeSybase,
                     {"127.0.0.1:" + std::to_string(tds->port), "sa", "pw", "reserve"}});
  }
  if (auto wrndb = testing_support::FindTestServer(VTTEL_DB_SERVERS_STATE, "wrndbd")) {
    kinds.push_back({"database server client",
                     services::kDbTypeServer,
                     {"127.0.0.1:" + std::to_string(wrndb->port), WrnDbTestUser(), "pw", ""}});
  }
  EXPECT_EQ(kinds.size(), 7u) << "a test server is missing: its rows were not run";
  for (const DbOpenKind& k : kinds) Check(k);
}

}  // namespace
}  // namespace db_test
