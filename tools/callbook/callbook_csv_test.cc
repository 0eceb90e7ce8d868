#include "tools/callbook/callbook_csv.h"

#include <gtest/gtest.h>

#include "tools/callbook/csv.h"

namespace kveldor::callbook_tool {
namespace {

const char* kRecordHeader =
    "call,class,last_name,first_name,middle_initial,street,city,state,zip,born,first_licensed,expires,edit_mark\n";

// The line number an input fault names, or -1 when there is none.
template <typename F>
int FaultLine(F&& read, std::string* message = nullptr) {
  // Only InputError is caught. Any other exception, such as one from a number conversion, escapes
  // and fails the test. A result of 0 is still a fault, one of the whole file, which is why no
  // fault is -1.
  try {
    read();
  } catch (const InputError& e) {
    if (message) *message = e.what();
    return e.line();
  }
  return -1;
}

TEST(CsvTest, FieldsQuotesAndLines) {
  // The lines are 1 the header behind a byte-order mark, 2 empty, 3 and 4 data, 5 blanks, 6 data.
  // Blank lines give no row but are counted, hence 3 and 6 below. The mark is a literal of its own
  // because the 'a' after it is a hex digit and would be read as part of the last escape.
  std::string text =
      "\xEF\xBB\xBF"
      "a,B\r\n"
      "\n"
      "  plain , \"quoted, with comma\"\r\n"
      "\"say \"\"hi\"\"\",\n"
      "   \n"
      ",last";  // no line end at the end of the file
  auto rows = ParseCsv(text, {"A", "b"});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].line, 3);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"plain", "quoted, with comma"}));
  // The comma at the end of the line opens a second, empty field.
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"say \"hi\"", ""}));
  EXPECT_EQ(rows[2].line, 6);
  EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"", "last"}));
}

TEST(CsvTest, FaultsNameTheirLine) {
  const std::vector<std::string> columns = {"a", "b"};
  struct Case {
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"", 0},
      {"\n\n", 0},
      {"a,c\n", 1},              // wrong header
      {"a\n", 1},                // too few columns in the header
      {"a,b\n1,2\n1,2,3\n", 3},  // too many fields
      {"a,b\n1\n", 2},
      {"a,b\n\"open,2\n", 2},
      {"a,b\n\"x\"y,2\n", 2},
      {"a,b\nx\"y,2\n", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultLine([&] { ParseCsv(c.text, columns); }), c.line) << testing::PrintToString(c.text);
}

TEST(IsoDateTest, DaysOfTheYear) {
  struct Case {
    const char* text;
    bool valid;
    int year, day;
  };
  // 1950-03-12 is day 31 + 28 + 12 = 71. The year 1900 divides by 100 but not by 400, so it has no
  // February 29, while 2000 has one. "+996-01-01" has the right length and dashes, and only the
  // digit check refuses it, since stoi would accept the sign.
  const Case cases[] = {
      {"1950-03-12", true, 1950, 71},  {"2000-02-29", true, 2000, 60},
      {"2005-03-01", true, 2005, 60},  {"1996-12-31", true, 1996, 366},
      {"1995-12-31", true, 1995, 365}, {"1985-02-01", true, 1985, 32},
      {"1999-02-29", false, 0, 0},     {"1900-02-29", false, 0, 0},
      {"1996-13-01", false, 0, 0},     {"1996-00-10", false, 0, 0},
      {"1996-1-01", false, 0, 0},      {"1996/01/01", false, 0, 0},
      {"19960101", false, 0, 0},       {"", false, 0, 0},
      {"+996-01-01", false, 0, 0},
  };
  for (const Case& c : cases) {
    int year = 0, day = 0;
    EXPECT_EQ(ParseIsoDate(c.text, year, day), c.valid) << c.text;
    // The numbers are compared for valid dates only, as a refused text promises none.
    if (c.valid) {
      EXPECT_EQ(year, c.year) << c.text;
      EXPECT_EQ(day, c.day) << c.text;
    }
  }
}

TEST(RecordsCsvTest, ConvertsDatesToTheStoredForm) {
  // The lower-case call, class and state in the first row must come back in capitals, while the
  // names keep their letters. The club row leaves born and both dates empty, which class C allows.
  // The last row gives a birth year without a day.
  auto records = ReadRecordsCsv(std::string(kRecordHeader) +
                                "n0call,t,Smith,Mary,J,12 Elm St,Springfield,il,62701,1950-03-12,1985-02-01,"
                                "2005-03-01,1\n"
                                "W1AW,C,Radio Club,Valley,,225 Main St,Newington,CT,06111,,,,\n"
                                "K7NOT,G,Noteworthy,Ned,Q,9 Pine Rd,Boise,ID,83702,1961,1981-02-27,1999-12-31,3\n");
  ASSERT_EQ(records.size(), 3u);
  const CallbookRecord& mary = records[0];
  EXPECT_EQ(mary.call, "N0CALL");
  EXPECT_EQ(mary.licence_class, "T");
  EXPECT_EQ(mary.last_name, "Smith");
  EXPECT_EQ(mary.state, "IL");
  EXPECT_EQ(mary.zip, "62701");
  EXPECT_EQ(mary.birth_year, 50);
  EXPECT_EQ(mary.birth_day, 71);
  EXPECT_EQ(mary.first_year, 85);
  // February 1 is day 31 + 1.
  EXPECT_EQ(mary.first_day, 32);
  EXPECT_EQ(mary.expiry_year, 5);
  EXPECT_EQ(mary.expiry_day, 60);
  EXPECT_EQ(mary.edit_mark, 1);
  const CallbookRecord& club = records[1];
  EXPECT_EQ(club.middle_initial, "");
  // Columns left empty come out as zeros.
  EXPECT_EQ(club.birth_year, 0);
  EXPECT_EQ(club.first_day, 0);
  EXPECT_EQ(club.expiry_year, 0);
  EXPECT_EQ(club.edit_mark, 0);
  const CallbookRecord& ned = records[2];
  EXPECT_EQ(ned.birth_year, 61);
  EXPECT_EQ(ned.birth_day, 0);
  EXPECT_EQ(ned.first_year, 81);  // day 58 of 1981: shown as "Before 1981"
  EXPECT_EQ(ned.first_day, 58);
  EXPECT_EQ(ned.expiry_year, 99);
  EXPECT_EQ(ned.expiry_day, 365);
  EXPECT_EQ(ned.edit_mark, 3);
}

TEST(RecordsCsvTest, RefusesWhatTheRecordCannotHold) {
  const std::string good = "N0CALL,T,Smith,Mary,J,12 Elm St,Springfield,IL,62701,1950-03-12,1985-02-01,2005-03-01,0\n";
  struct Case {
    std::string line;
    const char* fault;  // a part of the message
  };
  // Several cases sit just past a limit: 256 for the edit mark, and expiry dates one day before
  // 1993 and one day after 2092. A birth year of two digits is refused, since a year alone needs
  // four.
  const Case cases[] = {
      {"N0CALLX,T,Smith,Mary,J,1 St,City,IL,62701,1950,,,0\n", "call"},
      {"N0-CL,T,Smith,Mary,J,1 St,City,IL,62701,1950,,,0\n", "call"},
      {",T,Smith,Mary,J,1 St,City,IL,62701,1950,,,0\n", "call"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,,,,0\n", "born"},  // needed for a Technician
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,50,,,0\n", "born"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,1950-02-30,,,0\n", "born"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,1950,2001-01-01,,0\n", "first_licensed"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,1950,,1992-12-31,0\n", "expires"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,1950,,2093-01-01,0\n", "expires"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,1950,,,256\n", "edit_mark"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,1950,,,-1\n", "edit_mark"},
      {"K1AA,TX,Smith,Mary,J,1 St,City,IL,62701,1950,,,0\n", "class"},
      {"K1AA,T,ABCDEFGHIJKLMNOPQRSTU,Mary,J,1 St,City,IL,62701,1950,,,0\n", "last name"},
      {"K1AA,T,Smith,ABCDEFGHIJKL,J,1 St,City,IL,62701,1950,,,0\n", "first name"},
      {"K1AA,T,Smith,Mary,JQ,1 St,City,IL,62701,1950,,,0\n", "middle initial"},
      {"K1AA,T,Smith,Mary,J,1 St,City,ILL,62701,1950,,,0\n", "state"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,627011,1950,,,0\n", "ZIP"},
      {"K1AA,T,Smith,Mary,J,1 St,City,IL,62701,1950,,,0,extra\n", "fields"},
      {"n0call,T,Smith,Mary,J,1 St,City,IL,62701,1950,,,0\n", "twice"},
  };
  for (const Case& c : cases) {
    std::string message;
    int line = FaultLine([&] { ReadRecordsCsv(kRecordHeader + good + c.line); }, &message);
    // Each fault is on the same line, so the message is checked too; otherwise a row refused for
    // the wrong reason would pass.
    EXPECT_EQ(line, 3) << c.line;
    EXPECT_NE(message.find(c.fault), std::string::npos) << c.line << " gave: " << message;
  }
}

TEST(CrossReferenceCsvTest, PairsAndFaults) {
  auto pairs = ReadCrossReferenceCsv("old_call,new_call\nwb6old,wa6abc\n");
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"WB6OLD", "WA6ABC"}));
  // The repeat is reported on its own line, 3, not on the line that first used the call.
  EXPECT_EQ(FaultLine([] { ReadCrossReferenceCsv("old_call,new_call\nWB6OLD,WA6ABC\nWB6OLD,K1AA\n"); }), 3);
  // The two calls differ only in case, and become equal once upper-cased.
  EXPECT_EQ(FaultLine([] { ReadCrossReferenceCsv("old_call,new_call\nK1AA,k1aa\n"); }), 2);
  EXPECT_EQ(FaultLine([] { ReadCrossReferenceCsv("old_call,new_call\nK1AA,TOOLONGX\n"); }), 2);
  // The right names in the wrong order are still a wrong header.
  EXPECT_EQ(FaultLine([] { ReadCrossReferenceCsv("new_call,old_call\nK1AA,K1AB\n"); }), 1);
}

TEST(CountiesCsvTest, PairsAndFaults) {
  auto counties = ReadCountiesCsv("zip,county\n62701,Sangamon\n\"95060\",\"Santa Cruz\"\n");
  ASSERT_EQ(counties.size(), 2u);
  // Quotes around the fields are gone, and the blank inside the name stays.
  EXPECT_EQ(counties[1], (std::pair<std::string, std::string>{"95060", "Santa Cruz"}));
  EXPECT_EQ(FaultLine([] { ReadCountiesCsv("zip,county\n62701,A\n62701,B\n"); }), 3);
  EXPECT_EQ(FaultLine([] { ReadCountiesCsv("zip,county\n627011,A\n"); }), 2);
  EXPECT_EQ(FaultLine([] { ReadCountiesCsv("zip,county\n62701,\n"); }), 2);
  EXPECT_EQ(FaultLine([] { ReadCountiesCsv("zip,county\n," + std::string("Name") + "\n"); }), 2);
  EXPECT_EQ(FaultLine([] { ReadCountiesCsv("zip,county\n62701," + std::string(41, 'x') + "\n"); }), 2);
}

}  // namespace
}  // namespace kveldor::callbook_tool
