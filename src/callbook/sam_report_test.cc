/*
 * Checks the decoding of a callbook record on two levels. The single rules (month table, day of
 * the year, text slot, century, class word) are called directly with tables of input and expected
 * text. SamReport is then run as a whole against a scripted driver, whose prepared answers are
 * picked by function code: 0x04 for the record, 0x15 for the county, 0x18 for the old call. A test
 * on that level changes the record, the answers or the run's flags first, then calls Report() and
 * reads the copies it leaves in the fixture. The driver also keeps the requests it was sent, so
 * that tests can check what was asked for and in which order.
 */
#include "callbook/sam_report.h"

#include <gtest/gtest.h>

#include "tests/support/sam_test_driver.h"

namespace kveldor {
namespace {

using samtest::Bytes;
using samtest::LookupAnswer;
using samtest::RecordReply;
using samtest::ScriptedSam;
using samtest::StandardRecord;
using samtest::StatusAnswer;

// Holds a run whose month table is filled, because the date rules take month names and lengths
// from the RunConstants passed to them.
class MonthTableTest : public ::testing::Test {
 protected:
  MonthTableTest() { FillMonthTable(run.Constants); }
  // Stands before run because members are built in the order of declaration and run is built from
  // tp.platform.
  TestPlatform tp;
  kveldor::Run run{tp.platform};
};

// Months are used as indexes directly, so slot 0 is a filler: an empty name and a length of 0.
TEST_F(MonthTableTest, FillsTwelveSlotsFromJanuary) {
  EXPECT_EQ(run.Constants.MonthNames[1], "January");
  EXPECT_EQ(run.Constants.MonthNames[9], "September");
  EXPECT_EQ(run.Constants.MonthNames[12], "December");
  EXPECT_EQ(run.Constants.MonthNames[0], "");
  const int days[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 0; month <= 12; ++month) EXPECT_EQ(run.Constants.MonthDays[month], days[month]) << month;
}

// Months are taken off the day until the rest fits. Day 60 of 1995 is 60 - 31 = 29, more than 28,
// so 29 - 28 = 1 gives March 1; in 1996 February holds 29 and the same day stays there. The
// century rule counts too: 1900 is no leap year, 2000 is. A two-digit year is taken as it stands,
// so 84 is leap by its own value. Day -5 fits January at once, and its minus sign takes the place
// of the blank before the number.
TEST_F(MonthTableTest, DayOfYearToDate) {
  struct Case {
    int16_t day;
    double year;
    const char* text;
  };
  const Case cases[] = {
      {1, 1995, "January 1"},
      {31, 1995, "January 31"},
      {32, 1995, "February 1"},
      {58, 1995, "February 27"},
      {59, 1995, "February 28"},
      {60, 1995, "March 1"},
      {60, 1996, "February 29"},
      {60, 1900, "March 1"},
      {60, 2000, "February 29"},
      {60, 84, "February 29"},
      {60, 85, "March 1"},
      {60, 1995.6, "February 29"},  // rounded to 1996
      {365, 1995, "December 31"},
      {366, 1995, ""},
      {366, 1996, "December 31"},
      {367, 1996, ""},
      {32767, 1996, ""},
      {-5, 1995, "January-5"},
      {0, 1996, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DayOfYearToDate(run.Constants, c.day, c.year), c.text) << c.day << " of " << c.year;
}

// The order of the years matters: a February left at 29 by the call for 1996 would turn day 60 of
// 1997 into February 29 and give day 366 of 1997 a date. The calls share one table, so the leap
// day has to stay local to each call.
TEST_F(MonthTableTest, EachDateTakesFebruaryFromItsOwnYear) {
  EXPECT_EQ(DayOfYearToDate(run.Constants, 60, 1996), "February 29");
  EXPECT_EQ(DayOfYearToDate(run.Constants, 60, 1997), "March 1");
  EXPECT_EQ(DayOfYearToDate(run.Constants, 60, 2000), "February 29");
  EXPECT_EQ(DayOfYearToDate(run.Constants, 0, 1997), "");
  EXPECT_EQ(DayOfYearToDate(run.Constants, 366, 1997), "");
  EXPECT_EQ(run.Constants.MonthDays[2], 28);  // the month table itself stays as filled
}

TEST(SamTextSlotTest, CutsAtTheFirstTerminator) {
  struct Case {
    // Slots with a 00h inside are built with an explicit length, since a string made from a plain
    // literal would end at that byte and the case would test something else.
    std::string slot;
    std::string text;
  };
  const Case cases[] = {
      {std::string("DOE\0XYZ", 7), "DOE "},
      {std::string("  A B\0", 6), "  A B "},  // blanks kept as they stand
      {"NOTERMINATOR", ""},
      {std::string("\0DOE", 4), ""},  // an empty field
      {std::string("\0", 1), ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SamTextSlot(c.slot), c.text) << c.slot;
}

// The comparison is strictly below. On a 1996 date 95 gives 1995, but 96 already falls back to
// 1896. On a 2000 date the last two digits are 00 and nothing is below them, so 99 gives 1999 and
// even 05 gives 1905.
TEST(SamYearRulesTest, BirthYearCentury) {
  struct Case {
    const char* digits;
    const char* date;
    const char* year;
  };
  const Case cases[] = {
      {"50", "06-15-1996", "1950"}, {"96", "06-15-1996", "1896"}, {"97", "06-15-1996", "1897"},
      {"95", "06-15-1996", "1995"}, {"00", "06-15-1996", "1900"}, {"25", "12-22-2026", "2025"},
      {"26", "12-22-2026", "1926"}, {"99", "01-01-2000", "1999"}, {"05", "01-01-2000", "1905"},
  };
  for (const Case& c : cases) EXPECT_EQ(SamBirthYearText(c.digits, c.date), c.year) << c.digits << " " << c.date;
}

// Day 58 with year 81 is a pair of its own and reads "Before 1981", while day 59 of the same year
// is a plain date. A zero in either value gives empty text. A day past the year loses the date but
// keeps comma and year. The year byte is put after "19" without padding, so 5 gives 195 and 255
// gives 19255.
TEST_F(MonthTableTest, FirstLicensedYearRule) {
  struct Case {
    int16_t day;
    uint8_t year;
    const char* text;
  };
  const Case cases[] = {
      {58, 81, "Before 1981"},
      {32, 85, "February 1, 1985"},
      {60, 84, "February 29, 1984"},
      {59, 81, "February 28, 1981"},
      {0, 85, ""},
      {58, 0, ""},
      {400, 85, ", 1985"},
      {32, 5, "February 1, 195"},
      {1, 255, "January 1, 19255"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SamFirstLicensedText(run.Constants, c.day, c.year), c.text) << c.day << "/" << int(c.year);
}

// Bytes 93 and 99 land in the 1900s, while 0, 5 and 92 land in the 2000s; 100 and 150 give 1900
// and 1950. The leap rule sees the full year: day 60 is February 29 in 2000 but March 1 in 2005.
// Unlike the first-licensed text, a day past the year gives nothing at all, not a bare comma and
// year.
TEST_F(MonthTableTest, ExpiryYearRule) {
  struct Case {
    int16_t day;
    uint8_t year;
    const char* text;
  };
  const Case cases[] = {
      {60, 0, "February 29, 2000"},
      {60, 5, "March 1, 2005"},
      {60, 93, "March 1, 1993"},
      {60, 92, "February 29, 2092"},
      {365, 99, "December 31, 1999"},
      {1, 150, "January 1, 1950"},
      {1, 100, "January 1, 1900"},
      {0, 5, ""},
      {400, 5, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SamExpiryText(run.Constants, c.day, c.year), c.text) << c.day << "/" << int(c.year);
}

// A letter without a word of its own comes back as a text of one character, so a blank stays a
// blank. 00h gives empty text instead, which keeps the byte out of the report. Failures print the
// letter as a number because these two would not be visible.
TEST(SamClassTest, ClassWords) {
  const std::pair<char, const char*> cases[] = {
      {'T', "Technician"}, {'E', "Extra"}, {'N', "Novice"}, {'A', "Advanced"}, {'G', "General"}, {'C', "Club"},
      {'M', "Military"},   {'R', "Races"}, {'X', "X"},      {' ', " "},        {'\0', ""},
  };
  for (const auto& [letter, word] : cases) EXPECT_EQ(SamClassWord(letter), word) << int(letter);
}

// SamReport against a scripted driver holding one record.
class SamReportTest : public ::testing::Test {
 protected:
  // Starts from the fullest case: the four capability flags are on, and both follow-up requests
  // are answered with status 0x00, which SamReport takes as found. A test then switches off or
  // replaces just the part it is about.
  SamReportTest() : driver(tp) {
    FillMonthTable(run.Constants);
    run.Sam.SamAvailable = true;
    run.Sam.SamBirthDateEnabled = true;
    run.Sam.SamFirstLicensedEnabled = true;
    run.Sam.SamExpiryEnabled = true;
    run.Sam.SamXrefEnabled = true;
    record = StandardRecord();
    driver.answers[0x15] = StatusAnswer(0x00, 4, std::string("Sangamon\0", 9));
    driver.answers[0x18] = StatusAnswer(0x00, 8, "WB6OLD");
  }

  // Runs one lookup and spreads the answer over the fixture's members, overwriting those of the
  // call before, so a test may call it repeatedly.
  void Report(std::string requested = "N0CALL") {
    // The lookup answer is built here and not in the constructor, so that changes a test made to
    // record since then reach the driver.
    driver.answers[0x04] = LookupAnswer(record);
    const SamAnswer answer = SamReport(CallbookClient(run), requested);
    call = answer.Call;
    report = answer.Report;
    name = answer.Name;
    address = answer.Address;
    licence_class = answer.LicenceClass;
    zip = answer.Zip;
    fields = answer.Fields;
  }

  // Declared first because both run and driver are constructed from it.
  TestPlatform tp;
  kveldor::Run run{tp.platform};
  ScriptedSam driver;
  RecordReply record;
  std::string call, name, address, licence_class, zip, report;
  std::array<std::string, 8> fields;
};

// The call is given in lower case to show both forms at once: the answer and the old-call request
// carry N0CALL, the lookup request still n0call.
TEST_F(SamReportTest, FullRecordGivesEveryLineAndOutput) {
  Report("n0call");
  EXPECT_EQ(call, "N0CALL");
  EXPECT_EQ(report,
            "Call     = N0CALL\r\n"
            "Old Call = WB6OLD\r\n"
            "Name     = JOHN Q DOE \r\n"
            "Address  = 1 MAIN ST \r\n"
            "City     = SPRINGFIELD IL 62701 \r\n"
            "County   = Sangamon \r\n"
            "Class    = Technician\r\n"
            "Born     = March 12, 1950\r\n"
            "First on = February 1, 1985\r\n"
            "Expires  = March 1, 2005\r\n");
  EXPECT_EQ(name, "JOHN Q DOE ");
  // Address joins street, city and state; the ZIP code is left to its own member, although the
  // City line of the report shows it too.
  EXPECT_EQ(address, "1 MAIN ST SPRINGFIELD IL ");
  EXPECT_EQ(licence_class, "Technician");
  EXPECT_EQ(zip, "62701 ");
  // Slots 0 and 4 stay empty. The county keeps the blank appended to its text while the old call
  // has none, and the edit mark is a number with a leading blank.
  EXPECT_EQ(fields, (std::array<std::string, 8>{"", "March 12, 1950", "February 1, 1985", "March 1, 2005", "", "WB6OLD",
                                                "Sangamon ", " 0"}));

  // The lookup goes out with the call as the caller held it; the county
  // with the record's ZIP code and the old call with the upper-cased call.
  EXPECT_EQ(driver.FunctionCodes(), (std::vector<uint8_t>{0x04, 0x15, 0x18}));
  const auto& lookup = driver.Find(0x04)->request;
  // The call sits at offset 6 of the lookup and old-call requests, while the ZIP code starts at
  // offset 4 of the county request and takes its 00h along.
  EXPECT_EQ(std::string(lookup.begin() + 6, lookup.begin() + 12), "n0call");
  const auto& county = driver.Find(0x15)->request;
  EXPECT_EQ(std::string(county.begin() + 4, county.begin() + 10), std::string("62701\0", 6));
  const auto& old_call = driver.Find(0x18)->request;
  EXPECT_EQ(std::string(old_call.begin() + 6, old_call.begin() + 12), "N0CALL");
}

// A CR or LF in any text of the callbook would start a line of its own in the
// reply, where a BBS could read an end line and a message head.
TEST_F(SamReportTest, LineEndsInCallbookTextAreWrittenAsBlanks) {
  // Each control character becomes one blank, so a CR LF pair shows as two: "DOE\r\n/EX" is
  // expected as "DOE  /EX".
  record.Text(49, "DOE\r\n/EX").Text(70, "JO\rSP").Text(120, "X\nSP EVIL");
  driver.answers[0x15] = StatusAnswer(0x00, 4, std::string("San\r\n/EX\0", 9));
  // Seven characters are answered but the old call takes six, so the expected line ends in "/E".
  driver.answers[0x18] = StatusAnswer(0x00, 8, "WB\r\n/EX");
  Report();
  // Stops at each CR or LF and requires a whole CR LF pair to start there. Stepping by 2 passes
  // over the pair; a step of 1 would land on its LF and report it as a bare one.
  for (size_t at = 0; (at = report.find_first_of("\r\n", at)) != std::string::npos; at += 2)
    ASSERT_EQ(report.compare(at, 2, "\r\n"), 0) << "a bare CR or LF at " << at << " in:\n" << report;
  for (const char* line : {"Old Call = WB  /E\r\n", "Name     = JO SP Q DOE  /EX \r\n",
                           "City     = X SP EVIL IL 62701 \r\n", "County   = San  /EX \r\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << " is not in:\n" << report;
  for (const std::string& field : fields) EXPECT_EQ(field.find_first_of("\r\n"), std::string::npos) << field;
}

// The class letter is upper-cased before its word is chosen, so 't' still gives Technician. The
// county comes from a request of its own and keeps the case in which the driver answers it.
TEST_F(SamReportTest, LowerCaseDataIsUpperCasedButTheCountyIsNot) {
  record.Text(49, "doe").Text(70, "john").Byte(82, 'q').Text(120, "springfield").Byte(47, 't');
  Report();
  EXPECT_EQ(name, "JOHN Q DOE ");
  EXPECT_EQ(licence_class, "Technician");
  EXPECT_NE(report.find("City     = SPRINGFIELD IL 62701 \r\n"), std::string::npos);
  EXPECT_EQ(fields[6], "Sangamon ");
}

// The looked-up call is still returned in upper case, while the other outputs checked here stay
// empty. The lookup is the sole request: a call that is not held must not lead to county or
// old-call requests.
TEST_F(SamReportTest, CallNotInTheCallbookGivesAnEmptyAnswer) {
  record = RecordReply();  // a reply of blanks
  Report("w1aw");
  EXPECT_EQ(call, "W1AW");
  EXPECT_EQ(report, "");
  EXPECT_EQ(name, "");
  EXPECT_EQ(address, "");
  EXPECT_EQ(licence_class, "");
  EXPECT_EQ(zip, "");
  EXPECT_EQ(fields, (std::array<std::string, 8>{}));
  EXPECT_EQ(driver.FunctionCodes(), (std::vector<uint8_t>{0x04}));
}

// The record is the standard one here. An empty text is contained in any text, so the rule that a
// call inside a longer one counts as found would accept it without a check of its own.
TEST_F(SamReportTest, EmptyCallIsNeverFound) {
  Report("");
  EXPECT_EQ(report, "");
  EXPECT_EQ(name, "");
}

TEST_F(SamReportTest, CallInsideALongerCallCountsAsFound) {
  // The record holds K1ABC, yet the report shows the call that was asked for. "Call     = K1AB"
  // and its line end are 17 characters, and the two more prove that the next line follows
  // directly.
  record = StandardRecord("K1ABC");
  Report("K1AB");
  EXPECT_EQ(report.substr(0, 19), "Call     = K1AB\r\nOl");
  EXPECT_EQ(name, "JOHN Q DOE ");
}

// The flag is set on the run before the lookup and changes the label alone; both labels have the
// same width, so the columns stay aligned.
TEST_F(SamReportTest, NewCallFoundChangesTheFirstLabel) {
  run.Sam.SamNewCallFound = true;
  record = StandardRecord("WA6ABC");
  Report("WA6ABC");
  EXPECT_EQ(report.substr(0, 38), "New Call = WA6ABC\r\nOld Call = WB6OLD\r\n");
}

TEST_F(SamReportTest, NoOldCallLineWithoutCrossReference) {
  run.Sam.SamXrefEnabled = false;
  Report();
  EXPECT_EQ(report.find("Old Call"), std::string::npos);
  EXPECT_EQ(fields[5], "");
  // With the flag off the request is not sent at all; leaving out the line would not be enough.
  EXPECT_EQ(driver.Find(0x18), nullptr);
}

TEST_F(SamReportTest, OldCallNotFoundGivesNoLine) {
  // The answer still carries a call, so this shows that the status byte decides and not the
  // presence of text.
  driver.answers[0x18] = StatusAnswer(0x01, 8, "WB6OLD");
  Report();
  EXPECT_EQ(report.find("Old Call"), std::string::npos);
}

// Without birth dates the Born line goes, but field 1 keeps the four-digit year. The
// first-licensed and expiry fields have no such remainder and become empty.
TEST_F(SamReportTest, CapabilitiesClearGiveTheBareYear) {
  run.Sam.SamBirthDateEnabled = false;
  run.Sam.SamFirstLicensedEnabled = false;
  run.Sam.SamExpiryEnabled = false;
  Report();
  EXPECT_EQ(report.find("Born"), std::string::npos);
  EXPECT_EQ(report.find("First on"), std::string::npos);
  EXPECT_EQ(report.find("Expires"), std::string::npos);
  EXPECT_EQ(fields[1], "1950");
  EXPECT_EQ(fields[2], "");
  EXPECT_EQ(fields[3], "");
}

// Offset 153 holds the birth day of the year. Day 0 gives no month and day, but the comma and year
// are still written, whereas the first-licensed rule gives empty text for day 0.
TEST_F(SamReportTest, BirthDayZeroShowsCommaAndYear) {
  record.Int16(153, 0);
  Report();
  EXPECT_NE(report.find("Born     = , 1950\r\n"), std::string::npos);
  EXPECT_EQ(fields[1], ", 1950");
}

// A record without dates (00h where the birth-year digits belong, as the
// driver answers a Canadian record) shows no birth date even where the county
// is found and birth dates are enabled; a class given as text is its class
// line, and a 6-character postal code ends at the first birth-year byte.
TEST_F(SamReportTest, RecordWithoutDatesAndWithClassText) {
  // The 00h at offset 150 does two jobs: it leaves the birth year without digits and it ends the
  // postal code, whose read takes seven bytes from 144.
  record.Raw(144, "K1A0B1").Raw(150, std::string("\0\0", 2)).Int16(153, 0).Int16(155, 0).Int16(158, 0);
  record.Byte(47, 0x01).Text(162, "Basic with Honours, Advanced");
  Report();
  EXPECT_EQ(report,
            "Call     = N0CALL\r\nOld Call = WB6OLD\r\nName     = JOHN Q DOE \r\nAddress  = 1 MAIN ST \r\n"
            "City     = SPRINGFIELD IL K1A0B1 \r\nCounty   = Sangamon \r\nClass    = Basic with Honours, Advanced\r\n");
  EXPECT_EQ(fields[1], "");
  EXPECT_EQ(licence_class, "Basic with Honours, Advanced");
  // The mark without a text is a class byte like any other below a blank.
  record.Text(162, "");
  Report();
  EXPECT_EQ(report.find("Class"), std::string::npos);
}

TEST_F(SamReportTest, BirthYearFollowsTheSystemDate) {
  // Has to be set before Report(), since the century is worked out from the system date during the
  // lookup: 96 is not below 96, so the year becomes 1896.
  tp.clock.Set("06-15-1996", "12:00:00");
  record.Raw(150, "96").Int16(153, 60);
  Report();
  EXPECT_EQ(fields[1], "February 29, 1896");  // the leap rule sees 1896
}

// Offset 158 holds the first-licensed day. 400 is past the end of 1985, so the date part is empty
// and comma and year remain.
TEST_F(SamReportTest, FirstLicensedBeyondTheYearShowsOnlyTheYear) {
  record.Int16(158, 400);
  Report();
  EXPECT_NE(report.find("First on = , 1985\r\n"), std::string::npos);
}

// A county status other than found takes more than the County line with it: Old Call, Born, First
// on and Expires go as well, and the old call is not even asked for. Field 1 falls back to the
// bare birth year, while name, address and class come from the record alone and stay.
TEST_F(SamReportTest, CountyRefusedDropsTheDependentLines) {
  driver.answers[0x15] = StatusAnswer(0x01, 4, std::string("Sangamon\0", 9));
  Report();
  EXPECT_EQ(report,
            "Call     = N0CALL\r\n"
            "Name     = JOHN Q DOE \r\n"
            "Address  = 1 MAIN ST \r\n"
            "City     = SPRINGFIELD IL 62701 \r\n"
            "Class    = Technician\r\n");
  EXPECT_EQ(fields, (std::array<std::string, 8>{"", "1950", "", "", "", "", "", " 0"}));
  EXPECT_EQ(driver.Find(0x18), nullptr);
}

// Found and blank differ from refused. The county text is empty but keeps its appended blank in
// field 6, and the lines that depend on a found county are still written.
TEST_F(SamReportTest, CountyFoundButBlankGivesNoCountyLine) {
  driver.answers[0x15] = StatusAnswer(0x00, 4, std::string("\0", 1));
  Report();
  EXPECT_EQ(report.find("County"), std::string::npos);
  EXPECT_EQ(fields[6], " ");
  EXPECT_NE(report.find("Born     = March 12, 1950"), std::string::npos);  // still found
}

// The mark is the byte at offset 161. Marks 1 and 3 add a note after an empty line; 0, 2 and 200
// add none but still show in field 7. 200 appears as 200, so the byte is read as unsigned.
TEST_F(SamReportTest, EditMarks) {
  struct Case {
    uint8_t mark;
    const char* tail;  // what follows the Expires line, or the Class line for mark 3
    const char* field;
  };
  const Case cases[] = {
      {0, "Expires  = March 1, 2005\r\n", " 0"},
      {1, "Expires  = March 1, 2005\r\n\r\nThis call's data has been edited at this BBS\r\n", " 1"},
      {2, "Expires  = March 1, 2005\r\n", " 2"},
      {3, "Class    = Technician\r\n\r\nThis call was added to the database at this BBS\r\n", " 3"},
      {200, "Expires  = March 1, 2005\r\n", " 200"},
  };
  for (const Case& c : cases) {
    driver.calls.clear();
    record.Byte(161, c.mark);
    Report();
    std::string tail = c.tail;
    // Has to stop the test when it fails: the subtraction on the next line is unsigned, and with a
    // report shorter than the tail it would wrap round and make substr throw.
    ASSERT_GE(report.size(), tail.size()) << int(c.mark);
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << int(c.mark);
    EXPECT_EQ(fields[7], c.field);
  }
  // Mark 3: no county or old call is asked for, and nothing is born.
  record.Byte(161, 3);
  // The driver's list grows with each lookup, so it is emptied here to let FunctionCodes() show
  // this one alone.
  driver.calls.clear();
  Report();
  EXPECT_EQ(driver.FunctionCodes(), (std::vector<uint8_t>{0x04}));
  EXPECT_EQ(fields, (std::array<std::string, 8>{"", "", "", "", "", "", "", " 3"}));
  EXPECT_EQ(report.find("County"), std::string::npos);
}

// Club, Military and Races suppress the Born line and leave field 1 empty, even though the record
// holds a birth date. A blank or 00h class drops just the Class line, and an unknown letter is
// shown as it is with the birth date kept.
TEST_F(SamReportTest, ClassLetters) {
  struct Case {
    char letter;
    const char* line;  // empty: no Class line
    bool born_line;
  };
  const Case cases[] = {
      {'E', "Class    = Extra\r\n", true},
      {'C', "Class    = Club\r\n", false},
      {'M', "Class    = Military\r\n", false},
      {'R', "Class    = Races\r\n", false},
      {'X', "Class    = X\r\n", true},
      {' ', "", true},
      {'\0', "", true},
  };
  for (const Case& c : cases) {
    record.Byte(47, static_cast<uint8_t>(c.letter));
    Report();
    if (*c.line) EXPECT_NE(report.find(c.line), std::string::npos) << c.letter;
    else EXPECT_EQ(report.find("Class"), std::string::npos) << int(c.letter);
    EXPECT_EQ(report.find("Born     = ") != std::string::npos, c.born_line) << c.letter;
    EXPECT_EQ(fields[1], c.born_line ? "March 12, 1950" : "") << c.letter;
  }
}

// An unterminated first name counts as empty even though its twelve bytes are letters, and an
// initial of blank or 00h is left out without a gap. Leading blanks are dropped on the report line
// but kept in the Name output, which the last case shows side by side.
TEST_F(SamReportTest, NameParts) {
  struct Case {
    std::string first_slot;  // twelve bytes at 70
    uint8_t initial;
    std::string name_line;
    std::string name;
  };
  const Case cases[] = {
      {std::string("JOHN\0       ", 12), 'Q', "Name     = JOHN Q DOE \r\n", "JOHN Q DOE "},
      {"NOTERMINATED", ' ', "Name     = DOE \r\n", "DOE "},
      {std::string("\0JOHN       ", 12), 0x00, "Name     = DOE \r\n", "DOE "},
      {std::string("  JOHN\0     ", 12), ' ', "Name     = JOHN DOE \r\n", "  JOHN DOE "},
  };
  for (const Case& c : cases) {
    record.Raw(70, c.first_slot).Byte(82, c.initial);
    Report();
    EXPECT_NE(report.find(c.name_line), std::string::npos) << c.first_slot;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(report.find('\0'), std::string::npos);
  }
}

// The last name takes the 21 bytes from 49 to 69. Unlike the first name, it is kept in full when
// it has no 00h inside, and it must not run on into the first name at 70.
TEST_F(SamReportTest, LastNameFillingItsSlotStillEnds) {
  record.Raw(49, "ABCDEFGHIJKLMNOPQRSTU");  // 21 characters, the first name follows
  Report();
  EXPECT_NE(report.find("Name     = JOHN Q ABCDEFGHIJKLMNOPQRSTU \r\n"), std::string::npos);
}

// An empty slot gives neither its 00h nor the appended blank, so the Address and City lines end
// right after the equals sign.
TEST_F(SamReportTest, EmptyFieldsGiveNoTerminatorBytes) {
  record.Text(84, "").Text(120, "").Text(141, "").Text(144, "");
  Report();
  EXPECT_NE(report.find("Address  = \r\nCity     = \r\n"), std::string::npos);
  EXPECT_EQ(address, "");
  EXPECT_EQ(zip, "");
  EXPECT_EQ(report.find('\0'), std::string::npos);
  // No ZIP: the county request carries only its four 00h bytes in the key's place.
  const auto& county = driver.Find(0x15)->request;
  // Checked with ASSERT because the comparison below builds a range of nine bytes from the start
  // of the request.
  ASSERT_EQ(county.size(), 60u);
  EXPECT_EQ(std::vector<uint8_t>(county.begin(), county.begin() + 9),
            (std::vector<uint8_t>{0x15, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Each slot is read over exactly its bytes: filled to its last byte with a
// terminator there, it gives its text; with no terminator inside, nothing.
TEST_F(SamReportTest, SlotBoundaries) {
  struct Case {
    size_t offset;
    std::string bytes;
    const char* line;  // the report line that shows the slot
  };
  const std::string x35(35, 'X'), x20(20, 'X'), x11(11, 'X');
  const Case cases[] = {
      {84, x35 + '\0', "Address  = XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX \r\n"},
      {84, x35 + 'X', "Address  = \r\n"},
      {120, x20 + '\0', "City     = XXXXXXXXXXXXXXXXXXXX \r\n"},
      {120, x20 + 'X', "City     = \r\n"},
      {141, std::string("XY\0", 3), "City     = XY \r\n"},
      {141, "XYZ", "City     = \r\n"},
      {144, std::string("XXXXXX\0", 7), "City     = XXXXXX \r\n"},  // the read reaches offset 150
      {70, x11 + '\0', "Name     = XXXXXXXXXXX DOE \r\n"},
      {70, x11 + 'X', "Name     = DOE \r\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh record, so bytes written by the case before cannot end or fill
    // a slot of this one.
    record = StandardRecord();
    record.Byte(82, ' ');
    // Comes before Raw(), which then overwrites the 00h of the slot under test. The 00h at the
    // start of the next slot also catches a read that is too long: city bytes without an end would
    // find it at 141 and show text instead of an empty line.
    if (c.offset >= 120) record.Byte(120, 0).Byte(141, 0).Byte(144, 0);  // only this slot on the City line
    // Places a 00h directly behind the 36 address bytes from 84 to 119, so a read one byte too
    // long would find an end and show the address.
    if (c.offset == 84) record.Byte(120, 0);
    record.Raw(c.offset, c.bytes);
    Report();
    EXPECT_NE(report.find(c.line), std::string::npos) << c.offset << " " << c.bytes.size() << "\n" << report;
  }
}

TEST_F(SamReportTest, ZipWithoutTerminatorIsEmpty) {
  // The characters fill 144 to 149, and offset 150, the last byte read for the ZIP code, is a
  // digit of the birth year, so no 00h lies within the seven bytes.
  record.Raw(144, "123456");  // six characters run into the birth year
  Report();
  EXPECT_EQ(zip, "");
}

}  // namespace
}  // namespace kveldor
