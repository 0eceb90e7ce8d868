/*
 * Checks the counts and both outputs of the report against small logs and records written out in
 * the tests. Each test begins with StartWpReport at the fixed time kNow, so the days of the report
 * and the ages of the records do not depend on when the tests run.
 */
#include "tools/wp/wp_report.h"

#include <gtest/gtest.h>

namespace kveldor::wp {
namespace {

// 2027-01-03 12:00:00 UTC.
constexpr int64_t kNow = 1798977600;

TEST(WpReportTest, CountsTheRequestsOfEachDayFromTheActivityLog) {
  WpReport report;
  StartWpReport(report, kNow, 90, 365);
  // A std::string, so that the literals around it can be joined with +.
  const std::string sep = "------------------------------------------------------------------\r\n";
  CountActivityLog(
      "SP Q1BBS < WPSRV\r\nKVELDOR log >01-02-2027 00:00:00\r\n\r\n"
      "01-02-2027 10:00:00 W1AW  ** OK **\r\nRefer to message SP WPSRV < N0CALL\r\n\r\n" +
          sep +
          "01-03-2027 10:00:00 W1AW K2ABC  ** OK **\r\nRefer to message x\r\n"
          "Forwarded The Following to WP@Q9BBS\r\n :K2ABC\r\n" +
          sep + "01-03-2027 10:01:00 HELLO  ** Not recognized  **\r\nRefer to message x\r\n\r\n" + sep +
          "01-03-2027 10:02:00 WP  ** No requests found > **\r\nRefer to message x\r\n\r\n" + sep +
          "01-03-2027 10:03:00 I  ** File not found  **\r\nRefer to message x\r\n\r\n" + sep +
          // Outside the report's days, and lines that are no entry.
          "12-01-2026 10:00:00 W1AW  ** OK **\r\n" + sep + "** OK **\r\n01-03-2027 **\r\n\xff\r\n" +
          "01-03-2027 10:04:00 ** ** OK **\r\nForwarded The Following to X\r\n",  // cut off: counted
      report);
  EXPECT_EQ(report.requests["2027-01-02"], (std::array<long, 3>{1, 0, 0}));
  // Found is the "File not found" entry, since its status is neither of the two special ones. Not
  // found are the K2ABC entry and the one cut off at the end, both with a forwarded line. Not
  // recognized are HELLO and the WP entry whose status is "No requests found".
  EXPECT_EQ(report.requests["2027-01-03"], (std::array<long, 3>{1, 2, 2}));
  // The entry of 2026-12-01 must not have added a day. The lookups above use operator[], which
  // would itself add a day that was missing.
  EXPECT_EQ(report.requests.size(), static_cast<size_t>(kReportDays));
}

TEST(WpReportTest, CountsRecordsByTypeAgeSourceAndWhatWouldExpire) {
  WpReport report;
  StartWpReport(report, kNow, 90, 365);
  std::map<std::string, int> sources;
  ReadAuditSources(
      "2027-01-01 03:15:00 W9GA imported from fbb record 2\n"
      "2027-01-02 03:15:00 W9GA changed from updates line 9\n"
      "2027-01-02 03:15:00 W9UA set sysop: N=x\n"
      "2027-01-02 03:15:00 W9UB refused bbs-name bpq record 1: x\n"
      "garbage\n",
      sources);
  // The later "changed from updates" line replaces fbb as the source of W9GA. The refused W9UB and
  // the garbage line leave nothing behind.
  EXPECT_EQ(sources, (std::map<std::string, int>{{"W9GA", 2}, {"W9UA", 3}}));
  WpFileContent content;
  auto add = [&](const char* call, const char* date, char type) {
    WpEntry& e = content.records[call].entry;
    e.call = call;
    e.date = date;
    e.type = type;
  };
  add("W9GA", "261004", 'G');  // 91 days: would expire
  add("W9GB", "261004", 'G');  // locked
  add("W9UA", "260102", 'U');  // 366 days: would expire
  // With no date and type 0 this record counts in the last slot of both type and age.
  add("W9XA", "", 0);
  WpState state;
  state.locks["W9GB"] = 1;
  CountWpRecords(content, state, sources, kNow, report);
  EXPECT_EQ(report.records, 4);
  EXPECT_EQ(report.by_type, (std::array<long, 4>{1, 2, 0, 1}));
  // The two records of 91 days fall in the band from 91 to 365, the one of 366 days in the next.
  EXPECT_EQ(report.by_age, (std::array<long, 6>{0, 0, 2, 1, 0, 1}));
  // W9GB and W9XA have no audit line, so both count as not known.
  EXPECT_EQ(report.by_source, (std::array<long, 5>{0, 0, 1, 1, 2}));
  // W9GB is as old as W9GA but locked, so just W9GA counts.
  EXPECT_EQ(report.expire_guessed, 1);
  EXPECT_EQ(report.expire_user, 1);

  CountAuditLines(
      "2027-01-03 03:15:00 W9GA imported from fbb record 2\n"
      "2027-01-03 03:15:00 Q2BBS refused bbs-name fbb record 1: x\n"
      "2027-01-03 03:15:00 K1X refused bbs-name fbb record 4: x\n"
      "2027-01-03 03:15:00 K1Y refused too-long fbb record 5: x\n"
      "2026-11-01 03:15:00 K1Z refused too-long fbb record 5: x\n",  // before the report's days
      report);
  EXPECT_EQ(report.imports["2027-01-03"], (std::array<long, 3>{1, 0, 3}));
  // K1Z's refusal is older than the report's days, so "too-long" counts one and not two.
  EXPECT_EQ(report.refusals, (std::map<std::string, long>{{"bbs-name", 2}, {"too-long", 1}}));
  const std::string text = FormatWpReportText(report, "WP/");
  EXPECT_NE(text.find("By type: U 1, G 2, I 0, not known 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Refused by the imports of the last 30 days: 3 (bbs-name 2, too-long 1)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Expire would remove: 2 "), std::string::npos) << text;
}

TEST(WpReportTest, ThePageEscapesWhatItShows) {
  WpReport report;
  StartWpReport(report, kNow, 90, 365);
  report.refusals["<script>"] = 1;
  // The path appears in the title, the heading and the summary, so a missing escape in one of
  // these places shows up below.
  const std::string html = FormatWpReportHtml(report, "/srv/<b>&\"x\"");
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("/srv/&lt;b&gt;&amp;&quot;x&quot;"), std::string::npos);
}

}  // namespace
}  // namespace kveldor::wp
