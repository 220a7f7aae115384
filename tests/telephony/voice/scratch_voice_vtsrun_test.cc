// The scratch files of voices played from memory by the real vtsrun, seen
// from outside: a session-end signal during a play stops the line (its
// quit handler runs), vtsrun ends by that signal and no scratch file
// stays; and the first play of a new vtsrun removes the scratch files of
// processes that no longer run, not those of running ones.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
// A voice that plays to its end within the test (2 s).
constexpr size_t kShortVoiceBytes = 8000 * 2;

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

// The session-end signals at their default action while the test runs: a
// program inherits an ignored signal (a test run in the background, or
// under nohup), and vtsrun keeps it ignored.
class DefaultSessionEndSignals {
 public:
  DefaultSessionEndSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) saved_[i] = signal(kSignals[i], SIG_DFL);
  }
  ~DefaultSessionEndSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) signal(kSignals[i], saved_[i]);
  }
  DefaultSessionEndSignals(const DefaultSessionEndSignals&) = delete;
  DefaultSessionEndSignals& operator=(const DefaultSessionEndSignals&) = delete;

  static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

 private:
  std::array<sighandler_t, 3> saved_{};
};

class ScratchVoiceVtsrunTest : public ::testing::Test {
 protected:
  ScratchVoiceVtsrunTest() {
    WriteFile(dir_.File("long.alw"), std::string(kLongVoiceBytes, '\x55'));
    WriteFile(dir_.File("s.vts"), kLongPlayScript);
  }

  bool StartVtsrun(SpawnedProgram* p, const std::string& script = "s.vts") {
    testing_support::ScopedChdir cd(dir_.path());
    return p->Start(std::string(VTTEL_TOOLS_DIR) + "/vtsrun", {script});
  }

  DefaultSessionEndSignals signals_;
  TempDir dir_;
};

TEST_F(ScratchVoiceVtsrunTest, ASessionEndSignalDuringAPlayLeavesNoScratchFile) {
  for (int sig : DefaultSessionEndSignals::kSignals) {
    SCOPED_TRACE(strsignal(sig));
    TempDir runtime;  // each signal's own
    ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
    SpawnedProgram p;
    ASSERT_TRUE(StartVtsrun(&p));
    ASSERT_TRUE(WaitFor([&] { return !ScratchFiles(runtime).empty(); }, kWaitMs))
        << p.stderr_text();
    p.Kill(sig);
    EXPECT_EQ(p.Wait(kWaitMs), 128 + sig) << p.stderr_text();
    EXPECT_EQ(p.stdout_text(), "0 : quit\n");
    EXPECT_EQ(ScratchFiles(runtime), std::vector<std::string>{});
  }
}

// Started under nohup, vtsrun plays on through the hang-up.
TEST_F(ScratchVoiceVtsrunTest, AnIgnoredHangUpStaysIgnored) {
  TempDir runtime;
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
  WriteFile(dir_.File("short.alw"), std::string(kShortVoiceBytes, '\x55'));
  WriteFile(dir_.File("short.vts"),
            "SetPrintTo(\"\")\nLoadVocFile(\"short.alw\", 0)\nr = Play(\"short.alw\")\n"
            "Print(r)\nreturn(0)\nOnSysQuit()\nPrint(\"quit\")\nreturn(0)\n");
  SpawnedProgram p;
  {
    const sighandler_t saved = signal(SIGHUP, SIG_IGN);
    ASSERT_TRUE(StartVtsrun(&p, "short.vts"));
    signal(SIGHUP, saved);
  }
  ASSERT_TRUE(WaitFor([&] { return !ScratchFiles(runtime).empty(); }, kWaitMs));
  p.Kill(SIGHUP);
  EXPECT_EQ(p.Wait(kWaitMs), 0) << p.stderr_text();
  EXPECT_EQ(p.stdout_text(), "0 : 0\n");
  EXPECT_EQ(ScratchFiles(runtime), std::vector<std::string>{});
}

TEST_F(ScratchVoiceVtsrunTest, ANewProcessRemovesTheScratchFilesOfEndedOnes) {
  TempDir runtime;
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
  // The folder holds the file of a vtsrun killed during its play, and one
  // of a running process (this test's).
  SpawnedProgram first;
  ASSERT_TRUE(StartVtsrun(&first));
  ASSERT_TRUE(WaitFor([&] { return !ScratchFiles(runtime).empty(); }, kWaitMs));
  first.Kill(SIGKILL);
  first.Wait(kWaitMs);
  const std::vector<std::string> killed = ScratchFiles(runtime);
  ASSERT_EQ(killed.size(), 1u);
  const std::string live = "memvoc-" + std::to_string(getpid()) + "-L0-7.ALW";
  WriteFile(runtime.path() + "/vttel/" + live, "x");

  SpawnedProgram second;
  ASSERT_TRUE(StartVtsrun(&second));
  // The second's own file is written once the others are dealt with.
  std::vector<std::string> files;
  ASSERT_TRUE(WaitFor(
      [&] {
        files = ScratchFiles(runtime);
        return std::count_if(files.begin(), files.end(), [&](const std::string& name) {
                 return name != killed[0] && name != live;
               }) > 0;
      },
      kWaitMs));
  EXPECT_EQ(std::count(files.begin(), files.end(), killed[0]), 0);
  EXPECT_EQ(std::count(files.begin(), files.end(), live), 1);
  second.Kill(SIGTERM);
  EXPECT_EQ(second.Wait(kWaitMs), 128 + SIGTERM);
  EXPECT_EQ(ScratchFiles(runtime), std::vector<std::string>{live});
}

}  // namespace
}  // namespace telephony
