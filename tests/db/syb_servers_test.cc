// The SQL Server back end through FreeTDS's libsybdb against our TDS test
// server (tools/tds_server.py): checked first with FreeTDS's own tools,
// then batches and their last result sets, reconnecting after a killed
// connection, the application name in the login, GBK text, failures, and
// an ADO SQLOLEDB connection string over FreeTDS's ODBC driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/settings.h"
#include "services/db/ado_data.h"
#include "services/db/db_connection_pool.h"
#include "services/db/local_data.h"
#include "services/db/syb_api.h"
#include "services/db/syb_data.h"
#include "tests/db/client_library_fixture.h"
#include "tests/db/db_server_fixture.h"
#include "tests/test_servers.h"
#include "tests/test_support.h"

namespace db_test {
namespace {

using services::TagSybData;

// Removes only trailing blanks and newlines, so left padding stays; "   0 \n" becomes "   0".
// Fixed-width text values come back blank-padded on the right.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

class SybServerTest : public ::testing::Test {
 protected:
  // The load result is taken once for the suite. SetUp asserts it only after finding a server, so
  // a missing server skips the test rather than failing it.
  static void SetUpTestSuite() { loaded_ = services::LoadSybLibrary(); }
  static void TearDownTestSuite() { services::FreeSybLibrary(); }

  void SetUp() override {
    server_ = testing_support::FindTestServer(VTTEL_DB_SERVERS_STATE, "tds");
    if (!server_) {
      GTEST_SKIP() << "no TDS test server";
    }
    ASSERT_EQ(loaded_, 0);
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Joins the process id with the first 20 characters of the test name. The server's batch log
    // and the back end's own log file, named after app_ plus ".log", can then be told apart by
    // test and by process. For example, pid 4321 in BatchLeavesItsLastResultSet gives
    // "a4321BatchLeavesItsLastRe".
    app_ = "a" + std::to_string(getpid()) + test.substr(0, 20);
    // count_ rises with each test run in the process, so each test gets a database of its own; the
    // second test in pid 4321 uses "d4321_2".
    database_ = "d" + std::to_string(getpid()) + "_" + std::to_string(++count_);
    Admin("CREATE DATABASE " + database_);
  }

  std::string Server() const { return "127.0.0.1:" + std::to_string(server_->port); }
  // A back end in the test's database.
  std::unique_ptr<TagSybData> Open(const std::string& user = "sa") {
    auto data = std::make_unique<TagSybData>(Server(), user, "pw", app_);
    if (data->state == 0) {
      EXPECT_EQ(data->Exec("USE " + database_), 0);
    }
    return data;
  }
  // A batch through bsqldb (FreeTDS's DB-Library tool): its output.
  std::string Admin(const std::string& sql) const {
    // Every call overwrites the same batch.sql in the test's directory. The '|' column separator
    // is what FreeTdsToolsTalkToTheServer looks for in "1|Ann", and 2>&1 puts errors into the
    // returned text.
    const std::string file = dir_.File("batch.sql");
    testing_support::WriteFile(file, sql + "\n");
    return Output("bsqldb -S " + Server() + " -U sa -P pw -q -t '|' -i " + file + " 2>&1");
  }
  static std::string Value(TagSybData& data, int col, int row) {
    char out[services::kDbValueBytes];
    // The return value is ignored here; an empty or failed read shows up as an empty string after
    // trimming.
    data.GetValByIndex(out, col, row);
    return Trimmed(out);
  }
  // The batches the server logged for this test's application, in order.
  std::vector<std::string> Batches() const {
    std::istringstream log(
        testing_support::ReadFile(server_->folder + "/batches.log").value_or(""));
    std::vector<std::string> batches;
    std::string line;
    while (std::getline(log, line)) {
      // Each log line is read as tab-separated fields: the second is the application name and the
      // rest after it is the batch text. A line without a second tab is skipped.
      const size_t tab = line.find('\t');
      const size_t tab2 = line.find('\t', tab + 1);
      if (tab2 == std::string::npos || line.substr(tab + 1, tab2 - tab - 1) != app_) continue;
      batches.push_back(line.substr(tab2 + 1));
    }
    return batches;
  }

  static inline int32_t loaded_ = -99;
  static inline int count_ = 0;
  std::optional<testing_support::TestServer> server_;
  std::string app_;
  std::string database_;
  testing_support::TempDir dir_;
  // Members are built in declaration order, so the directory exists before the chdir. The back end
  // then writes its log files into dir_, where the tests read them.
  testing_support::ScopedChdir cd_{dir_.path()};
};

TEST_F(SybServerTest, FreeTdsToolsTalkToTheServer) {
  const std::string out = Admin("USE " + database_ +
                                "; CREATE TABLE t (id int, name varchar(20)); "
                                "INSERT INTO t VALUES (1, 'Ann'); SELECT id, name FROM t");
  EXPECT_NE(out.find("1|Ann"), std::string::npos) << out;
  // printf turns the escaped \n into newlines, and each "go" line ends a batch for tsql.
  const std::string tsql = Output("printf 'USE " + database_ +
                                  "\\ngo\\nSELECT name FROM t\\ngo\\n' | "
                                  "tsql -H 127.0.0.1 -p " +
                                  std::to_string(server_->port) + " -U sa -P pw 2>&1");
  EXPECT_NE(tsql.find("Ann"), std::string::npos) << tsql;
}

TEST_F(SybServerTest, BatchLeavesItsLastResultSet) {
  std::unique_ptr<TagSybData> data = Open();
  ASSERT_EQ(data->state, 0);
  ASSERT_EQ(data->Exec("CREATE TABLE t (id int, n int, name varchar(20))"), 0);
  ASSERT_EQ(data->Exec("INSERT INTO t VALUES (1, 10, '中文'); INSERT INTO t VALUES (2, 20, 'Bob')"),
            0);
  // Only the last result set counts, so the batch returns the SELECT's 2 rows, not the UPDATE's
  // count.
  EXPECT_EQ(data->Exec("UPDATE t SET n = n + 1; SELECT id, n, name FROM t ORDER BY id"), 2);
  EXPECT_EQ(data->Cols(), 3);
  EXPECT_EQ(Value(*data, 1, 1), "11");
  EXPECT_EQ(Value(*data, 2, 1), "中文");
  char out[services::kDbValueBytes];
  // Asking for row 1 returns 1 and asking for row 0 returns 0.
  EXPECT_EQ(data->GetValByIndex(out, 0, 1), 1);
  EXPECT_EQ(std::string(out).size(), 11u);  // an int's text width
  EXPECT_EQ(data->GetValByIndex(out, 0, 0), 0);
  // The SELECT comes first but the UPDATE ends the batch, so no result set is left: 0 rows and 0
  // columns.
  EXPECT_EQ(data->Exec("SELECT id FROM t; UPDATE t SET n = 0"), 0);
  EXPECT_EQ(data->Cols(), 0);
  const std::string sum = Trimmed(Admin("USE " + database_ + "; SELECT SUM(n) FROM t"));
  // bsqldb pads the sum on the left, so the text is cut at its first non-blank character.
  EXPECT_EQ(sum.substr(sum.find_first_not_of(' ')), "0");
}

TEST_F(SybServerTest, FailedStatementDoesNotBlockTheNext) {
  std::unique_ptr<TagSybData> data = Open();
  ASSERT_EQ(data->state, 0);
  // After the failure the handle takes the next statement normally, and the server's message is
  // written to the log with its number, level and line.
  EXPECT_EQ(data->Exec("SELECT * FROM missing"), services::kSybResultsFailed);
  EXPECT_EQ(data->Exec("SELECT 1 AS one"), 1);
  EXPECT_EQ(Value(*data, 0, 1), "1");
  const std::string log = testing_support::ReadFile(dir_.File(app_ + ".log")).value_or("");
  EXPECT_NE(
      log.find("] Msg 102, Level 16, State 1 : Server 'VTTDS', Line 1\n\tno such table: missing"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("] 'SELECT * FROM missing' Err!\n"), std::string::npos);
}

TEST_F(SybServerTest, ReconnectResendsTheFirstUseOnly) {
  Admin("CREATE DATABASE " + database_ + "b");
  std::unique_ptr<TagSybData> data = Open();
  ASSERT_EQ(data->state, 0);
  ASSERT_EQ(data->Exec("USE " + database_ + "b"), 0);
  ASSERT_EQ(data->Exec("SELECT @@SPID AS spid"), 1);
  const std::string spid = Value(*data, 0, 1);
  // The back end's session is killed from a separate bsqldb connection.
  Admin("KILL " + spid);
  // The statement that meets the dropped link may fail; the next one
  // reconnects at the latest.
  int32_t rows = data->Exec("SELECT 2 AS two");
  // The failed attempt is retried once; the second attempt runs after the reconnect.
  if (rows < 0) rows = data->Exec("SELECT 2 AS two");
  ASSERT_EQ(rows, 1);
  EXPECT_EQ(Value(*data, 0, 1), "2");
  // The reconnect logs in to master again and resends the USE sent by Open, not the later USE of
  // the "b" database. "SELECT 2 AS two" appears only once in the server's log.
  const std::vector<std::string> expected = {
      "LOGIN sa master", "USE " + database_, "USE " + database_ + "b", "SELECT @@SPID AS spid",
      "LOGIN sa master", "USE " + database_, "SELECT 2 AS two"};
  EXPECT_EQ(Batches(), expected);
  const std::string log = testing_support::ReadFile(dir_.File(app_ + ".log")).value_or("");
  EXPECT_NE(log.find("] ReConnect OK\n"), std::string::npos) << log;
}

TEST_F(SybServerTest, ApplicationNameArrivesInTheLogin) {
  std::unique_ptr<TagSybData> data = Open();
  ASSERT_EQ(data->state, 0);
  ASSERT_EQ(data->Exec("SELECT APP_NAME() AS app, NULL AS n"), 1);
  EXPECT_EQ(Value(*data, 0, 1), app_);
  // A NULL column reads as an empty string.
  EXPECT_EQ(Value(*data, 1, 1), "");
  ASSERT_FALSE(Batches().empty());
  // The login batch comes first and lands in master, before any USE.
  EXPECT_EQ(Batches().front(), "LOGIN sa master");
}

TEST_F(SybServerTest, RefusedLoginAndUnknownServer) {
  // The server refuses the user "refused". Open then skips its USE and returns the handle with the
  // failed state.
  EXPECT_EQ(Open("refused")->state, services::kSybOpenFailed);
  // Nothing listens on the free port, so the login cannot reach a server.
  TagSybData nowhere("127.0.0.1:" + std::to_string(testing_support::FreeLoopbackPort()), "sa", "",
                     app_);
  EXPECT_EQ(nowhere.state, services::kSybOpenFailed);
  const std::string log = testing_support::ReadFile(dir_.File(app_ + ".log")).value_or("");
  EXPECT_NE(log.find("Msg 18456, Level 14, State 1 : Server 'VTTDS', Line 1\n\t"
                     "Login failed for user 'refused'."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("] DB-Connection status : DEAD!\n"), std::string::npos) << log;
}

// The statements through the real vtsrun, which loads the library at the
// script's first open of the type.
TEST_F(SybServerTest, ScriptThroughVtsrunLoadsTheLibraryAtItsFirstOpen) {
  // Type 1 selects this back end in the script. Each Print writes "0 : " followed by the value.
  const std::string out =
      RunDbScript(dir_.path(), "r = DbOpen(1, \"" + Server() + "\", \"sa\", \"pw\", \"" + app_ +
                                   "\", h)\nPrint(r)\nr = DbExec(h, \"USE " + database_ +
                                   "\")\nPrint(r)\nr = DbExec(h, \"SELECT 7 AS seven\")\nPrint(r)\n"
                                   "r = DbGetField(h, 0, 1, v)\nPrint(v)\n");
  // The int's text is blank-padded to its width.
  EXPECT_EQ(Trimmed(out), "0 : 0\n0 : 0\n0 : 1\n0 : 7") << out;
  const std::vector<std::string> expected = {"LOGIN sa master", "USE " + database_,
                                             "SELECT 7 AS seven"};
  EXPECT_EQ(Batches(), expected);
}

TEST_F(SybServerTest, AdoSqlOleDbConnectionStringRunsOverTdsOdbc) {
  Admin("USE " + database_ +
        "; CREATE TABLE t (id int, name varchar(20)); "
        "INSERT INTO t VALUES (7, 'Ann')");
  // The host and port go into Data Source as "host,port".
  services::TagAdoData ado("Provider=SQLOLEDB.1;Data Source=127.0.0.1," +
                               std::to_string(server_->port) + ";Initial Catalog=" + database_ +
                               ";User ID=sa;Password=pw",
                           "");
  ASSERT_EQ(ado.state, 0);
  ado.SetDebug(services::kDbDebugKeepError);
  ASSERT_EQ(ado.Exec("SELECT id, name FROM t"), 0) << ado.lastError;
  char out[services::kDbValueBytes];
  ado.GetValByIndex(out, 1, 1);
  EXPECT_STREQ(out, "Ann");
}

TEST_F(SybServerTest, PoolKeepsTwoMembersForFiveScripts) {
  Admin("USE " + database_ + "; CREATE TABLE t (n int); INSERT INTO t VALUES (5)");
  // Caps the pool at two connections for all five users; the cap is set back to 0 once the users
  // are gone.
  frame::GetSettings().db_max_conn = 2;
  services::TagDbConnectionsCtrl pool;
  {
    std::vector<std::unique_ptr<services::TagLocalData>> users;
    for (int i = 0; i < 5; ++i) {
      users.push_back(std::make_unique<services::TagLocalData>(
          pool, services::kDbTypeSybase, services::DbOpenTexts{Server(), "sa", "pw", app_}));
      ASSERT_EQ(users.back()->state, 0) << i;
    }
    // Exec returns 2 here, the count of pool members the USE reached.
    EXPECT_EQ(users[1]->Exec("USE " + database_), 2);
    for (auto& user : users) {
      ASSERT_EQ(user->Exec("SELECT n FROM t"), 1);
      char out[services::kDbValueBytes];
      user->GetValByIndex(out, 0, 1);
      EXPECT_EQ(Trimmed(out), "5");
    }
  }
  frame::GetSettings().db_max_conn = 0;
  int logins = 0;
  int uses = 0;
  for (const std::string& b : Batches()) {
    // rfind with position 0 checks only for the prefix, so each logged login is counted once.
    logins += b.rfind("LOGIN", 0) == 0;
    uses += b == "USE " + database_;
  }
  // The USE goes at once to both members, each once.
  EXPECT_EQ(logins, 2);
  EXPECT_EQ(uses, 2);
}

}  // namespace
}  // namespace db_test
