#include "tools/wp/wp_sources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace kveldor::wp {
namespace {

// Uses EXPECT for each field, so one run shows all the fields that differ. A failure is reported
// at a line in this function, so where has to name the case. The last member, which the tables set
// to an empty string, is not compared.
void ExpectEntry(const WpEntry& got, const WpEntry& want, const std::string& where) {
  EXPECT_EQ(got.call, want.call) << where;
  EXPECT_EQ(got.date, want.date) << where;
  EXPECT_EQ(got.type, want.type) << where;
  EXPECT_EQ(got.home, want.home) << where;
  EXPECT_EQ(got.zip, want.zip) << where;
  EXPECT_EQ(got.name, want.name) << where;
  EXPECT_EQ(got.location, want.location) << where;
}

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
      // Values longer than a record holds are read whole, to be refused when
      // the entries are sifted, not cut into another value.
      {"On 261217 K1ABC/U @ Q1BBS zip 123456789 Bartholomew99 Lac du Flambeau, Vilas County, WI",
       {"K1ABC", "261217", 'U', "Q1BBS", "123456789", "Bartholomew99", "Lac du Flambeau, Vilas County, WI", ""}},
      // The call as a BBS writes it with an SSID or in a portable form; the
      // type follows the last '/'.
      {"On 261217 W9A-1/U @ Q1BBS zip ? Al ?", {"W9A", "261217", 'U', "Q1BBS", "", "Al", "", ""}},
      {"On 261217 dl/w1aw/p/G @ Q1BBS zip ? ? ?", {"W1AW", "261217", 'G', "Q1BBS", "", "", "", ""}},
      // A '~' would start a tag inside the record; it does not get through.
      {"On 261216 K2ABC/U @ Q1BBS zip 1~2 A~b Box~C~W1AW",
       {"K2ABC", "261216", 'U', "Q1BBS", "1-2", "A-b", "Box-C-W1AW", ""}},
      // A leap day in a leap year.
      {"On 240229 K3ABC/U @ Q1BBS zip ? Ann ?", {"K3ABC", "240229", 'U', "Q1BBS", "", "Ann", "", ""}},
  };
  for (const Case& c : cases) {
    WpEntry got;
    std::string reason;
    ASSERT_TRUE(ParseWpUpdateLine(c.line, got, reason)) << c.line << ": " << reason;
    ExpectEntry(got, c.want, c.line);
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
      {"On 261320 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},   // month 13
      {"On 250229 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},   // 2025 is no leap year
      {"On 26122 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},    // five digits
      {"On 2612201 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},  // seven digits
      {"On 26-220 W9ABC/U @ Q2BBS zip 1 Pat Here", "bad date"},
      {"On 261220", "no call"},
      {"On 261220 W9ABCDE/U @ Q2BBS zip 1 Pat Here", "bad call"},  // seven characters
      {"On 261220 W9/U @ Q2BBS zip 1 Pat Here", "bad call"},       // two characters
      {"On 261220 WABC/U @ Q2BBS zip 1 Pat Here", "bad call"},     // no digit
      {"On 261220 W9A-16/U @ Q2BBS zip 1 Pat Here", "bad call"},   // no SSID past 15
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
      {"On 261220 W9ABC/U @ Q2BBS zip 53703 Pat", "missing"},  // no location: ? is written for that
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
      "# export of 3 messages\r\n"                                     // 1
      "SP WP < Q2BBS\r\n"                                              // 2
      "WP Update\r\n"                                                  // 3
      "R:261220/1200Z @:Q2BBS.WI.USA.NA #:101 $:101_Q2BBS\r\n"         // 4
      "\r\n"                                                           // 5
      "On 261220 W9ABC/U @ Q2BBS.WI.USA.NA zip 53703 Pat Madison\r\n"  // 6
      "On 261399 W9ABD/U @ Q2BBS zip 1 Lee Here\r\n"                   // 7: bad date
      "73 de Q2BBS\r\n"                                                // 8: no update line
      "/EX\r\n"                                                        // 9
      "SB ALL@WW < N0CALL\r\n"                                         // 10
      "Swap meet\r\n"                                                  // 11
      "On 261220 K1XYZ/U @ Q1BBS zip 1 Not An Update\r\n"              // 12: not in an update message
      "/EX\r\n"                                                        // 13
      "On 261220 K1XYZ/U @ Q1BBS zip 1 Between Messages\r\n"           // 14: between messages
      "SB WP@WW < Q3BBS $BID7\n"                                       // 15 (LF only)
      "wp update 2026-12-21\n"                                         // 16 (any case)
      "On 261221 K5XY/G @ Q3BBS.TX.USA.NA zip ? ? ?\n"                 // 17
      "On 261221 K5XZ/U @ Q3BBS zip ? ? ?\n"                           // 18
      "/ex\n";                                                         // 19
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
      "On 261220 W9ABD/U @ Q2BBS zip 1 Lee Here\n"                           // after the Ctrl-Z: between messages
      "SP WP < Q2BBS\nWP Update\nOn 261221 W9ABE/U @ Q2BBS zip 1 Sam Here";  // no end line, no line end
  UpdateScan scan;
  ScanWpUpdateMessages(file, scan);
  ASSERT_EQ(scan.updates.size(), 2u);
  EXPECT_EQ(scan.updates[0].call, "W9ABC");
  EXPECT_EQ(scan.updates[1].call, "W9ABE");
  EXPECT_TRUE(scan.bad.empty());
}

// One record of FBB's wp.sys: 202 bytes as the 64-bit build lays it out, 194
// as the 32-bit one does (its two dates are 32 bits wide).
std::string WpSysRecord(const std::string& call, const std::string& name, char changed, int64_t active_date,
                        const std::string& home, const std::string& zip, const std::string& qth,
                        WpSysLayout layout = WpSysLayout::k64Bit) {
  const size_t time = layout == WpSysLayout::k64Bit ? 8 : 4;
  std::string r(WpSysRecordSize(layout), '\0');
  auto put = [&r](size_t offset, size_t size, const std::string& value) {
    r.replace(offset, std::min(size, value.size()), value.substr(0, size));
  };
  put(0, 7, call);
  put(7, 13, name);
  r[21] = changed;
  r[22] = 1;  // seen once
  for (size_t date_at : {size_t{24}, 24 + time})
    for (size_t i = 0; i < time; ++i)
      r[date_at + i] = static_cast<char>((static_cast<uint64_t>(active_date) >> (8 * i)) & 0xff);
  const size_t home_at = 24 + 2 * time;
  put(home_at, 41, home);
  put(home_at + 41, 41, "TEMP.HOME");  // the temporary part is not what FBB answers from
  put(home_at + 82, 9, zip);
  put(home_at + 91, 9, "99999");
  put(home_at + 100, 31, qth);
  put(home_at + 131, 31, "Temporary town");
  return r;
}

TEST(FbbWpSysTest, ReadsTheActivePartOfEachRecord) {
  const int64_t dec20 = 1797724800;  // 2026-12-20 00:00 UTC
  std::string bytes = WpSysRecord("W9ABC", "Pat", 0, dec20, "Q2BBS.WI.USA.NA", "53703", "Madison, WI") +
                      WpSysRecord("", "", 0, 0, "", "", "") +  // a free slot
                      WpSysRecord("q2bbs", "", 'I', dec20 + 43200, "Q2BBS.WI.USA.NA", "", "Town") +
                      WpSysRecord("K5XY", "Al~X", 'U', 0, "", "75001", "") +          // no date, no home
                      WpSysRecord("N0/X", "Bad", 'U', dec20, "Q1BBS", "", "") +       // bad call
                      WpSysRecord("N0ZZ", "Zed", 'G', dec20, "Q1BBS/../X", "", "") +  // bad home
                      WpSysRecord("W1AW", "Hiram", 'U', 2000000000000LL, "Q1BBS", "06111", "Newington");
  // Fields that fill their whole size have no NUL: they end with the field.
  bytes += WpSysRecord("KB9XYZA", "Bartholomew12", 'U', dec20, "Q4BBS.#NORTHWOODSX.NORTHWISC.WI.USA.NOAM1", "123456789",
                       "Lac du Flambeau, Vilas County W");
  bytes += std::string(100, 'x');  // half a record at the end

  WpSysScan scan;
  ReadFbbWpSys(bytes, scan);
  EXPECT_EQ(scan.records, 8);
  EXPECT_EQ(scan.free_records, 1);
  ASSERT_EQ(scan.entries.size(), 4u);

  ExpectEntry(scan.entries[0], {"W9ABC", "261220", 0, "Q2BBS.WI.USA.NA", "53703", "Pat", "Madison, WI", ""}, "Pat");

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
  // Fields without their NUL: read to the field's end (one past FBB's limit,
  // so that the sift refuses them), never into the next field.
  const std::string bytes =
      WpSysRecord("KB9XYZ", "Bartholomew12", 'U', dec20, "Q4BBS.#NORTHWOODSX.NORTHWISC.WI.USA.NOA", "123456789",
                  "Lac du Flambeau, Vilas County W");
  WpSysScan scan;
  ReadFbbWpSys(bytes, scan);
  ASSERT_EQ(scan.entries.size(), 1u);
  EXPECT_EQ(scan.entries[0].name, "Bartholomew12");
  EXPECT_EQ(scan.entries[0].zip, "123456789");
  EXPECT_EQ(scan.entries[0].location, "Lac du Flambeau, Vilas County W");
  EXPECT_EQ(scan.entries[0].home, "Q4BBS.#NORTHWOODSX.NORTHWISC.WI.USA.NOA");
}

// The same records written by a 32-bit and a 64-bit FBB read the same.
TEST(FbbWpSysTest, ReadsBothRecordLayoutsAlike) {
  const int64_t dec20 = 1797724800;
  for (WpSysLayout layout : {WpSysLayout::k32Bit, WpSysLayout::k64Bit}) {
    const std::string bytes =
        WpSysRecord("W9ABC", "Pat", 'U', dec20, "Q2BBS.WI.USA.NA", "53703", "Madison, WI", layout) +
        WpSysRecord("", "", 0, 0, "", "", "", layout) +
        WpSysRecord("K9AAA",
                    "Ren\xc3\xa9"
                    "e",
                    0, dec20 - 86400, "Q1BBS", "", "Fond du Lac", layout);
    WpSysScan scan;
    ReadFbbWpSys(bytes, scan);
    EXPECT_EQ(scan.layout, layout);
    EXPECT_EQ(scan.records, 3);
    EXPECT_EQ(scan.free_records, 1);
    EXPECT_TRUE(scan.bad.empty());
    ASSERT_EQ(scan.entries.size(), 2u);
    const std::string where = layout == WpSysLayout::k32Bit ? "32-bit" : "64-bit";
    ExpectEntry(scan.entries[0], {"W9ABC", "261220", 'U', "Q2BBS.WI.USA.NA", "53703", "Pat", "Madison, WI", ""}, where);
    ExpectEntry(scan.entries[1],
                {"K9AAA", "261219", 0, "Q1BBS", "",
                 "Ren\xc3\xa9"
                 "e",
                 "Fond du Lac", ""},
                where);
  }
}

TEST(FbbWpSysTest, TellsTheLayoutFromTheFileSizeAndTheRecords) {
  const int64_t dec20 = 1797724800;
  // The letter repeats after 26 records and the digit after 10, so a pair comes back only after
  // 130. Up to the 101 records used here, every call is therefore different, and each has a valid
  // form.
  auto records = [&](WpSysLayout layout, int count) {
    std::string bytes;
    for (int n = 0; n < count; ++n)
      bytes += WpSysRecord("W9A" + std::string(1, static_cast<char>('A' + n % 26)) + std::to_string(n % 10), "Pat", 'U',
                           dec20, "Q2BBS.WI.USA.NA", "53703", "Madison, WI", layout);
    return bytes;
  };
  // 97 records of 202 bytes and 101 of 194 are both 19,594 bytes: the records decide.
  const std::string both32 = records(WpSysLayout::k32Bit, 101), both64 = records(WpSysLayout::k64Bit, 97);
  // Guards the two cases named "both fit". 202 and 194 share only the factor 2, so 202 * 194 / 2 =
  // 19,594 is the smallest size that both divide. With unequal sizes those cases would no longer
  // test the choice by content.
  ASSERT_EQ(both32.size(), both64.size());
  struct Case {
    const char* what;
    std::string bytes;
    WpSysLayout want;
  };
  const Case cases[] = {
      {"one 32-bit record", records(WpSysLayout::k32Bit, 1), WpSysLayout::k32Bit},
      {"one 64-bit record", records(WpSysLayout::k64Bit, 1), WpSysLayout::k64Bit},
      {"a size only 194 divides", records(WpSysLayout::k32Bit, 40), WpSysLayout::k32Bit},
      {"a size only 202 divides", records(WpSysLayout::k64Bit, 40), WpSysLayout::k64Bit},
      {"both fit, 32-bit records", both32, WpSysLayout::k32Bit},
      {"both fit, 64-bit records", both64, WpSysLayout::k64Bit},
      {"neither fits, 32-bit records and a torn one", records(WpSysLayout::k32Bit, 5) + "W1A", WpSysLayout::k32Bit},
      {"neither fits, 64-bit records and a torn one", records(WpSysLayout::k64Bit, 5) + "W1A", WpSysLayout::k64Bit},
      {"both fit, nothing but free records", std::string(both32.size(), '\0'), WpSysLayout::kUnknown},
      {"neither fits, no record", "not a white-pages database\n", WpSysLayout::kUnknown},
      {"empty", "", WpSysLayout::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectWpSysLayout(c.bytes), c.want) << c.what;
    WpSysScan scan;
    ReadFbbWpSys(c.bytes, scan);
    EXPECT_EQ(scan.layout, c.want) << c.what;
    if (c.want == WpSysLayout::kUnknown) {
      EXPECT_TRUE(scan.entries.empty()) << c.what;
    } else {
      // The division drops a torn end: 5 records of 194 bytes and "W1A" make 973 bytes, and 973 /
      // 194 is 5. A wrong layout would shift the fields and lose entries, so the count also checks
      // that the records were read in step.
      EXPECT_EQ(scan.entries.size(), c.bytes.size() / WpSysRecordSize(c.want)) << c.what;
    }
  }
  // A layout named by the caller is used as it is, even against the file size.
  WpSysScan scan;
  // The 19,594 bytes hold 97 records of 202, but read as 194 they count as 101. Only the layout
  // and the count are checked, since fields read at the wrong offsets mean nothing.
  ReadFbbWpSys(both64, scan, WpSysLayout::k32Bit);
  EXPECT_EQ(scan.layout, WpSysLayout::k32Bit);
  EXPECT_EQ(scan.records, 101);
}

}  // namespace
}  // namespace kveldor::wp
