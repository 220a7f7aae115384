// "PlayNumber(" and "PcPlayNumber(" built by the statement registry and run
// for a script whose call object records what it is asked to play: the
// pieces joined through the line's play file or from the voice caches, byte
// for byte by their WAV headers, and the readings that play nothing. Then
// one reading played on a real E1 line of the simulated board and heard at
// the far end.
#include "telephony/statements/number_statements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/keyword_table.h"
#include "engine/script/statement_registry.h"
#include "engine/script/tel_basic.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/host_path.h"
#include "telephony/call/voice_play.h"
#include "telephony/call/vt_call.h"
#include "telephony/voice/line_settings.h"
#include "telephony/voice/voc_cache.h"
#include "tests/platform/spawned_program.h"
#include "tests/telephony/tup_call_fixture.h"
#include "tests/test_support.h"

namespace telephony {
namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Name of the process log opened in the scratch folder; Log() reads it back so tests can search
// for the statements' messages.
constexpr const char* kLogName = "number_log.txt";
constexpr int32_t kLine = 4;
// Header size of Joined: "RIFF", its size, "WAVE" (12), the "fmt " tag and size (8), an 18-byte
// fmt body and the "data" tag and size (8): 12 + 8 + 18 + 8 = 46.
constexpr size_t kHeader46 = 46;

// Reads a little-endian 32-bit value, low byte first; at() throws if fewer than four bytes remain
// from at.
uint32_t Le32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    v |= static_cast<uint32_t>(static_cast<uint8_t>(s.at(at + i))) << (8 * i);
  }
  return v;
}

// Little-endian encoders for the WAV fields: Le32(8000) yields 0x40, 0x1F, 0, 0.
std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }

// Samples that tell the pieces apart.
std::string Samples(size_t count, int seed) {
  std::string s;
  // seed * 31 shifts the whole sequence, so pieces with different seeds differ from their first
  // byte: seed 1 gives 32, 39, 46, and so on.
  for (size_t i = 0; i < count; ++i) s.push_back(static_cast<char>(seed * 31 + i * 7 + 1));
  return s;
}

// An A-law WAV voice with a fmt chunk of fmt_size bytes (16, 18 or 20) and,
// when fact, a "fact" chunk before its data.
std::string AlawWav(const std::string& samples, uint32_t fmt_size = 18, bool fact = false) {
  // The standard WAV fmt fields: format tag 6 (A-law), 1 channel, 8000 samples per second, 8000
  // bytes per second, block align 1 and 8 bits per sample.
  std::string fmt = Le16(6) + Le16(1) + Le32(8000) + Le32(8000) + Le16(1) + Le16(8);
  // A size of 18 adds two zero bytes and 20 adds four, so pieces differ only in header layout
  // while their samples stay the same.
  fmt += std::string(fmt_size - 16, '\0');
  std::string body = "WAVEfmt " + Le32(fmt_size) + fmt;
  // The fact chunk holds the sample count, which equals the byte count for 8-bit mono data; the
  // joiner must skip it to find the data chunk.
  if (fact) body += "fact" + Le32(4) + Le32(static_cast<uint32_t>(samples.size()));
  body += "data" + Le32(static_cast<uint32_t>(samples.size())) + samples;
  // The RIFF size counts everything after its own field, so Joined(samples) has it equal to
  // samples.size() + 38.
  return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

// The 46-byte-header voice the pieces join into.
std::string Joined(const std::string& samples) { return AlawWav(samples); }

// A call object that records the plays it is asked for.
class RecordingCall : public TagVtCall {
 public:
  // bytes is read when Play is called, because the statement deletes the joined play file once the
  // play returns.
  struct FilePlay {
    std::string file;
    std::string bytes;  // the file as it was when played
    int32_t breakOnKey;
    int32_t onPc;
  };
  struct MemoryPlay {
    std::string bytes;
    int32_t breakOnKey;
  };

  // The script path uses backslashes, so it is turned into a host path before reading; a path that
  // cannot be turned into one records empty bytes. The result 1 is returned for every play.
  int32_t Play(std::string_view file, int32_t break_on_key, int32_t on_pc) override {
    const auto host = platform::ToHostPath(file);
    filePlays.push_back(
        {std::string(file), host ? ReadFile(*host).value_or("") : "", break_on_key, on_pc});
    return 1;
  }
  // Copies exactly length bytes from start, so the test sees the joined voice as the statement
  // built it in memory.
  int32_t PlayMemVoc(const char* buffer, int32_t start, int32_t length, int32_t,
                     int32_t break_on_key) override {
    memoryPlays.push_back({std::string(buffer + start, static_cast<size_t>(length)), break_on_key});
    return 0;
  }

  std::vector<FilePlay> filePlays;
  std::vector<MemoryPlay> memoryPlays;
};

// A script of line kLine in a scratch folder (the working directory), its
// Chinese voices in "voc\", English ones in "en\", the process log at
// level 1 in a file there.
class NumberStatementsTest : public ::testing::Test {
 protected:
  // The log is opened at level 1 before registration so every statement message reaches the file.
  // The empty script gives the statements a line settings object whose voice folder 0 is "voc\"
  // and folder 2 is "en\"; voiceDirIndex picks between them.
  NumberStatementsTest() : chdir_(dir_.path()) {
    saved_level_ = frame::GetSettings().log_level.load();
    frame::GetSettings().log_level = 1;
    frame::OpenProcessLog(std::make_unique<frame::TagWriteLog>(kLogName, 1 << 20, true, true));
    RegisterNumberStatements();
    WriteFile("empty.vts", "\n");
    call_.lineNo = kLine;
    script_ = std::make_unique<engine::TagTelBasic>("empty.vts", kLine, &call_, 0, nullptr);
    LineSettingsOf(*script_).voice.voiceDirs[0] = "voc\\";
    LineSettingsOf(*script_).voice.voiceDirs[2] = "en\\";
    std::filesystem::create_directory("voc");
    std::filesystem::create_directory("en");
  }
  ~NumberStatementsTest() override {
    // The process-wide cache outlives the fixture; clearing it keeps the piece loaded by
    // EveryPieceCachedPlaysFromMemory from turning later tests' file plays into memory plays.
    telephony::GlobalVocCache().Clear();
    script_.reset();
    frame::CloseProcessLog();
    frame::GetSettings().log_level = saved_level_;
  }

  std::string Log() {
    // Flushed first, or lines still buffered by the log writer would be missing from the file.
    frame::FlushProcessLog();
    return ReadFile(kLogName).value_or("");
  }

  // Runs keyword on the number (a string value) and the mode.
  int32_t Run(const char* keyword, const std::string& number, int32_t mode, bool pc_line = false) {
    engine::TagVar text;
    text.SetBytes(number.data(), number.size());
    engine::TagVar m;
    m.SetInt(mode);
    return Run(keyword, &text, &m, pc_line);
  }
  int32_t Run(const char* keyword, engine::TagVar* number, engine::TagVar* mode, bool pc_line) {
    engine::StatementBuild build;
    build.row = engine::Keywords().FindKeyword(keyword);
    build.args = {number, mode};
    build.script = script_.get();
    // The build is made as the compiler would make it; PcPlayNumber( always sets pcMode, and
    // pc_line sets it for PlayNumber(. A failed build returns INT32_MIN, which matches none of the
    // kNumber results.
    build.pcMode = pc_line || std::string(keyword) == "PcPlayNumber(";
    std::string error;
    std::unique_ptr<engine::TagOper> s(engine::Statements().Build(build, &error));
    EXPECT_NE(s, nullptr) << error;
    return s ? s->Execute() : INT32_MIN;
  }

  // Writes voice "voc/<name>.WAV" and returns its samples.
  std::string Voice(const std::string& name, size_t count, int seed, uint32_t fmt_size = 18,
                    bool fact = false) {
    const std::string samples = Samples(count, seed);
    WriteFile("voc/" + name + ".WAV", AlawWav(samples, fmt_size, fact));
    return samples;
  }

  // The voices of "105" (1 bai 0 5) in three header forms; their samples.
  std::string VoicesOf105() {
    // The pieces of "105" use fmt sizes 18, 16, 20 with fact and 18 with fact, so the joiner must
    // read each header; the samples total 300 + 410 + 120 + 257 = 1087 bytes.
    return Voice("1", 300, 1, 18) + Voice("bai", 410, 2, 16) + Voice("0", 120, 3, 20, true) +
           Voice("5", 257, 4, 18, true);
  }

  testing_support::TempDir dir_;
  testing_support::ScopedChdir chdir_;
  int32_t saved_level_ = 0;
  RecordingCall call_;
  std::unique_ptr<engine::TagTelBasic> script_;
};

TEST_F(NumberStatementsTest, PlayFileJoinsThePiecesByteForByte) {
  const std::string samples = VoicesOf105();
  EXPECT_EQ(Run("PlayNumber(", "105", 0), kNumberPlayed);
  ASSERT_EQ(call_.filePlays.size(), 1u);
  const RecordingCall::FilePlay& play = call_.filePlays[0];
  EXPECT_EQ(play.file, "voc\\t4.WAV");
  EXPECT_EQ(play.breakOnKey, 1);
  EXPECT_EQ(play.onPc, 0);
  // The file is one 46-byte header plus all 1087 samples, 1133 bytes, whatever header forms the
  // pieces had.
  ASSERT_EQ(play.bytes.size(), kHeader46 + samples.size());
  EXPECT_EQ(Le32At(play.bytes, 42), samples.size());  // the sum of the pieces' data sizes
  // 1087 + 38 = 1125, the header size less the 8 bytes of "RIFF" and its size field.
  EXPECT_EQ(Le32At(play.bytes, 4), samples.size() + 38);
  EXPECT_EQ(play.bytes, Joined(samples));
  EXPECT_TRUE(call_.memoryPlays.empty());
  EXPECT_FALSE(FileExists("voc/t4.WAV"));  // deleted after the play
}

TEST_F(NumberStatementsTest, PiecesMadeBySoxJoinByTheirHeaders) {
  // sox writes A-law WAV with a fmt chunk of 18 bytes and a fact chunk.
  std::string samples;
  for (const std::string name : {"shi", "2"}) {
    std::string err;
    // "333s" asks sox for 333 samples of tone, a different pitch per piece, so the two pieces
    // total the 666 bytes checked below.
    ASSERT_EQ(testing_support::RunProgram(
                  "/usr/bin/sox",
                  {"-r", "8000", "-n", "-r", "8000", "-c", "1", "-e", "a-law",
                   "voc/" + name + ".WAV", "synth", "333s", "sine", name == "2" ? "880" : "440"},
                  &err),
              0)
        << err;
    // Converting each WAV back to headerless A-law gives exactly the data bytes the joiner must
    // copy, whatever header sox wrote.
    ASSERT_EQ(testing_support::RunProgram("/usr/bin/sox",
                                          {"voc/" + name + ".WAV", "-t", "al", name + ".al"}, &err),
              0)
        << err;
    samples += ReadFile(name + ".al").value_or("");
  }
  ASSERT_EQ(samples.size(), 666u);
  EXPECT_EQ(Run("PlayNumber(", "12", 0), kNumberPlayed);
  ASSERT_EQ(call_.filePlays.size(), 1u);
  EXPECT_EQ(call_.filePlays[0].bytes, Joined(samples));

  // The same pieces joined from memory.
  call_.filePlays.clear();
  // Once both pieces are in the script's cache, the same reading is joined in memory and no play
  // file is used.
  ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile("voc\\shi.WAV"), 0);
  ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile("voc\\2.WAV"), 0);
  EXPECT_EQ(Run("PlayNumber(", "12", 0), kNumberPlayed);
  ASSERT_EQ(call_.memoryPlays.size(), 1u);
  EXPECT_EQ(call_.memoryPlays[0].bytes, Joined(samples));
  EXPECT_TRUE(call_.filePlays.empty());
}

TEST_F(NumberStatementsTest, EveryPieceCachedPlaysFromMemory) {
  const std::string samples = VoicesOf105();
  // The script's cache first, then the process-wide one.
  for (const char* name : {"voc\\1.WAV", "voc\\bai.WAV", "voc\\0.WAV"}) {
    // Three pieces sit in the script's cache and "5" only in the process-wide one; both caches are
    // searched, so all four pieces play from memory.
    ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile(name), 0);
  }
  ASSERT_GT(telephony::GlobalVocCache().LoadVocFile("voc\\5.WAV"), 0);
  // breakOnKey is set to 0 to show that the memory play takes it from the line settings.
  LineSettingsOf(*script_).voice.breakOnKey = 0;
  EXPECT_EQ(Run("PlayNumber(", "105", 0), kNumberPlayed);
  ASSERT_EQ(call_.memoryPlays.size(), 1u);
  EXPECT_EQ(call_.memoryPlays[0].bytes, Joined(samples));
  EXPECT_EQ(call_.memoryPlays[0].breakOnKey, 0);
  EXPECT_TRUE(call_.filePlays.empty());
  EXPECT_FALSE(FileExists("voc/t4.WAV"));
}

TEST_F(NumberStatementsTest, APieceNotCachedSendsTheReadingThroughTheFile) {
  const std::string samples = VoicesOf105();
  // "5" is not cached, so the whole reading goes through the play file instead of mixing memory
  // and file pieces.
  for (const char* name : {"voc\\1.WAV", "voc\\bai.WAV", "voc\\0.WAV"}) {
    ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile(name), 0);
  }
  EXPECT_EQ(Run("PlayNumber(", "105", 0), kNumberPlayed);
  EXPECT_TRUE(call_.memoryPlays.empty());
  ASSERT_EQ(call_.filePlays.size(), 1u);
  EXPECT_EQ(call_.filePlays[0].bytes, Joined(samples));
}

TEST_F(NumberStatementsTest, CachedPiecesWithoutSamples) {
  WriteFile("voc/shi.WAV", AlawWav(""));
  WriteFile("voc/2.WAV", AlawWav(""));
  ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile("voc\\shi.WAV"), 0);
  ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile("voc\\2.WAV"), 0);
  // Both pieces are cached but hold no samples, so the statement logs size=0 and plays nothing.
  EXPECT_EQ(Run("PlayNumber(", "12", 0), kNumberNothingCached);
  EXPECT_TRUE(call_.memoryPlays.empty());
  EXPECT_TRUE(call_.filePlays.empty());
  EXPECT_NE(Log().find("TagPlayNumber('12'): size=0"), std::string::npos);
}

TEST_F(NumberStatementsTest, OnThePcThePlayFileIsPlayedEvenWhenCached) {
  const std::string samples = Voice("shi", 100, 1) + Voice("2", 90, 2);
  ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile("voc\\shi.WAV"), 0);
  ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile("voc\\2.WAV"), 0);
  // Both the PC keyword and PlayNumber( on a PC line play the joined file with onPc 1 even though
  // every piece is cached.
  EXPECT_EQ(Run("PcPlayNumber(", "12", 0), kNumberPlayed);
  EXPECT_EQ(Run("PlayNumber(", "12", 0, /*pc_line=*/true), kNumberPlayed);
  EXPECT_TRUE(call_.memoryPlays.empty());
  ASSERT_EQ(call_.filePlays.size(), 2u);
  for (const auto& play : call_.filePlays) {
    EXPECT_EQ(play.onPc, 1);
    EXPECT_EQ(play.bytes, Joined(samples));
  }
}

TEST_F(NumberStatementsTest, PlayingToTheFileAppendsAndPlaysNothing) {
  const std::string samples = Voice("shi", 100, 1) + Voice("2", 90, 2) + Voice("3", 80, 3);
  ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile("voc\\shi.WAV"), 0);
  ASSERT_GT(LineSettingsOf(*script_).voiceCache.LoadVocFile("voc\\2.WAV"), 0);
  // With play-to-file on, both readings are appended to voc\t4.WAV under a single header (100 + 90
  // + 80 samples), nothing is played, and the file is kept.
  ASSERT_EQ(SetPlayToFile(*script_, true), 0);
  EXPECT_EQ(Run("PlayNumber(", "12", 0), kNumberPlayed);
  EXPECT_EQ(Run("PcPlayNumber(", "3", 0), kNumberPlayed);
  EXPECT_TRUE(call_.filePlays.empty());
  EXPECT_TRUE(call_.memoryPlays.empty());
  EXPECT_EQ(ReadFile("voc/t4.WAV").value_or(""), Joined(samples));
}

TEST_F(NumberStatementsTest, AMissingPieceIsLoggedAndLeftOut) {
  const std::string samples = Voice("1", 100, 1) + Voice("bai", 90, 2) + Voice("0", 80, 3);
  // "5.WAV" was never written; its failed open is logged and the other three pieces are joined
  // without it.
  EXPECT_EQ(Run("PlayNumber(", "105", 0), kNumberPlayed);
  ASSERT_EQ(call_.filePlays.size(), 1u);
  EXPECT_EQ(call_.filePlays[0].bytes, Joined(samples));
  EXPECT_NE(Log().find("Open file error: voc\\5.WAV"), std::string::npos);
}

TEST_F(NumberStatementsTest, ReadingsThatPlayNothing) {
  struct Refusal {
    const char* text;
    int32_t mode;
    int32_t language;
    const char* log;  // the line logged; "" for none
  };
  const Refusal cases[] = {
      {"-5", 0, 0, "TagPlayNumber('-5'): a minus sign cannot be read"},
      {"-12.5", 1, 0, "TagPlayNumber('-12.5'): a minus sign cannot be read"},
      {"-5", 0, 2, "TagPlayNumber('-5'): a minus sign cannot be read"},
      {"1234567890123", 0, 0, "TagPlayNumber('1234567890123'): more than 12 integer digits"},
      {"0000000000001", 1, 0, "TagPlayNumber('0000000000001'): more than 12 integer digits"},
      {"12", 6, 0, "TagPlayNumber('12'): fCount=0"},
      {"abc", 2, 0, "TagPlayNumber('abc'): fCount=0"},
      {"20240315", 3, 2, "TagPlayNumber('20240315'): fCount=0"},
      {"8:05", 4, 2, "TagPlayNumber('8:05'): fCount=0"},
      {"2024-13-01", 3, 0, ""},
      {"25:00", 4, 0, ""},
      {"1:2:3:4", 5, 0, ""},
  };
  // These voices exist, so each refusal comes from the reading itself and not from a missing
  // piece.
  Voice("1", 10, 1);
  Voice("5", 10, 5);
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.text);
    // The language index picks the voice folder, so refusals are checked for language 0 and for
    // language 2.
    LineSettingsOf(*script_).voice.voiceDirIndex = c.language;
    EXPECT_EQ(Run("PlayNumber(", c.text, c.mode), kNumberNoReading);
    const std::string log = Log();
    // The log grows across cases; a case with no expected line asserts that nothing at all was
    // logged for its text.
    if (*c.log != '\0') {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("TagPlayNumber('" + std::string(c.text) + "')"), std::string::npos);
    }
  }
  EXPECT_TRUE(call_.filePlays.empty());
  EXPECT_TRUE(call_.memoryPlays.empty());
  EXPECT_FALSE(FileExists("voc/t4.WAV"));
}

TEST_F(NumberStatementsTest, APlayFileThatDoesNotOpen) {
  // The folder does not exist, so the play file cannot be created and the statement returns
  // kNumberNoPlayFile without playing.
  LineSettingsOf(*script_).voice.voiceDirs[0] = "nodir\\";
  EXPECT_EQ(Run("PlayNumber(", "12", 0), kNumberNoPlayFile);
  EXPECT_TRUE(call_.filePlays.empty());
  EXPECT_NE(Log().find("TagPlayNumber('12'): Open File error: nodir\\t4.WAV"), std::string::npos);
}

TEST_F(NumberStatementsTest, ArgumentsAndLanguage) {
  // An integer value is read by its text; the mode by its integer value.
  const std::string chinese = Voice("shi", 100, 1) + Voice("5", 90, 2);
  engine::TagVar number;
  // The integer 15 is read through its text "15" (shi 5), and the mode given as the string "0"
  // counts as the integer 0.
  number.SetInt(15);
  engine::TagVar mode;
  mode.SetBytes("0", 1);
  EXPECT_EQ(Run("PlayNumber(", &number, &mode, false), kNumberPlayed);
  ASSERT_EQ(call_.filePlays.size(), 1u);
  EXPECT_EQ(call_.filePlays[0].bytes, Joined(chinese));

  // English voices come from the directory of language 2.
  std::string english;
  int seed = 10;
  // "115" in English reads as 1, hundred, and, 15; seeds 10 to 13 give those pieces 60, 61, 62 and
  // 63 samples.
  for (const std::string name : {"1", "hundred", "and", "15"}) {
    const std::string samples = Samples(50 + seed, seed);
    WriteFile("en/" + name + ".WAV", AlawWav(samples));
    english += samples;
    ++seed;
  }
  LineSettingsOf(*script_).voice.voiceDirIndex = 2;
  EXPECT_EQ(Run("PlayNumber(", "115", 0), kNumberPlayed);
  ASSERT_EQ(call_.filePlays.size(), 2u);
  EXPECT_EQ(call_.filePlays[1].file, "en\\t4.WAV");
  EXPECT_EQ(call_.filePlays[1].bytes, Joined(english));
}

TEST_F(NumberStatementsTest, BothKeywordsAreRegistered) {
  for (const char* keyword : {"PlayNumber(", "PcPlayNumber("}) {
    EXPECT_NE(engine::Statements().Find(engine::Keywords().FindKeyword(keyword)), nullptr)
        << keyword;
  }
}

// --- On the E1 line of the simulated board ---------------------------------

TEST(NumberStatementsE1Test, TheFarEndHearsTheJoinedPieces) {
  RegisterNumberStatements();
  TupLine line;
  ASSERT_EQ(line.far().Call("E3", "13900000000", "8001"), "OK");
  // The call is answered before the statement runs, so the play reaches the far end of E3.
  ASSERT_EQ(line.call().WaitRing(1), 0);

  std::filesystem::create_directory(line.File("voc"));
  const std::string samples = Samples(800, 1) + Samples(1200, 2);
  WriteFile(line.File("voc/shi.WAV"), AlawWav(Samples(800, 1)));
  // Pieces with fmt sizes 18 and 16 join into 2000 samples; the far end hears 2000 - 154 = 1846 of
  // them.
  WriteFile(line.File("voc/2.WAV"), AlawWav(Samples(1200, 2), 16));
  WriteFile("empty.vts", "\n");
  // The script runs with the E1 call, so the joined play file is played by the simulated board
  // rather than recorded.
  engine::TagTelBasic script("empty.vts", kLine, &line.call(), 0, nullptr);
  LineSettingsOf(script).voice.voiceDirs[0] = "voc\\";

  engine::TagVar number, mode;
  number.SetBytes("12", 2);
  mode.SetInt(0);
  engine::StatementBuild build;
  build.row = engine::Keywords().FindKeyword("PlayNumber(");
  build.args = {&number, &mode};
  build.script = &script;
  std::string error;
  std::unique_ptr<engine::TagOper> s(engine::Statements().Build(build, &error));
  ASSERT_NE(s, nullptr) << error;

  ASSERT_EQ(line.far().CaptureStart("E3", "heard.raw"), "OK");
  EXPECT_EQ(s->Execute(), kNumberPlayed);
  ASSERT_EQ(line.far().CaptureStop("E3"), "OK");
  // The board plays a ".WAV" file from 200 bytes in, past its 46-byte
  // header: the far end hears the joined samples from the 155th on.
  const std::string heard = ReadFile(line.File("heard.raw")).value_or("");
  EXPECT_EQ(heard, samples.substr(200 - kHeader46));
  EXPECT_FALSE(FileExists(line.File("voc/t4.WAV")));
  // Hanging up ends the call answered at the start of the test.
  line.call().Hangup();
}

}  // namespace
}  // namespace telephony
