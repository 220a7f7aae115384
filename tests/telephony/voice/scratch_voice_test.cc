// The scratch file of a voice from memory: where it lies, how it is named
// after its process and the voice's form, that it goes with its object or
// at the program's end, which files of other processes the first one in a
// folder removes, and what a play from memory gives when there is no
// private runtime folder to write it in.
#include "telephony/voice/scratch_voice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime_dir.h"
#include "telephony/call/vt_call.h"
#include "tests/test_support.h"

namespace telephony {
namespace {

using testing_support::FolderNames;
using testing_support::ReadFile;

constexpr int32_t kLine = 7;

struct NameCase {
  std::string bytes;
  std::string extension;
};

TEST(ScratchVoice, LiesInTheRuntimeFolderNamedAfterItsFormUntilItGoes) {
  testing_support::TempDir runtime;
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  const std::string folder = runtime.path() + "/vttel/";
  const std::vector<NameCase> cases = {
      {"RIFF....WAVEfmt ", ".WAV"},
      {std::string(300, '\xD5'), ".ALW"},
      {"riff in lower case is no header", ".ALW"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.extension + " " + c.bytes.substr(0, 8));
    std::string host;
    {
      const ScratchVoice voice(kLine, c.bytes);
      ASSERT_TRUE(voice.written());
      host = voice.host();
      const std::string prefix = folder + "memvoc-" + std::to_string(getpid()) + "-L7-";
      EXPECT_EQ(host.rfind(prefix, 0), 0u) << host;
      EXPECT_TRUE(host.ends_with(c.extension)) << host;
      EXPECT_EQ(voice.scriptPath(), host);
      EXPECT_EQ(ReadFile(host), c.bytes);
    }
    EXPECT_FALSE(testing_support::FileExists(host));
  }
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
}

TEST(ScratchVoice, RemoveAllLiveTakesTheFilesOfPlaysStillGoing) {
  testing_support::TempDir runtime;
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  const ScratchVoice voice(kLine, "RIFF");
  ASSERT_TRUE(voice.written());
  ScratchVoice::RemoveAllLive();
  EXPECT_FALSE(testing_support::FileExists(voice.host()));
}

// No process has this id: ids stay below the kernel's largest pid_max.
constexpr int64_t kNoSuchProcess = 4194304;

struct StaleCase {
  std::string name;
  int age_hours;  // of the file's modification time
  bool stays;
};

TEST(ScratchVoice, TheFirstInAFolderRemovesTheFilesNoRunningProcessPlays) {
  testing_support::TempDir runtime;
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  const std::string folder = platform::RuntimeDir() + "/";
  const std::string dead = std::to_string(kNoSuchProcess);
  const std::string live = std::to_string(getpid());
  const std::vector<StaleCase> cases = {
      {"memvoc-" + dead + "-L0-12.ALW", 0, false},
      {"memvoc-" + dead + "-L3-12.WAV.tmp", 0, false},  // half written
      {"memvoc-" + live + "-L0-12.ALW", 100, true},
      {"memvoc-1-L0-12.ALW", 100, true},  // process 1 always runs
      {"memvoc-L0-12.ALW", 25, false},    // no process id: old enough
      {"memvoc-L0-13.ALW", 23, true},     // no process id: may still play
      {"MEMVOC-" + dead + "-L0-12.ALW", 0, true},
      {"memvoc-" + dead + ".ALW", 0, true},
      {"memvoc--5-L0-12.ALW", 0, true},
      {"voice-" + dead + "-L0-12.ALW", 0, true},
  };
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const StaleCase& c : cases) {
    testing_support::WriteFile(folder + c.name, "x");
    std::filesystem::last_write_time(folder + c.name, now - std::chrono::hours(c.age_hours));
  }
  std::string host;
  {
    const ScratchVoice voice(kLine, "RIFF");
    ASSERT_TRUE(voice.written());
    host = voice.host();
  }
  std::vector<std::string> left = FolderNames(folder);
  for (const StaleCase& c : cases) {
    EXPECT_EQ(std::count(left.begin(), left.end(), c.name), c.stays ? 1 : 0) << c.name;
  }
  // Later files of the process leave the others alone.
  testing_support::WriteFile(folder + cases[0].name, "x");
  const ScratchVoice again(kLine, "RIFF");
  EXPECT_TRUE(testing_support::FileExists(folder + cases[0].name));
}

// A call whose log lines the test reads.
class LoggedCall : public TagVtCall {
 public:
  void ErrorLog(std::string_view text) override { errors.emplace_back(text); }
  std::vector<std::string> errors;
};

TEST(ScratchVoice, WithoutARuntimeFolderAPlayFromMemoryFailsAndSaysWhy) {
  testing_support::TempDir base;
  // XDG_RUNTIME_DIR must exist: a missing one gives no runtime folder.
  testing_support::ScopedEnv env("XDG_RUNTIME_DIR", base.File("missing"));
  EXPECT_FALSE(ScratchVoice(kLine, "RIFF").written());
  LoggedCall call;
  EXPECT_EQ(call.PlayMemVoc("\x55\xD5", 0, 2, 0, 1), -1);
  EXPECT_EQ(call.errors, std::vector<std::string>{"PlayMemVoc: no private runtime folder"});
}

}  // namespace
}  // namespace telephony
