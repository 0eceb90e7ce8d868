/*
 * Checks merging, parsing, formatting and fitting of white-pages records against literal lines and
 * byte counts. The merge tests run tables of cases, each on fresh contents, and compare records
 * through their formatted line, so they rely on the formatting that a later test pins down
 * literally. The fitting tests pad records to an exact size, so that the number of records that
 * must go follows from plain arithmetic.
 */
#include "tools/wp/wp_file.h"

#include <gtest/gtest.h>

#include <string>

namespace kveldor::wp {
namespace {

bool AnyCall(const std::string&) { return true; }

// Leaves expires empty and number 0, so a case that needs an expiry date has to get it from parsed
// text.
WpEntry Entry(const std::string& call, const std::string& date, char type, const std::string& home,
              const std::string& zip, const std::string& name, const std::string& location) {
  WpEntry e;
  e.call = call;
  e.date = date;
  e.type = type;
  e.home = home;
  e.zip = zip;
  e.name = name;
  e.location = location;
  return e;
}

TEST(WpMergeTest, NewerDataWinsAndUnknownFieldsNeverOverwrite) {
  // The record on file: dated 261210, guessed, with all four fields.
  const WpEntry on_file = Entry("W9ABC", "261210", 'G', "Q2BBS", "53703", "Pat", "Madison");
  struct Case {
    const char* what;
    WpEntry update;
    MergeOutcome outcome;
    WpEntry want;
  };
  const Case cases[] = {
      {"newer date: known fields replace, unknown ones stay", Entry("W9ABC", "261211", 'G', "Q7BBS", "", "", "Verona"),
       MergeOutcome::kChanged, Entry("W9ABC", "261211", 'G', "Q7BBS", "53703", "Pat", "Verona")},
      {"older date: loses, fills nothing that is known", Entry("W9ABC", "261209", 'U', "Q7BBS", "1", "Lee", "Verona"),
       MergeOutcome::kUnchanged, on_file},
      {"same date, user entered beats guessed", Entry("W9ABC", "261210", 'U', "Q7BBS", "", "Lee", ""),
       MergeOutcome::kChanged, Entry("W9ABC", "261210", 'U', "Q7BBS", "53703", "Lee", "Madison")},
      {"same date, BBS information ranks as guessed: the later one wins",
       Entry("W9ABC", "261210", 'I', "Q7BBS", "", "", ""), MergeOutcome::kChanged,
       Entry("W9ABC", "261210", 'I', "Q7BBS", "53703", "Pat", "Madison")},
      {"same data, newer date: only the date moves", Entry("W9ABC", "261212", 'G', "Q2BBS", "", "", ""),
       MergeOutcome::kChanged, Entry("W9ABC", "261212", 'G', "Q2BBS", "53703", "Pat", "Madison")},
      {"the same update again changes nothing", on_file, MergeOutcome::kUnchanged, on_file},
      {"no data besides the call and date", Entry("W9ABC", "261231", 'U', "", "", "", ""), MergeOutcome::kNoData,
       on_file},
      // Two-digit years: 99 is 1999, before 00 (2000) and 26 (2026).
      {"a 1999 date is older than 2026", Entry("W9ABC", "991231", 'U', "Q7BBS", "", "", ""), MergeOutcome::kUnchanged,
       on_file},
  };
  for (const Case& c : cases) {
    WpFileContent content;
    content.records["W9ABC"].entry = on_file;
    // Deliberately not what the fields would format to: it only marks whether the merge kept or
    // cleared the line as read.
    content.records["W9ABC"].original = "C~W9ABC as read";
    EXPECT_EQ(MergeWpEntry(content, c.update), c.outcome) << c.what;
    const WpFileRecord& got = content.records.at("W9ABC");
    // Comparing the formatted lines covers every field that reaches the file, and a failure shows
    // both records whole.
    EXPECT_EQ(FormatWpRecord(got.entry), FormatWpRecord(c.want)) << c.what;
    // A record the merge left alone keeps its line as read.
    EXPECT_EQ(got.original.empty(), c.outcome == MergeOutcome::kChanged) << c.what;
  }
}

// The expected record shows both halves of the rule: gaps are filled from the losing side, while
// date and type stay with the winner. In the first case 261201 loses to 261210, so only zip and
// name are taken and Austin stays.
TEST(WpMergeTest, OlderOrWeakerDataFillsOnlyFieldsNotKnown) {
  struct Case {
    const char* what;
    WpEntry on_file, update, want;
  };
  const Case cases[] = {
      {"older update fills the unknown zip and name", Entry("K5XY", "261210", 'U', "Q3BBS", "", "", "Austin"),
       Entry("K5XY", "261201", 'G', "Q9BBS", "75001", "Al", "Dallas"),
       Entry("K5XY", "261210", 'U', "Q3BBS", "75001", "Al", "Austin")},
      {"same date, guessed under user entered fills only gaps", Entry("K5XY", "261210", 'U', "Q3BBS", "", "Al", ""),
       Entry("K5XY", "261210", 'G', "Q9BBS", "75001", "Bo", ""),
       Entry("K5XY", "261210", 'U', "Q3BBS", "75001", "Al", "")},
      {"a record with no date (made by hand) is older than any dated update",
       Entry("K5XY", "", 0, "Q3BBS", "", "Al", ""), Entry("K5XY", "931201", 'G', "Q9BBS", "", "", ""),
       Entry("K5XY", "931201", 'G', "Q9BBS", "", "Al", "")},
      {"an unreadable date on file counts as no date", Entry("K5XY", "12/01/93", 0, "Q3BBS", "", "", ""),
       Entry("K5XY", "700101", 'G', "Q9BBS", "", "", ""), Entry("K5XY", "700101", 'G', "Q9BBS", "", "", "")},
      {"an update with no date and no type does not beat a typed record without date",
       Entry("K5XY", "", 'U', "Q3BBS", "", "", ""), Entry("K5XY", "", 0, "Q9BBS", "1", "", ""),
       Entry("K5XY", "", 'U', "Q3BBS", "1", "", "")},
  };
  for (const Case& c : cases) {
    WpFileContent content;
    content.records["K5XY"].entry = c.on_file;
    // The outcome is not looked at here; the resulting record alone decides the case.
    MergeWpEntry(content, c.update);
    EXPECT_EQ(FormatWpRecord(content.records.at("K5XY").entry), FormatWpRecord(c.want)) << c.what;
  }
}

TEST(WpMergeTest, AddsNewCallsButNotEmptyOnes) {
  WpFileContent content;
  // A date and a type alone do not count as data, so the call must not even appear as an empty
  // record. The same update with a home BBS is then added.
  EXPECT_EQ(MergeWpEntry(content, Entry("N0ZZ", "261217", 'I', "", "", "", "")), MergeOutcome::kNoData);
  EXPECT_TRUE(content.records.empty()) << "a call with no data would be reported as on file with nothing known";
  EXPECT_EQ(MergeWpEntry(content, Entry("N0ZZ", "261217", 'I', "N0ZZ.MN", "", "", "")), MergeOutcome::kAdded);
  EXPECT_EQ(content.records.at("N0ZZ").entry.home, "N0ZZ.MN");
}

TEST(WpFileTest, RecordLinesReadBackAsTheServerReadsThem) {
  EXPECT_EQ(FormatWpRecord(Entry("W9ABC", "261220", 'U', "Q2BBS.WI.USA.NA", "53703", "Pat", "Madison, WI")),
            "C~W9ABC Q~Q2BBS.WI.USA.NA O~261220 T~U N~Pat Z~53703 L~Madison, WI\r\n");
  // Unknown fields are left out, but L~ always ends the line: otherwise the
  // home BBS would be last and keep the line's carriage return.
  EXPECT_EQ(FormatWpRecord(Entry("K5XY", "", 0, "Q3BBS", "", "", "")), "C~K5XY Q~Q3BBS L~\r\n");
}

TEST(WpFileTest, SortsRecordsSoThatACallIsFoundBeforeLongerOnes) {
  const std::string text =
      "C~W9ABB Q~Q3BBS O~261219 L~\r\n"
      "C~W9AB Q~Q2BBS O~261220 N~Lee L~Madison\r\n";
  WpFileContent content;
  ParseWpFile(text, AnyCall, content);
  // Makes one record come from its fields and the other from its line as read, so the order is
  // checked across both ways of writing.
  content.records.at("W9ABB").original.clear();  // as if changed
  const std::string out = FormatWpFile(content);
  // The text "C~W9AB" also matches the start of "C~W9ABB". Both searches give the same position
  // only when the shorter call is written first, although the input has it second.
  EXPECT_EQ(out.find("C~W9AB"), out.find("C~W9AB Q~Q2BBS")) << out;
}

TEST(WpFileTest, KeepsWhatItDoesNotTakeApart) {
  const std::string text =
      "C~W9ABC Q~Q2BBS O~261220 X~extra N~Pat L~Madison\n"  // LF only, an unknown tag
      "\r\n"                                                // empty line: dropped
      "; sysop's note\r\n"                                  // no record: kept, after the records
      "C~w9abc Q~lower case call\r\n"                       // no call the tool takes: kept
      "C~K1ABC Q~Q1BBS L~belongs elsewhere\r\n"             // not this file's call: kept
      "C~W9ABC Q~Q9BBS L~second record of the call\r\n"     // dropped: the first one counts
      "C~N9ABC Q~Q1BBS E~991231 L~\r\n";
  WpFileContent content;
  // The predicate turns K1ABC away, as if that call lived in another file; its line must then
  // survive as an ordinary one.
  ParseWpFile(
      text, [](const std::string& call) { return call != "K1ABC"; }, content);
  // Only the second W9ABC line counts as a duplicate; the lower-case w9abc line is refused as a
  // call before duplicates are looked for.
  EXPECT_EQ(content.duplicates, 1);
  ASSERT_EQ(content.records.size(), 2u);
  EXPECT_EQ(content.records.at("N9ABC").entry.expires, "991231");
  // The records come out in call order, N9ABC before W9ABC, although read the other way round.
  // X~extra survives because the unchanged line is written as read, and the line that ended in LF
  // alone now ends in CR LF.
  EXPECT_EQ(FormatWpFile(content),
            "C~N9ABC Q~Q1BBS E~991231 L~\r\n"
            "C~W9ABC Q~Q2BBS O~261220 X~extra N~Pat L~Madison\r\n"
            "; sysop's note\r\n"
            "C~w9abc Q~lower case call\r\n"
            "C~K1ABC Q~Q1BBS L~belongs elsewhere\r\n");
  // A changed record is written from its fields; the expiry date stays.
  MergeWpEntry(content, Entry("N9ABC", "261201", 'U', "", "", "Ed", ""));
  // The record had no date, so 261201 wins and brings its type and name; the home BBS, which the
  // update does not know, stays.
  EXPECT_EQ(FormatWpRecord(content.records.at("N9ABC").entry), "C~N9ABC Q~Q1BBS O~261201 T~U E~991231 N~Ed L~\r\n");
}

TEST(WpFileTest, RecordsUpdatedLongestAgoLeaveAFullFile) {
  WpFileContent content;
  // 400 records of 80 bytes: 32,000 bytes. Dates climb with the number.
  for (int i = 0; i < 400; ++i) {
    char call[8], date[8];
    std::snprintf(call, sizeof call, "K%dA%c%c", i % 10, 'A' + (i / 26) % 26, 'A' + i % 26);
    // Twelve months of 28 days make 336 different dates, after which they start again: record 336
    // (K6AMY) is dated 260101 like K0AAA. The tie is settled by call, so K0AAA still leaves first.
    std::snprintf(date, sizeof date, "26%02d%02d", 1 + (i / 28) % 12, 1 + i % 28);
    WpEntry e = Entry(call, date, 'U', "Q1BBS.MN.USA.NA", "55555", "Name", "");
    // With an empty location the line is 58 bytes long, so 22 filler characters bring it to
    // exactly 80.
    e.location = std::string(80 - FormatWpRecord(e).size(), 'x');
    ASSERT_EQ(MergeWpEntry(content, e), MergeOutcome::kAdded);
  }
  content.other_lines.push_back(std::string(700, '#'));  // 702 bytes with its line end
  EXPECT_EQ(FitWpFile(content), 0) << "32,702 bytes fit";
  // Compares with the text really built, so a length counted differently from the way the file is
  // written would show up here.
  EXPECT_EQ(FormatWpFile(content).size(), 32702u);

  // Two new records of 80 bytes: 32,862 bytes, so two records must go: the
  // one with no date first, then the oldest dated one (260101, K0AAA).
  WpEntry undated = Entry("N0NEW", "", 0, "Q1BBS", "", "", "");
  undated.location = std::string(80 - FormatWpRecord(undated).size(), 'y');
  WpEntry newest = Entry("N1NEW", "261231", 'U', "Q1BBS", "", "", "");
  newest.location = std::string(80 - FormatWpRecord(newest).size(), 'z');
  MergeWpEntry(content, undated);
  MergeWpEntry(content, newest);
  // Removing one record leaves 32,782 bytes, still too many; removing the second gives 32,702, the
  // size that was shown to fit above.
  EXPECT_EQ(FitWpFile(content), 2);
  EXPECT_LE(FormatWpFile(content).size(), kWpFileLimit);
  EXPECT_EQ(content.records.count("N0NEW"), 0u);
  EXPECT_EQ(content.records.count("K0AAA"), 0u);
  // K1AAB is dated 260102, next in line after K0AAA; its presence shows that removal stops as soon
  // as the text fits.
  EXPECT_EQ(content.records.count("K1AAB"), 1u);
  EXPECT_EQ(content.records.count("N1NEW"), 1u);
}

TEST(WpFileTest, ReportsAFileThatCannotFitWithoutTouchingIt) {
  WpFileContent content;
  MergeWpEntry(content, Entry("K1ABC", "261201", 'U', "Q1BBS", "", "", ""));
  // With its line end this is 2 bytes over the limit by itself, so no removal of records could
  // help and the one record must stay.
  content.other_lines.push_back(std::string(kWpFileLimit, '#'));
  EXPECT_EQ(FitWpFile(content), -1);
  EXPECT_EQ(content.records.size(), 1u);
}

}  // namespace
}  // namespace kveldor::wp
