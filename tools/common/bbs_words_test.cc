/*
 * Checks the word cutter on mixed blanks and tabs, and the head line reader on a table of lines
 * with and without route, sender and BIDs.
 */
#include "tools/common/bbs_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kveldor::tools {
namespace {

TEST(BbsWordsTest, WordsSplitAtRunsOfBlanksAndTabsAndCtrlZGoes) {
  EXPECT_EQ(Words("  SP\tWPSRV  <\t N0ABC "), (std::vector<std::string>{"SP", "WPSRV", "<", "N0ABC"}));
  // Blank text gives an empty list, not one empty word.
  EXPECT_EQ(Words(" \t "), std::vector<std::string>{});
  EXPECT_EQ(WithoutCtrlZ("/EX\x1a\r\x1a"), "/EX\r");
}

TEST(BbsWordsTest, HeadLinesGiveAddresseeRouteSenderAndBids) {
  struct Case {
    const char* head;
    BbsHead want;
  };
  // The "$B1 ... $B2 K7NOT" line shows that BIDs are gathered from both sides in order, and that a
  // second plain word after the sender is dropped.
  const Case cases[] = {
      {"SP WPSRV < N0ABC", {"WPSRV", "", "N0ABC", {}}},
      {"SP N0ABC @ Q1BBS.MN.USA.NA < WPSRV $K123", {"N0ABC", "Q1BBS.MN.USA.NA", "WPSRV", {"$K123"}}},
      {"SB WP@WW $ < WPSRV", {"WP", "WW", "WPSRV", {}}},  // a bare "$" is no BID
      {"ST N0ABC $B1 < W1AW $B2 K7NOT", {"N0ABC", "", "W1AW", {"$B1", "$B2"}}},
      {"SP N0ABC", {"N0ABC", "", "", {}}},  // no sender
      {"SP < N0ABC", {"", "", "N0ABC", {}}},
  };
  for (const Case& c : cases) {
    const BbsHead got = ReadBbsHead(c.head);
    EXPECT_EQ(got.to, c.want.to) << c.head;
    EXPECT_EQ(got.route, c.want.route) << c.head;
    EXPECT_EQ(got.from, c.want.from) << c.head;
    EXPECT_EQ(got.bids, c.want.bids) << c.head;
  }
}

}  // namespace
}  // namespace kveldor::tools
