/*
 * Tests date and row parsing, the join of the three dump files, the county table, the progress
 * display and the imports as a whole. Rows come from small builders or from the example files;
 * JoinRows feeds them straight to a UlsJoin, while ReadDump goes through files on disk, and both
 * hand back a Dump with the records and the faults found. The fixture further down runs the
 * imports into a scratch callbook and looks at the result through a CallbookReader or a driver
 * session.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "callbook/sam_access.h"
#include "callbook/sam_report.h"
#include "common/text.h"
#include "samdriver/callbook_store.h"
#include "samdriver/resident_driver.h"
#include "tests/support/test_files.h"
#include "tests/support/test_platform.h"
#include "tools/callbook/county_table.h"
#include "tools/callbook/driver_session.h"
#include "tools/callbook/progress.h"
#include "tools/callbook/uls_dump.h"
#include "tools/callbook/uls_import.h"

namespace kveldor::callbook_tool {
namespace {

namespace fs = std::filesystem;

// The build defines the macro as the place of the example files. Tests below expect exact line
// numbers, dates and record counts from them, so an edit to an example file has to be matched
// here.
const std::string kExamples = KVELDOR_ULS_EXAMPLES;

// A scratch directory of this test's own.
struct TempDir : test_files::ScratchDirectory {
  TempDir() : ScratchDirectory("uls-import") {}
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path())) names.push_back(entry.path().filename().string());
    // directory_iterator gives names in no fixed order; sorting lets a test compare the whole list
    // with a literal.
    std::sort(names.begin(), names.end());
    return names;
  }
};

using test_files::ReadFile;

// Rows in the dump's layout, every field the real files carry.
std::string Hd(const std::string& id, const std::string& call, const std::string& status, const std::string& grant,
               const std::string& expiry) {
  // Field positions count from 0: identifier 1, call 4, status 5, grant 7, expiry 8. A bar goes
  // before each field except the first, so 51 fields give 50 bars and empty fields keep their
  // place.
  std::vector<std::string> f(51);
  f[0] = "HD", f[1] = id, f[4] = call, f[5] = status, f[6] = "HA", f[7] = grant, f[8] = expiry;
  std::string row;
  for (size_t i = 0; i < f.size(); ++i) row += (i ? "|" : "") + f[i];
  return row;
}
std::string En(const std::string& id, const std::string& call, const std::string& entity, const std::string& first,
               const std::string& middle, const std::string& last, const std::string& zip,
               const std::string& type = "L") {
  // The address is fixed, as callers have no need to vary it. The ZIP code at position 18 is the
  // last field the parser insists on, in line with its minimum of 19 fields. Type L marks the
  // licensee; a test below passes CL for a contact.
  std::vector<std::string> f(30);
  f[0] = "EN", f[1] = id, f[4] = call, f[5] = type, f[7] = entity, f[8] = first, f[9] = middle, f[10] = last;
  f[15] = "1 MAIN ST", f[16] = "TOWN", f[17] = "MN", f[18] = zip;
  std::string row;
  for (size_t i = 0; i < f.size(); ++i) row += (i ? "|" : "") + f[i];
  return row;
}
std::string Am(const std::string& id, const std::string& call, const std::string& operator_class,
               const std::string& previous = "") {
  // The previous call sits at position 15, in line with the minimum of 16 fields that the parser
  // asks of an AM row.
  std::vector<std::string> f(18);
  f[0] = "AM", f[1] = id, f[4] = call, f[5] = operator_class, f[15] = previous;
  std::string row;
  for (size_t i = 0; i < f.size(); ++i) row += (i ? "|" : "") + f[i];
  return row;
}

// The result of one read or join. ReadDump fills progress; after JoinRows it stays empty.
struct Dump {
  UlsCallbook callbook;
  ImportProblems problems;
  std::string progress;

  // Points into callbook.records, so the result holds while this Dump lives and its records are
  // not changed. nullptr means that the call got no record, which tests use to check that a
  // licence was left out.
  const CallbookRecord* Find(const std::string& call) const {
    for (const CallbookRecord& r : callbook.records)
      if (r.call == call) return &r;
    return nullptr;
  }
};

Dump ReadDump(const std::string& dir) {
  Dump dump;
  std::ostringstream out;
  // A clock that moves on by 1 ms at each reading makes the timing independent of the machine.
  double now = 0;
  Progress progress(out, false, [&now] { return now += 0.001; });
  dump.callbook = ReadUlsDump(dir, progress, dump.problems);
  dump.progress = out.str();
  return dump;
}

// Joins rows given as text, in the order of the files.
Dump JoinRows(const std::vector<std::string>& hd, const std::vector<std::string>& en,
              const std::vector<std::string>& am) {
  Dump dump;
  UlsJoin join;
  // Header rows go in first because the join passes over entity rows whose licence it does not
  // know as active. Line numbers start at 1. Finish without a callback leaves the records in
  // callbook.records, whereas the import takes them one at a time through its callback.
  for (size_t i = 0; i < hd.size(); ++i) join.AddHeaderRow(hd[i], "HD.dat", int64_t(i + 1), dump.problems);
  for (size_t i = 0; i < en.size(); ++i) join.AddEntityRow(en[i], "EN.dat", int64_t(i + 1), dump.problems);
  for (size_t i = 0; i < am.size(); ++i) join.AddAmateurRow(am[i], "AM.dat", int64_t(i + 1), dump.problems);
  dump.callbook = join.Finish();
  return dump;
}

TEST(UlsDateTest, MonthDayYear) {
  struct Case {
    std::string text;
    bool valid;
    int year, day;
  };
  // The last number is the day of the year: 02/29/2024 is 31 + 29 = 60, and 03/01/2100 is 31 + 28
  // + 1 = 60 because 2100 is no leap year. Month and day need two digits and the year four.
  const Case cases[] = {
      {"01/01/2020", true, 2020, 1},  {"12/31/2020", true, 2020, 366}, {"12/31/2021", true, 2021, 365},
      {"02/29/2024", true, 2024, 60}, {"03/01/2100", true, 2100, 60},  {"02/29/2023", false, 0, 0},
      {"13/01/2020", false, 0, 0},    {"00/10/2020", false, 0, 0},     {"1/2/2020", false, 0, 0},
      {"2020-01-02", false, 0, 0},    {"01/02/20", false, 0, 0},       {"0a/02/2020", false, 0, 0},
  };
  for (const Case& c : cases) {
    int year = 0, day = 0;
    EXPECT_EQ(ParseUlsDate(c.text, year, day), c.valid) << c.text;
    // year and day are compared for valid dates alone; nothing is expected of them after a
    // refusal.
    if (c.valid) {
      EXPECT_EQ(std::pair(year, day), std::pair(c.year, c.day)) << c.text;
    }
  }
}

// The example dump: an active individual with a ZIP+4, an expired licence
// beside the active one of the same call, a club, vanity calls with their
// previous calls, a previous call that is held again, a cancelled licence,
// a club with a long name, malformed rows; HD.dat and AM.dat end their lines
// with CR LF (AM.dat's last line with none), EN.dat with LF.
TEST(UlsDumpTest, ExampleDumpBecomesRecords) {
  Dump dump = ReadDump(kExamples);
  struct Case {
    std::string call, licence_class, first, middle, last, street, city, state, zip;
    int expiry_day, expiry_year;
  };
  // Expiry is a day of the year and a two-digit year: June 30 is 31 + 28 + 31 + 30 + 31 + 30 =
  // 181, and May 5 of the leap year 2032 is 31 + 29 + 31 + 30 + 5 = 126. Names may be in mixed
  // case here; the reply turns them into capitals.
  const Case cases[] = {
      {"N0CALL", "T", "Nora", "J", "Larsen", "12 Elm St", "Minneapolis", "MN", "55401", 181, 30},
      {"KB9XYZ", "E", "Kim", "", "Kowalski", "4 Oak Ave", "Chicago", "IL", "60601", 273, 31},
      {"W1AW", "C", "", "", "VALLEY RADIO CLUB", "225 MAIN ST", "NEWINGTON", "CT", "06111", 365, 29},
      {"WA6ABC", "A", "WALTER", "L", "BAKER JR", "PO BOX 1077", "SAN DIEGO", "CA", "92101", 232, 27},
      {"W0EMR", "C", "MINNEAPOLIS", "", "AMATEUR RADIO", "350 S 5TH ST", "MINNEAPOLIS", "MN", "55415", 126, 32},
      {"K7NOT", "G", "NED", "Q", "NOTEWORTHY", "9 PINE RD", "BOISE", "ID", "83702", 92, 28},
      {"K0REUS", "E", "Otto", "", "Reuss", "5 Lake St", "Duluth", "MN", "55802", 45, 33},
  };
  // With the size fixed and the calls of the table all distinct, finding each of them proves that
  // there is no other record.
  ASSERT_EQ(dump.callbook.records.size(), std::size(cases));
  for (const Case& c : cases) {
    const CallbookRecord* r = dump.Find(c.call);
    ASSERT_NE(r, nullptr) << c.call;
    EXPECT_EQ(r->licence_class, c.licence_class) << c.call;
    EXPECT_EQ(r->first_name, c.first) << c.call;
    EXPECT_EQ(r->middle_initial, c.middle) << c.call;
    EXPECT_EQ(r->last_name, c.last) << c.call;
    EXPECT_EQ(r->street, c.street) << c.call;
    EXPECT_EQ(r->city, c.city) << c.call;
    EXPECT_EQ(r->state, c.state) << c.call;
    EXPECT_EQ(r->zip, c.zip) << c.call;
    EXPECT_EQ(r->expiry_day, c.expiry_day) << c.call;
    EXPECT_EQ(r->expiry_year, c.expiry_year) << c.call;
    // One sum covers five fields that the dump does not fill: the birth and first-licensed dates
    // and the edit mark.
    EXPECT_EQ(r->birth_year + r->birth_day + r->first_day + r->first_year + r->edit_mark, 0) << c.call;
  }
  EXPECT_TRUE(std::is_sorted(dump.callbook.records.begin(), dump.callbook.records.end(),
                             [](const auto& a, const auto& b) { return a.call < b.call; }));
  // N0CALL is held again, so K0REUS's previous call is no cross-reference.
  EXPECT_EQ(dump.callbook.xref,
            (std::vector<std::pair<std::string, std::string>>{{"KB9OLD", "KB9XYZ"}, {"WB6OLD", "WA6ABC"}}));
  EXPECT_EQ(dump.callbook.stats.reissued_old_calls, 1);
  EXPECT_EQ(dump.callbook.stats.active_licences, 7);  // K0TRNC's row is malformed
  // The date is held as the number yyyymmdd, so a later date is a larger number. A value of 0, no
  // grant date, leaves blanks in the edition text and the same length.
  EXPECT_EQ(dump.callbook.newest_grant, 20230214);
  EXPECT_EQ(UlsEditionText(dump.callbook.newest_grant), " ULS 02/23 ");
  EXPECT_EQ(UlsEditionText(0), " ULS       ");

  ASSERT_EQ(dump.problems.count(), 2);
  const BadRow& hd = dump.problems.shown()[0];
  EXPECT_EQ(hd.file, (fs::path(kExamples) / "HD.dat").string());
  EXPECT_EQ(hd.line, 9);
  EXPECT_EQ(hd.reason, "too few fields (8; HD rows have at least 9)");
  EXPECT_EQ(dump.problems.shown()[1].line, 9);
  EXPECT_EQ(dump.problems.shown()[1].file, (fs::path(kExamples) / "AM.dat").string());
  EXPECT_NE(dump.progress.find("HD.dat 10 rows in "), std::string::npos) << dump.progress;
  EXPECT_NE(dump.progress.find(", 1 bad\n"), std::string::npos) << dump.progress;
}

// The same rows give the same records whatever their line ends, and lines
// that run across the reader's blocks are read whole.
TEST(UlsDumpTest, LineEndsAndLongFiles) {
  std::vector<std::string> hd, en, am;
  for (int i = 0; i < 20000; ++i) {
    // The call is built from i: its last digit, then two letters that step every 10 and every 260
    // rows. Row 261 gives K1AAB, and after 10 * 26 * 26 = 6760 rows the calls start over, so up to
    // three rows share a call.
    std::string id = std::to_string(500000 + i), call = "K" + std::to_string(i % 10) + "A" +
                                                        std::string(1, char('A' + i / 10 % 26)) +
                                                        std::string(1, char('A' + i / 260 % 26));
    // Every seventh row, beginning with row 0, is expired: 2858 of 20000, which leaves 17142
    // active licences.
    hd.push_back(Hd(id, call, i % 7 == 0 ? "E" : "A", "01/02/2020", "01/02/2030"));
    en.push_back(En(id, call, "", "FIRST" + std::to_string(i), "", "LAST", "55401"));
    am.push_back(Am(id, call, "G"));
  }
  // last_end says whether the last row gets a line end too. The two dumps leave it out in
  // different files, so a last line without one is tried with both kinds of line end.
  auto write = [](const TempDir& dir, const char* name, const std::vector<std::string>& rows, const char* end,
                  bool last_end) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) text += rows[i] + (i + 1 < rows.size() || last_end ? end : "");
    dir.Write(name, text);
  };
  TempDir lf, crlf;
  write(lf, "HD.dat", hd, "\n", true);
  write(lf, "EN.dat", en, "\n", false);
  write(lf, "AM.dat", am, "\n", true);
  write(crlf, "HD.dat", hd, "\r\n", false);
  write(crlf, "EN.dat", en, "\r\n", true);
  write(crlf, "am.dat", am, "\r\n", true);  // found whatever its letter case
  // Guards the purpose of the test: a row is 86 characters plus its line feed, so 20000 rows make
  // 1,740,000 bytes. A much smaller file might fit in one block of the reader and would then show
  // nothing about lines cut in two.
  ASSERT_GT(fs::file_size(lf.File("HD.dat")), 1u << 20);

  Dump a = ReadDump(lf.path()), b = ReadDump(crlf.path());
  EXPECT_EQ(a.problems.count(), 0);
  EXPECT_EQ(b.problems.count(), 0);
  ASSERT_EQ(a.callbook.records.size(), b.callbook.records.size());
  size_t active = 0;
  for (size_t i = 0; i < hd.size(); ++i) active += i % 7 != 0;
  // Calls repeat every 6760 rows; all share one grant date, so the higher
  // identifier stands for a call.
  EXPECT_EQ(a.callbook.stats.active_licences, int64_t(active));
  // All licences here have an EN row, so an active one either gives a record or loses its call to
  // another. The two counts together must therefore make up all active licences, with none lost
  // uncounted.
  EXPECT_EQ(a.callbook.records.size() + size_t(a.callbook.stats.replaced_by_newer), active);
  // Comparing by position needs both lists in the same order, which holds because the join returns
  // records sorted by call.
  for (size_t i = 0; i < a.callbook.records.size(); ++i) {
    const CallbookRecord &x = a.callbook.records[i], &y = b.callbook.records[i];
    EXPECT_EQ(std::tie(x.call, x.licence_class, x.first_name, x.last_name, x.zip, x.expiry_day, x.expiry_year),
              std::tie(y.call, y.licence_class, y.first_name, y.last_name, y.zip, y.expiry_day, y.expiry_year));
  }
  const CallbookRecord* r = a.Find("K0AAA");  // rows 0 (expired), 6760 and 13520
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->first_name, "FIRST13520");
  EXPECT_EQ(r->last_name, "LAST");
}

TEST(UlsJoinTest, BadRowsAreSkippedWithTheirReason) {
  struct Case {
    char file;  // H, E or A
    std::string row;
    std::string reason;  // empty: the row is no fault
  };
  const std::string good_hd = Hd("7", "N0AAA", "A", "01/02/2020", "01/02/2030");
  // The years 1993 to 2092 are exactly a hundred, so the two digits that a record keeps for the
  // year have a single reading; 1992 and 2093 are the first years outside. An identifier of 19
  // digits is refused with the same text as one holding a letter.
  const Case cases[] = {
      {'H', "HD|8|||N0BBB|A|HA|01/02/2020", "too few fields (8; HD rows have at least 9)"},
      {'H', "XX" + good_hd.substr(2), "not an HD row"},
      {'H', Hd("8x", "N0BBB", "A", "", ""), "the unique system identifier is not a number"},
      {'H', Hd("", "N0BBB", "A", "", ""), "the unique system identifier is not a number"},
      {'H', Hd("1234567890123456789", "N0BBB", "A", "", ""), "the unique system identifier is not a number"},
      {'H', Hd("8", "N0BBBBB", "A", "", ""), "the call sign is not 1 to 6 letters and digits"},
      {'H', Hd("8", "N0-BB", "A", "", ""), "the call sign is not 1 to 6 letters and digits"},
      {'H', Hd("8", "N0BBB", "A", "13/02/2020", ""), "the grant date is not mm/dd/yyyy"},
      {'H', Hd("8", "N0BBB", "A", "", "02/30/2030"), "the expiry date is not mm/dd/yyyy"},
      {'H', Hd("8", "N0BBB", "A", "", "01/01/2093"), "the expiry date lies outside the years 1993 to 2092"},
      {'H', Hd("8", "N0BBB", "A", "", "12/31/1992"), "the expiry date lies outside the years 1993 to 2092"},
      {'H', Hd("7", "N0BBB", "A", "", ""), "the unique system identifier is already on line 1"},
      {'H', Hd("8", "N0BBBBB", "E", "bad", "bad"), ""},  // not active: its fields do not matter
      {'H', "   ", ""},
      {'E', "EN|7|||N0AAA|L", "too few fields (6; EN rows have at least 19)"},
      {'E', "HD" + En("7", "N0AAA", "", "A", "", "B", "55401").substr(2), "not an EN row"},
      {'E', En("9", "N0ZZZ", "", "A", "", "B", "55401"), ""},  // no active licence
      {'A', "AM|7|||N0AAA|E", "too few fields (6; AM rows have at least 16)"},
      {'A', Am("7", "N0AAA", "EX"), "the operator class is not one letter"},
      {'A', Am("7", "N0AAA", "4"), "the operator class is not one letter"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> hd = {good_hd}, en = {En("7", "N0AAA", "", "ANN", "", "LEE", "55401")},
                             am = {Am("7", "N0AAA", "G")};
    std::vector<std::string>& rows = c.file == 'H' ? hd : c.file == 'E' ? en : am;
    rows.push_back(c.row);
    Dump dump = JoinRows(hd, en, am);
    ASSERT_EQ(dump.problems.count(), c.reason.empty() ? 0 : 1) << c.row;
    if (!c.reason.empty()) {
      EXPECT_EQ(dump.problems.shown()[0].reason, c.reason) << c.row;
      EXPECT_EQ(dump.problems.shown()[0].line, 2) << c.row;
    }
    // The good licence is there, unchanged, whatever the bad row was.
    ASSERT_EQ(dump.callbook.records.size(), 1u) << c.row;
    EXPECT_EQ(dump.callbook.records[0].call, "N0AAA");
    EXPECT_EQ(dump.callbook.records[0].last_name, "LEE") << c.row;
    EXPECT_EQ(dump.callbook.records[0].licence_class, "G") << c.row;
  }
}

// Rows made of the dump's own pieces and stray bytes: whatever they hold,
// the join and the county reader take them without fault, and every record
// they let through fits the callbook.
TEST(UlsJoinTest, RandomRowsAreTakenSafely) {
  // The seed is fixed, and the standard lays down the numbers mt19937 produces, so a failing round
  // comes back in the next run.
  std::mt19937 random(11);
  // Pieces that suit some field stand beside ones that break a rule, such as a call of eight
  // characters, 30 February or a zero byte. The zero byte is built with a length, as a plain
  // literal would give an empty string.
  const std::string pieces[] = {"|",
                                "||",
                                "HD",
                                "EN",
                                "AM",
                                "A",
                                "E",
                                "P",
                                "7",
                                "8",
                                "N0AAA",
                                "K1ZZZZZZ",
                                "01/02/2020",
                                "02/30/2020",
                                "12/31/2092",
                                "554011234",
                                ";",
                                ",",
                                " ",
                                "\r",
                                std::string(1, '\0'),
                                "\xff",
                                std::string(40, 'X')};
  auto row = [&] {
    std::string text;
    // Joins 0 to 59 pieces, so an empty row is possible, as are rows on both sides of the field
    // minimums.
    for (int n = int(random() % 60); n > 0; --n) text += pieces[random() % std::size(pieces)];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    // One good licence with identifier 7 is there from the start, so that a random EN or AM row
    // with that number has something to join.
    std::vector<std::string> hd{Hd("7", "N0AAA", "A", "01/02/2020", "01/02/2030")}, en, am;
    for (int i = 0; i < 20; ++i) {
      hd.push_back(row());
      en.push_back(row());
      am.push_back(row());
    }
    Dump dump = JoinRows(hd, en, am);
    // An empty text from RecordProblem means that the record keeps to the limits of the callbook.
    // The round is printed to help find the rows of a failure.
    for (const CallbookRecord& r : dump.callbook.records) ASSERT_EQ(RecordProblem(r), "") << round;
    CountyTableReader counties;
    // County faults go to the same list as the dump's, and the test does not look at them. What
    // counts is that whatever Finish returns has ZIP codes of five characters and counties within
    // the limit.
    for (int i = 0; i < 20; ++i) counties.AddLine(row(), "c.txt", i + 1, dump.problems);
    for (const auto& [zip, county] : counties.Finish()) {
      ASSERT_EQ(zip.size(), 5u);
      ASSERT_LE(county.size(), kMaxCountyLength);
    }
  }
}

TEST(UlsJoinTest, ReportsTheFirstBadRowsOfEachFileAndCountsAll) {
  ImportProblems problems;
  for (int i = 1; i <= 30; ++i) problems.Add("HD.dat", i, "x");
  problems.Add("EN.dat", 4, "y");
  EXPECT_EQ(problems.count(), 31);
  EXPECT_EQ(problems.CountIn("HD.dat"), 30);
  EXPECT_EQ(problems.CountIn("EN.dat"), 1);
  // The limit applies to a file and not to the whole list: HD.dat has used up its share when the
  // one fault of EN.dat arrives, and that one is still shown. CountIn goes on counting past the
  // limit, which is how ReportProblems finds the number of hidden rows.
  ASSERT_EQ(problems.shown().size(), size_t(ImportProblems::kShownPerFile) + 1);
  EXPECT_EQ(problems.shown().back().file, "EN.dat");
}

TEST(UlsJoinTest, ChoosesAmongLicencesAndRows) {
  // Licences 1 and 2 share a call, 5 and 6 a previous call, and in both pairs the later grant
  // wins. Licence 3 has a contact row (CL) in front of two licensee rows, and the first licensee
  // row is the one that counts.
  Dump dump = JoinRows(
      {
          Hd("1", "N0AAA", "A", "01/02/2015", "01/02/2025"),
          Hd("2", "N0AAA", "A", "03/04/2021", "03/04/2031"),  // granted later: stands for N0AAA
          Hd("3", "N0BBB", "A", "05/06/2020", "05/06/2030"),
          Hd("4", "N0CCC", "A", "05/06/2020", "05/06/2030"),  // no EN row
          Hd("5", "K0NEW", "A", "01/01/2019", ""), Hd("6", "K0NXT", "A", "01/01/2022", ""),
          Hd("7", "N0DDD", "T", "01/01/2022", ""),  // terminated
      },
      {
          En("1", "N0AAA", "", "OLD", "", "HOLDER", "11111"),
          En("2", "N0AAA", "", "NEW", "", "HOLDER", "22222"),
          En("3", "N0BBB", "", "CONTACT", "", "PERSON", "33333", "CL"),
          En("3", "N0BBB", "", "REAL", "X", "LICENSEE", "44444-1234"),
          En("3", "N0BBB", "", "SECOND", "", "LICENSEE", "55555"),
          En("5", "K0NEW", "", "A", "", "B", "12345"),
          En("6", "K0NXT", "", "C", "", "D", "12345"),
          En("7", "N0DDD", "", "E", "", "F", "12345"),
      },
      {
          Am("2", "N0AAA", "N"),
          Am("2", "N0AAA", "E"),  // a second row for the licence: the first counts
          Am("3", "N0BBB", ""),   // no class, but a personal name: no club
          Am("5", "K0NEW", "A", "W0OLD"),
          Am("6", "K0NXT", "A", "W0OLD"),  // the same old call: the later grant keeps it
          Am("7", "N0DDD", "E", "W0DDD"),
      });
  // Passing over a licence or a surplus row is a choice and no fault, so nothing is reported.
  EXPECT_EQ(dump.problems.count(), 0);
  // Four remain of the seven header rows: 1 gives way to 2, 4 has no name and address, and 7 is
  // not active.
  ASSERT_EQ(dump.callbook.records.size(), 4u);
  const CallbookRecord* a = dump.Find("N0AAA");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->first_name, "NEW");
  EXPECT_EQ(a->zip, "22222");
  EXPECT_EQ(a->licence_class, "N");
  const CallbookRecord* b = dump.Find("N0BBB");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->first_name, "REAL");
  EXPECT_EQ(b->zip, "44444");
  EXPECT_EQ(b->licence_class, "");
  EXPECT_EQ(dump.Find("N0CCC"), nullptr);
  EXPECT_EQ(dump.Find("N0DDD"), nullptr);
  EXPECT_EQ(dump.callbook.xref, (std::vector<std::pair<std::string, std::string>>{{"W0OLD", "K0NXT"}}));
  // Licences 1 to 6 count as active, including the one without an EN row and the one that lost its
  // call; those two appear again in the counts below.
  EXPECT_EQ(dump.callbook.stats.active_licences, 6);
  EXPECT_EQ(dump.callbook.stats.without_entity, 1);
  EXPECT_EQ(dump.callbook.stats.replaced_by_newer, 1);
  EXPECT_EQ(dump.callbook.stats.shared_old_calls, 1);
}

TEST(UlsJoinTest, NamesAndFieldsFitTheRecord) {
  struct Case {
    std::string entity, first, middle, last, suffix, street, pobox, city, state, zip;
    std::string want_first, want_middle, want_last, want_street, want_city, want_state, want_zip;
  };
  // The results follow from limits of 11 bytes for the first name and 20 for the last name and the
  // city. AMATEUR RADIO CLUB has 18 and fits the last name, with NORTH SHORE (11) before it.
  // SAINT-JEAN-SUR-RICH has 19: a two-byte UTF-8 letter would make 21 and is left off, while one
  // Latin-1 byte makes 20 and stays.
  const Case cases[] = {
      // A club's name: whole when it fits the last name, else its first
      // words in the first name, cut between words.
      {"ARRL INC", "", "", "", "", "1 A ST", "", "X", "ct", "06111", "", "", "ARRL INC", "1 A ST", "X", "CT", "06111"},
      {"TWENTY CHARACTERS OK", "", "", "", "", "", "", "", "", "", "", "", "TWENTY CHARACTERS OK", "", "", "", ""},
      {"NORTH SHORE AMATEUR RADIO CLUB", "", "", "", "", "", "", "", "", "", "NORTH SHORE", "", "AMATEUR RADIO CLUB",
       "", "", "", ""},
      {"SUPERCALIFRAGILISTIC RADIO CLUB", "", "", "", "", "", "", "", "", "", "", "", "SUPERCALIFRAGILISTIC", "", "",
       "", ""},
      // Personal names win over the entity name; the suffix joins the last
      // name where it fits.
      {"DOE, JOHN Q JR", "JOHN", "Q.", "DOE", "JR", "", "", "", "", "", "JOHN", "Q", "DOE JR", "", "", "", ""},
      {"", "MAXIMILIANUSX", "", "VANDERBILTWORTHINGTON", "III", "", "", "", "", "", "MAXIMILIANU", "",
       "VANDERBILTWORTHINGTO", "", "", "", ""},
      // Control bytes become blanks; ZIP+4 with a dash keeps five digits;
      // a PO box stands in for a missing street only.
      {"", "ANN\t", "", "LEE", "", "", "42", "ST\x01PAUL", "MN", "55101-0042", "ANN", "", "LEE", "PO BOX 42", "ST PAUL",
       "MN", "55101"},
      {"", "ANN", "", "LEE", "", "9 ELM", "42", "", "", "551", "ANN", "", "LEE", "9 ELM", "", "", "551"},
      // UTF-8 is cut before a character that does not fit whole (a middle
      // initial of two bytes does not fit at all); Latin-1 at the byte limit.
      {"", "ANNA-LOUIS\xC3\x89", "\xC3\x89", "LEE", "", "", "", "SAINT-JEAN-SUR-RICH\xC3\x89LIEU", "QC", "",
       "ANNA-LOUIS", "", "LEE", "", "SAINT-JEAN-SUR-RICH", "QC", ""},
      {"", "ANNA-LOUIS\xC9X", "\xC9", "LEE", "", "", "", "SAINT-JEAN-SUR-RICH\xC9LIEU", "QC", "", "ANNA-LOUIS\xC9",
       "\xC9", "LEE", "", "SAINT-JEAN-SUR-RICH\xC9", "QC", ""},
  };
  for (const Case& c : cases) {
    // Built by hand because En has no parameters for the suffix (position 11) and the PO box
    // (position 19).
    std::vector<std::string> f(30);
    f[0] = "EN", f[1] = "7", f[4] = "N0AAA", f[5] = "L", f[7] = c.entity, f[8] = c.first, f[9] = c.middle;
    f[10] = c.last, f[11] = c.suffix, f[15] = c.street, f[16] = c.city, f[17] = c.state, f[18] = c.zip;
    f[19] = c.pobox;
    std::string en;
    for (size_t i = 0; i < f.size(); ++i) en += (i ? "|" : "") + f[i];
    // Empty dates and an empty operator class are accepted, so the EN row alone decides what the
    // record holds.
    Dump dump = JoinRows({Hd("7", "N0AAA", "A", "", "")}, {en}, {Am("7", "N0AAA", "")});
    ASSERT_EQ(dump.callbook.records.size(), 1u) << en;
    const CallbookRecord& r = dump.callbook.records[0];
    EXPECT_EQ(r.first_name, c.want_first) << en;
    EXPECT_EQ(r.middle_initial, c.want_middle) << en;
    EXPECT_EQ(r.last_name, c.want_last) << en;
    EXPECT_EQ(r.street, c.want_street) << en;
    EXPECT_EQ(r.city, c.want_city) << en;
    EXPECT_EQ(r.state, c.want_state) << en;
    EXPECT_EQ(r.zip, c.want_zip) << en;
    // With no operator class given, the personal names decide: if both are missing the record is a
    // club, class C, and otherwise the class stays empty.
    EXPECT_EQ(r.licence_class, c.first.empty() && c.last.empty() ? "C" : "") << en;
    EXPECT_EQ(RecordProblem(r), "") << en;
  }
}

TEST(CountyTableTest, BothFormsAndTheirFaults) {
  CountyTableReader cqrlog;
  ImportProblems problems;
  // The three lines in front of the first ZIP code and the empty line are no faults. The county
  // ends at a comma as well as at a semicolon, so the row for 26003 gives OH, and a trailing
  // asterisk is dropped.
  const std::vector<std::string> lines = {
      "usa-ca",
      "USA Counties",
      "W;KH6;KL",
      "01001;MA,Hampden;-72.620290;42.070610",
      "22301;VA,Alexandria City*;-77.058540;38.819863",
      "26003;WV,OH,-80.686800;40.071472",  // the county runs into the longitude
      "",
      "20774;MD,Prince George's;-76.806854;38.892456",
      "01001;MA,Hampshire;-72.5;42.3",  // listed twice
      "0100;MA,Short;-72.5;42.3",
      "01005;MA;-72.5;42.3",
      "01006;MA,;-72.5;42.3",
      "01007;MA," + std::string(41, 'x') + ";1;2",
      "no semicolon",
  };
  for (size_t i = 0; i < lines.size(); ++i) cqrlog.AddLine(lines[i], "usa-ca.txt", int64_t(i + 1), problems);
  // Finish returns the counties in ZIP order, not in the order of the lines. Of the two rows for
  // 01001 the first is kept.
  EXPECT_EQ(cqrlog.Finish(),
            (std::vector<std::pair<std::string, std::string>>{
                {"01001", "Hampden"}, {"20774", "Prince George's"}, {"22301", "Alexandria City"}, {"26003", "OH"}}));
  std::vector<std::pair<int64_t, std::string>> faults;
  for (const BadRow& row : problems.shown()) faults.emplace_back(row.line, row.reason);
  EXPECT_EQ(faults, (std::vector<std::pair<int64_t, std::string>>{
                        {9, "the ZIP code is already on line 4"},
                        {10, "the ZIP code is not five digits"},
                        {11, "expected ZIP;ST,County;lon;lat"},
                        {12, "the county is empty"},
                        {13, "the county is longer than 40 characters"},
                        {14, "expected ZIP;County or ZIP;ST,County;lon;lat"},
                    }));

  CountyTableReader plain;
  ImportProblems plain_problems;
  // Blanks around both parts are trimmed. ZIP;County comes after good rows here and counts as a
  // fault, whereas the heading lines at the top of the first table did not.
  const std::vector<std::string> plain_lines = {"55401;Hennepin", " 62701 ; Sangamon ", "ZIP;County", "60601;"};
  for (size_t i = 0; i < plain_lines.size(); ++i)
    plain.AddLine(plain_lines[i], "zips.txt", int64_t(i + 1), plain_problems);
  EXPECT_EQ(plain.Finish(),
            (std::vector<std::pair<std::string, std::string>>{{"55401", "Hennepin"}, {"62701", "Sangamon"}}));
  EXPECT_EQ(plain_problems.count(), 2);  // the header-like line and the empty county
}

TEST(ProgressTest, TerminalBarAndPlainLines) {
  // The test moves the clock itself, so rates and the redraw interval can be checked exactly.
  double now = 100;
  std::ostringstream tty;
  Progress bar(tty, true, [&now] { return now; });
  bar.Start("HD.dat", 1000);
  bar.Advance(10, 5);  // too soon after the start: nothing drawn
  EXPECT_EQ(tty.str(), "");
  // 250 of 1000 in two seconds make 125 a second, so the remaining 750 need 6 seconds (0:06);
  // 20,000 rows in the same time are 10,000 a second. A quarter fills 5 of the 20 cells of the
  // bar.
  now += 2;
  bar.Advance(250, 20000);
  EXPECT_EQ(tty.str(), "\rHD.dat [#####---------------]  25%  20,000 rows  10,000 rows/s  0:06 left\x1b[K");
  size_t drawn = tty.str().size();
  // 0.0625 and 1.9375 have exact binary forms and add up to 2, so Finish sees exactly 4 seconds,
  // and 40,000 rows give 10,000 a second. The saved length in drawn lets the last check look at
  // the new text alone.
  now += 0.0625;
  bar.Advance(300, 25000);  // within the redraw interval
  EXPECT_EQ(tty.str().size(), drawn);
  now += 1.9375;
  bar.Finish(40000, "1 bad");
  EXPECT_EQ(tty.str().substr(drawn), "\rHD.dat 40,000 rows in 4.0 s (10,000 rows/s), 1 bad\x1b[K\n");

  std::ostringstream log;
  now = 0;
  // Without a terminal nothing is redrawn: a plain line comes every 5 seconds, here at 5 and 10,
  // and Finish adds the last one at 12.
  Progress lines(log, false, [&now] { return now; });
  lines.Start("EN.dat", 0);
  for (int second = 1; second <= 12; ++second) {
    now = second;
    lines.Advance(0, uint64_t(second) * 1000);
  }
  lines.Finish(12000);
  EXPECT_EQ(log.str(),
            "EN.dat 5,000 rows  1,000 rows/s\n"
            "EN.dat 10,000 rows  1,000 rows/s\n"
            "EN.dat 12,000 rows in 12.0 s (1,000 rows/s)\n");
  EXPECT_EQ(Grouped(0), "0");
  EXPECT_EQ(Grouped(1234567), "1,234,567");
  // 3725 seconds are 3600 + 2 * 60 + 5.
  EXPECT_EQ(ClockText(3725), "1:02:05");
}

// The imports end to end: the example dump and county table into a callbook
// file, then the server's replies through the resident driver.
class UlsImportTest : public ::testing::Test {
 protected:
  UlsImportTest() : progress(progress_text, false) {}

  // The licences go in first and make the callbook; the county import then rebuilds it with the
  // records carried over. Both write to the same out and problems streams, so after further
  // imports a test finds the texts of all of them there.
  void Import(const std::string& dump_dir = kExamples) {
    ImportUls(db, dump_dir, false, progress, out, problems);
    ImportCounties(db, kExamples + "/usa-ca.txt", progress, out, problems);
  }

  // Members are set up in the order they are declared: db needs dir, and progress is given
  // progress_text. Moving progress above the streams would hand it one that is not yet
  // constructed.
  TempDir dir;
  std::string db = dir.File("CALLBOOK.DB");
  std::ostringstream progress_text, out, problems;
  Progress progress;
};

TEST_F(UlsImportTest, RepliesShowTheLicenceData) {
  // Looks like the unfinished new file of an import that was stopped. The list of names further
  // down shows that the next import clears it away.
  dir.Write("CALLBOOK.DB.new-Xy12ab", "what a killed import left");
  Import();
  EXPECT_NE(problems.str().find("HD.dat:9: too few fields (8; HD rows have at least 9)\n"), std::string::npos)
      << problems.str();
  EXPECT_NE(problems.str().find("2 bad rows skipped"), std::string::npos) << problems.str();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"CALLBOOK.DB", "CALLBOOK.DB.lock"}));  // nothing left beside it

  // The session runs for N0CALL, and the greeting name is the first name in that call's own
  // record, in the letter case of the dump.
  DriverSession session(db, "N0CALL");
  kveldor::Run& run = session.run;
  const RequestMessage& message = session.message;
  ASSERT_TRUE(run.Sam.SamAvailable);
  EXPECT_EQ(message.GreetingName, "Nora");
  EXPECT_EQ(message.SamEditionText, " ULS 02/23 ");
  // The four switches follow the capability byte 0x0C, which is 8 + 4: cross-reference and expiry
  // on, birth and first-licensed dates off.
  EXPECT_FALSE(run.Sam.SamBirthDateEnabled);
  EXPECT_FALSE(run.Sam.SamFirstLicensedEnabled);
  EXPECT_TRUE(run.Sam.SamExpiryEnabled);
  EXPECT_TRUE(run.Sam.SamXrefEnabled);

  struct Case {
    std::string asked, report;
  };
  // A reply has an Old Call line when the asked call has a previous one, and begins with New Call
  // when the previous call itself was asked. Names and addresses come out in capitals while the
  // county keeps its spelling. An empty report stands for a call without a record.
  const Case cases[] = {
      {"n0call",
       "Call     = N0CALL\r\nName     = NORA J LARSEN \r\nAddress  = 12 ELM ST \r\n"
       "City     = MINNEAPOLIS MN 55401 \r\nCounty   = Hennepin \r\nClass    = Technician\r\n"
       "Expires  = June 30, 2030\r\n"},
      {"KB9XYZ",
       "Call     = KB9XYZ\r\nOld Call = KB9OLD\r\nName     = KIM KOWALSKI \r\nAddress  = 4 OAK AVE \r\n"
       "City     = CHICAGO IL 60601 \r\nCounty   = Cook \r\nClass    = Extra\r\n"
       "Expires  = September 30, 2031\r\n"},
      {"W1AW",
       "Call     = W1AW\r\nName     = VALLEY RADIO CLUB \r\nAddress  = 225 MAIN ST \r\n"
       "City     = NEWINGTON CT 06111 \r\nCounty   = Hartford \r\nClass    = Club\r\n"
       "Expires  = December 31, 2029\r\n"},
      {"WB6OLD",
       "New Call = WA6ABC\r\nOld Call = WB6OLD\r\nName     = WALTER L BAKER JR \r\nAddress  = PO BOX 1077 \r\n"
       "City     = SAN DIEGO CA 92101 \r\nCounty   = San Diego \r\nClass    = Advanced\r\n"
       "Expires  = August 20, 2027\r\n"},
      {"W0EMR",
       "Call     = W0EMR\r\nName     = MINNEAPOLIS AMATEUR RADIO \r\nAddress  = 350 S 5TH ST \r\n"
       "City     = MINNEAPOLIS MN 55415 \r\nCounty   = Hennepin \r\nClass    = Club\r\n"
       "Expires  = May 5, 2032\r\n"},
      {"K0REUS",
       "Call     = K0REUS\r\nName     = OTTO REUSS \r\nAddress  = 5 LAKE ST \r\n"
       "City     = DULUTH MN 55802 \r\nCounty   = St. Louis \r\nClass    = Extra\r\n"
       "Expires  = February 14, 2033\r\n"},
      {"N9ZZZ", ""},   // a cancelled licence only
      {"K0TRNC", ""},  // its only row is malformed
  };
  for (const Case& c : cases) {
    std::string call = c.asked, new_call;
    // Looks for a newer call first and asks for that one if it exists, so WB6OLD is answered with
    // the record of WA6ABC. SamReport is given n0call as typed, so it has to cope with small
    // letters itself.
    SamFindNewCall(CallbookClient(run), UpperCase(call), new_call);
    if (!new_call.empty()) call = new_call;
    EXPECT_EQ(SamReport(CallbookClient(run), call).Report, c.report) << c.asked;
  }
}

TEST_F(UlsImportTest, EachImportKeepsWhatTheOtherBrought) {
  Import();
  // A second dump import keeps the county table; a county import keeps the
  // records, the cross-reference and the edition.
  ImportUls(db, kExamples, false, progress, out, problems);
  {
    // The inner block ends the life of this reader before the callbook is written to below.
    CallbookReader reader;
    ASSERT_TRUE(reader.Open(db));
    EXPECT_EQ(reader.FindCounty("55401"), "Hennepin");
  }
  // An edition that no import writes: if the county import set one of its own in place of copying
  // the old, the checks below would show it. The writer is a temporary and is gone at the end of
  // the line, before the reader opens the file.
  CallbookWriter(db).SetEdition(" Mine      ");
  CallbookReader reader;
  ASSERT_TRUE(reader.Open(db));
  EXPECT_TRUE(reader.FindRecord("N0CALL"));
  // An import renames its new file over the callbook: a reader that holds
  // the old one does not stand in its way, and goes on reading the old one.
  ImportCounties(db, kExamples + "/usa-ca.txt", progress, out, problems);
  EXPECT_EQ(reader.edition(), " Mine      ");
  // Opening again reaches the file that was renamed into place, so the checks from here on are
  // about the new callbook.
  ASSERT_TRUE(reader.Open(db));
  EXPECT_EQ(reader.edition(), " Mine      ");
  EXPECT_EQ(reader.capabilities(), kUlsCapabilities);
  EXPECT_TRUE(reader.FindNewCall("WB6OLD"));
  const std::optional<CallbookRecord> record = reader.FindRecord("N0CALL");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->first_name, "Nora");
  // Printed by the second dump import: the first one had no county table to carry over, so its
  // summary cannot show 10 counties.
  EXPECT_NE(out.str().find("/CALLBOOK.DB: 7 records, 10 counties; done in "), std::string::npos) << out.str();
}

TEST_F(UlsImportTest, AFailedImportLeavesTheCallbookAsItWas) {
  Import();
  // Compared as bytes later on, so even a rewrite with the same records in another layout would
  // show.
  std::string before = ReadFile(db);

  TempDir partial;  // no AM.dat
  partial.Write("HD.dat", Hd("1", "N0AAA", "A", "", "") + "\n");
  partial.Write("EN.dat", En("1", "N0AAA", "", "A", "", "B", "55401") + "\n");
  TempDir inactive;  // nothing active
  inactive.Write("HD.dat", Hd("1", "N0AAA", "E", "", "") + "\n");
  inactive.Write("EN.dat", "");
  inactive.Write("AM.dat", "");
  TempDir counties;
  // The three heading lines are no faults and the last line is one. No county remains, so the
  // import must stop before it begins a new file.
  counties.Write("bad.txt", "usa-ca\nUSA Counties\nW;KH6;KL\nnonsense\n");

  struct Case {
    std::function<void()> import;
    std::string message;
  };
  const Case cases[] = {
      {[&] { ImportUls(db, partial.path(), false, progress, out, problems); }, "AM.dat: not found"},
      {[&] { ImportUls(db, dir.File("nowhere"), false, progress, out, problems); }, "HD.dat: not found"},
      {[&] { ImportUls(db, inactive.path(), false, progress, out, problems); }, "no active licence in "},
      {[&] { ImportCounties(db, counties.File("bad.txt"), progress, out, problems); }, "no county in "},
      {[&] { ImportCounties(db, counties.File("none.txt"), progress, out, problems); }, "none.txt: not found"},
  };
  for (const Case& c : cases) {
    try {
      c.import();
      // Reached when the import did not throw. ADD_FAILURE notes that without leaving the
      // function, so the checks below and the remaining cases still run.
      ADD_FAILURE() << "no failure: " << c.message;
    } catch (const CallbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(db), before) << c.message;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"CALLBOOK.DB", "CALLBOOK.DB.lock"})) << c.message;
  }

  // A file that is there but is no callbook is never replaced.
  std::string notes = dir.File("notes.txt");
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the imports look at it.
  std::ofstream(notes) << "my notes\n";
  EXPECT_THROW(ImportUls(notes, kExamples, false, progress, out, problems), CallbookError);
  EXPECT_THROW(ImportCounties(notes, kExamples + "/usa-ca.txt", progress, out, problems), CallbookError);
  EXPECT_EQ(ReadFile(notes), "my notes\n");
}

TEST_F(UlsImportTest, ANewCallbookFromCountiesAloneAndTheLoaderRefusesFaults) {
  // With no callbook at db there is nothing to copy, and the import builds one from the county
  // table alone.
  ImportCounties(db, kExamples + "/usa-ca.txt", progress, out, problems);
  CallbookReader reader;
  ASSERT_TRUE(reader.Open(db));
  EXPECT_EQ(reader.FindCounty("22301"), "Alexandria City");

  std::string path = dir.File("bulk.db");
  // Used directly here, without a CallbookReplacement. AddRecord throws on a call that is already
  // there, where the AddRecordIfFree of the imports gives false and lets the caller count it.
  CallbookBulkLoader loader(path);
  CallbookRecord record;
  record.call = "N0AAA";
  loader.AddRecord(record);
  EXPECT_THROW(loader.AddRecord(record), CallbookError);  // listed twice
  // Seven characters, one more than a call may have.
  record.call = "N0AAAAA";
  EXPECT_THROW(loader.AddRecord(record), CallbookError);
  EXPECT_THROW(loader.AddCrossReference("N0AAA", "N0AAA"), CallbookError);
  EXPECT_THROW(loader.AddCounty("123456", "X"), CallbookError);
  EXPECT_THROW(loader.CopyFrom(dir.File("missing.db"), CallbookBulkLoader::kCounties), CallbookError);
  EXPECT_THROW(CallbookBulkLoader again(db), CallbookError);  // an existing callbook is never overwritten
}

}  // namespace
}  // namespace kveldor::callbook_tool
