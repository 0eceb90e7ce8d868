/*
 * Feeds small stores as text to ReadBpqWpDatabase and checks the scan it fills. The tests cover
 * good records in both field orders, bad records mixed with a good one, and texts that give no
 * entries at all.
 */
#include "tools/wp/bpq_wp_database.h"

#include <gtest/gtest.h>

#include <string>

namespace kveldor::wp {
namespace {

// 1766361600 is 2025-12-22 00:00 UTC.
constexpr const char* kStore =
    "WP :\n"
    "{\n"
    "  R1 = \"W9ABC^Pat^Q2BBS.WI.USA.NA^Q3BBS^53703^^Madison, WI^^85^0^3^1766361600^1766361600^\";\n"
    "  R2 = \"k5xy^Bartholomew Q^q3bbs.tx.usa.na^^75001^^Lac du \\\"Flambeau\\\"^^0^71^1^1766361600^0\";\n"
    "  R3 = \"N0ZZ^^0^73^2^1766361600^1766361600^N0ZZ.MN.USA.NA^^55401^^Minneapolis^\";\n"
    "  R4 = \"W9ABB^^^^^^^^0^0^0^0^0^\";\n"
    "};\n";

// R1 and R4 end in a closing "^" that makes a fourteenth, empty piece, and R2 has none. In R3 the
// last "^" stands before an empty thirteenth field, so dropping it there would lose a field.
TEST(BpqWpDatabase, RecordsInEitherFieldOrderGiveTheirActiveData) {
  BpqWpScan scan;
  ReadBpqWpDatabase(kStore, scan);
  ASSERT_EQ(scan.error, "");
  EXPECT_EQ(scan.records, 4);
  EXPECT_TRUE(scan.bad.empty());
  // ASSERT stops the test here, since the lines below index into entries.
  ASSERT_EQ(scan.entries.size(), 4u);
  const WpEntry& pat = scan.entries[0];
  EXPECT_EQ(pat.call, "W9ABC");
  EXPECT_EQ(pat.name, "Pat");
  EXPECT_EQ(pat.home, "Q2BBS.WI.USA.NA");  // the active home, not the new one
  EXPECT_EQ(pat.zip, "53703");
  EXPECT_EQ(pat.location, "Madison, WI");
  EXPECT_EQ(pat.date, "251222");
  EXPECT_EQ(pat.type, 'U');  // 85, the character code
  const WpEntry& bart = scan.entries[1];
  EXPECT_EQ(bart.call, "K5XY");
  EXPECT_EQ(bart.name, "Bartholomew");  // one word
  EXPECT_EQ(bart.home, "Q3BBS.TX.USA.NA");
  EXPECT_EQ(bart.location, "Lac du \"Flambeau\"");
  // The first flag is 0 and names no type; the second is 71, the code of G.
  EXPECT_EQ(bart.type, 'G');  // from the second flag
  const WpEntry& zed = scan.entries[2];  // the numbers after the name
  EXPECT_EQ(zed.home, "N0ZZ.MN.USA.NA");
  EXPECT_EQ(zed.zip, "55401");
  EXPECT_EQ(zed.location, "Minneapolis");
  EXPECT_EQ(zed.type, 'I');
  EXPECT_EQ(zed.date, "251222");
  const WpEntry& bare = scan.entries[3];
  EXPECT_EQ(bare.call, "W9ABB");
  // A change time of 0 gives an empty date, not a day in 1970.
  EXPECT_EQ(bare.date, "");
  EXPECT_FALSE(HasWpData(bare));
}

// Each of the first five settings fails at a different step, and R6 shows that reading goes on
// after them.
TEST(BpqWpDatabase, BadRecordsAreNamedAndTheRestIsRead) {
  BpqWpScan scan;
  ReadBpqWpDatabase("WP : {\n"
                    "  R1 = \"W9ABC^Pat^Q2BBS^^53703^^Madison^^0^0^0^0\";\n"             // 12 fields
                    "  R2 = \"W9-AB^Pat^Q2BBS^^53703^^Madison^^0^0^0^0^0\";\n"           // no call
                    "  R3 = \"W9ABD^Pat^Q2 BBS!^^53703^^Madison^^0^0^0^0^0\";\n"         // no home BBS
                    "  R4 = \"W9ABE^Pat^1^2^3^4^5^6^7^8^9^10^11\";\n"                    // both orders
                    "  R5 = 42;\n"                                                       // no string
                    "  R6 = \"W9ABF^Pat^Q2BBS^^53703^^Madison^^0^0^0^0^0\";\n"
                    "};\n",
                    scan);
  // Bad records do not make the store unreadable, so error stays empty.
  ASSERT_EQ(scan.error, "");
  ASSERT_EQ(scan.entries.size(), 1u);
  EXPECT_EQ(scan.entries[0].call, "W9ABF");
  ASSERT_EQ(scan.bad.size(), 5u);
  EXPECT_EQ(scan.bad[0].reason, "12 fields, not 13");
  EXPECT_EQ(scan.bad[1].reason, "bad call \"W9-AB\"");
  // Numbers start at 1, so the third setting is 3 although it stands at index 2 of bad.
  EXPECT_EQ(scan.bad[2].number, 3);
  EXPECT_NE(scan.bad[2].reason.find("W9ABD: "), std::string::npos);
  // Fields 2 to 12 of R4 are all numbers, so it fits both orders.
  EXPECT_EQ(scan.bad[3].reason, "fields in no known order");
  EXPECT_EQ(scan.bad[4].reason, "\"R5\" is not a string");
}

// The text with the NUL byte is built with an explicit length of 25, because a plain literal would
// end at that byte and the case would test something else.
TEST(BpqWpDatabase, TextThatIsNoStoreYieldsNothing) {
  const struct {
    std::string text, error;
  } cases[] = {
      {"WP : { R1 = \"W9ABC^Pat", "line 1: "},
      {"@include \"/etc/shadow\"\nWP : { };\n", "holds an @include directive, which LinBPQ does not write"},
      {std::string("WP : { R1 = \"W9ABC\0\"; };\n", 25), "holds a NUL byte: it is no libconfig text"},
      {"main : { BBSName = \"Q2BBS\"; };\n", "has no WP group"},
      {"", "has no WP group"},
  };
  for (const auto& c : cases) {
    BpqWpScan scan;
    ReadBpqWpDatabase(c.text, scan);
    EXPECT_EQ(scan.error.substr(0, c.error.size()), c.error) << c.text;
    EXPECT_TRUE(scan.entries.empty()) << c.text;
  }
  // A WP group that is present but empty must be told apart from a missing one.
  BpqWpScan empty;
  ReadBpqWpDatabase("WP : { };\n", empty);
  EXPECT_EQ(empty.error, "");
  EXPECT_EQ(empty.records, 0);
}

}  // namespace
}  // namespace kveldor::wp
