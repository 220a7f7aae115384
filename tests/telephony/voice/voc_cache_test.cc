// The voice caches (TagMemVocs) on real files: files kept byte for byte,
// the first copy of a path kept, and buffers that outlive an unload or a
// clear.
#include "telephony/voice/voc_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "frame/log.h"
#include "frame/log_writer.h"
#include "tests/test_support.h"

namespace telephony {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedChdir;
using testing_support::TempDir;
using testing_support::WriteFile;

// Bytes of every value, zero and bytes >= 0x80 included.
std::string VoiceBytes(size_t n) {
  // A linear congruential step from a fixed seed gives the same bytes on every call, so a test can
  // build its expected contents again by calling this with the same n.
  std::string bytes(n, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Only the top 8 bits of the 32-bit state are kept, because in this kind of generator they
    // vary more than the low bits do.
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Both calls must give the same address: the global cache is one shared instance.
TEST(VocCacheGlobalTest, OneProcessWideInstance) {
  EXPECT_EQ(&GlobalVocCache(), &GlobalVocCache());
}

// Each test gets its own empty cache and temporary folder, separate from the global cache.
class VocCacheTest : public ::testing::Test {
 protected:
  TempDir dir_;
  TagMemVocs vocs_;
};

TEST_F(VocCacheTest, LoadsTheWholeFileByteForByte) {
  // Around the chunk size, and a last chunk shorter than the others.
  const size_t sizes[] = {1, kVocReadChunk - 1, kVocReadChunk, kVocReadChunk + 1, 5000};
  for (size_t n : sizes) {
    SCOPED_TRACE(n);
    std::string bytes = VoiceBytes(n);
    std::string path = dir_.Write("v" + std::to_string(n) + ".wav", bytes);
    EXPECT_EQ(vocs_.LoadVocFile(path, 0), static_cast<int32_t>(n));
    auto file = vocs_.Find(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, static_cast<int32_t>(n));
    EXPECT_EQ(file->data, bytes);
    EXPECT_EQ(file->flag, 0);
  }
  EXPECT_EQ(vocs_.Count(), std::size(sizes));
  // Rewriting v1.wav with "x" gives its path, and the global cache must not know that path: loads
  // into vocs_ never reach it.
  EXPECT_EQ(GlobalVocCache().Find(dir_.Write("v1.wav", "x")), nullptr);  // caches are separate
}

TEST_F(VocCacheTest, SecondLoadOfAPathKeepsTheFirstCopy) {
  std::string path = dir_.Write("hello.wav", VoiceBytes(5000));
  ASSERT_EQ(vocs_.LoadVocFile(path), 5000);
  auto first = vocs_.Find(path);
  WriteFile(path, "changed");
  // Loading a path already held returns kVocNotLoaded without reading the changed file, and the
  // first buffer stays stored under that path.
  EXPECT_EQ(vocs_.LoadVocFile(path), kVocNotLoaded);
  EXPECT_EQ(vocs_.Find(path), first);
  EXPECT_EQ(first->data, VoiceBytes(5000));
}

TEST_F(VocCacheTest, UnloadAndClearFreeFilesButNotTheirHolders) {
  std::string a = dir_.Write("a.wav", "aaaa");
  std::string b = dir_.Write("b.wav", "bbbbbb");
  std::string c = dir_.Write("c.wav", "cc");
  for (const std::string& p : {a, b, c}) ASSERT_GT(vocs_.LoadVocFile(p), 0);
  // These holders keep their buffers alive after the cache drops them, as a line still playing a
  // prompt would.
  auto playing_a = vocs_.Find(a);
  auto playing_b = vocs_.Find(b);

  EXPECT_TRUE(vocs_.UnloadVocFile(a));
  EXPECT_EQ(vocs_.Find(a), nullptr);
  // Unloading a path that is no longer held returns false.
  EXPECT_FALSE(vocs_.UnloadVocFile(a));
  EXPECT_EQ(vocs_.Count(), 2u);
  EXPECT_EQ(playing_a->data, "aaaa");

  // kUnloadAllPath does not name a file: it empties the whole cache.
  EXPECT_TRUE(vocs_.UnloadVocFile(kUnloadAllPath));
  EXPECT_EQ(vocs_.Count(), 0u);
  EXPECT_EQ(playing_b->data, "bbbbbb");
  EXPECT_EQ(vocs_.LoadVocFile(a), 4);  // unloaded paths load again

  // Clear also drops the file that was loaded again after the unload-all.
  vocs_.Clear();
  EXPECT_EQ(vocs_.Find(a), nullptr);
  EXPECT_EQ(vocs_.Count(), 0u);
}

TEST_F(VocCacheTest, PathsThatCannotBeLoaded) {
  // Makes a folder with a .wav name, so that a path exists but is not a file.
  ASSERT_EQ(mkdir(dir_.File("folder.wav").c_str(), 0755), 0);
  dir_.Write("empty.wav", "");
  struct Case {
    std::string_view path;
    int32_t result;
  };
  const std::string missing = dir_.File("missing.wav");
  const std::string folder = dir_.File("folder.wav");
  const std::string empty = dir_.File("empty.wav");
  // A null view and an empty one both give kVocNoPath. A missing file, a folder and a zero-byte
  // file all give kVocNotLoaded, and none of them is added to the cache.
  const Case cases[] = {
      {std::string_view(), kVocNoPath}, {"", kVocNoPath},       {missing, kVocNotLoaded},
      {folder, kVocNotLoaded},          {empty, kVocNotLoaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(vocs_.LoadVocFile(c.path), c.result);
    EXPECT_EQ(vocs_.Find(c.path), nullptr);
  }
  EXPECT_EQ(vocs_.Count(), 0u);
}

TEST_F(VocCacheTest, FileThatCannotBeOpenedIsLogged) {
  // The log file and the relative paths below resolve inside the temporary folder.
  ScopedChdir here(dir_.path());
  dir_.Write("empty.wav", "");
  // The log must be open before the loads so their lines are written, and it is closed before the
  // file is read back.
  frame::OpenProcessLog(std::make_unique<frame::TagWriteLog>("msg_log.txt", 0, true, true));
  EXPECT_EQ(vocs_.LoadVocFile("voc\\nosuch.wav"), kVocNotLoaded);
  EXPECT_EQ(vocs_.LoadVocFile("empty.wav"), kVocNotLoaded);  // opened: no error line
  frame::CloseProcessLog();
  std::string log = ReadFile("msg_log.txt").value_or("");
  EXPECT_NE(log.find("[ LoadVocFile() error : voc\\nosuch.wav]"), std::string::npos) << log;
  EXPECT_EQ(log.find("LoadVocFile() error : empty.wav"), std::string::npos) << log;
}

}  // namespace
}  // namespace telephony
