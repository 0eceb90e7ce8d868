// The sections of the white-pages report for one call: white pages only, white
// pages beside the SAM callbook's data, not on file, and the lines that tell a
// replaced call. Every line ends in CR LF.
#pragma once

#include <array>
#include <string>

#include "callbook/sam_report.h"
#include "state/run_state.h"
#include "whitepages/wp_record.h"

namespace kveldor {

// Asks the callbook about call when its driver answered for this request
// (and upper-cases call then); otherwise leaves answer empty.
void SamQuery(Run& run, std::string& call, SamAnswer& answer);

// Appends the nine-line white-pages-only section.
void WpOnlySection(const WpRecord& record, const std::string& call, std::string& report);

// Appends the section that sets the white-pages values (28 characters each)
// beside the callbook's, whose column starts at character 40.
void TwoColumnSection(const WpRecord& record, const std::string& call, const SamAnswer& sam, std::string& report);

// Replaces report with the notice that call has no record and was forwarded,
// followed by the callbook's block when sam_report is not empty.
void NotOnFileSection(const std::string& call, const std::string& forward_to, const std::string& edition_text,
                      const std::string& sam_report, std::string& report);

// Replaces report with the requested call's earlier report, introduced as the
// previous one and followed by "The current".
void PreviousReportPrefix(const std::string& requested_call, const std::string& previous_report, std::string& report);

// Replaces report with the line that tells the requested call was replaced.
void ReplacedCallLine(const std::string& requested_call, std::string& report);

// The section of a call on file: the previous-report prefix when previous_report
// is not empty, then the two-column form when the callbook answered, else the
// white-pages-only form. two_column tells which form it took.
void FoundSection(const std::string& requested_call, const std::string& previous_report, const WpRecord& record,
                  const std::string& call, const SamAnswer& sam, std::string& report, bool& two_column);

}  // namespace kveldor
