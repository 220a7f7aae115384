// The fax statements on lines of the simulated board and on a virtual
// line: a page made by "Txt2FaxFile(" is sent on an E1 line, a fax
// injected by the far end is received on a phone port, and the resource
// counts and failures reach the script.
#include "telephony/statements/fax_statements.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/script/keyword_table.h"
#include "engine/script/statement_registry.h"
#include "telephony/board/vir_card.h"
#include "telephony/statements/telephony_statements.h"
#include "tests/telephony/analog_lines_fixture.h"
#include "tests/telephony/fax_fixture.h"
#include "tests/telephony/script_on_line.h"
#include "tests/telephony/tup_call_fixture.h"

namespace telephony {
namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Upper bound in milliseconds for waiting on a script started with Start and on far-end events, so
// a stuck line fails the test instead of hanging it.
constexpr int kWaitMs = 10000;
// Settings text for AnalogLines; the E1 test expects GetFaxResource to report t = 2, the count
// given by FaxResources here.
const char kFaxIni[] = "FaxResources=2\nFaxMs=50\n";

// Each test gets a fresh scratch folder as working directory, so bare names such as "missing.txt",
// "m.tif" or "p.g3" in the scripts resolve inside it.
class FaxStatementsTest : public ::testing::Test {
 protected:
  // Registration happens before any ScriptOnLine is built, because a script using a fax keyword
  // only compiles once that keyword has its statement.
  FaxStatementsTest() { RegisterTelephonyStatements(); }

  // A script line that converts "page.txt" of the scratch folder into fax.
  std::string Txt2Fax(const std::string& fax) const {
    // The result lands in c; the text file and the font folder are passed as full paths, and the
    // fax path is inserted exactly as the caller gives it.
    return "c = Txt2FaxFile(\"" + scratch_.File("page.txt") + "\", \"" + fax + "\", \"" +
           fonts_.path() + "\")\n";
  }

  testing_support::TempDir scratch_;
  // Declared after scratch_, so the folder exists before the change of directory and is removed
  // only after the directory has been restored.
  testing_support::ScopedChdir chdir_{scratch_.path()};
  FaxFolder fonts_;
};

TEST_F(FaxStatementsTest, EveryFaxKeywordHasItsStatement) {
  // Missing lists the keyword ids of the family that have no statement, so an empty vector means
  // every fax keyword is covered.
  EXPECT_EQ(engine::Statements().Missing(engine::StatementFamily::kFax), std::vector<int>{});
}

TEST_F(FaxStatementsTest, VirtualLineHasNoFaxResourcesButConvertsText) {
  TagVirCard card(2, 0);
  std::unique_ptr<TagVtCall> call = card.CreateLineCall(1, 2);
  WriteFile(scratch_.File("page.txt"), "virtual\n");
  const std::string fax = scratch_.File("v.tif");
  // t and b start at 5 and 7 so the test can see GetFaxResource overwrite both with 0 on a virtual
  // line; m converts a text file that does not exist, n names a font folder that does not exist,
  // and s asks to write the fax over its own text file.
  ScriptOnLine script("t = 5\nb = 7\ng = GetFaxResource(t, b)\n" + Txt2Fax(fax) +
                          "m = Txt2FaxFile(\"missing.txt\", \"m.tif\", \"" + fonts_.path() +
                          "\")\nn = Txt2FaxFile(\"page.txt\", \"n.tif\", \"no such dir\")\n"
                          "s = Txt2FaxFile(\"page.txt\", \"page.txt\", \"" +
                          fonts_.path() + "\")\nreturn(1)\n",
                      *call, "virtual.vts");
  ASSERT_TRUE(script.compiled()) << script.Errors();
  script.RunHere();
  EXPECT_EQ(script.Int("g"), 0);
  EXPECT_EQ(script.Int("t"), 0);
  EXPECT_EQ(script.Int("b"), 0);
  EXPECT_EQ(script.Int("c"), 0);
  // The converted page must decode as a TIFF; the E1 test below expects the same length 17 from
  // its page.
  EXPECT_EQ(DecodeTiff(fax).length, 17u);
  EXPECT_EQ(script.Int("m"), -3);
  EXPECT_EQ(script.Int("n"), -1);
  EXPECT_EQ(script.Int("s"), -3) << "the fax file is the text";
  // Together with s = -3, this shows the refused conversion left the text file untouched.
  EXPECT_EQ(ReadFile(scratch_.File("page.txt")).value_or(""), "virtual\n");
}

TEST_F(FaxStatementsTest, PageMadeByTxt2FaxFileIsSentOnAnE1Line) {
  AnalogLines lines(kFaxIni);
  WriteFile(scratch_.File("page.txt"), "\xB4\xAB\xD5\xE6 fax page\n");
  const std::string fax = scratch_.File("page.tif");
  // The far end must place the call before the script starts, so WaitRing(1) finds a ring and
  // returns 0.
  ASSERT_EQ(lines.far().Call("E3", "13900000000", "8001"), "OK");
  ScriptOnLine script("w = WaitRing(1)\nSetFaxLocalId(\"8001\")\n" + Txt2Fax(fax) +
                          "t = 0\nb = 0\ng = GetFaxResource(t, b)\ns = SendFax(\"" + fax +
                          "\")\nreturn(1)\n",
                      lines[AnalogLines::kE1], "send.vts");
  ASSERT_TRUE(script.compiled()) << script.Errors();
  script.Start();
  ASSERT_TRUE(script.Wait(kWaitMs).has_value());
  EXPECT_EQ(script.Int("w"), 0);
  EXPECT_EQ(script.Int("c"), 0);
  EXPECT_EQ(script.Int("t"), 2);
  EXPECT_EQ(script.Int("b"), 0);
  EXPECT_EQ(script.Int("s"), 1);
  // The far end reports a FAX event on E3 whose arguments name the file the script sent and the
  // result 1.
  EXPECT_EQ(EventArgs(lines.far().Wait("FAX", "E3", kWaitMs)), "send " + fax + " 1");
  EXPECT_EQ(DecodeTiff(fax).length, 17u);
}

TEST_F(FaxStatementsTest, PhonePortReceivesAnInjectedFaxByteForByte) {
  AnalogLines lines(kFaxIni);
  std::string document = "II*";
  // Starting with "II*" and then i * 7 truncated to a char gives every byte value, zero included,
  // because 7 is odd and 3000 exceeds 256; a receiver that stopped at a NUL or changed bytes would
  // fail the comparison below.
  for (int i = 0; i < 3000; ++i) document += static_cast<char>(i * 7);
  WriteFile(lines.File("doc.tif"), document);
  ASSERT_EQ(lines.far().Lift("A0"), "OK");
  // The port is lifted and the fax injected before the script starts, so RecvFax finds a document
  // already waiting on A0.
  ASSERT_EQ(lines.far().Inject("A0", "doc.tif"), "OK");
  const std::string fax = scratch_.File("in.tif");
  ScriptOnLine script("r = RecvFax(\"" + fax + "\")\nreturn(1)\n", lines[AnalogLines::kPhone],
                      "recv.vts");
  ASSERT_TRUE(script.compiled()) << script.Errors();
  script.Start();
  ASSERT_TRUE(script.Wait(kWaitMs).has_value());
  EXPECT_EQ(script.Int("r"), 1);
  EXPECT_EQ(ReadFile(fax), document);
}

TEST_F(FaxStatementsTest, WithoutFaxResourcesSendFaxFails) {
  // With no fax resources the text conversion still succeeds (c = 0) and only SendFax fails with
  // -1.
  AnalogLines lines("FaxResources=0\n");
  WriteFile(scratch_.File("page.txt"), "x");
  ASSERT_EQ(lines.far().Lift("A0"), "OK");
  ScriptOnLine script(Txt2Fax("p.g3") + "s = SendFax(\"p.g3\")\nreturn(1)\n",
                      lines[AnalogLines::kPhone], "none.vts");
  ASSERT_TRUE(script.compiled()) << script.Errors();
  script.Start();
  ASSERT_TRUE(script.Wait(kWaitMs).has_value());
  EXPECT_EQ(script.Int("c"), 0);
  EXPECT_EQ(script.Int("s"), -1);
}

}  // namespace
}  // namespace telephony
