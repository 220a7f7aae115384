// Only platform/ calls the operating system: no other folder of the program
// includes the OS's socket, file-system, process or signal headers, or
// reaches past platform/ the machine's clocks and sleeps, its threads, its
// files and folders or its processes through the standard library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/platform/include_directive.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The folders of the program above the OS layer. Left out: platform/ (the
// OS layer), simboard/ (the simulated board stands for the vendor's board
// and driver, which own their descriptors, UNIX control socket and clock
// thread), and the harnesses that start and watch processes as a user
// would: tests/, fuzz/, bench/.
const char* const kFoldersAbovePlatform[] = {"regex", "frame", "engine", "telephony", "services",
                                             "board", "gui",   "vttel",  "tools"};

// Folders under those that stand outside the program as simboard/ does:
// tools/wrndbapi/ is our stand-in for the maker's database client library,
// which owns its sockets.
const char* const kStandInFolders[] = {"tools/wrndbapi"};

// The headers of the OS's sockets, files, processes, signals, threads and
// loader; and the folders whose every header is one.
const std::set<std::string_view> kOsHeaders = {
    "sys/socket.h",  "sys/stat.h",    "sys/un.h",     "sys/wait.h",  "sys/resource.h",
    "sys/mman.h",    "sys/file.h",    "sys/select.h", "sys/epoll.h", "sys/ioctl.h",
    "netdb.h",       "unistd.h",      "fcntl.h",      "poll.h",      "spawn.h",
    "dirent.h",      "signal.h",      "csignal",      "pthread.h",   "dlfcn.h",
    "sys/eventfd.h", "sys/timerfd.h", "sys/time.h"};
const std::string_view kOsHeaderFolders[] = {"netinet/", "arpa/"};

// True for an #include of one of those headers, in either form (a quoted
// name that no file of the program has reaches the system's header too).
bool IncludesOsHeader(std::string_view line) {
  const auto directive = IncludeOf(line);
  if (!directive) return false;
  const std::string_view name = directive->path;
  if (kOsHeaders.count(name) != 0) return true;
  for (std::string_view folder : kOsHeaderFolders) {
    if (name.substr(0, folder.size()) == folder) return true;
  }
  return false;
}

// The names of the standard library that reach the machine past platform/:
// its clocks and sleeps, which a test's clock (platform::GetClock) must
// reach; its threads, which platform/thread.h starts with their stack sizes
// and names; the opening, renaming and walking of files and folders, which
// go through platform's file layer (close-on-exec, the path mapping, the
// descriptor reserve); and the starting of processes (platform/process.h).
// Left to every layer: the duration types of <chrono>, the conversions of
// <ctime> (localtime_r of a given time, strftime_l), the stream calls of
// <cstdio> on a FILE that platform opened, and the calling thread's
// identity (kLeftToEveryLayer).
struct OsCall {
  std::string_view name;
  // The name counts inside a longer one too ("fstream" in
  // "std::basic_ofstream", "filesystem" in "<filesystem>").
  bool inside_names = false;
};
const OsCall kOsCalls[] = {{"steady_clock"},
                           {"system_clock"},
                           {"high_resolution_clock"},
                           {"utc_clock"},
                           {"file_clock"},
                           {"this_thread::sleep_for"},
                           {"this_thread::sleep_until"},
                           {"std::time("},
                           {"::time("},
                           {"time(nullptr)"},
                           {"time(NULL)"},
                           {"std::clock("},
                           {"clock_gettime"},
                           {"gettimeofday"},
                           {"timespec_get"},
                           {"std::thread"},
                           {"std::jthread"},
                           {"std::async"},
                           {"pthread_create"},
                           {"fstream", true},
                           {"filebuf", true},
                           {"filesystem", true},
                           {"fopen"},
                           {"freopen"},
                           {"fdopen"},
                           {"tmpfile"},
                           {"tmpnam"},
                           {"std::rename"},
                           {"::rename("},
                           {"system("},
                           {"popen"},
                           {"execv", true},
                           {"execl", true},
                           {"fork("}};

// Forms of those names that stay with every layer: a thread's identity and
// giving up the processor.
const std::string_view kLeftToEveryLayer[] = {"std::thread::id", "this_thread::get_id",
                                              "this_thread::yield"};

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The code of a line: its "//" comment and the insides of its string and
// character literals left out.
std::string CodeOf(std::string_view line) {
  std::string code;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
        code += c;
      }
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
    if (c == '"' || c == '\'') quote = c;
    code += c;
  }
  return code;
}

// True for a line that makes one of those calls: the name stands alone (no
// name bytes glued to either end, unless it counts inside names) and is no
// member of an object ("x.system(").
bool MakesOsCall(std::string_view line) {
  std::string code = CodeOf(line);
  for (std::string_view left : kLeftToEveryLayer) {
    for (size_t at = code.find(left); at != std::string::npos; at = code.find(left, at)) {
      code.replace(at, left.size(), left.size(), ' ');
    }
  }
  for (const OsCall& call : kOsCalls) {
    const std::string_view name = call.name;
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      const size_t end = at + name.size();
      const bool glued_before = at > 0 && IsNameByte(name.front()) && IsNameByte(code[at - 1]);
      const bool glued_after =
          end < code.size() && IsNameByte(name.back()) && IsNameByte(code[end]);
      const bool member =
          (at > 0 && code[at - 1] == '.') || (at > 1 && code.compare(at - 2, 2, "->") == 0);
      if (call.inside_names || (!glued_before && !glued_after && !member)) return true;
    }
  }
  return false;
}

// "path:line: text" of every line of the C++ files under folder that
// holds(line) is true for.
std::vector<std::string> LinesUnder(const fs::path& folder, bool (*holds)(std::string_view)) {
  std::vector<std::string> found;
  if (!fs::is_directory(folder)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() ||
        (ext != ".cc" && ext != ".h" && ext != ".inc" && ext != ".def")) {
      continue;
    }
    bool stand_in = false;
    for (const char* s : kStandInFolders) {
      stand_in |= entry.path().string().find(std::string("/") + s + "/") != std::string::npos;
    }
    if (stand_in) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (holds(line)) {
        found.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
      }
    }
  }
  return found;
}

TEST(OsHeaders, PatternKnowsTheHeadersAndNothingElse) {
  for (const char* line :
       {"#include <sys/socket.h>", "#include <netinet/in.h>", "  #  include <unistd.h>",
        "#include <csignal>", "#include <poll.h>", "#include <arpa/inet.h>",
        "#include \"unistd.h\"", "#include \"sys/socket.h\""}) {
    EXPECT_TRUE(IncludesOsHeader(line)) << line;
  }
  for (const char* line : {"#include <string>", "#include <sys/types.h>", "// <unistd.h>",
                           "#include \"platform/socket.h\"", "#include <cstdio>"}) {
    EXPECT_FALSE(IncludesOsHeader(line)) << line;
  }
}

TEST(OsHeaders, PatternKnowsTheCallsAndNothingElse) {
  for (const char* line : {"  const auto t = std::chrono::steady_clock::now();",
                           "std::time_t now = std::time(nullptr);",
                           "  FILE* f = std::fopen(name, \"ab\");",
                           "if (std::rename(a, b) != 0) {",
                           "std::this_thread::sleep_for(std::chrono::milliseconds(5));",
                           "x = time(NULL);",
                           "#include <sys/eventfd.h>",
                           "std::thread([this] { Run(); }).detach();",
                           "std::jthread worker(f);",
                           "auto done = std::async(std::launch::async, f);",
                           "std::ofstream out(path, std::ios::binary);",
                           "std::ifstream in(p);",
                           "std::basic_fstream<char> f;",
                           "#include <fstream>",
                           "std::filesystem::remove(path, ec);",
                           "namespace fs = std::filesystem;",
                           "#include <filesystem>",
                           "if (std::system(command) != 0) {",
                           "FILE* p = popen(command, \"r\");",
                           "execvp(argv[0], argv);"}) {
    EXPECT_TRUE(MakesOsCall(line) || IncludesOsHeader(line)) << line;
  }
  for (const char* line :
       {"constexpr std::chrono::milliseconds kWait{500};", "localtime_r(&when, &t);",
        "std::fwrite(p, 1, n, file_);", "// std::fopen would not map the path",
        "Log(\"fopen failed\");", "int TrimVocFile(std::string_view path, TrimRename rename) {",
        "platform::OpenFileAtHostPath(host, \"r+b\");", "uint32_t LoadTime(int t);",
        "#include <chrono>", "#include <ctime>",
        "  const platform::WallTime t = platform::GetClock().Now();",
        "const std::thread::id me = std::this_thread::get_id();",
        "while (log.use_count() > 1) std::this_thread::yield();", "#include <thread>",
        "platform::Thread thread_;", "ok = store.system(3);", "FileSystemView view;",
        "Log(\"std::ofstream\");", "std::remove_if(v.begin(), v.end(), f);"}) {
    EXPECT_FALSE(MakesOsCall(line) || IncludesOsHeader(line)) << line;
  }
}

TEST(OsHeaders, OnlyPlatformIncludesTheOs) {
  const fs::path source(VTTEL_SOURCE_DIR);
  ASSERT_TRUE(fs::is_directory(source / "platform"));
  for (const char* folder : kFoldersAbovePlatform) {
    for (const std::string& hit : LinesUnder(source / folder, IncludesOsHeader)) {
      ADD_FAILURE() << hit;
    }
  }
}

TEST(OsHeaders, OnlyPlatformReachesClocksThreadsFilesAndProcesses) {
  const fs::path source(VTTEL_SOURCE_DIR);
  ASSERT_TRUE(fs::is_directory(source / "platform"));
  for (const char* folder : kFoldersAbovePlatform) {
    for (const std::string& hit : LinesUnder(source / folder, MakesOsCall)) ADD_FAILURE() << hit;
  }
}

}  // namespace
}  // namespace platform
