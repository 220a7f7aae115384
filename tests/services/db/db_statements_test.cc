// The database statements on a line's main script, in-process: handle
// checks, the "DbOpen(" dispatch with and without the connection pool, the
// error boxes, and what "DbGetField(" hands over from a back end.
#include "services/db/db_statements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/settings.h"
#include "platform/message_service.h"
#include "services/db/db_pool.h"
#include "services/db/db_store.h"
#include "services/db/local_data.h"
#include "tests/services/db/dbf_fixture.h"
#include "tests/services/tcp_script_fixture.h"

namespace services_test {
namespace {

using engine::TagVar;
using services::DbOpenTexts;
using services::TagLocalData;

// A pool that serves types 1, 4 and 5 with empty results and notes what
// reaches it.
class FakePool : public services::DbPool {
 public:
  // Each call adds one entry, "open <type> <first text>" or "run <sql>", so a test can compare the
  // whole order of what reached the pool. Close adds nothing.
  std::vector<std::string> requests;
  // Types 1, 4 and 5 open with 0 and every other type gets kDbPoolRefused. A refused type 3 comes
  // back to the script as kDbOpenFailed with no box.
  int32_t Open(int32_t type, const DbOpenTexts& texts) override {
    requests.push_back("open " + std::to_string(type) + " " + texts[0]);
    return type == 1 || type == 4 || type == 5 ? 0 : services::kDbPoolRefused;
  }
  // Returns 0 for any handle, so a pooled DbExec returns 0 whatever the statement.
  int32_t Run(int32_t, std::string_view sql, TagLocalData&) override {
    requests.push_back("run " + std::string(sql));
    return 0;
  }
  int32_t Close(int32_t) override { return 0; }
};

// Each test gets a fresh t.dbf with one 6-wide NAME column and two rows, plus a recording message
// service in place of real boxes. TearDown clears the pool and db_max_conn so that later tests
// open without the pool.
class DbStatementsTest : public TcpScriptTest {
 protected:
  void SetUp() override {
    TcpScriptTest::SetUp();
    WriteTable("t.dbf");
  }
  void TearDown() override {
    services::SetDbPool(nullptr);
    frame::GetSettings().db_max_conn = 0;
    TcpScriptTest::TearDown();
  }
  static void WriteTable(const std::string& name) {
    testing_support::WriteFile(name, DbfBytes({{"NAME", 'C', 6}}, {{"Ann"}, {"Bob"}}));
  }
  // "DbOpen(" of type on text; the out handle into *handle.
  int32_t Open(int32_t type, std::string_view text, int32_t* handle = nullptr) {
    // The out variable starts at -99 so a test can tell whether DbOpen wrote a handle into it. The
    // arguments are the type, the text, three empty texts and the out variable.
    TagVar* out = Val(-99);
    const int32_t r = Exec("DbOpen(", {Val(type), Val(text), Val(""), Val(""), Val(""), out});
    if (handle != nullptr) *handle = out->GetInt();
    return r;
  }
  // Both steps are needed for pooled opens. With db_max_conn set but no pool, a pooled open fails
  // and logs "no connection pool".
  void UsePool() {
    services::SetDbPool(&pool_);
    frame::GetSettings().db_max_conn = 5;
  }

  // Declared before use_boxes_, so the recorder exists when the scoped service installs it and
  // outlives its removal, since members are destroyed in reverse order.
  platform::RecordingMessageService boxes_;
  platform::ScopedMessageService use_boxes_{&boxes_};
  FakePool pool_;
};

// Handles are the lowest free slots. Three opens take 0, 1 and 2, and closing 0 makes 0 the next
// handle while 2 keeps working.
TEST_F(DbStatementsTest, HandlesAreSlotsReusedFromTheFirst) {
  int32_t handle = 0;
  EXPECT_EQ(Exec("DbClose(", {Val(5)}), 0) << "nothing open";
  for (int32_t expected : {0, 1, 2}) {
    EXPECT_EQ(Open(0, "t.dbf", &handle), expected);
    EXPECT_EQ(handle, expected);
  }
  EXPECT_EQ(Exec("DbClose(", {Val(0)}), 0);
  // 2 is t.dbf's row count, read through handle 2.
  EXPECT_EQ(Exec("DbRows(", {Val(2), Val(0)}), 2) << "handle 2 still works";
  EXPECT_EQ(Open(0, "t.dbf"), 0);
  // -1 is for a handle outside 0..1023 (1024 or -1), and -2 is for an in-range slot holding
  // nothing (3 or 5).
  const struct {
    const char* keyword;
    int32_t handle;
    int32_t result;
  } checks[] = {
      {"DbClose(", 1024, -1}, {"DbClose(", -1, -1}, {"DbClose(", 5, -2}, {"DbRows(", 1024, -1},
      {"DbRows(", 5, -2},     {"DbExec(", -1, -1},  {"DbExec(", 3, -2},  {"DbSetDebug(", 3, -2},
  };
  for (const auto& c : checks) {
    SCOPED_TRACE(testing::Message() << c.keyword << c.handle);
    std::vector<TagVar*> args = {Val(c.handle)};
    // Pads with zeros up to the keyword's registered argument count, so each statement gets the
    // handle first and as many arguments as it takes.
    const int n = engine::Keywords().row(engine::Keywords().FindKeyword(c.keyword)).argCount;
    while (static_cast<int>(args.size()) < n) args.push_back(Val(0));
    EXPECT_EQ(Exec(c.keyword, args), c.result);
  }
  TagVar* text = Val("old");
  // Slot 7 is empty, so the read fails with -2.
  EXPECT_EQ(Exec("DbGetField(", {Val(7), Val("NAME"), Val(1), text}), -2);
  // DbCloseAll empties the script's store, so the next open takes handle 0 again.
  EXPECT_EQ(Exec("DbCloseAll(", {}), 0);
  EXPECT_EQ(services::DatabaseStoreOf(script_.get())->count(), 0);
  EXPECT_EQ(Open(0, "t.dbf"), 0);
  // None of these handle errors shows a box.
  EXPECT_TRUE(boxes_.messages().empty());
}

TEST_F(DbStatementsTest, TheTableHoldsAtMost1023OpenDatabases) {
  UsePool();
  // kDbMaxOpen pooled opens fill handles 0 upward. The next one fails with kDbOpenTooMany, shows
  // exactly one box and leaves the out handle at -99.
  for (int32_t i = 0; i < services::kDbMaxOpen; ++i) ASSERT_EQ(Open(4, "db"), i);
  int32_t handle = 0;
  EXPECT_EQ(Open(4, "db", &handle), services::kDbOpenTooMany);
  EXPECT_EQ(handle, -99) << "the out handle keeps its value";
  ASSERT_EQ(boxes_.messages().size(), 1u);
  EXPECT_NE(boxes_.messages()[0].text.find("打开的数据库太多"), std::string::npos);
  EXPECT_EQ(Exec("DbClose(", {Val(7)}), 0);
  EXPECT_EQ(Open(4, "db"), 7);
}

// No client library is loaded here (the line drive loads them): the server
// types fail to open like a connection string that reaches nothing.
TEST_F(DbStatementsTest, TypesWithoutABackEndFail) {
  int32_t handle = 0;
  for (int32_t type : {1, 4, 5, 7}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Open(type, "host:3000", &handle), services::kDbOpenFailed);
    // A failed open writes kDbOpenFailed into the out handle, unlike the too-many case above.
    EXPECT_EQ(handle, services::kDbOpenFailed);
  }
  // Only the ADO back end says why: no provider in its string.
  ASSERT_EQ(boxes_.messages().size(), 1u);
  EXPECT_EQ(boxes_.messages()[0].caption, "初始化ADO错误...");
  // Type 3 is no known type. It fails with its own box, which names an invalid data type.
  EXPECT_EQ(Open(3, "x"), services::kDbOpenFailed);
  ASSERT_EQ(boxes_.messages().size(), 2u);
  EXPECT_NE(boxes_.messages()[1].text.find("Invalid data type"), std::string::npos);
  EXPECT_EQ(Open(0, "none.dbf"), services::kDbOpenFailed);
  EXPECT_EQ(Open(0, "t.dbf"), 0) << "failed opens took no slot";
}

TEST_F(DbStatementsTest, PooledOpensGoThroughThePool) {
  LogFile log;
  UsePool();
  // Type 3 reaches the pool and is refused without a box. Type 7 never reaches it and is only
  // logged.
  EXPECT_EQ(Open(3, "x"), services::kDbOpenFailed);
  EXPECT_EQ(Open(7, "host:3000"), services::kDbOpenFailed);
  EXPECT_TRUE(boxes_.messages().empty());
  EXPECT_NE(log.Text().find("type 7 cannot be pooled"), std::string::npos);
  EXPECT_EQ(Open(4, "DSN=x"), 0);
  EXPECT_EQ(Exec("DbExec(", {Val(0), Val("select 1")}), 0);
  EXPECT_EQ(Open(0, "t.dbf"), 1) << "dBASE tables are never pooled";
  EXPECT_EQ(pool_.requests, (std::vector<std::string>{"open 3 x", "open 4 DSN=x", "run select 1"}));
}

TEST_F(DbStatementsTest, WithoutAPoolPooledOpensFail) {
  LogFile log;
  frame::GetSettings().db_max_conn = 5;
  EXPECT_EQ(Open(4, "DSN=x"), services::kDbOpenFailed);
  EXPECT_NE(log.Text().find("no connection pool"), std::string::npos);
}

// A back end that reads "abc" from row 1 and leaves the buffer alone for
// any other row.
class StaleBackEnd : public services::TagLocalData {
 public:
  explicit StaleBackEnd(services::DbPool& pool) : TagLocalData(pool, 4, DbOpenTexts{}) {}
  int32_t GetValByIndex(char* out, int32_t, int32_t row) override {
    // On any row but 1, the back end returns -2 without touching the buffer, so the buffer keeps
    // whatever an earlier read left in it.
    if (row != 1) return -2;
    std::strcpy(out, "abc");
    return 3;
  }
};

// The back end goes straight into slot 0 of the script's store, bypassing DbOpen. Row 1 gives 3
// and "abc". Row 2 then gives -2, and the variable becomes empty rather than keeping the earlier
// "abc".
TEST_F(DbStatementsTest, AFailedReadHandsOverAnEmptyText) {
  services::DatabaseStoreOf(script_.get())->Put(0, std::make_unique<StaleBackEnd>(pool_));
  TagVar* text = Val("");
  EXPECT_EQ(Exec("DbGetField(", {Val(0), Val(0), Val(1), text}), 3);
  EXPECT_EQ(text->ToText(), "abc");
  EXPECT_EQ(Exec("DbGetField(", {Val(0), Val(0), Val(2), text}), -2);
  EXPECT_EQ(text->ToText(), "");
}

// The lastError set on the stored back end becomes the script's database error text after DbExec.
// DbSetDebug stores its level on the same back end.
TEST_F(DbStatementsTest, DbExecCopiesTheLastError) {
  UsePool();
  ASSERT_EQ(Open(4, "DSN=x"), 0);
  services::DatabaseStoreOf(script_.get())->Find(0)->lastError = "gone away";
  Exec("DbExec(", {Val(0), Val("select 1")});
  EXPECT_EQ(services::DatabaseErrorText(script_.get()), "gone away");
  EXPECT_EQ(Exec("DbSetDebug(", {Val(0), Val(2)}), 0);
  EXPECT_EQ(services::DatabaseStoreOf(script_.get())->Find(0)->debug, 2);
}

}  // namespace
}  // namespace services_test
