// Child processes through the platform's process layer, with real programs.
#include "platform/pipe_process.h"

#include "platform/memory_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace platform {
namespace {

// The 300000-byte input is more than a pipe holds in either direction, so this passes only if
// RunProcess feeds stdin and drains stdout together; otherwise cat and the parent would each block
// on a full pipe.
TEST(ProcessTest, FeedsInputAndCollectsOutput) {
  const std::string big(300000, 'x');  // more than a pipe holds both ways
  std::string out;
  ProcessResult r = RunProcess({"cat"}, big, &out);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(out, big);

  // A null output pointer is accepted, and the shell's exit code 3 still comes back as
  // exit_status.
  r = RunProcess({"sh", "-c", "exit 3"}, "", nullptr);
  EXPECT_EQ(r.exit_status, 3);
}

TEST(ProcessTest, ChildrenSeeOnlyTheStandardDescriptors) {
  std::string out;
  // The shell's own descriptors, listed by a child of it.
  const ProcessResult r = RunProcess({"sh", "-c", "ls /proc/$$/fd"}, "", &out);
  EXPECT_EQ(r.exit_status, 0);
  // Exactly 0, 1 and 2 means none of the test process's other descriptors reached the shell.
  EXPECT_EQ(out, "0\n1\n2\n");
}

TEST(ProcessTest, MissingProgramsDoNotStart) {
  // A name found nowhere on PATH and an absolute path that does not exist both give started false,
  // not an exit status.
  const ProcessResult r = RunProcess({"no-such-program-vttel"}, "", nullptr);
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(RunProcess({"/nonexistent/prog"}, "", nullptr).started);
  EXPECT_EQ(FindProgramOnPath("no-such-program-vttel"), "");
}

TEST(ProcessTest, AStopKillsAndReapsTheChild) {
  std::atomic<int> asked{0};
  const auto start = std::chrono::steady_clock::now();
  // The stop callback returns true on its second call. Ending well under five seconds, against
  // sleep's 30, shows the child was killed rather than waited out, and a stopped run reports -1.
  const ProcessResult r = RunProcess({"sleep", "30"}, "", nullptr, [&] { return ++asked >= 2; });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.exit_status, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ProcessTest, OutputIntoMemoryHoldsAllTheChildWrote) {
  const std::string big(300000, 'y');
  MemoryFile out;
  ProcessResult r = RunProcessIntoMemory({"cat"}, big, &out);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(out.bytes(), big);
  // Only the standard descriptors reach the child here too.
  r = RunProcessIntoMemory({"sh", "-c", "ls /proc/$$/fd; exit 4"}, "", &out);
  EXPECT_EQ(r.exit_status, 4);
  EXPECT_EQ(out.bytes(), "0\n1\n2\n");
  // The same MemoryFile serves every run, so expecting it empty after true shows each run replaces
  // what the earlier run left.
  r = RunProcessIntoMemory({"true"}, "", &out);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(out.bytes(), "");
  EXPECT_FALSE(RunProcessIntoMemory({"no-such-program-vttel"}, "", &out).started);
  std::atomic<int> asked{0};
  r = RunProcessIntoMemory({"sleep", "30"}, "", &out, [&] { return ++asked >= 2; });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.exit_status, -1);
}

}  // namespace
}  // namespace platform
