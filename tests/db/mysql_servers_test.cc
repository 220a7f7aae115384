// The MySQL back end on the shared MariaDB server: the database and setting
// a reconnect comes back with, a connection lost during a statement (not
// run again) and the next statement's reconnect, character sets checked
// with the server's own client, NULLs, copied widths, the pool's members
// and their databases, and the statements run by the real vtsrun.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/settings.h"
#include "services/db/db_connection_pool.h"
#include "services/db/local_data.h"
#include "services/db/mysql_client.h"
#include "services/db/mysql_data.h"
#include "tests/db/client_library_fixture.h"
#include "tests/db/db_server_fixture.h"
#include "tests/test_support.h"

namespace db_test {
namespace {

using services::TagMySqlData;
using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Before anything in the process sets the client library up.
[[maybe_unused]] const bool server_env = [] {
  if (auto s = testing_support::FindTestServer(VTTEL_DB_SERVERS_STATE, "mariadb")) {
    SetMySqlServerEnv(s->port, s->socket);
  }
  return true;
}();

class MySqlServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadDbClientLibraries(); }
  void SetUp() override {
    if (!db_.running()) GTEST_SKIP() << "no test server";
    ASSERT_NE(services::MySqlLibrary(), nullptr);
  }
  std::unique_ptr<TagMySqlData> Open(const std::string& log_name = "") {
    return std::make_unique<TagMySqlData>("127.0.0.1", "root", "", log_name);
  }
  // The back end's connection number on the server.
  std::string ConnectionId(TagMySqlData& data) {
    EXPECT_EQ(data.Exec("select connection_id()"), 0);
    return CellText(data, 0, 1);
  }
  // Kills the back end's connection from the server's own client.
  void KillConnection(TagMySqlData& data) { db_.Admin("KILL " + ConnectionId(data)); }
  // Kills connection id from the server's own client once the server shows
  // it running a statement that begins with prefix (bounded wait).
  void KillWhenRunning(const std::string& id, const std::string& prefix) {
    const std::string shown =
        "select count(*) from information_schema.PROCESSLIST where id = " + id +
        " and info like '" + prefix + "%'";
    for (int i = 0; i < 400 && db_.Admin(shown) != "1\n"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    db_.Admin("KILL " + id);
  }

  ServerDb db_{Kind::kMariaDb};
};

// A connection killed between statements is found lost by the next one,
// which fails; the one after finds the server gone away, reconnects into
// the database with the first setting and runs.
TEST_F(MySqlServerTest, UseReconnectsIntoTheDatabaseAndAKilledConnectionComesBackWithTheSetting) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  auto my = Open("mylog");
  ASSERT_EQ(my->state, 0);
  ASSERT_EQ(my->Exec("select database() is null"), 0);
  EXPECT_EQ(CellText(*my, 0, 1), "1") << "connected without a database";
  ASSERT_EQ(my->Exec("USE " + db_.name()), 0);
  ASSERT_EQ(my->Exec("set @v = 42"), 0);
  ASSERT_EQ(my->Exec("set @w = 7"), 0) << "only the first set statement is replayed";
  for (int kill = 0; kill < 2; ++kill) {
    KillConnection(*my);
    EXPECT_EQ(my->Exec("select database(), @v, @w"), -1) << "lost during it, after " << kill;
    ASSERT_EQ(my->Exec("select database(), @v, @w"), 0) << "reconnected, after " << kill;
    EXPECT_EQ(CellText(*my, 0, 1), db_.name());
    EXPECT_EQ(CellText(*my, 1, 1), "42");
    EXPECT_EQ(CellText(*my, 2, 1), "");
  }
  my.reset();
  const std::string log = ReadFile(dir.File("mylog.log")).value_or("");
  for (const std::string& line :
       std::vector<std::string>{"] Start.\n", "] Error: Lost connection to server during query\n",
                                "] Error: Server has gone away\n", "Reconnecting...\n",
                                "] Open('" + db_.name() + "') is 0.\n", "] End.\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  }
}

// A connection lost while an insert runs: the insert fails with the
// client's code and is not run again (the server may have done it); the
// next statement finds the server gone away, reconnects and runs once. In
// debug mode 2 the last error tells each failure and a success keeps it.
TEST_F(MySqlServerTest, AStatementLostOnTheWayIsNotRunAgain) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  auto my = Open("lost");
  ASSERT_EQ(my->Exec("USE " + db_.name()), 0);
  ASSERT_EQ(my->Exec("create table t(n int)"), 0);
  for (const int debug : {services::kDbDebugLogErrors, services::kDbDebugKeepError}) {
    SCOPED_TRACE(debug);
    my->SetDebug(debug);
    const std::string id = ConnectionId(*my);
    std::thread killer([&] { KillWhenRunning(id, "insert"); });
    EXPECT_EQ(my->Exec("insert into t select 1 from dual where sleep(3) = 0"), -1);
    killer.join();
    EXPECT_EQ(db_.Client("select count(*) from t"), "0\n") << "killed, and not run again";
    if (debug == services::kDbDebugKeepError) {
      EXPECT_EQ(my->lastError, "Error: Lost connection to server during query");
    }
    ASSERT_EQ(my->Exec("insert into t values(2)"), 0);
    EXPECT_EQ(db_.Client("select count(*) from t"), "1\n") << "run once after the reconnect";
    if (debug == services::kDbDebugKeepError) {
      EXPECT_EQ(my->lastError, "Error: Server has gone away") << "kept after the success";
    }
    ASSERT_EQ(my->Exec("delete from t"), 0);
  }
  my.reset();
  const std::string log = ReadFile(dir.File("lost.log")).value_or("");
  for (const std::string& line :
       std::vector<std::string>{"] insert into t select 1 from dual where sleep(3) = 0\n",
                                "] Error: Lost connection to server during query\n",
                                "] insert into t values(2)\n", "] Error: Server has gone away\n",
                                "Reconnecting...\n", "] Open('" + db_.name() + "') is 0.\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  }
}

TEST_F(MySqlServerTest, UseWithASemicolonNamesTheDatabaseWithIt) {
  TempDir dir;
  ScopedChdir cd(dir.path());
  auto my = Open("semi");
  EXPECT_EQ(my->Exec("USE " + db_.name() + ";"), -1);
  EXPECT_EQ(my->Exec("select 1"), -1) << "each statement tries that database again";
  my.reset();
  const std::string log = ReadFile(dir.File("semi.log")).value_or("");
  EXPECT_NE(log.find("Open('" + db_.name() + ";') is -1."), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to connect to database: Error: "), std::string::npos) << log;
}

TEST_F(MySqlServerTest, StatementsRowsAndValues) {
  auto my = Open();
  ASSERT_EQ(my->Exec("USE " + db_.name()), 0);
  ASSERT_EQ(my->Exec("create table t(id int, name varchar(20), note text)"), 0);
  ASSERT_EQ(my->Exec("insert into t values(1, 'a', null), (2, null, 'x')"), 0);
  EXPECT_EQ(my->Rows(), 0) << "no result for an insert";
  ASSERT_EQ(my->Exec("select id, name, note from t order by id"), 0) << "0, not the rows";
  EXPECT_EQ(my->Rows(), 2);
  EXPECT_EQ(my->Cols(), 3);
  char name[services::kDbColNameBytes];
  EXPECT_EQ(my->ColName(1, name), 1);
  EXPECT_STREQ(name, "name");
  EXPECT_EQ(my->ColIndex("NOTE"), 2);
  EXPECT_EQ(my->ColIndex("none"), -2);
  EXPECT_EQ(CellText(*my, 2, 1), "") << "NULL reads empty";
  EXPECT_EQ(CellText(*my, 1, 2), "");
  EXPECT_EQ(CellText(*my, 2, 2), "x");
  EXPECT_EQ(CellText(*my, 0, 0), "<-1>");
  EXPECT_EQ(CellText(*my, 0, 3), "<-1>");
  EXPECT_EQ(CellText(*my, 3, 1), "<-1>");
  char buf[services::kDbValueBytes];
  EXPECT_EQ(my->GetValByName(buf, "ID", 2), 0);
  EXPECT_STREQ(buf, "2");
  my->SetDebug(services::kDbDebugKeepError);
  EXPECT_LT(my->Exec("select nothing from nowhere"), 0);
  EXPECT_NE(my->lastError.find("Error: "), std::string::npos) << my->lastError;
  EXPECT_EQ(my->Rows(), 0) << "a failed statement leaves no rows";
  const std::string failure = my->lastError;
  EXPECT_EQ(my->Exec("select 1"), 0);
  EXPECT_EQ(my->lastError, failure) << "a success keeps the last failure's text";
}

TEST_F(MySqlServerTest, CharacterSetOfTheConnection) {
  {
    auto my = Open();
    ASSERT_EQ(my->Exec("USE " + db_.name()), 0);
    ASSERT_EQ(my->Exec("create table l(c varchar(10)) character set latin1"), 0);
    ASSERT_EQ(my->Exec("insert into l values('中')"), 0);
    ASSERT_EQ(my->Exec("select c from l"), 0);
    EXPECT_EQ(CellText(*my, 0, 1), "中");
  }
  EXPECT_EQ(db_.Client("select hex(c) from l"), "D6D0\n") << "latin1 passes the bytes";
  ScopedEnv gbk("VTTEL_MYSQL_CHARSET", "gbk");
  auto my = Open();
  ASSERT_EQ(my->Exec("USE " + db_.name()), 0);
  ASSERT_EQ(my->Exec("create table g(c varchar(10)) character set gbk"), 0);
  ASSERT_EQ(my->Exec("insert into g values('中')"), 0);
  ASSERT_EQ(my->Exec("select c from g"), 0);
  EXPECT_EQ(CellText(*my, 0, 1), "中");
  EXPECT_EQ(db_.Client("select hex(convert(c using utf8mb4)) from g"), "E4B8AD\n");
}

// A copied column is as wide as its description up to 4096 bytes; a wider
// one (TEXT, BLOB, LONGTEXT, a long VARCHAR) as its longest value in the
// result, so nothing is cut. A cell reads back at most 4096 bytes.
TEST_F(MySqlServerTest, CopiedResultsTakeTheDescribedWidthOrTheLongestValue) {
  auto my = Open();
  ASSERT_EQ(my->Exec("USE " + db_.name()), 0);
  ASSERT_EQ(my->Exec("create table t(id int, c char(5), v varchar(4000), note text, big longtext,"
                     " wide varchar(9000), b blob)"),
            0);
  ASSERT_EQ(my->Exec("insert into t values(1, 'abcde', repeat('v', 3000), null, repeat('x', 3000),"
                     " repeat('w', 5000), 'bb'), (2, null, 'v', null, 'x', 'w', null)"),
            0);
  services::TagLocalData local(services::GetDbPool(), services::kDbTypeMySql,
                               services::DbOpenTexts{});
  ASSERT_EQ(my->ExecToLocal("select id, c, v, note, big, wide, b from t order by id", local), 2);
  const std::vector<int32_t> widths = {11, 5, 4000, 1, 3000, 5000, 2};
  ASSERT_EQ(local.fields().fields.size(), widths.size());
  for (size_t f = 0; f < widths.size(); ++f) {
    EXPECT_EQ(local.fields().fields[f].width, widths[f]) << f;
  }
  EXPECT_EQ(CellText(local, 1, 1), "abcde");
  EXPECT_EQ(CellText(local, 2, 1), std::string(3000, 'v'));
  EXPECT_EQ(CellText(local, 3, 1), "");
  EXPECT_EQ(CellText(local, 4, 1), std::string(3000, 'x'));
  EXPECT_EQ(CellText(local, 5, 1), std::string(4096, 'w')) << "a read gives at most 4096";
  int32_t width = 0;
  const char* cell = local.FieldAddress(0, 5, &width);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(std::string(cell, 5000), std::string(5000, 'w')) << "the cell holds it whole";
  EXPECT_EQ(CellText(local, 6, 1), "bb");
  EXPECT_EQ(CellText(local, 1, 2), "");
  EXPECT_EQ(CellText(local, 4, 2), "x");
  my->SetDebug(services::kDbDebugKeepError);
  EXPECT_LT(my->ExecToLocal("select * from missing", local), 0);
  EXPECT_EQ(local.lastError, my->lastError);
  EXPECT_EQ(local.Rows(), 0);
}

// Pooled MySQL handles under a server user of the test's own, so that the
// server's process list shows the pool's connections alone.
class MySqlPoolTest : public MySqlServerTest {
 protected:
  void SetUp() override {
    MySqlServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* host : {"%", "localhost"}) {
      db_.Admin("CREATE USER '" + user_ + "'@'" + host + "'; GRANT ALL ON *.* TO '" + user_ +
                "'@'" + host + "'");
    }
  }
  void TearDown() override {
    users_.clear();
    frame::GetSettings().db_max_conn = 0;
    for (const char* host : {"%", "localhost"}) {
      db_.Admin("DROP USER IF EXISTS '" + user_ + "'@'" + host + "'");
    }
  }
  services::TagLocalData& OpenUser() {
    users_.push_back(std::make_unique<services::TagLocalData>(
        pool_, services::kDbTypeMySql, services::DbOpenTexts{"127.0.0.1", user_, "", ""}));
    EXPECT_GE(users_.back()->state, 0);
    return *users_.back();
  }
  // The databases of the pool's connections, as the server shows them.
  std::string Databases() {
    return db_.Admin("select coalesce(db, '-') from information_schema.PROCESSLIST where user = '" +
                     user_ + "' order by 1");
  }
  // Databases() once it is expected (the server ends a closed connection's
  // thread a moment after the close), bounded.
  std::string DatabasesOnceThey(const std::string& expected) {
    std::string now = Databases();
    for (int i = 0; i < 400 && now != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      now = Databases();
    }
    return now;
  }

  const std::string user_ = db_.name() + "u";
  services::TagDbConnectionsCtrl pool_;
  std::vector<std::unique_ptr<services::TagLocalData>> users_;
};

// Five scripts on DB_MAX_CONN 2 share two connections.
TEST_F(MySqlPoolTest, PooledHandlesShareTwoConnections) {
  frame::GetSettings().db_max_conn = 2;
  for (int i = 0; i < 5; ++i) OpenUser();
  EXPECT_EQ(
      db_.Admin("select count(*) from information_schema.PROCESSLIST where user = '" + user_ + "'"),
      "2\n");
  EXPECT_EQ(users_[3]->Exec("use " + db_.name()), 2);
  EXPECT_EQ(users_[1]->Exec("create table t(n int)"), 0);
  EXPECT_EQ(users_[2]->Exec("insert into t values(4), (5)"), 0);
  EXPECT_EQ(users_[4]->Exec("select n from t order by n"), 2);
  EXPECT_EQ(CellText(*users_[4], 0, 2), "5");
}

// "use" reaches every member that has received none at once (the server
// shows them in the database when it returns); a "use" of another database
// changes none of them; a member made later, also after every user had
// closed, takes the next "use" sent.
TEST_F(MySqlPoolTest, UseReachesEveryNewMemberAtOnce) {
  ServerDb second(Kind::kMariaDb);
  const std::string first = db_.name();
  frame::GetSettings().db_max_conn = 3;
  services::TagLocalData& a = OpenUser();
  services::TagLocalData& b = OpenUser();
  EXPECT_EQ(Databases(), "-\n-\n");
  EXPECT_EQ(a.Exec("use " + first), 2);
  EXPECT_EQ(Databases(), first + "\n" + first + "\n");
  EXPECT_EQ(b.Exec("use " + second.name()), 2);
  EXPECT_EQ(Databases(), first + "\n" + first + "\n") << "only the first reaches them";
  services::TagLocalData& c = OpenUser();
  EXPECT_EQ(Databases(), "-\n" + first + "\n" + first + "\n");
  EXPECT_EQ(c.Exec("use " + second.name()), 3);
  EXPECT_EQ(Databases(), first + "\n" + first + "\n" + second.name() + "\n");
  users_.clear();
  EXPECT_EQ(DatabasesOnceThey(""), "") << "the last close deletes every member";
  services::TagLocalData& d = OpenUser();
  EXPECT_EQ(d.Exec("use " + second.name()), 1);
  EXPECT_EQ(Databases(), second.name() + "\n") << "a member made later takes the next";
  ASSERT_EQ(d.Exec("select database()"), 1);
  EXPECT_EQ(CellText(d, 0, 1), second.name());
}

// The statements through the real vtsrun, which loads the library itself.
class MySqlScriptTest : public MySqlServerTest {
 protected:
  std::string Run(const std::string& body) { return RunDbScript(dir_.path(), body); }
  TempDir dir_;
};

TEST_F(MySqlScriptTest, SelectGivesZeroAndRowsFailuresGiveNone) {
  const std::string out =
      Run("r = DbOpen(5, \"127.0.0.1\", \"root\", \"\", \"\", h)\nPrint(r)\n"
          "r = DbExec(h, \"USE " +
          db_.name() +
          "\")\nPrint(r)\n"
          "r = DbExec(h, \"create table t(n int)\")\n"
          "r = DbExec(h, \"insert into t values(1), (2), (3)\")\n"
          "r = DbExec(h, \"select n from t\")\nPrint(r)\n"
          "r = DbRows(h, n)\nPrint(n)\n"
          "r = DbGetField(h, 0, 0, v)\nPrint(r)\n"
          "r = DbExec(h, \"select n from missing\")\nPrint(r)\n"
          "r = DbRows(h, n)\nPrint(n)\n");
  EXPECT_EQ(out, "0 : 0\n0 : 0\n0 : 0\n0 : 3\n0 : -1\n0 : -1\n0 : 0\n");
}

TEST_F(MySqlScriptTest, AnUnloadableLibraryFailsEveryOpen) {
  ScopedEnv lib("VTTEL_MYSQL_LIB", dir_.File("libmissing.so.3"));
  EXPECT_EQ(Run("r = DbOpen(5, \"127.0.0.1\", \"root\", \"\", \"\", h)\nPrint(r)\n"), "0 : -2\n");
  const std::string raw = ReadFile(dir_.File("RawLog.txt")).value_or("");
  EXPECT_NE(raw.find("LoadLibrary('" + dir_.File("libmissing.so.3") + "') : -1."),
            std::string::npos)
      << raw;
}

}  // namespace
}  // namespace db_test
