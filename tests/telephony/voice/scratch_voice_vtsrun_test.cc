// The scratch files of voices played from memory by the real vtsrun, seen
// from outside: a session-end signal during a play stops the line (its
// quit handler runs), vtsrun ends by that signal and no scratch file
// stays; and the first play of a new vtsrun removes the scratch files of
// processes that no longer run, not those of running ones.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/spawned_program.h"
#include "tests/test_support.h"
#include "tests/vtsrun_runner.h"

namespace telephony {
namespace {

using testing_support::FolderNames;
using testing_support::ScopedEnv;
using testing_support::SpawnedProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// A headerless A-law voice longer than any test waits (60 s), loaded and
// played from memory; the quit handler says that it ran.
constexpr size_t kLongVoiceBytes = 8000 * 60;
constexpr char kLongPlayScript[] =
    "SetPrintTo(\"\")\nLoadVocFile(\"long.alw\", 0)\nr = Play(\"long.alw\")\nreturn(0)\n"
    "OnSysQuit()\nPrint(\"quit\")\nreturn(0)\n";
constexpr int kWaitMs = 20000;

std::vector<std::string> ScratchFiles(const TempDir& runtime) {
  std::vector<std::string> names;
  for (std::string& name : FolderNames(runtime.path() + "/vttel")) {
    if (name.starts_with("memvoc")) names.push_back(std::move(name));
  }
  return names;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class ScratchVoiceVtsrunTest : public ::testing::Test {
 protected:
  ScratchVoiceVtsrunTest() {
    WriteFile(dir_.File("long.alw"), std::string(kLongVoiceBytes, '\x55'));
    WriteFile(dir_.File("s.vts"), kLongPlayScript);
  }

  bool StartVtsrun(SpawnedProgram* p) {
    testing_support::ScopedChdir cd(dir_.path());
    return p->Start(std::string(VTTEL_TOOLS_DIR) + "/vtsrun", {"s.vts"});
  }

  TempDir dir_, runtime_;
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path()};
};

TEST_F(ScratchVoiceVtsrunTest, ASessionEndSignalDuringAPlayLeavesNoScratchFile) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    SpawnedProgram p;
    ASSERT_TRUE(StartVtsrun(&p));
    ASSERT_TRUE(WaitFor([&] { return !ScratchFiles(runtime_).empty(); }, kWaitMs))
        << p.stderr_text();
    p.Kill(sig);
    EXPECT_EQ(p.Wait(kWaitMs), 128 + sig) << p.stderr_text();
    EXPECT_EQ(p.stdout_text(), "0 : quit\n");
    EXPECT_EQ(ScratchFiles(runtime_), std::vector<std::string>{});
  }
}

TEST_F(ScratchVoiceVtsrunTest, ANewProcessRemovesTheScratchFilesOfEndedOnes) {
  // The folder holds the file of a vtsrun killed during its play, and one
  // of a running process (this test's).
  SpawnedProgram first;
  ASSERT_TRUE(StartVtsrun(&first));
  ASSERT_TRUE(WaitFor([&] { return !ScratchFiles(runtime_).empty(); }, kWaitMs));
  first.Kill(SIGKILL);
  first.Wait(kWaitMs);
  const std::vector<std::string> killed = ScratchFiles(runtime_);
  ASSERT_EQ(killed.size(), 1u);
  const std::string live = "memvoc-" + std::to_string(getpid()) + "-L0-7.ALW";
  WriteFile(runtime_.path() + "/vttel/" + live, "x");

  SpawnedProgram second;
  ASSERT_TRUE(StartVtsrun(&second));
  // The second's own file is written once the others are dealt with.
  std::vector<std::string> files;
  ASSERT_TRUE(WaitFor(
      [&] {
        files = ScratchFiles(runtime_);
        return std::count_if(files.begin(), files.end(), [&](const std::string& name) {
                 return name != killed[0] && name != live;
               }) > 0;
      },
      kWaitMs));
  EXPECT_EQ(std::count(files.begin(), files.end(), killed[0]), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), live), 1);
  second.Kill(SIGTERM);
  EXPECT_EQ(second.Wait(kWaitMs), 128 + SIGTERM);
  EXPECT_EQ(ScratchFiles(runtime_), std::vector<std::string>{live});
}

}  // namespace
}  // namespace telephony
