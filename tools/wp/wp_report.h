// The report on the white pages: counts by type, age and source, what the
// sysop keeps locked, deleted or blocked, the refusals of the recent imports,
// what expire would remove, and from the activity log the requests of each
// day. As text, and as one self-contained HTML page with inline SVG charts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/wp/wp_file.h"
#include "tools/wp/wp_state.h"

namespace kveldor::wp {

// Days of the charts over time and of the refusals counted, up to today.
inline constexpr int kReportDays = 30;

inline constexpr const char* kAgeBands[] = {"up to 30 days", "31 to 90 days", "91 to 365 days",
                                            "1 to 2 years",  "over 2 years",  "no date"};
inline constexpr const char* kTypes[] = {"U", "G", "I", "not known"};
inline constexpr const char* kSources[] = {"fbb", "bpq", "updates", "sysop", "not known"};

struct WpReport {
  std::string today;  // YYYY-MM-DD
  long records = 0, files = 0;
  std::array<long, 4> by_type{};    // kTypes
  std::array<long, 6> by_age{};     // kAgeBands
  std::array<long, 5> by_source{};  // kSources
  long locked = 0, deleted = 0, blocks = 0;
  long expire_guessed = 0, expire_user = 0;  // records expire would remove
  long guessed_days = 90, user_days = 365;
  std::map<std::string, long> refusals;  // by reason, the last kReportDays days
  // By day (YYYY-MM-DD), the last kReportDays days.
  std::map<std::string, std::array<long, 3>> imports;   // imported, changed, refused
  std::map<std::string, std::array<long, 3>> requests;  // found, not found (forwarded), not recognized
};

// Sets today and the days of the charts (every day present, with zeros).
void StartWpReport(WpReport& report, int64_t now, long guessed_days, long user_days);

// Where each call's data came from, by the audit log's last line that put
// data there: call -> index into kSources.
void ReadAuditSources(std::string_view audit, std::map<std::string, int>& sources);

// Counts the records of one file.
void CountWpRecords(const WpFileContent& content, const WpState& state, const std::map<std::string, int>& sources,
                    int64_t now, WpReport& report);

// The imports, changes and refusals of the audit log within the report's days.
void CountAuditLines(std::string_view audit, WpReport& report);

// The requests of the activity log KVELDOR.LOG within the report's days: an
// entry with calls forwarded is not found, one of status "Not recognized" or
// "No requests found" not recognized, any other found.
void CountActivityLog(std::string_view log, WpReport& report);

std::string FormatWpReportText(const WpReport& report, const std::string& where);
std::string FormatWpReportHtml(const WpReport& report, const std::string& where);

}  // namespace kveldor::wp
