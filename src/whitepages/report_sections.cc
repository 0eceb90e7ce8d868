/*
 * Builds the report as text in a string the caller owns, one CR LF line at a time. SamQuery comes
 * first, because the answer it fills decides the form: FoundSection takes two columns when the
 * answer's Report has text and one column otherwise. The two column functions append, so a line
 * put in the report beforehand stays above them, while the functions that open a report overwrite
 * what it held.
 */
#include "whitepages/report_sections.h"

#include "callbook/sam_report.h"
#include "common/text.h"

namespace kveldor {
namespace {

// The labels set before these values are 11 characters long, so 11 + 28 = 39 and the right column
// starts at character 40. The 39 in the constants below is the same sum, and the heading gap is 39
// less the 10 characters of "Wpage data"; change them together.
constexpr size_t kLeftValueWidth = 28;
constexpr size_t kHomeBbsFitWidth = 39;  // label and home BBS before "{ " of the county
const std::string kRightOnly(39, ' ');
const std::string kHeadingGap(29, ' ');

void Line(std::string& report, const std::string& text) {
  report += text;
  report += kCrLf;
}

// Label and white-pages value, the value set to the left column's width.
std::string Left(const char* label, const std::string& value) { return label + FitTo(value, kLeftValueWidth); }

}  // namespace

void SamQuery(Run& run, std::string& call, SamAnswer& answer) {
  // Cleared before the check, so that an earlier call's data cannot pass for this one's when the
  // driver did not answer.
  answer = SamAnswer{};
  if (!run.Sam.SamAvailable) return;
  answer = SamReport(CallbookClient(run), call);
  call = answer.Call;
}

void WpOnlySection(const WpRecord& record, const std::string& call, std::string& report) {
  Line(report, "Wpage data");
  Line(report, "==========");
  Line(report, "Call     = " + call);
  Line(report, "Name     = " + record.Name);
  Line(report, "Home BBS = " + record.HomeBbs);
  Line(report, "Zipcode  = " + record.Zip);
  Line(report, "Location = " + record.Location);
  Line(report, "Last on  = " + record.LastOn);
  Line(report, "Expires  = " + record.Expires);
}

void TwoColumnSection(const WpRecord& record, const std::string& call, const SamAnswer& sam, std::string& report) {
  // Names for positions in sam.Fields; positions 0 and 4 are not printed here.
  const std::string& born = sam.Fields[1];
  const std::string& first_licensed = sam.Fields[2];
  const std::string& expires = sam.Fields[3];
  const std::string& old_call = sam.Fields[5];
  const std::string& county = sam.Fields[6];
  const std::string& edit_mark = sam.Fields[7];

  Line(report, "Wpage data" + kHeadingGap + "SAM CallSign data");
  Line(report, "==========" + kHeadingGap + "=================");
  // An old call takes the place of the current call in the right column; the left column shows the
  // current call either way.
  if (!old_call.empty()) Line(report, Left("Call     = ", call) + "Old call = " + old_call);
  else Line(report, Left("Call     = ", call) + call);
  Line(report, Left("Name     = ", record.Name) + sam.Name);

  // Up to 40 characters the text is set to 39, so the brace stays at character 40 and a
  // 40-character text loses its last one. From 41 on it is kept whole and the brace moves right.
  std::string home = "Home BBS = " + record.HomeBbs;
  if (county.empty()) Line(report, home);
  else if (home.size() > kHomeBbsFitWidth + 1) Line(report, home + " { " + county + " County }");
  else Line(report, FitTo(home, kHomeBbsFitWidth) + "{ " + county + " County }");

  Line(report, Left("Zipcode  = ", record.Zip) + sam.Zip);
  Line(report, Left("Location = ", record.Location) + sam.Address);
  // The left half is padded even when nothing follows it, so such a line ends in blanks.
  Line(report, Left("Updated  = ", record.LastOn) + (first_licensed.empty() ? "" : "First on = " + first_licensed));
  Line(report, Left("Expires  = ", record.Expires) + (expires.empty() ? "" : "Expires  = " + expires));
  if (SortsAfterBlank(sam.LicenceClass)) Line(report, kRightOnly + "Class    = " + sam.LicenceClass);
  // A bare year such as "1950" has four characters and is left out; "March 12, 1950" is shown.
  if (born.size() > 4) Line(report, kRightOnly + "Born     = " + born);
  // The mark is compared as a number, so " 1" counts as 1. Values other than 1 and 3 add no line.
  double mark = NumericValue(edit_mark);
  if (mark == 1) {
    Line(report, "");
    Line(report, "The SAM CallSign data has been edited at this BBS");
  } else if (mark == 3) {
    Line(report, "");
    Line(report, "This call was added to the SAM CallSign database at this BBS");
  }
}

void NotOnFileSection(const std::string& call, const std::string& forward_to, const std::string& edition_text,
                      const std::string& sam_report, std::string& report) {
  report.clear();
  Line(report, "No Wpage data on file for " + call);
  Line(report, "This request has been forwarded to " + forward_to);
  if (sam_report.empty()) return;
  // edition_text brings its own blanks, as in " Spring1996 "; without them the words would run
  // together.
  Line(report, "The following data was obtained from the" + edition_text + "SAM Callbook database");
  Line(report, "SAM Callbook data");
  Line(report, "=================");
  // When sam_report already ends in CR LF, the line end added here leaves an empty line after the
  // block.
  Line(report, sam_report);
}

void PreviousReportPrefix(const std::string& requested_call, const std::string& previous_report, std::string& report) {
  report = requested_call + " has been updated and this is the previous " + previous_report;
  // previous_report ends in CR LF itself, so this one makes an empty line before "The current".
  report += kCrLf;
  Line(report, "The current");
}

void ReplacedCallLine(const std::string& requested_call, std::string& report) {
  report.clear();
  Line(report, requested_call + " has been updated and the following data is current");
}

void FoundSection(const std::string& requested_call, const std::string& previous_report, const WpRecord& record,
                  const std::string& call, const SamAnswer& sam, std::string& report, bool& two_column) {
  // Must come before the section, since it overwrites report. Without a previous report, what the
  // caller put there stays on top.
  if (!previous_report.empty()) PreviousReportPrefix(requested_call, previous_report, report);
  two_column = !sam.Report.empty();
  if (two_column) TwoColumnSection(record, call, sam, report);
  else WpOnlySection(record, call, report);
}

}  // namespace kveldor
