// The database statements in scripts run by the real vtsrun on dBASE
// tables made by the test: each script prints its results ("Print(" after
// SetPrintTo("")), the test reads the "0 : <text>" lines back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "tests/platform/spawned_program.h"
#include "tests/services/db/dbf_fixture.h"
#include "tests/test_paths.h"
#include "tests/test_support.h"
#include "tests/vtsrun_runner.h"

namespace services_test {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using Outcome = testing_support::VtsrunOutcome;

// The variables the scripts use, then the script; the map dumps' line
// ends (CR LF) come back as LF.
Outcome RunScript(const TempDir& dir, const std::string& script) {
  // Every script starts by sending Print to standard output and giving h, g, k, m, v and r their
  // starting values. It ends with return(0), so a clean run exits with status 0.
  WriteFile(dir.File("s.vts"), "SetPrintTo(\"\")\nh = 0\ng = 0\nk = 0\nm = 0\nv = \"\"\nr = 0\n" +
                                   script + "return(0)\n");
  Outcome o = testing_support::RunVtsrun(dir.path(), {"s.vts"});
  // Removing every CR turns the map dumps' CR LF line ends into the LF that Printed uses.
  std::erase(o.out, '\r');
  return o;
}

// Each printed value becomes one line, so {"0", "1"} gives "0 : 0\n0 : 1\n".
std::string Printed(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "0 : " + l + "\n";
  return out;
}

class DbVtsrunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // m.dbf has three rows. The first has a padded Id and a tab before Name, which the map dumps
    // show trimmed. The other two give no CITY, so that cell stays blank.
    WriteFile(dir_.File("m.dbf"),
              DbfBytes({{"Id", 'C', 4}, {"Name", 'C', 8}, {"CITY", 'C', 6}},
                       {{" k1 ", "\tAnn ", "北京"}, {"k2", "Bob"}, {"k1", "Cy"}}));
    // e.dbf has no rows. v30.dbf passes 0x30 as DbfBytes' extra argument, and opening it fails
    // with -2, which is also written into h.
    WriteFile(dir_.File("e.dbf"), DbfBytes({{"Id", 'C', 4}}, {}));
    WriteFile(dir_.File("v30.dbf"), DbfBytes({{"Id", 'C', 4}}, {}, 0x30));
  }
  TempDir dir_;
};

// printed holds the texts of the script's Print calls, in order.
struct ScriptCase {
  const char* label;
  const char* script;
  std::vector<std::string> printed;
};

TEST_F(DbVtsrunTest, ScriptsOnTables) {
  // In these cases, CITY reads back padded to its width of 6, while maps show trimmed values.
  // Column names match case-sensitively in DbGetField ("city" gives -1), and rows run from 1 to 3
  // (rows 0 and 4 give -2). Writing "abc" reads back as "   abc", and ten letters read back cut to
  // "abcdef". An unknown column gives -1 and adds no row. A failed DbExec to a missing file gives
  // -5, and DbRows then gives -1. In the key-column map, duplicate "k1" keys keep the last row.
  const ScriptCase cases[] = {
      {"handles",
       "r = DbClose(5)\nPrint(r)\n"
       "DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\nPrint(h)\n"
       "DbOpen(0, \"e.dbf\", \"\", \"\", \"\", h)\nPrint(h)\n"
       "DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\nPrint(h)\n"
       "r = DbClose(0)\nPrint(r)\nr = DbRows(2, k)\nPrint(k)\n"
       "r = DbOpen(0, \"e.dbf\", \"\", \"\", \"\", h)\nPrint(r)\n"
       "r = DbClose(1024)\nPrint(r)\nr = DbClose(5)\nPrint(r)\n"
       "r = DbOpen(0, \"v30.dbf\", \"\", \"\", \"\", h)\nPrint(r)\nPrint(h)\n",
       {"0", "0", "1", "2", "0", "3", "0", "-1", "-2", "-2", "-2"}},
      {"fields by name and by index",
       "DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\n"
       "r = DbGetField(h, \"CITY\", 1, v)\nPrint(r)\nPrint(v)\n"
       "r = DbGetField(h, 2, 1, v)\nPrint(r)\nPrint(v)\n"
       "r = DbGetField(h, \"city\", 1, v)\nPrint(r)\n"
       "r = DbGetField(h, 1, 0, v)\nPrint(r)\nr = DbGetField(h, 1, 4, v)\nPrint(r)\n",
       {"2", "北京  ", "2", "北京  ", "-1", "-2", "-2"}},
      {"writes and switching files",
       "DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\n"
       "r = DbSetField(h, \"CITY\", 2, \"abc\")\nPrint(r)\n"
       "r = DbSetField(h, 2, 3, \"abcdefghij\")\nPrint(r)\n"
       "DbGetField(h, 2, 2, v)\nPrint(v)\nDbGetField(h, 2, 3, v)\nPrint(v)\n"
       "r = DbSetField(h, \"CITX\", -1, \"x\")\nPrint(r)\nDbRows(h, k)\nPrint(k)\n"
       "r = DbExec(h, \"e.dbf\")\nPrint(r)\nDbRows(h, k)\nPrint(k)\n"
       "r = DbSetField(h, \"Id\", -1, \"new\")\nPrint(r)\n"
       "r = DbExec(h, \"none.dbf\")\nPrint(r)\nr = DbRows(h, k)\nPrint(r)\n",
       {"2", "3", "   abc", "abcdef", "-1", "3", "0", "0", "1", "-5", "-1"}},
      {"maps keyed by row, by a column name and by a column index",
       "DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\n"
       "r = DbExecMap(h, \"m.dbf\", m, 0, \"\")\nPrint(r)\nPrint(m)\n"
       "r = DbExecMap(h, \"m.dbf\", m, 1, \"name\")\nPrint(m)\n"
       "r = DbExecMap(h, \"m.dbf\", m, 2, 0)\nPrint(m)\n"
       "r = DbExecMap(h, \"m.dbf\", m, 3, 7)\nPrint(m)\n",
       {"3",
        "{\n1:{\n0:\"k1\",\n1:\"Ann\",\n2:\"北京\"\n},\n2:{\n0:\"k2\",\n1:\"Bob\",\n2:\"\"\n},\n"
        "3:{\n0:\"k1\",\n1:\"Cy\",\n2:\"\"\n}\n}",
        "{\n\"Ann\":{\n\"CITY\":\"北京\",\n\"Id\":\"k1\",\n\"Name\":\"Ann\"\n},\n"
        "\"Bob\":{\n\"CITY\":\"\",\n\"Id\":\"k2\",\n\"Name\":\"Bob\"\n},\n"
        "\"Cy\":{\n\"CITY\":\"\",\n\"Id\":\"k1\",\n\"Name\":\"Cy\"\n}\n}",
        "{\n\"k1\":{\n\"CITY\":\"\",\n\"ID\":\"k1\",\n\"NAME\":\"Cy\"\n},\n"
        "\"k2\":{\n\"CITY\":\"\",\n\"ID\":\"k2\",\n\"NAME\":\"Bob\"\n}\n}",
        "{\n1:{\n\"city\":\"北京\",\n\"id\":\"k1\",\n\"name\":\"Ann\"\n},\n"
        "2:{\n\"city\":\"\",\n\"id\":\"k2\",\n\"name\":\"Bob\"\n},\n"
        "3:{\n\"city\":\"\",\n\"id\":\"k1\",\n\"name\":\"Cy\"\n}\n}"}},
      {"a map of no rows",
       "DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\nr = DbExecMap(h, \"m.dbf\", m, 0, \"\")\n"
       "r = DbExecMap(h, \"e.dbf\", m, 1, \"Id\")\nPrint(r)\nPrint(m)\nType(m, k)\nPrint(k)\n"
       "r = DbExecMap(9, \"e.dbf\", m, 1, \"Id\")\nPrint(r)\n",
       {"0", "0", "2", "-2"}},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.label);
    // SetUp runs again before each case so every script sees freshly written tables; the writes
    // case changes m.dbf.
    SetUp();
    const Outcome o = RunScript(dir_, c.script);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, Printed(c.printed));
  }
}

TEST_F(DbVtsrunTest, TheTableHoldsAtMost1023OpenTables) {
  // Each open table holds a descriptor.
  rlimit files;
  // Each open table holds a descriptor, so the soft limit is raised to at least 1100. The spawned
  // vtsrun inherits it, and it is put back after the run.
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_max < 1100) GTEST_SKIP() << "fewer than 1100 descriptors allowed";
  const rlim_t saved = files.rlim_cur;
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, 1100);
  setrlimit(RLIMIT_NOFILE, &files);
  // 1023 opens take handles 0 to 1022, so r ends at 1022. The next open returns -1 and leaves h at
  // the 5 set before it. After DbClose(7), the next open takes 7.
  const Outcome o = RunScript(
      dir_,
      "i = 0\nwhile(i < 1023)\n{\nr = DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\n"
      "i = i + 1\n}\nPrint(r)\nh = 5\nr = DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\n"
      "Print(r)\nPrint(h)\nr = DbClose(7)\nr = DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\n"
      "Print(r)\n");
  files.rlim_cur = saved;
  setrlimit(RLIMIT_NOFILE, &files);
  EXPECT_EQ(o.out, Printed({"1022", "-1", "5", "7"}));
  // Boxes go to stderr as UTF-8.
  EXPECT_NE(o.err.find(platform::GbkToUtf8("打开的数据库太多")), std::string::npos) << o.err;
}

// A newcomer's ADO opens: a refused provider and a database that cannot be
// opened each say why on stderr; a statement's error goes to the SQL log
// when its folder exists.
TEST_F(DbVtsrunTest, AdoOpensSayWhyTheyFailAndErrorsReachTheSqlLog) {
  // The SQL log is written only if this folder exists. Its file name comes from the fifth text, so
  // "app" gives log/sqlapp.log.
  ASSERT_EQ(mkdir(dir_.File("log").c_str(), 0755), 0);
  const Outcome o = RunScript(
      dir_,
      "r = DbOpen(4, \"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb\", \"\", \"\", "
      "\"\", h)\nPrint(r)\n"
      "r = DbOpen(4, \"Driver=SQLite3;Database=no/such/folder/x.db\", \"\", \"\", \"\", h)\n"
      "Print(r)\n"
      "r = DbOpen(4, \"Driver=SQLite3;Database=calls.db\", \"\", \"\", \"app\", h)\nPrint(r)\n"
      "r = DbExec(h, \"select * from nowhere\")\nPrint(r)\n");
  // The refused provider and the database in a missing folder both give -2. The third open takes
  // handle 0, and the query on a missing table returns -3.
  EXPECT_EQ(o.out, Printed({"-2", "-2", "0", "-3"}));
  const std::string box = platform::GbkToUtf8("初始化ADO错误...");
  EXPECT_NE(o.err.find(box + ": ADO provider 'Microsoft.Jet.OLEDB.4.0' refused"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find(box + ": [HY000] [SQLite]"), std::string::npos) << o.err;
  // The failure names the database it could not open.
  EXPECT_NE(o.err.find("(Database=no/such/folder/x.db)"), std::string::npos) << o.err;
  const std::string log = testing_support::ReadFile(dir_.File("log/sqlapp.log")).value_or("");
  EXPECT_NE(log.find("no such table: nowhere"), std::string::npos) << log;
}

TEST_F(DbVtsrunTest, AnUnknownTypeShowsTheBox) {
  // An unknown type gives -2 at once, and its box reaches stderr.
  const Outcome o = RunScript(dir_, "r = DbOpen(3, \"\", \"\", \"\", \"\", h)\nPrint(r)\n");
  EXPECT_EQ(o.out, Printed({"-2"}));
  EXPECT_NE(o.err.find("Invalid data type"), std::string::npos) << o.err;
}

// vtsrun loads a database client library at the first open of its type:
// a script that opens none of those types maps none of them (the script
// copies its process's /proc/self/maps), one that opens a type maps that
// type's library only. Every open fails at once (nothing listens on port 1).
TEST_F(DbVtsrunTest, ClientLibrariesLoadAtTheFirstOpenOfTheirType) {
  // These are path fragments searched for in the copied memory map, each with its leading slash.
  const char* const libraries[] = {"/libmariadb.so", "/libsybdb.so", "/libwrndbapi.so"};
  struct Case {
    const char* label;
    const char* open;
    const char* loaded;  // of libraries, or null
  } const cases[] = {
      {"no open", "", nullptr},
      {"dBASE", "DbOpen(0, \"m.dbf\", \"\", \"\", \"\", h)\n", nullptr},
      {"MySQL", "DbOpen(5, \"127.0.0.1\", \"u\", \"p\", \"\", h)\n", "/libmariadb.so"},
      {"SQL Server", "DbOpen(1, \"127.0.0.1:1\", \"u\", \"p\", \"a\", h)\n", "/libsybdb.so"},
      {"database server", "DbOpen(7, \"127.0.0.1:1\", \"u\", \"p\", \"\", h)\n", "/libwrndbapi.so"},
  };
  // The first setting points the database server type at the build's library. The port setting
  // sends the type 5 open, which names only a host, to port 1.
  testing_support::ScopedEnv wrndb("VTTEL_WRNDB_LIB", VTTEL_WRNDB_LIBRARY);
  testing_support::ScopedEnv mysql_port("MYSQL_TCP_PORT", "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // FileCopy runs after the open, so the copied map shows what the open loaded. It prints 0 even
    // when the open before it failed.
    const Outcome o = RunScript(
        dir_, std::string(c.open) + "r = FileCopy(\"/proc/self/maps\", \"maps.txt\")\nPrint(r)\n");
    EXPECT_EQ(o.out, Printed({"0"})) << o.err;
    const std::string maps = testing_support::ReadFile(dir_.File("maps.txt")).value_or("");
    for (const char* library : libraries) {
      // Exactly the case's library must appear, and no other in the list.
      const bool wanted = c.loaded != nullptr && std::string_view(c.loaded) == library;
      EXPECT_EQ(maps.find(library) != std::string::npos, wanted) << library << "\n" << maps;
    }
  }
}

// A client library that does not load says so in the raw trace when a
// script first opens its type, not when vtsrun starts.
TEST_F(DbVtsrunTest, AClientLibraryThatDoesNotLoadIsTracedAtTheFirstOpen) {
  // This setting makes the run write the RawLog.txt trace that the test reads.
  WriteFile(dir_.File("VtTelRun.cfg"), "IS_WRITE_LOG=2\n");
  // Points the type 5 library at a file that does not exist, so loading it fails.
  testing_support::ScopedEnv mysql("VTTEL_MYSQL_LIB", dir_.File("libmissing.so.3"));
  const std::string trace = "LoadLibrary('" + dir_.File("libmissing.so.3") + "') : -1.";
  // A run that opens nothing must leave no LoadLibrary line in the trace.
  EXPECT_EQ(RunScript(dir_, "Print(r)\n").out, Printed({"0"}));
  std::string raw = testing_support::ReadFile(dir_.File("RawLog.txt")).value_or("");
  EXPECT_EQ(raw.find("LoadLibrary("), std::string::npos) << raw;
  // Both opens fail with -2, but the load is tried only at the first, so its trace line appears
  // once.
  EXPECT_EQ(RunScript(dir_,
                      "r = DbOpen(5, \"127.0.0.1\", \"u\", \"p\", \"\", h)\nPrint(r)\n"
                      "r = DbOpen(5, \"127.0.0.1\", \"u\", \"p\", \"\", h)\nPrint(r)\n")
                .out,
            Printed({"-2", "-2"}));
  raw = testing_support::ReadFile(dir_.File("RawLog.txt")).value_or("");
  const size_t at = raw.find(trace);
  EXPECT_NE(at, std::string::npos) << raw;
  // Searching again from just past the first match must find nothing.
  EXPECT_EQ(raw.find(trace, at + 1), std::string::npos) << "tried once\n" << raw;
}

// Two vtsrun processes each append kAppends records to the same empty table, and all 2 * kAppends
// must be there afterwards.
TEST_F(DbVtsrunTest, TwoProcessesAppendingLoseNoRecord) {
  constexpr int kAppends = 1000;
  WriteFile(dir_.File("a.dbf"), DbfBytes({{"ID", 'C', 8}}, {}));
  for (const char* name : {"p1", "p2"}) {
    WriteFile(dir_.File(std::string(name) + ".vts"),
              "h = 0\ni = 0\nDbOpen(0, \"a.dbf\", \"\", \"\", \"\", h)\n"
              // Both programs are up before either appends.
              "Sleep(0.3)\n"
              "while(i < " +
                  std::to_string(kAppends) +
                  ")\n{\n"
                  "DbSetField(h, \"ID\", -1, \"" +
                  name + "\")\ni = i + 1\n}\nreturn(0)\n");
  }
  testing_support::SpawnedProgram p1, p2;
  {
    // The change of directory lasts only while the two programs start, so both run in dir_ and the
    // test's own directory comes back.
    testing_support::ScopedChdir cd(dir_.path());
    const std::string vtsrun = std::string(VTTEL_TOOLS_DIR) + "/vtsrun";
    ASSERT_TRUE(p1.Start(vtsrun, {"p1.vts"}));
    ASSERT_TRUE(p2.Start(vtsrun, {"p2.vts"}));
  }
  EXPECT_EQ(p1.Wait(60000), 0) << p1.stderr_text();
  EXPECT_EQ(p2.Wait(60000), 0) << p2.stderr_text();
  // Counts newline characters in the helper's dump of a.dbf, taking one line per record.
  const std::string records = DbfreadRecords(dir_.File("a.dbf"));
  size_t lines = 0;
  for (char c : records) lines += c == '\n';
  EXPECT_EQ(lines, 2u * kAppends);
}

}  // namespace
}  // namespace services_test
