/*
 * Pins the report's text byte for byte, since column positions and trailing blanks are part of it.
 * PatRecord and PlainSam give the plainest record and callbook answer, and each test changes just
 * the values it is about. TwoColumn builds a section in an empty report and splits it, so tests
 * can look at single lines by index; tests of whole reports compare the string with its line ends.
 * Reports that start with text show which functions append and which replace.
 */
#include "whitepages/report_sections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/import_file_check.h"

namespace kveldor {
namespace {

// text must not be longer than width: the unsigned difference would wrap to a huge count and the
// string constructor would throw.
std::string Pad(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }
const std::string k39(39, ' ');

std::vector<std::string> Lines(const std::string& report) {
  // A failure here is recorded but does not stop the test, and an empty report is accepted.
  EXPECT_TRUE(report.empty() || test_support::EndsInCrLf(report)) << "report does not end in CR LF";
  return SplitImportLines(report);
}

// The zip code and both dates stay empty, so the tests also cover labels without a value.
WpRecord PatRecord() {
  WpRecord r;
  r.Call = "W9AB";
  r.HomeBbs = "N9XX";
  r.Name = "Pat";
  r.Location = "Chicago, IL";
  return r;
}

// Callbook answer with only the report text set: the plainest two-column case.
SamAnswer PlainSam() {
  SamAnswer sam;
  // TwoColumnSection does not print Report; the text matters to FoundSection, which picks the
  // two-column form by it.
  sam.Report = "Call     = W9AB\r\n";
  return sam;
}

std::vector<std::string> TwoColumn(const WpRecord& record, const std::string& call, const SamAnswer& sam) {
  std::string report;
  TwoColumnSection(record, call, sam, report);
  return Lines(report);
}

TEST(WpOnlySectionTest, NineLinesAlsoWhenValuesAreEmpty) {
  // The text in front must still be there afterwards, which proves that the section appends.
  std::string report = "before\r\n";
  WpOnlySection(PatRecord(), "W9AB", report);
  EXPECT_EQ(report,
            "before\r\n"
            "Wpage data\r\n"
            "==========\r\n"
            "Call     = W9AB\r\n"
            "Name     = Pat\r\n"
            "Home BBS = N9XX\r\n"
            "Zipcode  = \r\n"
            "Location = Chicago, IL\r\n"
            "Last on  = \r\n"
            "Expires  = \r\n");
}

TEST(TwoColumnSectionTest, FullSectionByteForByte) {
  WpRecord r;
  r.Call = "W1AW";
  r.HomeBbs = "W1AW.CT.USA.NA";
  r.LastOn = "960115";
  r.Expires = "990101";
  r.Name = "Hank";
  r.Zip = "06111";
  r.Location = "Newington, CT";
  SamAnswer sam;
  sam.Report = "Call     = W1AW\r\n";
  sam.Name = "HANK R MILLER ";
  sam.Address = "12 OAK ST NEWINGTON CT ";
  sam.LicenceClass = "Extra";
  sam.Zip = "06111 ";
  // By position: 1 born, 2 first licensed, 3 expires, 5 old call, 6 county, 7 edit mark. The blank
  // that ends "Hartford " is kept, so two blanks stand before "County" in the result.
  sam.Fields = {"", "March 12, 1950", "February 1, 1985", "March 1, 2005", "", "", "Hartford ", " 1"};
  std::string report;
  TwoColumnSection(r, "W1AW", sam, report);
  EXPECT_EQ(
      report,
      "Wpage data" + std::string(29, ' ') + "SAM CallSign data\r\n" + "==========" + std::string(29, ' ') +
          "=================\r\n" + "Call     = " + Pad("W1AW", 28) + "W1AW\r\n" + "Name     = " + Pad("Hank", 28) +
          "HANK R MILLER \r\n" + Pad("Home BBS = W1AW.CT.USA.NA", 39) + "{ Hartford  County }\r\n" +
          "Zipcode  = " + Pad("06111", 28) + "06111 \r\n" + "Location = " + Pad("Newington, CT", 28) +
          "12 OAK ST NEWINGTON CT \r\n" + "Updated  = " + Pad("960115", 28) + "First on = February 1, 1985\r\n" +
          "Expires  = " + Pad("990101", 28) + "Expires  = March 1, 2005\r\n" + k39 + "Class    = Extra\r\n" + k39 +
          "Born     = March 12, 1950\r\n" + "\r\n" + "The SAM CallSign data has been edited at this BBS\r\n");
}

TEST(TwoColumnSectionTest, ColumnWidths) {
  std::vector<std::string> lines = TwoColumn(PatRecord(), "W9AB", PlainSam());
  ASSERT_EQ(lines.size(), 9u);  // no class, born or edit-mark lines for empty callbook fields
  // 10 characters of heading, 29 blanks and 17 characters of "SAM CallSign data"; the line end is
  // no longer counted.
  EXPECT_EQ(lines[0].size(), 56u);
  EXPECT_EQ(lines[0].find("SAM CallSign data"), 39u);
  EXPECT_EQ(lines[1].find("="), 0u);
  EXPECT_EQ(lines[1].find("=================", 10), 39u);
  EXPECT_EQ(lines[2], "Call     = W9AB" + std::string(24, ' ') + "W9AB");
  // 11 for the label, 28 for the value column and 4 for the call on the right.
  EXPECT_EQ(lines[2].size(), 43u);
  EXPECT_EQ(lines[4], "Home BBS = N9XX");                     // no county: no padding
  EXPECT_EQ(lines[5], "Zipcode  = " + std::string(28, ' '));  // empty values keep their column
  EXPECT_EQ(lines[7], "Updated  = " + std::string(28, ' '));  // trailing blanks stay: 39 characters
  EXPECT_EQ(lines[7].size(), 39u);
  EXPECT_EQ(lines[8].size(), 39u);

  SamAnswer old = PlainSam();
  old.Fields[5] = "K9OLD";
  EXPECT_EQ(TwoColumn(PatRecord(), "W9AB", old)[2], "Call     = W9AB" + std::string(24, ' ') + "Old call = K9OLD");
}

TEST(TwoColumnSectionTest, HomeBbsWithCounty) {
  const std::string home = "Q1BBS.#CHI.IL.USA.NOAM.EARTH12";
  ASSERT_EQ(home.size(), 30u);
  const std::string h28 = home.substr(0, 28), h29 = home.substr(0, 29);
  struct Case {
    std::string home_bbs, line;
  };
  // With the 11-character label the three values make 39, 40 and 41 characters: an exact fit, one
  // cut to 39, and one kept whole with a blank before the brace. They stand on both sides of the
  // limit, so moving it by one fails a case.
  const Case cases[] = {
      {h28, "Home BBS = " + h28 + "{ Cook County }"},
      {h29, "Home BBS = " + h28 + "{ Cook County }"},  // 40 characters with the label: cut to 39
      {home, "Home BBS = " + home + " { Cook County }"},
  };
  for (const Case& c : cases) {
    WpRecord r = PatRecord();
    r.HomeBbs = c.home_bbs;
    SamAnswer sam = PlainSam();
    sam.Fields[6] = "Cook";
    EXPECT_EQ(TwoColumn(r, "W9AB", sam)[4], c.line) << c.home_bbs.size();
  }
}

TEST(TwoColumnSectionTest, LongValuesAreCutOnlyInTwoColumns) {
  WpRecord r = PatRecord();
  r.Name = "Maximilian-Alexander-Pemberton-III4";
  ASSERT_EQ(r.Name.size(), 35u);
  r.Location = std::string(40, 'L');
  SamAnswer sam = PlainSam();
  sam.Name = "JOHN Q DOE ";
  std::vector<std::string> lines = TwoColumn(r, "W9AB", sam);
  // The 35-character name is cut to 28 and the callbook's name follows without a blank between
  // them.
  EXPECT_EQ(lines[3], "Name     = " + r.Name.substr(0, 28) + "JOHN Q DOE ");
  EXPECT_EQ(lines[6], "Location = " + std::string(28, 'L'));
  std::string report;
  WpOnlySection(r, "W9AB", report);
  // The same name is printed whole in the one-column form, which sets no width.
  EXPECT_EQ(Lines(report)[3], "Name     = " + r.Name);
}

TEST(TwoColumnSectionTest, ConditionalRightColumnLines) {
  struct Case {
    std::string licence_class, born, edit_mark;
    std::vector<std::string> extra;  // lines after the ninth
  };
  // Each row gives class, born and edit mark. The last row shows that born is judged by length
  // alone: ", 1950" has six characters and is printed, while its mark 2 adds nothing.
  const Case cases[] = {
      {"", "", " 0", {}},
      {" ", "1950", "", {}},  // a lone space and a bare year are not shown
      {"Technician", "", "", {k39 + "Class    = Technician"}},
      {"X", "March 12, 1950", " 0", {k39 + "Class    = X", k39 + "Born     = March 12, 1950"}},
      {"", "", " 1", {"", "The SAM CallSign data has been edited at this BBS"}},
      {"", "", " 3", {"", "This call was added to the SAM CallSign database at this BBS"}},
      {"", ", 1950", " 2", {k39 + "Born     = , 1950"}},
  };
  for (const Case& c : cases) {
    SamAnswer sam = PlainSam();
    sam.LicenceClass = c.licence_class;
    sam.Fields[1] = c.born;
    sam.Fields[7] = c.edit_mark;
    std::vector<std::string> lines = TwoColumn(PatRecord(), "W9AB", sam);
    // Must stop the test on a short section, because begin() + 9 below would then lie past the
    // end.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.end()), c.extra)
        << "class '" << c.licence_class << "' born '" << c.born << "' mark '" << c.edit_mark << "'";
  }
  SamAnswer dates = PlainSam();
  dates.Fields[2] = "Before 1981";
  dates.Fields[3] = "March 1, 2005";
  WpRecord r = PatRecord();
  r.LastOn = "960115";
  std::vector<std::string> lines = TwoColumn(r, "W9AB", dates);
  EXPECT_EQ(lines[7], "Updated  = " + Pad("960115", 28) + "First on = Before 1981");
  // The two expiry dates are independent: the record has none, yet its 28 blanks keep the
  // callbook's date in its column.
  EXPECT_EQ(lines[8], "Expires  = " + std::string(28, ' ') + "Expires  = March 1, 2005");
}

TEST(NotOnFileSectionTest, ReplacesTheReport) {
  std::string report = "earlier pass\r\n";
  // The edition text is given but must not show up, because the callbook report is empty.
  NotOnFileSection("K7NOT", "N9ZZZ", " Spring1996 ", "", report);
  EXPECT_EQ(report, "No Wpage data on file for K7NOT\r\nThis request has been forwarded to N9ZZZ\r\n");
}

TEST(NotOnFileSectionTest, CallbookBlockEndsWithAnEmptyLine) {
  std::string report;
  // The callbook report brings its own final CR LF and Line adds another, hence the lone line end
  // that closes the expected text.
  NotOnFileSection("K7NOT", "N9ZZZ", " Spring1996 ", "Call     = K7NOT\r\nName     = JOHN Q DOE \r\n", report);
  EXPECT_EQ(report,
            "No Wpage data on file for K7NOT\r\n"
            "This request has been forwarded to N9ZZZ\r\n"
            "The following data was obtained from the Spring1996 SAM Callbook database\r\n"
            "SAM Callbook data\r\n"
            "=================\r\n"
            "Call     = K7NOT\r\n"
            "Name     = JOHN Q DOE \r\n"
            "\r\n");
}

TEST(ReplacedCallTest, PrefixAndReplacedLine) {
  std::string previous;
  WpOnlySection(PatRecord(), "W9AB", previous);
  std::string report = "ignored";
  PreviousReportPrefix("W9AB", previous, report);
  // substr(12) skips "Wpage data" and its CR LF, 10 + 2 characters, which the expected text spells
  // out at the end of the introducing sentence.
  EXPECT_EQ(report, "W9AB has been updated and this is the previous Wpage data\r\n" + previous.substr(12) +
                        "\r\nThe current\r\n");
  // Reuses the filled report, so the check also proves that the old text is replaced.
  ReplacedCallLine("W9OLD", report);
  EXPECT_EQ(report, "W9OLD has been updated and the following data is current\r\n");
}

TEST(FoundSectionTest, FormFollowsTheCallbookAnswer) {
  std::string previous;
  WpOnlySection(PatRecord(), "W9AB", previous);

  std::string report = "W9OLD has been updated and the following data is current\r\n";
  // Starts as true so that the check below fails unless FoundSection sets it to false itself.
  bool two_column = true;
  FoundSection("W9OLD", "", PatRecord(), "W9AB", SamAnswer{}, report, two_column);
  EXPECT_FALSE(two_column);
  // Without a previous report the line already there stays and the section follows it.
  EXPECT_EQ(report, "W9OLD has been updated and the following data is current\r\n" + previous);

  report.clear();
  FoundSection("W9OLD", previous, PatRecord(), "W9AB", SamAnswer{}, report, two_column);
  EXPECT_FALSE(two_column);
  // The earlier section appears twice: once as the previous report and once as the current one,
  // since both come from the same record.
  EXPECT_EQ(report, "W9OLD has been updated and this is the previous " + previous + "\r\nThe current\r\n" + previous);

  report.clear();
  FoundSection("", "", PatRecord(), "W9AB", PlainSam(), report, two_column);
  EXPECT_TRUE(two_column);
  // The two blanks come from the gap between the headings; in the one-column form CR LF would
  // stand there.
  EXPECT_EQ(report.substr(0, 12), "Wpage data  ");
}

}  // namespace
}  // namespace kveldor
