#include "tools/wp/wp_sources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace kveldor::wp {
namespace {

TEST(WpUpdateLineTest, ReadsTheFieldsOfGoodLines) {
  struct Case {
    const char* line;
    WpEntry want;
  };
  const Case cases[] = {
      {"On 261220 W9ABC/U @ Q2BBS.WI.USA.NA zip 53703 Pat Madison, WI",
       {"W9ABC", "261220", 'U', "Q2BBS.WI.USA.NA", "53703", "Pat", "Madison, WI", ""}},
      // The form FBB's own documentation gives, unknown zip and name.
      {"On 930123 FD1CDC/U @ F6FBB.FMLR.FRA.EU zip ? ? Saint Jean",
       {"FD1CDC", "930123", 'U', "F6FBB.FMLR.FRA.EU", "", "", "Saint Jean", ""}},
      // Every field unknown: the entry carries no data.
      {"On 261219 K5XY/G @ ? zip ? ? ?", {"K5XY", "261219", 'G', "", "", "", "", ""}},
      // Lower case call, home and type, runs of blanks and tabs, a CR LF line end.
      {"on  261218\tn0zz/i @ n0zz.mn.usa.na ZIP 55401 ?   Minneapolis  St Paul \r",
       {"N0ZZ", "261218", 'I', "N0ZZ.MN.USA.NA", "55401", "", "Minneapolis  St Paul", ""}},
      // Values cut to FBB's sizes: name 12, zip 8, location 30.
      {"On 261217 K1ABC/U @ Q1BBS zip 123456789 Bartholomew99 Lac du Flambeau, Vilas County, WI",
       {"K1ABC", "261217", 'U', "Q1BBS", "12345678", "Bartholomew9", "Lac du Flambeau, Vilas County,", ""}},
      // A '~' would start a tag inside the record; it does not get through.
      {"On 261216 K2ABC/U @ Q1BBS zip 1~2 A~b Box~C~W1AW", {"K2ABC", "261216", 'U', "Q1BBS", "1-2", "A-b", "Box-C-W1AW", ""}},
      // A leap day in a leap year.
      {"On 240229 K3ABC/U @ Q1BBS zip ? Ann ?", {"K3ABC", "240229", 'U', "Q1BBS", "", "Ann", "", ""}},
  };
  for (const Case& c : cases) {
    WpEntry got;
    std::string reason;
    ASSERT_TRUE(ParseWpUpdateLine(c.line, got, reason)) << c.line << ": " << reason;
    EXPECT_EQ(got.call, c.want.call) << c.line;
    EXPECT_EQ(got.date, c.want.date) << c.line;
    EXPECT_EQ(got.type, c.want.type) << c.line;
    EXPECT_EQ(got.home, c.want.home) << c.line;
    EXPECT_EQ(got.zip, c.want.zip) << c.line;
    EXPECT_EQ(got.name, c.want.name) << c.line;
    EXPECT_EQ(got.location, c.want.location) << c.line;
  }
}

TEST(WpUpdateLineTest, RefusesBadLinesWithAReason) {
  struct Case {
    const char* line;
    const char* reason_part;
  };
  const Case cases[] = {
      {"", "not an update line"},
      {"Hello all, here are the updates", "not an update line"},
      {"On", "bad date"},
      {"On 261320 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},      // month 13
      {"On 250229 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},      // 2025 is no leap year
      {"On 26122 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},       // five digits
      {"On 2612201 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},     // seven digits
      {"On 26-220 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},
      {"On 261220", "no call"},
      {"On 261220 W9ABCDE/U @ Q2BBS zip 1 Pat Here", "bad call"},    // seven characters
      {"On 261220 W9/U @ Q2BBS zip 1 Pat Here", "bad call"},         // two characters
      {"On 261220 WABC/U @ Q2BBS zip 1 Pat Here", "bad call"},       // no digit
      {"On 261220 W9A-1/U @ Q2BBS zip 1 Pat Here", "bad call"},
      {"On 261220 ../9A/U @ Q2BBS zip 1 Pat Here", "bad call"},
      {"On 261220 W9ABC @ Q2BBS zip 1 Pat Here", "update type"},
      {"On 261220 W9ABC/X @ Q2BBS zip 1 Pat Here", "update type"},
      {"On 261220 W9ABC/UG @ Q2BBS zip 1 Pat Here", "update type"},
      {"On 261220 W9ABC/U Q2BBS zip 1 Pat Here", "\"@\""},
      {"On 261220 W9ABC/U @", "no home BBS"},
      {"On 261220 W9ABC/U @ Q2BBS/X zip 1 Pat Here", "bad character in home BBS"},
      {"On 261220 W9ABC/U @ #WI.USA zip 1 Pat Here", "does not begin with a call"},
      {"On 261220 W9ABC/U @ Q4BBS.#NORTHWOODSXY.NORTHWISC.WI.USA.NOAM zip 1 Pat Here", "longer than 40"},
      {"On 261220 W9ABC/U @ Q2BBS postcode 1 Pat Here", "\"zip\""},
      {"On 261220 W9ABC/U @ Q2BBS zip", "missing"},
      {"On 261220 W9ABC/U @ Q2BBS zip 53703 Pat", "missing"},         // no location: ? is written for that
      {"On 261220 W9ABC/U @ Q2BBS zip 53703 Pat   ", "missing"},
  };
  for (const Case& c : cases) {
    WpEntry got;
    std::string reason;
    EXPECT_FALSE(ParseWpUpdateLine(c.line, got, reason)) << c.line;
    EXPECT_NE(reason.find(c.reason_part), std::string::npos) << c.line << " gave: " << reason;
  }
}

TEST(WpUpdateMessagesTest, ReadsOnlyUpdateMessagesAndNumbersBadLines) {
  const std::string file =
      "# export of 3 messages\r\n"                                   // 1
      "SP WP < Q2BBS\r\n"                                            // 2
      "WP Update\r\n"                                                // 3
      "R:261220/1200Z @:Q2BBS.WI.USA.NA #:101 $:101_Q2BBS\r\n"       // 4
      "\r\n"                                                         // 5
      "On 261220 W9ABC/U @ Q2BBS.WI.USA.NA zip 53703 Pat Madison\r\n"  // 6
      "On 261399 W9ABD/U @ Q2BBS zip 1 Lee Here\r\n"                 // 7: bad date
      "73 de Q2BBS\r\n"                                              // 8: no update line
      "/EX\r\n"                                                      // 9
      "SB ALL@WW < N0CALL\r\n"                                       // 10
      "Swap meet\r\n"                                                // 11
      "On 261220 K1XYZ/U @ Q1BBS zip 1 Not An Update\r\n"            // 12: not in an update message
      "/EX\r\n"                                                      // 13
      "On 261220 K1XYZ/U @ Q1BBS zip 1 Between Messages\r\n"         // 14: between messages
      "SB WP@WW < Q3BBS $BID7\n"                                     // 15 (LF only)
      "wp update 2026-12-21\n"                                       // 16 (any case)
      "On 261221 K5XY/G @ Q3BBS.TX.USA.NA zip ? ? ?\n"               // 17
      "On 261221 K5XZ/U @ Q3BBS zip ? ? ?\n"                         // 18
      "/ex\n";                                                       // 19
  UpdateScan scan;
  ScanWpUpdateMessages(file, scan);
  EXPECT_EQ(scan.messages, 2);
  EXPECT_EQ(scan.update_lines, 3);
  ASSERT_EQ(scan.updates.size(), 3u);
  EXPECT_EQ(scan.updates[0].call, "W9ABC");
  EXPECT_EQ(scan.updates[1].call, "K5XY");
  EXPECT_EQ(scan.updates[2].call, "K5XZ");
  ASSERT_EQ(scan.bad.size(), 2u);
  EXPECT_EQ(scan.bad[0].number, 7);
  EXPECT_NE(scan.bad[0].reason.find("bad date"), std::string::npos);
  EXPECT_EQ(scan.bad[1].number, 8);
}

TEST(WpUpdateMessagesTest, AMessageEndsAtItsEndLineOrCtrlZOrTheFileEnd) {
  const std::string file =
      "SP WP < Q2BBS\nWP Update\nOn 261220 W9ABC/U @ Q2BBS zip 1 Pat Here\n\x1a\n"
      "On 261220 W9ABD/U @ Q2BBS zip 1 Lee Here\n"  // after the Ctrl-Z: between messages
      "SP WP < Q2BBS\nWP Update\nOn 261221 W9ABE/U @ Q2BBS zip 1 Sam Here";  // no end line, no line end
  UpdateScan scan;
  ScanWpUpdateMessages(file, scan);
  ASSERT_EQ(scan.updates.size(), 2u);
  EXPECT_EQ(scan.updates[0].call, "W9ABC");
  EXPECT_EQ(scan.updates[1].call, "W9ABE");
  EXPECT_TRUE(scan.bad.empty());
}

// One 202-byte record of FBB's wp.sys, as the 64-bit build lays it out.
std::string WpSysRecord(const std::string& call, const std::string& name, char changed, int64_t active_date,
                        const std::string& home, const std::string& zip, const std::string& qth) {
  std::string r(kFbbWpRecordSize, '\0');
  auto put = [&r](size_t offset, size_t size, const std::string& value) {
    r.replace(offset, std::min(size, value.size()), value.substr(0, size));
  };
  put(0, 7, call);
  put(7, 13, name);
  r[21] = changed;
  for (int i = 0; i < 8; ++i) r[24 + i] = static_cast<char>((static_cast<uint64_t>(active_date) >> (8 * i)) & 0xff);
  put(40, 41, home);
  put(81, 41, "TEMP.HOME");  // the temporary part is not what FBB answers from
  put(122, 9, zip);
  put(131, 9, "99999");
  put(140, 31, qth);
  put(171, 31, "Temporary town");
  return r;
}

TEST(FbbWpSysTest, ReadsTheActivePartOfEachRecord) {
  const int64_t dec20 = 1797724800;  // 2026-12-20 00:00 UTC
  std::string bytes = WpSysRecord("W9ABC", "Pat", 0, dec20, "Q2BBS.WI.USA.NA", "53703", "Madison, WI") +
                      WpSysRecord("", "", 0, 0, "", "", "") +                                // a free slot
                      WpSysRecord("q2bbs", "", 'I', dec20 + 43200, "Q2BBS.WI.USA.NA", "", "Town") +
                      WpSysRecord("K5XY", "Al~X", 'U', 0, "", "75001", "") +                  // no date, no home
                      WpSysRecord("N0/X", "Bad", 'U', dec20, "Q1BBS", "", "") +               // bad call
                      WpSysRecord("N0ZZ", "Zed", 'G', dec20, "Q1BBS/../X", "", "") +          // bad home
                      WpSysRecord("W1AW", "Hiram", 'U', 2000000000000LL, "Q1BBS", "06111", "Newington");
  // Fields that fill their whole size have no NUL: they end with the field.
  bytes += WpSysRecord("KB9XYZA", "Bartholomew12", 'U', dec20, "Q4BBS.#NORTHWOODSX.NORTHWISC.WI.USA.NOAM1",
                       "123456789", "Lac du Flambeau, Vilas County W");
  bytes += std::string(100, 'x');  // half a record at the end

  WpSysScan scan;
  ReadFbbWpSys(bytes, scan);
  EXPECT_EQ(scan.records, 8);
  EXPECT_EQ(scan.free_records, 1);
  ASSERT_EQ(scan.entries.size(), 4u);

  const WpEntry& pat = scan.entries[0];
  EXPECT_EQ(pat.call, "W9ABC");
  EXPECT_EQ(pat.date, "261220");
  EXPECT_EQ(pat.type, 0);
  EXPECT_EQ(pat.home, "Q2BBS.WI.USA.NA");
  EXPECT_EQ(pat.zip, "53703");
  EXPECT_EQ(pat.name, "Pat");
  EXPECT_EQ(pat.location, "Madison, WI");

  EXPECT_EQ(scan.entries[1].call, "Q2BBS");
  EXPECT_EQ(scan.entries[1].type, 'I');
  EXPECT_EQ(scan.entries[1].date, "261220");  // noon the same day

  EXPECT_EQ(scan.entries[2].call, "K5XY");
  EXPECT_EQ(scan.entries[2].date, "");
  EXPECT_EQ(scan.entries[2].home, "");
  EXPECT_EQ(scan.entries[2].name, "Al-X");

  EXPECT_EQ(scan.entries[3].call, "W1AW");
  EXPECT_EQ(scan.entries[3].date, "") << "a date past 2069 cannot be written as YYMMDD";

  ASSERT_EQ(scan.bad.size(), 4u);
  EXPECT_EQ(scan.bad[0].number, 5);
  EXPECT_NE(scan.bad[0].reason.find("bad call"), std::string::npos);
  EXPECT_EQ(scan.bad[1].number, 6);
  EXPECT_NE(scan.bad[1].reason.find("home BBS"), std::string::npos);
  EXPECT_EQ(scan.bad[2].number, 8);  // "KB9XYZA": the call field has no room for its NUL
  EXPECT_EQ(scan.bad[3].number, 9);
  EXPECT_NE(scan.bad[3].reason.find("incomplete record"), std::string::npos);
}

TEST(FbbWpSysTest, FullWidthFieldsStayWithinTheirRecord) {
  const int64_t dec20 = 1797724800;
  const std::string bytes = WpSysRecord("KB9XYZ", "Bartholomew12", 'U', dec20,
                                        "Q4BBS.#NORTHWOODSX.NORTHWISC.WI.USA.NOAM1", "123456789",
                                        "Lac du Flambeau, Vilas County W");
  WpSysScan scan;
  ReadFbbWpSys(bytes, scan);
  ASSERT_EQ(scan.entries.size(), 1u);
  EXPECT_EQ(scan.entries[0].name, "Bartholomew1");
  EXPECT_EQ(scan.entries[0].zip, "12345678");
  EXPECT_EQ(scan.entries[0].location, "Lac du Flambeau, Vilas County");
  EXPECT_EQ(scan.entries[0].home, "Q4BBS.#NORTHWOODSX.NORTHWISC.WI.USA.NOAM");
}

}  // namespace
}  // namespace kveldor::wp
