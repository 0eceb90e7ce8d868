/*
 * Checks where the Country line lands in a section and what it says for a few calls. The first
 * test works on plain strings; the second runs CountryLine against a small country file in memory
 * and then against a platform that has none.
 */
#include "reply/country_line.h"

#include <gtest/gtest.h>

#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

TEST(AddAfterLastLineTest, AfterTheLastLineThatHoldsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"Call     = W1AW\r\n", "Call     = W1AW\r\nC\r\n"},
      {"A\r\nB\r\n\r\n", "A\r\nB\r\nC\r\n\r\n"},
      {"A\r\n\r\nnote\r\n\r\n\r\n", "A\r\n\r\nnote\r\nC\r\n\r\n\r\n"},
      {"no line end", "no line end"},
      {"", ""},
  };
  for (const auto& [section, result] : cases) {
    // A copy, because the function changes its argument and the table entry is const.
    std::string text = section;
    AddAfterLastLine(text, "C");
    EXPECT_EQ(text, result) << section;
  }
  std::string text = "A\r\n";
  AddAfterLastLine(text, "");
  EXPECT_EQ(text, "A\r\n");
}

// The country file comes through the platform: a small one in the memory
// file system, or none at all.
TEST(CountryLineTest, ReadOnceThroughThePlatform) {
  TestPlatform tp;
  // VE3 carries its own zones, (4) for CQ and [4] for ITU, while VE falls back on the 5 and 9 of
  // the Canada line.
  tp.memory_files.SetFile(kCtyDatPath,
                          "Canada:  05:  09:  NA:  44.35:  78.75:  5.0:  VE:\n    VE,VE3(4)[4];\n"
                          "United States:  05:  08:  NA:  37.60:  91.87:  5.0:  K:\n    K,W;\n");
  tp.memory_files.SetFile(kCtyCsvPath, "VE,Canada,1,NA,5,9,44.35,78.75,5.0,VE;\nK,United States,291,NA;\n");
  kveldor::Run run(tp.platform);
  EXPECT_EQ(CountryLine(run, "VE1ABC", ""), "Country  = Canada (DXCC 1), NA, CQ 5, ITU 9");
  EXPECT_EQ(CountryLine(run, "VE3ABC", ""), "Country  = Canada (DXCC 1), NA, CQ 4, ITU 4");
  // The state CA moves the zones from the country's 5 and 8 to 3 and 6.
  EXPECT_EQ(CountryLine(run, "W1AW", "CA"), "Country  = United States (DXCC 291), NA, CQ 3, ITU 6");
  EXPECT_EQ(CountryLine(run, "DL1ABC", ""), "Country  = not known");
  EXPECT_TRUE(tp.screen.errors().empty());

  TestPlatform bare;
  kveldor::Run without(bare.platform);
  EXPECT_EQ(CountryLine(without, "VE1ABC", ""), "");
  EXPECT_EQ(CountryLine(without, "W1AW", ""), "");
  // Two calls were made on this run, so a single message shows that the failed read is remembered.
  ASSERT_EQ(bare.screen.errors().size(), 1u);  // said once a run
  EXPECT_NE(bare.screen.errors()[0].find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace kveldor
