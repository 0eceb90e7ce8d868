/*
 * Tests the rules that keep junk out of an import, from single calls up to whole lists. The call
 * and pattern tests run tables through HomeCallOf and the block pattern functions. The entry tests
 * start from Entry, which gives a record that is sound but for the call or date passed in, and
 * make their rules at the fixed time kNow, so the results do not depend on the clock.
 */
#include "tools/wp/wp_junk.h"

#include <gtest/gtest.h>

namespace kveldor::wp {
namespace {

// 2027-01-03 00:00:00 UTC.
constexpr int64_t kNow = 1798934400;

TEST(WpCallFormTest, TellsAmateurCallsFromJunk) {
  struct Case {
    const char* written;
    const char* home;  // nullptr: refused
  };
  // W12ABC at the end is taken, as W1 can be the prefix and 2 the digit. In W1AW/7 and VE3/W1AW
  // the other part has no suffix and so is not of ITU form. W1AW- has no digits after the dash, so
  // nothing is cut off and it fails.
  const Case cases[] = {
      {"W1AW", "W1AW"},
      {"K1A", "K1A"},
      {"WA6ABC", "WA6ABC"},
      {"2E0ABC", "2E0ABC"},
      {"9A1AA", "9A1AA"},
      {"4U1ITU", "4U1ITU"},
      {"E73A", "E73A"},
      {"n0call", "N0CALL"},
      {" W9ABC ", "W9ABC"},
      // SSIDs as the BBS writes them, 0 to 15.
      {"W1AW-0", "W1AW"},
      {"W1AW-5", "W1AW"},
      {"W1AW-15", "W1AW"},
      // Portable forms: the part of ITU form, the longest where several are.
      {"W1AW/P", "W1AW"},
      {"W1AW/M", "W1AW"},
      {"W1AW/QRP", "W1AW"},
      {"W1AW/7", "W1AW"},
      {"DL/W1AW", "W1AW"},
      {"VE3/W1AW", "W1AW"},
      {"F/DL1ABC/M", "DL1ABC"},
      {"W1AW-5/P", "W1AW"},
      // Junk.
      {"", nullptr},
      {"W1AW-16", nullptr},
      {"W1AW-", nullptr},
      {"ABCDEF", nullptr},
      {"123456", nullptr},
      {"W1ABCDE", nullptr},
      {"WAB1C", nullptr},
      {"1A1", nullptr},
      {"W1", nullptr},
      {"W1A2", nullptr},
      {"SYSOP", nullptr},
      {"WPSRV", nullptr},
      {"ALL", nullptr},
      {"W1AW.P", nullptr},
      {"W1\xc3\xa9", nullptr},
      {"//", nullptr},
      {"-5", nullptr},
      {"W1AW\r", nullptr},
      {"W12ABC", "W12ABC"},
  };
  for (const Case& c : cases) {
    std::string home;
    EXPECT_EQ(HomeCallOf(c.written, home), c.home != nullptr) << '"' << c.written << '"';
    if (c.home) {
      EXPECT_EQ(home, c.home) << c.written;
    }
  }
  EXPECT_TRUE(IsItuCall("W1AW"));
  EXPECT_FALSE(IsItuCall("W1AW-5")) << "the bare form only";
}

TEST(WpCallFormTest, BlockPatternsMatchWholeCalls) {
  struct Case {
    const char* pattern;
    const char* call;
    bool matches;
  };
  // '*' may stand for nothing, as the last one does in *B*S* against Q2BBS, while '?' needs a
  // character, so K1A? does not match K1A.
  const Case cases[] = {
      {"W1AW", "W1AW", true},   {"W1AW", "W1AWX", false},  {"W1*", "W1AW", true},    {"W1*", "W2AW", false},
      {"*BBS", "Q2BBS", true},  {"*BBS", "Q2BBSX", false}, {"*B*S*", "Q2BBS", true}, {"W?AW", "W1AW", true},
      {"W?AW", "W12AW", false}, {"*", "K1A", true},        {"**A", "K1A", true},     {"K1A?", "K1A", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesBlockPattern(c.pattern, c.call), c.matches) << c.pattern << " " << c.call;
  // The longest pattern taken has 20 characters; the list of bad ones has one of 21.
  for (const char* good : {"W1AW", "*BBS", "W?A*", "12345678901234567890"}) EXPECT_TRUE(IsBlockPattern(good)) << good;
  for (const char* bad : {"", "w1aw", "W1/AW", "W1 AW", "123456789012345678901", "W1AW\n"})
    EXPECT_FALSE(IsBlockPattern(bad)) << bad;
}

// The home makes Q2BBS a BBS name in rules made from such an entry; the default date is the day
// before kNow.
WpEntry Entry(const std::string& call, const std::string& date = "270102") {
  WpEntry e;
  e.call = call;
  e.date = date;
  e.type = 'U';
  e.home = "Q2BBS.WI.USA.NA";
  e.name = "Pat";
  return e;
}

TEST(WpJunkTest, RefusesEachKindOfJunkWithItsReason) {
  std::vector<WpEntry> entries = {Entry("W9ABC")};
  WpEntry other = Entry("K5XY");
  other.home = "Q3BBS.TX";
  entries.push_back(other);
  // The homes of these two entries add Q2BBS and Q3BBS to the names given here; the cases below
  // add none.
  const JunkRules rules = MakeJunkRules(entries, {"Q1BBS", "WPSRV"}, {"N0CALL", "*X"}, kNow);

  struct Case {
    WpEntry entry;
    const char* reason;  // nullptr: taken
  };
  auto with = [](WpEntry e, std::string WpEntry::*field, std::string value) {
    e.*field = std::move(value);
    return e;
  };
  // Many values stand right at a limit: kNow is 270103, so 270104 is the last date taken, and a
  // name may have 12 characters, a location 30. The BBS names have the form of a call, Q1BBS being
  // Q, 1 and BBS, so they get as far as the name check. K1XX falls to the pattern *X.
  const Case cases[] = {
      {Entry("W9ABC"), nullptr},
      {Entry("W9ABC", ""), nullptr},        // no date: not known, not junk
      {Entry("W9ABC", "270104"), nullptr},  // tomorrow: a clock a day ahead
      {Entry("W9ABC", "270105"), "future-date"},
      {Entry("W9ABC", "691231"), "future-date"},  // 2069
      {Entry("W9ABC", "700101"), nullptr},        // 1970
      {Entry("ABC123"), "not-a-call"},
      {Entry("W1ABCDE"), "too-long"},
      {Entry("Q1BBS"), "bbs-name"},  // this BBS
      {Entry("Q2BBS"), "bbs-name"},  // the home BBS of an entry
      {Entry("Q3BBS"), "bbs-name"},
      {Entry("N0CALL"), "blocked"},
      {Entry("K1XX"), "blocked"},
      {with(Entry("W9ABC"), &WpEntry::name, "Bartholomew1"), nullptr},
      {with(Entry("W9ABC"), &WpEntry::name, "Bartholomew12"), "too-long"},
      {with(Entry("W9ABC"), &WpEntry::zip, "123456789"), "too-long"},
      {with(Entry("W9ABC"), &WpEntry::location, std::string(30, 'x')), nullptr},
      {with(Entry("W9ABC"), &WpEntry::location, std::string(31, 'x')), "too-long"},
      {with(Entry("W9ABC"), &WpEntry::home, "Q2BBS" + std::string(36, 'X')), "too-long"},
  };
  for (const Case& c : cases) {
    std::string reason, detail;
    const bool junk = FindJunk(c.entry, rules, reason, detail);
    EXPECT_EQ(junk, c.reason != nullptr) << c.entry.call << " " << c.entry.date << ": " << detail;
    if (c.reason) {
      EXPECT_EQ(reason, c.reason) << c.entry.call << ": " << detail;
      EXPECT_FALSE(detail.empty());
    }
  }
}

TEST(WpJunkTest, SiftKeepsTheOrderAndNumbersOfTheRest) {
  std::vector<WpEntry> entries = {Entry("W9ABC"), Entry("Q2BBS"), Entry("K5XY"), Entry("W1AW", "991231")};
  // Numbers 7 to 10 differ from the places in the list, so a refusal that gave its place instead
  // would show.
  for (size_t i = 0; i < entries.size(); ++i) entries[i].number = static_cast<long>(i + 7);
  entries[3].date = "280101";
  std::vector<Refusal> refused;
  // The rules hold their own copies of the names, so they stay whole while SiftJunk moves the
  // entries they were made from.
  SiftJunk(entries, MakeJunkRules(entries, {}, {}, kNow), refused);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].call, "W9ABC");
  EXPECT_EQ(entries[1].call, "K5XY");
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].number, 8);
  EXPECT_EQ(refused[0].reason, "bbs-name");
  EXPECT_EQ(refused[1].number, 10);
  EXPECT_EQ(refused[1].reason, "future-date");
}

}  // namespace
}  // namespace kveldor::wp
