// The demo's voices as demo/make_voices.sh makes them (espeak-ng and sox)
// hold every piece that "PlayNumber(" reads English with: numbers of every
// size, an amount and a digit string are read without a missing voice file.
// The pieces are joined into the line's play file, not played.
#include <string>

#include "gtest/gtest.h"
#include "tests/test_support.h"
#include "tests/vtsrun_runner.h"
#include "tests/vttel/vttel_fixture.h"

namespace vttel_test {
namespace {

// Reads every number 0..99, then numbers that need the hundreds, the
// groups, the decimal point and the unit of an amount; prints the results
// that are not 0.
constexpr char kReadNumbers[] =
    "SetPrintTo(\"\")\n"
    "SetSndDir(\"voc/cn/\", \"voc/cn/\", \"voc/en/\")\n"
    "SelectLan(2)\n"
    "SetPlayToFile(1)\n"
    "i = 0\n"
    "while(i < 100)\n"
    "{\n"
    "  r = PlayNumber(i, 0)\n"
    "  if(r != 0)\n"
    "  {\n"
    "    Print(\"number \" + i + \": \" + r)\n"
    "  }\n"
    "  i++\n"
    "}\n"
    "n = 0\n"
    "r = PlayNumber(\"101\", 0)\n"
    "n = n + r\n"
    "r = PlayNumber(\"123456789012\", 0)\n"
    "n = n + r\n"
    "r = PlayNumber(\"12.5\", 0)\n"
    "n = n + r\n"
    "r = PlayNumber(\"12.5\", 1)\n"
    "n = n + r\n"
    "r = PlayNumber(\"3.14\", 2)\n"
    "n = n + r\n"
    "Print(\"others: \" + n)\n"
    "return(0)\n";

TEST(DemoVoicesTest, PlayNumberFindsEveryEnglishPieceTheDemoMakes) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(RunToEnd("/bin/bash",
                     {std::string(VTTEL_SOURCE_DIR) + "/demo/make_voices.sh", dir.File("voc/en")},
                     &out, 120000),
            0)
      << out;
  WriteFile(dir.File("numbers.vts"), kReadNumbers);
  const testing_support::VtsrunOutcome o =
      testing_support::RunVtsrun(dir.path(), {"--timeout", "60", "numbers.vts"}, 90000);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "0 : others: 0\n");
  const std::string log = ReadFile(dir.File("msg_log.txt")).value_or("");
  EXPECT_EQ(log.find("Open file error"), std::string::npos) << log;
}

}  // namespace
}  // namespace vttel_test
