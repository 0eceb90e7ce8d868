/*
 * Feeds libconfig text to ReadBpqWhitePages and checks the BpqWpScan that comes back: its counts,
 * its bad records and its entries. The entries are flattened to lines by Entries, so one string
 * comparison covers their fields, number and order. The tests go from a whole WP.cfg, through
 * single odd records set between good ones and the older linmail.cfg group, to texts that must
 * yield an error and no entries. The last test checks the path that BpqWhitePagesFile builds,
 * without touching the disk. Each test fills its own scan, so they can run in any order.
 */
#include "tools/wp/bpq_white_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_files.h"

namespace kveldor::wp {
namespace {

// Puts each entry on a line of seven fields joined by "|", in the order of the scan. An entry
// without a type holds a zero there, which is written as an empty field: std::string(1, 0) would
// put a NUL character into the line and the comparison would fail.
std::string Entries(const BpqWpScan& scan) {
  std::string all;
  for (const WpEntry& e : scan.entries)
    all += e.call + "|" + e.name + "|" + (e.type ? std::string(1, e.type) : "") + "|" + e.home + "|" + e.zip + "|" +
           e.location + "|" + e.date + "\n";
  return all;
}

// The white pages a LinBPQ 6.0.25 wrote: every record but R0 read, the active
// values, the new home BBS where no active one is held, "Q1BBS." as Q1BBS.
TEST(BpqWhitePages, TheFileLinBpqWroteIsReadWhole) {
  BpqWpScan scan;
  ReadBpqWhitePages(test_files::ReadFile(KVELDOR_BPQ_WP_CFG), scan);
  ASSERT_EQ(scan.error, "");
  EXPECT_FALSE(scan.linmail_group);
  // R0 counts as a record and is the one empty one, so ten records leave the nine lines expected
  // below.
  EXPECT_EQ(scan.records, 10);
  EXPECT_EQ(scan.empty, 1);
  EXPECT_TRUE(scan.bad.empty());
  // 1798931160 is 2027-01-02 23:06, 1798761600 2027-01-01 00:00 UTC.
  EXPECT_EQ(Entries(scan),
            "N0USR|User|U|Q1BBS|||270102\n"
            "Q1BBS||I|Q1BBS|||270102\n"
            "N0TWO|Tove|U|Q1BBS.MN.USA.NA|55402|Minneapolis, MN|270102\n"
            "Q9BBS||I|Q9BBS.IL.USA.NA|||270102\n"
            "W9ABC|Pat|U|Q2BBS.WI.USA.NA|53703|Madison, WI|270101\n"
            "K5XY|Bart|G|Q3BBS.TX.USA.NA|75001|Dallas, TX|270101\n"
            "N0ZZ||I|Q9BBS.IL.USA.NA||Peoria, IL|270101\n"
            "Q8BBS||I|Q8BBS.#CHI.IL.USA.NA||Chicago, IL|270102\n"
            "KA9XYZ||G|Q8BBS.#CHI.IL.USA.NA|||270102\n");
}

// One record of WP.cfg written every way LinBPQ would not: the record is bad
// or read as it stands, and the others are read.
TEST(BpqWhitePages, HostileRecordsAreRefusedOneByOne) {
  // Stands after the odd record in each case, so reading it shows that the reader went on. Its m
  // of 1798761600 comes out as the date 270101.
  const std::string good = "R2 : { c = \"W9ABF\"; n = \"Pat\"; T = 85; h = \"Q2BBS\"; m = 1798761600L; };\n";
  // A case with text in bad expects a refusal. One with text in read expects an entry, with the
  // values that cannot be used left empty: T = 999999999999L gives no type and m = -5L no date.
  // One with neither is a record without a call, which is neither bad nor read.
  const struct {
    const char* record;  // R1, or what stands in its place
    std::string bad;     // the reason given for it; empty: read
    std::string read;    // what is read of it
  } cases[] = {
      {"R1 : { c = \"W9-AB\"; };", "bad call \"W9-AB\"", ""},
      {"R1 : { c = \"W9ABCDEFG\"; };", "bad call \"W9ABCDE\"", ""},
      {"R1 : { c = 12345; };", "key c is not a string", ""},
      {"R1 : { c = \"W9ABC\"; h = \"Q2 BBS!\"; };", "W9ABC: home BBS \"Q2\" does not begin with a call", ""},
      {"R1 : { c = \"W9ABC\"; h = \"Q2BBS/X\"; };", "W9ABC: bad character in home BBS", ""},
      {"R1 : { c = \"W9ABC\"; m = \"1798761600\"; };", "key m is not a whole number", ""},
      {"R1 : { c = \"W9ABC\"; T = 8.5; };", "key T is not a whole number", ""},
      {"R1 : { c = \"W9ABC\"; q = [ \"a\" ]; };", "key q is not a string", ""},
      {"R1 = \"W9ABC|Pat\";", "not a group of keys", ""},
      {"version = 3;", "\"version\" is no record", ""},
      {"R1 : { c = \"\"; n = \"Nobody\"; };", "", ""},  // no call: an empty record
      {"R1 : { c = \" w9abc \"; T = 999999999999L; m = -5L; };", "", "W9ABC||||||\n"},
      {"R1 : { c = \"W9ABC\"; T = 73; n = \"Two Words\"; q = \"L~ine\\nbreak\"; m = 4102444800L; };", "",
       "W9ABC|Two|I|||L-ine break|\n"},  // no "~" or line break in a record; 2100 has no YYMMDD
      {"R1 : { c = \"W9ABC\"; h = \"Q2BBS.WI..\"; sh = \"Q7BBS\"; z = \"\"; sz = \"53703\"; };", "",
       "W9ABC|||Q2BBS.WI|53703||\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    BpqWpScan scan;
    // R0 goes first so that the odd record has place 1, the number checked below. The three
    // records counted are R0, the odd one and R2; a setting such as "version = 3" counts too,
    // though it is refused.
    ReadBpqWhitePages(std::string("R0 : { c = \"\"; };\n") + c.record + "\n" + good, scan);
    ASSERT_EQ(scan.error, "");
    EXPECT_EQ(scan.records, 3);
    if (c.bad.empty()) {
      // The reason is looked up when the expectation fails, and then bad has an element to show.
      EXPECT_TRUE(scan.bad.empty()) << scan.bad[0].reason;
    } else {
      ASSERT_EQ(scan.bad.size(), 1u);
      EXPECT_EQ(scan.bad[0].number, 1);
      // Compares as much of the reason as the case gives, so the wording after it may change. The
      // call W9ABCDEFG is quoted as W9ABCDE, cut to seven characters.
      EXPECT_EQ(scan.bad[0].reason.substr(0, c.bad.size()), c.bad);
    }
    EXPECT_EQ(Entries(scan), c.read + "W9ABF|Pat|U|Q2BBS|||270101\n");
  }
}

// The older layout: strings of "|"-joined fields in the WP group of linmail.cfg,
// beside LinBPQ's settings.
TEST(BpqWhitePages, TheOlderWpGroupOfLinmailCfgIsRead) {
  BpqWpScan scan;
  ReadBpqWhitePages(
      "main : { BBSName = \"Q2BBS\"; };\n"
      "WP : {\n"
      "  R1 = \"W9ABC|Pat|85|1|3|Q2BBS.WI.USA.NA|Q3BBS|53703||Madison, WI||1798761600|1798761600\";\n"
      "  R2 = \"K5XY|Bart|G|0|0||Q3BBS.TX.USA.NA|||||0|0|\";\n"
      "  R3 = \"W9ABD|Pat|85|1|3|Q2BBS|Q2BBS|53703|53703|Madison|Madison|1798761600\";\n"
      "  R4 = \"W9ABE|Pat|UG|1|3|Q2BBS|Q2BBS|||||0|0\";\n"
      "  R5 = \"W9ABF|Pat|85|1|3|Q2BBS|Q2BBS|||||soon|0\";\n"
      "  R6 = 42;\n"
      "};\n",
      scan);
  ASSERT_EQ(scan.error, "");
  EXPECT_TRUE(scan.linmail_group);
  // Two of the six are read and four are bad; the group main beside them is not counted.
  EXPECT_EQ(scan.records, 6);
  // R2 shows several rules at once: its type is the letter G and not a code, its empty active home
  // BBS gives way to Q3BBS.TX.USA.NA, its time of 0 gives no date, and the "|" that closes it does
  // not count as a fourteenth field.
  EXPECT_EQ(Entries(scan),
            "W9ABC|Pat|U|Q2BBS.WI.USA.NA|53703|Madison, WI|270101\n"
            "K5XY|Bart|G|Q3BBS.TX.USA.NA|||\n");
  ASSERT_EQ(scan.bad.size(), 4u);
  EXPECT_EQ(scan.bad[0].number, 3);
  EXPECT_EQ(scan.bad[0].reason, "12 fields, not 13");
  EXPECT_EQ(scan.bad[1].reason, "type \"UG\" is no character code");
  EXPECT_EQ(scan.bad[2].reason, "time of the last change is not a whole number");
  EXPECT_EQ(scan.bad[3].reason, "not a string");
}

TEST(BpqWhitePages, TextThatHoldsNoWhitePagesYieldsNothing) {
  std::string deep;  // groups within groups, deeper than the parser goes
  for (int i = 0; i < 100000; ++i) deep += "a:{";
  const struct {
    std::string text, error;
  } cases[] = {
      {"R1 : { c = \"W9ABC", "line 1: "},
      {"@include \"/etc/shadow\"\nR1 : { c = \"W9ABC\"; };\n",
       "holds an @include directive, which LinBPQ does not write"},
      {std::string("R1 : { c = \"W9AB") + '\0' + "C\"; };\n", "holds a NUL byte: it is no libconfig text"},
      {"main : { BBSName = \"Q2BBS\"; };\nBBSUsers : { };\n", "holds neither white-pages records"},
      {"WP = \"W9ABC|Pat\";\n", "holds neither white-pages records"},
      {"", "holds neither white-pages records"},
      {deep, "line 1: "},
  };
  for (const auto& c : cases) {
    BpqWpScan scan;
    ReadBpqWhitePages(c.text, scan);
    EXPECT_EQ(scan.error.substr(0, c.error.size()), c.error) << c.text.substr(0, 80);
    EXPECT_TRUE(scan.entries.empty()) << c.text.substr(0, 80);
  }
  // White pages that hold just R0 are valid and empty. This must stay apart from the empty text
  // above, which is an error.
  BpqWpScan empty;
  ReadBpqWhitePages("R0 : { c = \"\"; };\n", empty);
  EXPECT_EQ(empty.error, "");
  EXPECT_EQ(empty.records, 1);
  EXPECT_TRUE(empty.entries.empty());
}

TEST(BpqWhitePages, TheFileIsNamedAsLinBpqNamesIt) {
  EXPECT_EQ(BpqWhitePagesFile("/home/bpq"), "/home/bpq/WP.cfg");
  EXPECT_EQ(BpqWhitePagesFile("/home/bpq/"), "/home/bpq/WP.cfg");
  EXPECT_EQ(BpqWhitePagesFile("/x/dot.test/lbpq"), "/x/dot.cfg");
  // The cut at the first dot can fall in a parent directory: /home/j.doe/bpq/WP.SYS is cut to
  // /home/j, so the file named lies outside the directory given.
  EXPECT_EQ(BpqWhitePagesFile("/home/j.doe/bpq"), "/home/j.cfg");
}

}  // namespace
}  // namespace kveldor::wp
