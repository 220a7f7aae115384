// The external libraries of lines in one process: the slots of a line, the
// process's one copy of a library (seen in /proc/self/maps), bindings, and
// two lines calling one library at the same time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/log.h"
#include "platform/library_trial.h"
#include "platform/shared_library.h"
#include "services/extcall/dll_libraries.h"
#include "services/extcall/dll_store.h"
#include "tests/services/child_processes.h"
#include "tests/services/extcall/extcall_lines.h"
#include "tests/test_support.h"

namespace services_test {
namespace {

using services::GlobalDlls;
using services::TagVtDll;

// The distinct places the test library is mapped at in this process (one
// per load of the file): a library is loaded from a private copy of its
// file, a memory file named after it.
size_t LoadsOfTestLibrary() {
  std::ifstream maps("/proc/self/maps");
  const std::string path = " /memfd:" + TestLibraryPath() + " (deleted)";
  std::set<std::string> starts;
  for (std::string line; std::getline(maps, line);) {
    // "start-end perms offset dev inode path": the mapping at offset 0.
    if (line.size() > path.size() && line.ends_with(path) &&
        line.find(" 00000000 ") != std::string::npos) {
      starts.insert(line.substr(0, line.find('-')));
    }
  }
  return starts.size();
}

class ExtcallStoreTest : public ExtcallLines {};

TEST_F(ExtcallStoreTest, OneFileTwiceOnALineIsOneSlotThatOneFreeGivesBack) {
  TagVtDll line;
  const int32_t slot = line.Load(kTestLibName);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(line.Load(kTestLibName), slot);
  EXPECT_EQ(LoadsOfTestLibrary(), 1u);
  line.Free(slot);
  EXPECT_EQ(line.FindLoaded(kTestLibName), -1);
  EXPECT_EQ(LoadsOfTestLibrary(), 0u);
  // Numbers outside the slots and empty slots are ignored.
  line.Free(-1);
  line.Free(50);
  line.Free(slot);
}

TEST_F(ExtcallStoreTest, OneFileOnTwoLinesIsMappedOnceUntilBothFreeIt) {
  const size_t libraries = GlobalDlls().size();
  TagVtDll first, second;
  ASSERT_EQ(first.Load(kTestLibName), 0);
  ASSERT_EQ(second.Load(kTestLibName), 0);
  EXPECT_EQ(GlobalDlls().size(), libraries + 1);
  EXPECT_EQ(LoadsOfTestLibrary(), 1u);
  first.FreeAll();
  EXPECT_EQ(LoadsOfTestLibrary(), 1u);
  second.Free(0);
  EXPECT_EQ(LoadsOfTestLibrary(), 0u);
  EXPECT_EQ(GlobalDlls().size(), libraries);
}

TEST_F(ExtcallStoreTest, AFiftyFirstLibraryFindsNoSlot) {
  const size_t libraries = GlobalDlls().size();
  TagVtDll line;
  for (int i = 0; i <= TagVtDll::kSlots; ++i) {
    const std::string link = "lib" + std::to_string(i) + ".so";
    std::filesystem::create_symlink(TestLibraryPath(), dir_.File(link));
    EXPECT_EQ(line.Load(link), i < TagVtDll::kSlots ? i : TagVtDll::kNoSlot) << link;
  }
  EXPECT_EQ(GlobalDlls().size(), libraries + TagVtDll::kSlots);
  line.FreeAll();
  EXPECT_EQ(GlobalDlls().size(), libraries);
  EXPECT_EQ(LoadsOfTestLibrary(), 0u);
}

TEST_F(ExtcallStoreTest, AFileThatDoesNotLoadKeepsNothing) {
  testing_support::WriteFile(dir_.File("text.dll"), "not a library\n");
  const size_t libraries = GlobalDlls().size();
  TagVtDll line;
  for (const char* file : {"text.dll", "missing.dll", "no/such/folder/x.so", ""}) {
    EXPECT_EQ(line.Load(file), TagVtDll::kLoadFailed) << file;
    EXPECT_EQ(line.FindLoaded(file), -1) << file;
  }
  EXPECT_EQ(GlobalDlls().size(), libraries);
}

// A library whose load-time code does not end is given up after the trial
// load's time, in that time, and nothing of its trial stays.
TEST_F(ExtcallStoreTest, ALibraryWhoseLoadDoesNotEndIsRefusedInTime) {
  platform::LibraryLoadError error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::OpenSharedLibrary(LoadFaultLibraryPath("sleep"), &error, 300), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(error.text, "its load-time code did not end within 300 ms");
  EXPECT_TRUE(error.loadTimeCode);
  for (const std::string& name : {OwnCommandName(), std::string(platform::kLibraryTrialProgram)}) {
    EXPECT_TRUE(ChildrenNamed(name).empty()) << name << ": the trial is killed and reaped";
  }
}

// The load-time code runs in the trial and in the process; loaded again
// (after the last free unloaded it) from the same file, only in the
// process; a file that changed is tried again.
TEST_F(ExtcallStoreTest, ALibraryIsTriedOnceWhileItsFileStaysTheSame) {
  const std::string file = dir_.File("libcount.so");
  std::filesystem::copy_file(LoadFaultLibraryPath("count"), file);
  auto runs = [&] {
    const std::string text = testing_support::ReadFile(dir_.File("loads.txt")).value_or("");
    return std::count(text.begin(), text.end(), '\n');
  };
  TagVtDll line;
  const std::pair<std::function<void()>, long> steps[] = {
      {[] {}, 2},
      {[] {}, 3},
      {[&] {
         std::filesystem::last_write_time(
             file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
       },
       5},
  };
  for (const auto& [before, expected] : steps) {
    before();
    ASSERT_EQ(line.Load("count.dll"), 0);
    line.FreeAll();
    EXPECT_EQ(runs(), expected);
  }
}

// The runs of the counting library's load-time code, by the program they
// ran in ("loads.txt" of the working folder, load_fault_library.cc).
long RunsIn(const std::string& dir, const std::string& program) {
  const std::string text = testing_support::ReadFile(dir + "/loads.txt").value_or("");
  long n = 0;
  for (size_t at = text.find(program + "\n"); at != std::string::npos;
       at = text.find(program + "\n", at + 1)) {
    if (at == 0 || text[at - 1] == '\n') ++n;
  }
  return n;
}

// Both files padded to the same size (bytes after an ELF file's end are
// never read), so that one can be written over the other keeping it.
void PadToSameSize(const std::string& a, const std::string& b) {
  const auto size = std::max(std::filesystem::file_size(a), std::filesystem::file_size(b));
  std::filesystem::resize_file(a, size);
  std::filesystem::resize_file(b, size);
}

// A library loaded and freed, then written over in place by one whose
// load-time code crashes, its size kept and its times put back as
// "touch -r" does: the next load tries the new bytes, which are refused;
// the process lives.
TEST_F(ExtcallStoreTest, AFileWrittenOverWithItsTimesPutBackIsTriedAgain) {
  const std::string file = dir_.File("libswap.so");
  const std::string crash = dir_.File("crash.bin");
  std::filesystem::copy_file(LoadFaultLibraryPath("count"), file);
  std::filesystem::copy_file(LoadFaultLibraryPath("null_write"), crash);
  PadToSameSize(file, crash);
  TagVtDll line;
  ASSERT_EQ(line.Load("swap.dll"), 0);
  line.FreeAll();
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  {
    std::ofstream out(file, std::ios::binary | std::ios::in);  // in place: the same inode
    out << testing_support::ReadFile(crash).value();
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(line.Load("swap.dll"), TagVtDll::kLoadFailed);
  EXPECT_EQ(RunsIn(dir_.path(), platform::kLibraryTrialProgram), 1) << "the first file's trial";
}

// A link switched between a library that loads and one whose load-time
// code crashes, all the while a line loads and frees it: each load is
// either the library that loads, tried, or refused; the process never
// loads what was not tried.
TEST_F(ExtcallStoreTest, ALinkSwitchedDuringLoadsNeverLoadsWhatWasNotTried) {
  const std::string good = dir_.File("good.so"), bad = dir_.File("bad.so");
  std::filesystem::copy_file(LoadFaultLibraryPath("count"), good);
  std::filesystem::copy_file(LoadFaultLibraryPath("null_write"), bad);
  const std::string link = dir_.File("libflip.so"), next = dir_.File("next.so");
  std::filesystem::create_symlink(good, link);
  std::atomic<bool> done{false};
  std::thread flipper([&] {
    for (bool to_bad = true; !done.load(); to_bad = !to_bad) {
      std::filesystem::create_symlink(to_bad ? bad : good, next);
      std::filesystem::rename(next, link);  // the link changes in one step
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  TagVtDll line;
  int loaded = 0;
  for (int i = 0; i < 40; ++i) {
    const int32_t slot = line.Load("flip.dll");
    EXPECT_TRUE(slot == 0 || slot == TagVtDll::kLoadFailed) << slot;
    if (slot == 0) ++loaded;
    line.FreeAll();
  }
  done = true;
  flipper.join();
  // Every load in the process followed a passed trial of the bytes it
  // loaded: a passed trial is made again only for another file.
  EXPECT_EQ(RunsIn(dir_.path(), OwnCommandName()), loaded);
  EXPECT_LE(RunsIn(dir_.path(), platform::kLibraryTrialProgram), loaded);
}

// Two lines loading and freeing one file over and over: one trial load,
// while the file stays the same.
TEST_F(ExtcallStoreTest, TwoLinesLoadingOneFileOverAndOverGetOneTrial) {
  std::filesystem::copy_file(LoadFaultLibraryPath("count"), dir_.File("libtwice.so"));
  auto loads = [] {
    TagVtDll line;
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(line.Load("twice.dll"), 0);
      line.FreeAll();
    }
  };
  std::thread first(loads), second(loads);
  first.join();
  second.join();
  EXPECT_EQ(RunsIn(dir_.path(), platform::kLibraryTrialProgram), 1);
  EXPECT_GE(RunsIn(dir_.path(), OwnCommandName()), 1);
}

// A library the loader keeps after its last close (one marked never to be
// unloaded), loaded and freed over and over: tried once, loaded once, from
// one copy.
TEST_F(ExtcallStoreTest, ALibraryNeverUnloadedIsLoadedOnceFromOneCopy) {
  std::filesystem::copy_file(LoadFaultLibraryPath("kept"), dir_.File("libkept.so"));
  TagVtDll line;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(line.Load("kept.dll"), 0);
    line.FreeAll();
  }
  EXPECT_EQ(RunsIn(dir_.path(), platform::kLibraryTrialProgram), 1);
  EXPECT_EQ(RunsIn(dir_.path(), OwnCommandName()), 1);
}

// The line's stop flag ends a trial load that has not ended: the trial
// program is killed and the load fails, with a log line.
TEST_F(ExtcallStoreTest, TheLinesStopEndsItsTrialLoad) {
  std::filesystem::copy_file(LoadFaultLibraryPath("sleep"), dir_.File("libslow.so"));
  services::TagGlobalDlls dlls(20000);
  std::atomic<uint8_t> stop{0};
  std::thread stopper([&] {
    // The trial has begun once the library's load-time code counted it.
    for (int i = 0; i < 1000 && RunsIn(dir_.path(), platform::kLibraryTrialProgram) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = 1;
  });
  TagVtDll line(dlls);
  frame::OpenProcessLog(
      std::make_unique<frame::TagWriteLog>(dir_.File("msg_log.txt"), 0, true, true));
  EXPECT_EQ(line.Load("slow.dll", &stop), TagVtDll::kLoadFailed);
  frame::CloseProcessLog();
  stopper.join();
  const std::string log = testing_support::ReadFile(dir_.File("msg_log.txt")).value_or("");
  EXPECT_NE(log.find("DllLoad('slow.dll'): its trial load was stopped"), std::string::npos) << log;
  EXPECT_TRUE(ChildrenNamed(platform::kLibraryTrialProgram).empty()) << "the trial is killed";
  EXPECT_EQ(dlls.size(), 0u);
}

TEST_F(ExtcallStoreTest, NamesAreFoundInTheProgramFolderThenTheWorkingFolder) {
  testing_support::TempDir program;
  std::filesystem::create_symlink(TestLibraryPath(), program.File("elsewhere.so"));
  testing_support::ScopedEnv home("VTTEL_HOME", program.path());
  TagVtDll line;
  EXPECT_GE(line.Load("elsewhere.so"), 0);                  // the program folder
  EXPECT_GE(line.Load("TestLib.DLL"), 0);                   // "libTestLib.so", case mapped
  EXPECT_GE(line.Load(dir_.path() + "/libtestlib.so"), 0);  // a path
  EXPECT_EQ(line.Load("libtestlib.so.missing"), TagVtDll::kLoadFailed);
  line.FreeAll();
}

TEST_F(ExtcallStoreTest, BindingsBelongToTheLibraryAndTheFirstStays) {
  TagVtDll first, second;
  ASSERT_EQ(first.Load(kTestLibName), 0);
  ASSERT_EQ(second.Load(kTestLibName), 0);
  EXPECT_EQ(first.BindFunc(0, "nothing", 4), 0);
  EXPECT_EQ(second.BindFunc(0, "nothing", 2), 0);  // bound already: no change
  int32_t count = -1;
  EXPECT_NE(second.FindFunc("nothing", &count), nullptr);
  EXPECT_EQ(count, 4);
  // Not exported: bound with a null entry, never found.
  EXPECT_EQ(first.BindFunc(0, "no_such_function", 1), 0);
  EXPECT_EQ(first.FindFunc("no_such_function", &count), nullptr);
  EXPECT_EQ(count, 0);
  // Slots that hold nothing bind nothing.
  EXPECT_EQ(first.BindFunc(1, "nothing", 4), -1);
  EXPECT_EQ(first.BindFunc(50, "nothing", 4), -1);
  // Declarations: the first count stays.
  EXPECT_EQ(first.DeclareName("f", 2), 0);
  EXPECT_EQ(first.DeclareName("f", 3), -1);
  EXPECT_EQ(first.FindDeclaredName("f", &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first.FindDeclaredName("g", &count), -1);
}

// A library built for the 32-bit standard call exports its functions only
// as "_<name>@8" (the placeholders the link gave them renamed so).
TEST_F(ExtcallStoreTest, TheDecoratedLibraryExportsOnlyDecoratedNames) {
  void* library = platform::OpenClientLibrary(VTTEL_DECORATED_LIB);
  ASSERT_NE(library, nullptr);
  for (const char* name : {"add_values", "WrnDbInit", "WrnDbOpen"}) {
    EXPECT_EQ(platform::FindLibrarySymbol(library, name), nullptr) << name;
    const std::string decorated = "_" + std::string(name) + "@8";
    EXPECT_NE(platform::FindLibrarySymbol(library, decorated.c_str()), nullptr) << decorated;
  }
  platform::CloseSharedLibrary(library);
}

// "DllFunction(" binds the plain name to the decorated one, and the call
// goes there.
TEST_F(ExtcallStoreTest, AFunctionExportedUnderItsDecoratedNameIsCalledByItsPlainName) {
  std::filesystem::create_symlink(VTTEL_DECORATED_LIB, dir_.File("libdecorated.so"));
  engine::TagTelBasic* script = AddLine(
      "h = 0\nr = 0\nDllLoad(\"decorated.dll\", h)\nDllFunction(h, \"add_values\", 2)\n"
      "r = add_values(40, 2)\nDllFree(h)\nreturn(0)\n");
  RunAll();
  EXPECT_EQ(IntOf(script, "r"), 42);
}

// Two lines in one process call a function that sleeps 200 ms at the same
// time: no lock serialises them. (The library is loaded before, so the
// time is the calls', not its trial load's.)
TEST_F(ExtcallStoreTest, TwoLinesCallingAtOnceOverlap) {
  const std::string script =
      "h = 0\nr = 0\nDllLoad(\"testlib.dll\", h)\nDllFunction(h, \"sleep_200ms\", 0)\n"
      "r = sleep_200ms()\nDllFree(h)\nreturn(0)\n";
  engine::TagTelBasic* first = AddLine(script);
  engine::TagTelBasic* second = AddLine(script);
  auto loaded = std::make_unique<TagVtDll>();
  ASSERT_EQ(loaded->Load(kTestLibName), 0);
  const auto start = std::chrono::steady_clock::now();
  RunAll();
  const auto took = std::chrono::steady_clock::now() - start;
  loaded.reset();
  EXPECT_EQ(IntOf(first, "r"), 1);
  EXPECT_EQ(IntOf(second, "r"), 1);
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_LT(took, std::chrono::milliseconds(390));
  EXPECT_EQ(LoadsOfTestLibrary(), 0u);
}

}  // namespace
}  // namespace services_test
