#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_reaper.h"

#include "tests/test_support.h"

namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> words;
};

TEST(Process, SplitsCommandLinesByTheSystemsRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a\tb  ", {"prog", "a", "b"}},
      // The program word: quotes removed, backslashes kept as they are.
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      {"C:\\dir\\\"q\" a", {"C:\\dir\\q", "a"}},
      // Quoted arguments keep their blanks; quotes join with the word.
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\"", {"p", ""}},
      // Backslashes before a quote: 2n give n and a quote mark, 2n+1 give
      // n and a literal quote; before anything else they stay.
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\\\b \\\\", {"p", "a\\\\b", "\\\\"}},
      {"p \"a\\\\\"", {"p", "a\\"}},
      // Two quotes inside a quoted part give one.
      {"p \"a\"\"b\" c", {"p", "a\"b", "c"}},
      // An unclosed quote runs to the end.
      {"p \"a b", {"p", "a b"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.words) << c.line;
  }
}

TEST(Process, FindsProgramsAlongThePathAndWithoutTheExeEnding) {
  const std::optional<std::string> along_path = platform::FindProgram("sh");
  ASSERT_TRUE(along_path.has_value());
  EXPECT_TRUE(platform::FindProgram("sh.exe").has_value());
  EXPECT_TRUE(platform::FindProgram("SH.EXE") == std::nullopt) << "names keep their case";
  EXPECT_EQ(platform::FindProgram("no-such-program-here"), std::nullopt);
  EXPECT_EQ(platform::FindProgram(""), std::nullopt);
  // A name with a folder is taken at that path; the working folder comes
  // before PATH for a bare name.
  testing_support::TempDir dir;
  testing_support::ScopedChdir in(dir.path());
  testing_support::WriteFile("sh", "#!/bin/sh\n");
  EXPECT_EQ(platform::FindProgram("sh"), along_path)
      << "a file that is not executable is passed over";
  chmod("sh", 0755);
  EXPECT_EQ(platform::FindProgram("sh"), std::optional<std::string>("./sh"));
  EXPECT_EQ(platform::FindProgram(".\\sh.exe"), std::optional<std::string>("./sh"));
  EXPECT_EQ(platform::FindProgram("/usr/bin/sh.exe"), std::optional<std::string>("/usr/bin/sh"));
}

TEST(Process, TheProgramFolderIsVttelHomeOrTheProgramsOwn) {
  testing_support::TempDir dir;
  testing_support::ScopedChdir in(dir.path());
  testing_support::WriteFile("a-file", "");
  mkdir("home", 0755);
  const std::string own = platform::ExecutableFolder();
  ASSERT_FALSE(own.empty());
  struct Case {
    std::optional<std::string> home;
    std::string folder;
  };
  const Case cases[] = {
      {std::nullopt, own},
      {"", own},
      {dir.path() + "/home", dir.path() + "/home"},
      {"home", dir.path() + "/home"},  // relative to the working folder, made absolute
      {"no-such-folder", ""},
      {"a-file", ""},
  };
  for (const Case& c : cases) {
    testing_support::ScopedEnv home("VTTEL_HOME", c.home);
    EXPECT_EQ(platform::ProgramFolder("ignored"), c.folder) << c.home.value_or("(unset)");
  }
}

}  // namespace

namespace {

// Whether a process of this test's children is a zombie.
bool AZombieChild() {
  std::error_code ec;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::optional<std::string> stat =
        testing_support::ReadFile((entry.path() / "stat").string());
    if (!stat) continue;
    const size_t close = stat->rfind(')');
    if (close == std::string::npos || close + 4 > stat->size()) continue;
    // "pid (name) S ppid ...": the state, then the parent.
    std::istringstream rest(stat->substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (state == "Z" && ppid == self) return true;
  }
  return false;
}

// Programs let go while they run, and programs waited for, killed or let go
// after they ended: every one is reaped, none is left a zombie.
TEST(Process, ChildrenLetGoAreReapedWhenTheyEnd) {
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<platform::ChildProcess> child =
        platform::ChildProcess::Start(i % 2 == 0 ? "/bin/sleep 0.2" : "/bin/true");
    ASSERT_NE(child, nullptr);
    if (i % 4 == 1) {
      int code = -1;
      EXPECT_EQ(child->Wait(10000, nullptr, &code), platform::ChildProcess::WaitEnd::kEnded);
    } else if (i % 4 == 2) {
      child->Kill();
    }
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((platform::ChildrenHandedOver() != 0 || AZombieChild()) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(platform::ChildrenHandedOver(), 0u);
  EXPECT_FALSE(AZombieChild());
}

}  // namespace
