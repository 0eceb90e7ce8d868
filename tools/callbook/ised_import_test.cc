/*
 * Tests the import of the Canadian list, from the text for a set of qualifications up to the
 * reports read back through the resident driver. The first tests give lines straight to IsedList
 * and look at the records and problems that come out. The IsedImportTest fixture then runs the
 * real imports on a callbook in a scratch directory. It checks the result in two ways: Report
 * shows what a caller would see, and Count asks the SQLite file how many records a source has.
 * Imports within a test build on one another, so their order matters.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <sstream>

#include "samdriver/callbook_store.h"
#include "tests/support/test_files.h"
#include "tools/callbook/driver_session.h"
#include "tools/callbook/ised_list.h"
#include "tools/callbook/progress.h"
#include "tools/callbook/uls_import.h"
#include "tools/common/text_cut.h"

namespace kveldor::callbook_tool {
namespace {

// Both paths come from macros that the build has to define.
const std::string kFixture = KVELDOR_ISED_FIXTURE;
const std::string kUlsExamples = KVELDOR_ULS_EXAMPLES;

// A and E overlap, and so do B and C; when both of a pair are present only the higher is named. So
// ABC drops the 5 wpm of B, and ABCDE gives three parts: E, then D, then C. D overlaps with
// nothing and is added whenever it is there.
TEST(IsedClassTextTest, TheHigherOfTwoThatOverlapOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"A", "Basic"},
      {"E", "Basic with Honours"},
      {"AE", "Basic with Honours"},
      {"AD", "Basic, Advanced"},
      {"AB", "Basic, Morse 5 wpm"},
      {"ABC", "Basic, Morse 12 wpm"},
      {"ABCDE", "Basic with Honours, Advanced, Morse 12 wpm"},
  };
  for (const auto& [letters, text] : cases) EXPECT_EQ(IsedClassText(letters), text) << letters;
}

struct Read {
  std::vector<CallbookRecord> records;
  ImportProblems problems;
};

// One IsedList serves the whole pass, because it has to remember earlier calls to report a
// repeated one. Read returns true only for a line that gave a record.
Read ReadFixture(bool no_street = false) {
  Read read;
  IsedList list("amateur_delim.txt", no_street);
  std::istringstream lines(test_files::ReadFile(kFixture));
  int64_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    // getline removes the LF but leaves the CR of a CR LF line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    CallbookRecord record;
    // The record is new for each line, so no field is carried over from the line before.
    if (list.Read(line, ++number, record, read.problems)) read.records.push_back(record);
  }
  return read;
}

TEST(IsedListTest, LinesBecomeRecordsWithoutDates) {
  const Read read = ReadFixture();
  struct Expected {
    const char* call;
    const char* first;
    const char* last;
    const char* street;
    const char* city;
    const char* province;
    const char* code;
    const char* letter;
    const char* class_text;
  };
  // In the order of the fixture. Lengths count bytes, not letters: the surname of VA2ZZZ is 18
  // characters but 20 bytes, as each É takes two, and its city stops at 19 bytes. The club VE3RAC
  // has a class letter and no class text; the others have it the other way round.
  const Expected expected[] = {
      {"VA2HEL", "HÉLÈNE", "TREMBLAY", "1 RUE PRINCIPALE", "QUÉBEC", "QC", "G1R4P5", "", "Basic"},
      // Cut inside no character: the surname at 20 bytes, the city before the
      // two bytes of È that would straddle its 20th.
      {"VA2ZZZ", "HÉLÈNE", "BÉLANGER-LÉVESQUE-", "12 CHEMIN DU LAC-À-L'EAU-CLAIRE", "SAINT-CÔME-DE-LINI", "QC",
       "G0M1J0", "", "Basic with Honours, Advanced, Morse 12 wpm"},
      {"VE3XYZ", "JOHN", "SMITH", "", "", "ON", "", "", "Basic, Advanced"},
      {"VE7ABC", "KIM", "LEE", "44 OAK ST", "VANCOUVER", "BC", "V6B1A1", "", "Basic with Honours"},
      {"VE3RAC", "RADIO", "AMATEURS OF CANADA", "720 BELFAST RD", "OTTAWA", "ON", "K1G0Z5", "C", ""},
      {"VY1AAA", "ANN", "NORTH", "1 MAIN ST", "WHITEHORSE", "YT", "Y1A1A1", "", "Basic"},
      {"VO1AB", "JEAN", "DUPRÉ", "", "", "NL", "", "", "Basic"},
  };
  // Stops the test on a wrong count, since the loop indexes both lists.
  ASSERT_EQ(read.records.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const CallbookRecord& r = read.records[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.call, e.call);
    EXPECT_EQ(r.first_name, e.first) << e.call;
    EXPECT_EQ(r.last_name, e.last) << e.call;
    EXPECT_EQ(r.street, e.street) << e.call;
    EXPECT_EQ(r.city, e.city) << e.call;
    EXPECT_EQ(r.state, e.province) << e.call;
    EXPECT_EQ(r.zip, e.code) << e.call;
    EXPECT_EQ(r.licence_class, e.letter) << e.call;
    EXPECT_EQ(r.class_text, e.class_text) << e.call;
    EXPECT_EQ(r.source, kSourceIsed);
    EXPECT_FALSE(r.dates_known);
    // The check that ReadRecordsCsv applies to its records must find nothing wrong with these
    // either.
    EXPECT_EQ(RecordProblem(r), "") << e.call;
    // A cut in the middle of a character would leave a broken sequence, which this would catch.
    for (const std::string* text : {&r.first_name, &r.last_name, &r.street, &r.city})
      EXPECT_TRUE(tools::IsValidUtf8(*text)) << e.call;
  }
  std::vector<std::pair<int64_t, std::string>> bad;
  for (const BadRow& row : read.problems.shown()) bad.emplace_back(row.line, row.reason);
  EXPECT_EQ(bad, (std::vector<std::pair<int64_t, std::string>>{
                     {8, "the line has 5 fields; the list's lines have 18"},
                     {9, "the call sign is not 1 to 6 letters and digits"},
                     {10, "qualification field b holds something other than B"},
                     {11, "a province code is not two letters"},
                     {12, "the call sign is already on line 2"},
                     {14, "the line is not valid UTF-8"},
                     {15, "the call sign is not 1 to 6 letters and digits"},
                 }));
}

TEST(IsedListTest, NoStreetAndAWrongHeader) {
  // The loop binds to a member of the returned Read, which keeps the whole temporary alive until
  // the loop ends.
  for (const CallbookRecord& r : ReadFixture(/*no_street=*/true).records) {
    EXPECT_EQ(r.street, "") << r.call;
    // Either one may be empty alone, as in VE3XYZ, which has a province but no city.
    EXPECT_FALSE(r.city.empty() && r.state.empty()) << r.call;  // city and province stay
  }
  IsedList list("HD.dat", false);
  CallbookRecord record;
  ImportProblems problems;
  // A first line that is not the header condemns the whole file, so it throws instead of being
  // added to problems.
  EXPECT_THROW(list.Read("HD|123|||W1AW|A", 1, record, problems), CallbookError);
  IsedList with_mark("list.txt", false);
  // A byte-order mark and capitals do not spoil the header, which gives no record and so returns
  // false. The mark is a separate literal because the C of CALLSIGN is a hex digit and would join
  // the escape before it.
  EXPECT_FALSE(
      with_mark.Read("\xEF\xBB\xBF"
                     "CALLSIGN;first_name",
                     1, record, problems));
}

// The imports end to end through the resident driver: US and Canadian
// records in one callbook, each import replacing its own.
class IsedImportTest : public ::testing::Test {
 protected:
  IsedImportTest() : progress(progress_text, false) {}

  // Opens a new session each time, so the report shows the file as it is at that moment. It also
  // sets edition, so a check of edition refers to the latest Report.
  std::string Report(const std::string& call) {
    DriverSession session(db, call);
    edition = session.message.SamEditionText;
    return session.Report(call);
  }

  // Reads the table directly, because a report does not say which source a record came from. A
  // step that gives no row returns -1, which matches no expected count.
  int64_t Count(const char* source) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT count(*) FROM licence WHERE source = ?1", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, source, -1, SQLITE_STATIC);
    const int64_t count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    // The statement must be finalized first: sqlite3_close refuses to close a connection that
    // still has one open.
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return count;
  }

  test_files::ScratchDirectory dir{"ised-import"};
  std::string db = dir.File("CALLBOOK.DB");
  std::string edition;
  std::ostringstream progress_text, out, problems;
  // Declared after progress_text, because members are built in the order of declaration and the
  // constructor passes that stream on.
  Progress progress;
};

// Compared whole, before and after other imports, so an added date or county line would show as a
// difference.
const char* const kHeleneReport =
    "Call     = VA2ZZZ\r\nName     = HÉLÈNE BÉLANGER-LÉVESQUE- \r\n"
    "Address  = 12 CHEMIN DU LAC-À-L'EAU-CLAIRE \r\nCity     = SAINT-CÔME-DE-LINI QC G0M1J0 \r\n"
    "Class    = Basic with Honours, Advanced, Morse 12 wpm\r\n";

TEST_F(IsedImportTest, OneCallbookHoldsBothCountries) {
  ImportIsed(db, kFixture, false, progress, out, problems);
  EXPECT_NE(problems.str().find("amateur_delim.txt:8: the line has 5 fields"), std::string::npos) << problems.str();
  EXPECT_NE(problems.str().find("7 bad rows skipped"), std::string::npos) << problems.str();
  EXPECT_NE(out.str().find("7 Canadian records\n"), std::string::npos) << out.str();
  EXPECT_EQ(Report("VA2ZZZ"), kHeleneReport);
  // Padded with blanks to 11 characters, the length of " ULS 02/23 ".
  EXPECT_EQ(edition, " ISED      ");
  EXPECT_EQ(Report("VE3RAC"),
            "Call     = VE3RAC\r\nName     = RADIO AMATEURS OF CANADA \r\nAddress  = 720 BELFAST RD \r\n"
            "City     = OTTAWA ON K1G0Z5 \r\nClass    = Club\r\n");
  // A missing street leaves its label with nothing after it, and a missing city leaves no blank
  // before the province.
  EXPECT_EQ(Report("VE3XYZ"),
            "Call     = VE3XYZ\r\nName     = JOHN SMITH \r\nAddress  = \r\nCity     = ON \r\n"
            "Class    = Basic, Advanced\r\n");

  // The dump's import keeps the Canadian records and brings the US ones;
  // a second list replaces the Canadian records only.
  ImportUls(db, kUlsExamples, false, progress, out, problems);
  ImportCounties(db, kUlsExamples + "/usa-ca.txt", progress, out, problems);
  EXPECT_EQ(Count(kSourceIsed), 7);
  // The number is taken from the file instead of being written here, then compared again after the
  // second list. The check above zero keeps that comparison from passing on an empty set.
  const int64_t us = Count(kSourceUls);
  EXPECT_GT(us, 0);
  // Whatever the capability byte, a Canadian record shows no date.
  CallbookWriter(db).SetCapabilities(15);
  EXPECT_EQ(Report("VA2ZZZ"), kHeleneReport);
  // With both countries present, the edition shown is that of the US dump.
  EXPECT_EQ(edition, " ULS 02/23 ");
  EXPECT_NE(Report("N0CALL").find("Expires  = June 30, 2030"), std::string::npos);

  const std::string list = test_files::ReadFile(kFixture);
  // Cuts the list off just before the second call, which leaves the header and VA2HEL, hence the
  // count of 1.
  test_files::WriteFile(dir.File("short.txt"), list.substr(0, list.find("VA2ZZZ")));
  out.str("");
  ImportIsed(db, dir.File("short.txt"), false, progress, out, problems);
  EXPECT_EQ(Count(kSourceIsed), 1);
  EXPECT_EQ(Count(kSourceUls), us);
  // An empty report means that the call is not in the callbook.
  EXPECT_EQ(Report("VA2ZZZ"), "");
  EXPECT_NE(Report("VA2HEL"), "");
  EXPECT_NE(Report("N0CALL").find("County   = Hennepin"), std::string::npos);  // the county table stays
}

TEST_F(IsedImportTest, TheZipAsPublished) {
  const std::string zipped = dir.File("amateur_delim.zip");
  {
    int error = 0;
    zip_t* archive = zip_open(zipped.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    const std::string text = test_files::ReadFile(kFixture);
    // The last argument, 0, leaves the buffer with the caller, and libzip reads it only in
    // zip_close. So text must stay alive until the archive is closed, and both are in one block.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_add(archive, "amateur_delim.txt", source, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  ImportIsed(db, zipped, /*no_street=*/true, progress, out, problems);
  EXPECT_EQ(Count(kSourceIsed), 7);
  EXPECT_NE(Report("VA2ZZZ").find("Address  = \r\nCity     = SAINT-CÔME-DE-LINI QC G0M1J0 \r\n"), std::string::npos);
  // The problem names the archive given to the import, while the line number is counted inside the
  // text it holds.
  EXPECT_NE(problems.str().find("amateur_delim.zip:14: the line is not valid UTF-8"), std::string::npos)
      << problems.str();
}

TEST_F(IsedImportTest, NoStreetOnTheDumpToo) {
  ImportUls(db, kUlsExamples, /*no_street=*/true, progress, out, problems);
  ImportCounties(db, kUlsExamples + "/usa-ca.txt", progress, out, problems);
  // Only the street goes; the address label, the city and the ZIP code remain.
  EXPECT_NE(Report("N0CALL").find("Address  = \r\nCity     = MINNEAPOLIS MN 55401 \r\n"), std::string::npos);
}

TEST_F(IsedImportTest, FailuresLeaveTheCallbookAsItWas) {
  ImportIsed(db, kFixture, false, progress, out, problems);
  // All bytes of the file are kept, so the comparison after each failure also catches changes that
  // no report or count would show.
  const std::string before = test_files::ReadFile(db);
  // Starts with a record where the header belongs. The next file has a header and no records, and
  // broken.zip has the first bytes of a zip archive but no archive behind them. missing.txt is
  // deliberately never written.
  dir.Write("header.txt", "VE3XYZ;John;Smith;;;ON;;A;;;D;;;;;;;\n");
  dir.Write("empty.txt", "callsign;first_name\n");
  dir.Write("broken.zip", "PK\x03\x04 not really");
  const std::pair<std::string, std::string> cases[] = {
      {dir.File("header.txt"), "line 1 is not the header"},
      {dir.File("empty.txt"), "no call in"},
      {dir.File("broken.zip"), "not a zip archive that opens"},
      {dir.File("missing.txt"), "not found"},
  };
  for (const auto& [file, failure] : cases) {
    try {
      ImportIsed(db, file, false, progress, out, problems);
      // Reached only if the import returns without throwing.
      ADD_FAILURE() << file << " was imported";
    } catch (const CallbookError& e) {
      EXPECT_NE(std::string(e.what()).find(failure), std::string::npos) << e.what();
    }
    EXPECT_EQ(test_files::ReadFile(db), before) << file;
  }
}

// A callbook of the first file format, as sysops have them: read as it is,
// and its records count as US ones when the list comes in beside them.
TEST_F(IsedImportTest, FirstFormatCallbooksStayReadable) {
  // The tables are spelled out in SQL so that this layout stays fixed whatever the writer
  // produces. This licence table has no source column, which Count needs, so Count is called only
  // after the import.
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle,
                         "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
                         "CREATE TABLE licence (call TEXT PRIMARY KEY NOT NULL, class TEXT NOT NULL, last_name TEXT "
                         "NOT NULL, first_name TEXT NOT NULL, middle_initial TEXT NOT NULL, street TEXT NOT NULL, "
                         "city TEXT NOT NULL, state TEXT NOT NULL, zip TEXT NOT NULL, birth_year INTEGER NOT NULL, "
                         "birth_day INTEGER NOT NULL, expiry_day INTEGER NOT NULL, expiry_year INTEGER NOT NULL, "
                         "first_day INTEGER NOT NULL, first_year INTEGER NOT NULL, edit_mark INTEGER NOT NULL) "
                         "WITHOUT ROWID;"
                         "CREATE TABLE xref (old_call TEXT PRIMARY KEY NOT NULL, new_call TEXT NOT NULL) WITHOUT ROWID;"
                         "CREATE INDEX xref_by_new_call ON xref (new_call);"
                         "CREATE TABLE county (zip TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL) WITHOUT ROWID;"
                         "INSERT INTO meta VALUES ('format', 1), ('edition', ' ULS 01/26 '), ('capabilities', 12);"
                         "INSERT INTO licence VALUES ('W1OLD', 'E', 'OLDER', 'ANN', '', '1 ELM', 'TOWN', 'MN', "
                         "'55401', 0, 0, 181, 30, 0, 0, 0);"
                         "INSERT INTO county VALUES ('55401', 'Hennepin');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before the driver opens the same file.
  sqlite3_close(handle);
  // The row holds day 181 of year 30, and 31 + 28 + 31 + 30 + 31 + 30 = 181 makes that June 30,
  // 2030. Its birth and first-licensed values are zeros and give no line.
  const std::string w1old =
      "Call     = W1OLD\r\nName     = ANN OLDER \r\nAddress  = 1 ELM \r\nCity     = TOWN MN 55401 \r\n"
      "County   = Hennepin \r\nClass    = Extra\r\nExpires  = June 30, 2030\r\n";
  // Read before the import has touched the file; the same text must come back afterwards.
  EXPECT_EQ(Report("W1OLD"), w1old);
  ImportIsed(db, kFixture, false, progress, out, problems);
  EXPECT_EQ(Report("W1OLD"), w1old);
  EXPECT_EQ(Report("VA2ZZZ"), kHeleneReport);
  EXPECT_EQ(Count(kSourceUls), 1);
  // Set by the report on VA2ZZZ just above: the Canadian import has left the US edition in place.
  EXPECT_EQ(edition, " ULS 01/26 ");
}

}  // namespace
}  // namespace kveldor::callbook_tool
