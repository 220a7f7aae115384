// A line whose script nests too deep or runs out of memory, in the running
// program: its run ends with a log line and its call is released; the
// program and the other lines go on, and the line answers its next call.
// A script that opens sockets or databases without end: its opens fail
// once the program's descriptor reserve is reached, the program still
// serves its monitor clients, its board's control socket and "vttelctl
// quit", and the failures leave a handful of lines.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/script/run_fault.h"
#include "gtest/gtest.h"
#include "tests/vttel/vttel_fixture.h"

namespace vttel_test {
namespace {

// The unsanitized program of the release build: AddressSanitizer cannot run
// under an address-space limit.
const std::string kReleaseVttel = std::string(VTTEL_RELEASE_PROGRAM_DIR) + "/vttel";
// The program's address space under the limit: Qt, the lines' threads
// and some room for the map to fill.
constexpr long long kAddressSpaceLimit = 1024LL << 20;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct FaultCase {
  const char* label;
  const char* script;  // answers a call, then fails
  std::string fault;   // the log line's text
  bool memory_limit;   // runs the unsanitized program under the address-space limit
};

class LineFaultTest : public VttelTest {
 protected:
  // Line 0 runs the failing script, line 1 answers. Line 0 answers and
  // fails: its call is released. Line 1 still answers and takes a key.
  // Line 0, started again, answers the next call.
  void RunCase(const FaultCase& c) {
    WriteProgramFolder("0=fault.vts\n1=answer.vts\n");
    WriteFile(home_.File("fault.vts"), c.script);
    if (c.memory_limit) {
      ASSERT_TRUE(vttel_.Start("/usr/bin/prlimit",
                               {"--as=" + std::to_string(kAddressSpaceLimit), kReleaseVttel}));
    } else {
      ASSERT_TRUE(Start());
    }
    ASSERT_TRUE(WaitForRun(0)) << MainLog();
    ASSERT_TRUE(WaitForRun(1)) << MainLog();
    std::string out;
    EXPECT_EQ(FarEnd("c.call('E0', '13900000000', '8000')\n"
                     "need(c.wait('ANSWER', 'E0', 10000), 'answer on line 0')\n"
                     "need(c.wait('RELEASE', 'E0', 30000), 'release of line 0')\n"
                     "c.call('E1', '13900000001', '8001')\n"
                     "need(c.wait('ANSWER', 'E1', 10000), 'answer on line 1')\n"
                     "need(key_until_release('E1'), 'release of line 1')\n"
                     "c.call('E0', '13900000002', '8000')\n"
                     "need(c.wait('ANSWER', 'E0', 20000), 'second answer on line 0')\n"
                     "need(c.wait('RELEASE', 'E0', 30000), 'second release of line 0')\n",
                     &out),
              0)
        << out << MainLog();
    EXPECT_TRUE(WaitFor([&] { return Count(MainLog(), "0 " + c.fault) == 2; }, 5000)) << MainLog();
    EXPECT_EQ(Ctl("quit"), 0);
    EXPECT_EQ(vttel_.Wait(kQuitMs), 0) << vttel_.stderr_text();
  }

  // glibc gives every thread an arena of its own, 64 MiB of address space
  // each: a few arenas keep the limit about the data.
  ScopedEnv arenas_{"MALLOC_ARENA_MAX", std::string("2")};
};

TEST_F(LineFaultTest, ADeepScriptEndsItsRunNotTheProgram) {
  RunCase({"deep", "function f(n)\n{\nif(n > 0)\n{\nf(n - 1)\n}\n}\nWaitRing(1)\nf(100000)\n",
           "Run ended: script calls nested deeper than " + std::to_string(engine::kMaxScriptDepth) +
               " levels [FILE=fault.vts:LINE=5:f(n - 1)]",
           false});
}

TEST_F(LineFaultTest, AScriptOutOfMemoryEndsItsRunNotTheProgram) {
  if (access(kReleaseVttel.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "no plain vttel at " << kReleaseVttel
                 << " (./vttel.sh test builds it; AddressSanitizer cannot run under a limit)";
  }
  RunCase({"memory", "WaitRing(1)\ni = 0\nwhile(1)\n{\nm[i] = i\ni = i + 1\n}\n",
           "Run ended: out of memory [FILE=fault.vts:LINE=5:m[i] = i]", true});
}

// Scripts that open more than the descriptor limit allows and keep what
// they opened; each prints 1 when some opens failed (with the open's own
// failure code) and others worked.
struct FloodCase {
  const char* label;
  const char* what;  // the reserve's log line names it
  std::string script;
  int limit;  // of the program's descriptors
};

constexpr char kSocketFloodScript[] =
    "SetPrintTo(\"\")\n"
    "n = 0\ni = 0\n"
    "while(i < 2500)\n{\nh = UdpOpen(0)\nif(h == -3)\n{\nn = n + 1\n}\ni = i + 1\n}\n"
    "ok = 0\nif(n > 100)\n{\nif(n < 2500)\n{\nok = 1\n}\n}\nPrint(ok)\n"
    "while(1)\n{\nSleep(1)\n}\n";
// SQLite through ODBC: a connection holds its database file open. Fewer
// opens than a script may hold (1023), more than the limit allows.
const std::string kDatabaseFloodScript =
    "SetPrintTo(\"\")\n"
    "n = 0\ni = 0\nh = 0\n"
    "while(i < 1000)\n{\nr = DbOpen(4, \"DRIVER=" +
    std::string(VTTEL_ODBC_DRIVER_DIR) +
    "/libsqlite3odbc.so;Database=flood.db;\", \"\", \"\", \"\", h)\n"
    "if(r == -2)\n{\nn = n + 1\n}\ni = i + 1\n}\n"
    "ok = 0\nif(n > 100)\n{\nif(n < 1000)\n{\nok = 1\n}\n}\nPrint(ok)\n"
    "while(1)\n{\nSleep(1)\n}\n";

const FloodCase kFloods[] = {
    {"sockets", "socket", kSocketFloodScript, 2000},
    {"databases", "database", kDatabaseFloodScript, 600},
};

size_t CountLines(const std::string& text) { return Count(text, "\n"); }

// Line 0 floods, line 1 answers. Once line 0 has opened all it could, the
// program still serves its own channels: the monitor client, the board's
// control socket (a call placed on line 1 is answered) and "vttelctl
// quit"; the failures leave a handful of lines.
TEST_F(VttelTest, AScriptOutOfDescriptorsLeavesTheProgramItsOwnChannels) {
  for (const FloodCase& c : kFloods) {
    SCOPED_TRACE(c.label);
    const int port = testing_support::FreeLoopbackPort();
    WriteProgramFolder("0=flood.vts\n1=answer.vts\n",
                       "MONITOR_MAX_CONN=2\nMONITOR_PORT=" + std::to_string(port) + "\n", 2);
    WriteFile(home_.File("flood.vts"), c.script);
    testing_support::SpawnedProgram vttel;
    ASSERT_TRUE(vttel.Start("/usr/bin/prlimit", {"--nofile=" + std::to_string(c.limit), kVttel}));
    ASSERT_TRUE(WaitForRun(0)) << MainLog();
    ASSERT_TRUE(vttel.WaitForLine("0 : 1", 60000)) << vttel.stdout_text() << MainLog();
    std::string out;
    EXPECT_EQ(RunToEnd(kPython, {kMonitorPy, "--port", std::to_string(port), "--count", "1"}, &out),
              0)
        << out;
    EXPECT_EQ(FarEnd("c.call('E1', '13900000001', '8001')\n"
                     "need(c.wait('ANSWER', 'E1', 10000), 'answer on line 1')\n",
                     &out),
              0)
        << out << MainLog();
    EXPECT_EQ(Ctl("quit"), 0);
    ASSERT_EQ(vttel.Wait(kQuitMs), 0) << vttel.stderr_text();
    const std::string log = MainLog();
    EXPECT_NE(log.find("System Closed."), std::string::npos);
    const std::string refused = "Out of descriptors: a script's " + std::string(c.what) +
                                " is refused (fewer than 64 of " + std::to_string(c.limit) +
                                " are free)";
    // The refusal is written for the first failures, then counted.
    EXPECT_GE(Count(log, refused), 1u) << log;
    EXPECT_LE(Count(log, refused), 3u) << log;
    if (std::string(c.what) == "socket") {
      // Each failed socket open writes three lines (the refusal, the beep
      // and the error box).
      const std::string error = "InitTcp: socket()...: Error #24 occurred while creating socket!!";
      EXPECT_LE(Count(log, error), 8u) << log;
      EXPECT_NE(log.find(error + " (repeated "), std::string::npos) << log;
      const std::string err = vttel.stderr_text();
      EXPECT_EQ(Count(err, error), 2u) << err;
      EXPECT_LT(CountLines(err), 10u) << err;
    }
    for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
      if (entry.path().filename().string().rfind("vttel", 0) == 0) {
        std::filesystem::remove(entry.path());
      }
    }
  }
}

}  // namespace
}  // namespace vttel_test
