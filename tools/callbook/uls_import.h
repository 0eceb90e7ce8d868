// The bulk imports of the callbook tool: the FCC amateur licence dump, ISED
// Canada's amateur list and a ZIP-to-county table. Each builds a complete new callbook beside the
// old one and renames it over the old one only when everything is in, so a
// failed or interrupted import leaves the old callbook as it was. What an
// import does not bring is carried over from the old callbook: the county
// table for a licence import, the records, cross-reference, edition and
// capability byte for a county import. The two licence imports replace only
// the records of their own country: the ISED import the Canadian ones, the
// dump's import all others.
#pragma once

#include <ostream>
#include <string>

#include "tools/callbook/progress.h"

namespace kveldor::callbook_tool {

// The capability byte of an imported licence callbook: expiry dates (4) and
// the cross-reference (8); the dump holds no birth or first-licensed dates.
inline constexpr int kUlsCapabilities = 0x0C;
// A new callbook made from ISED's list alone: it has no dates and no
// cross-reference. An existing callbook keeps its edition and capability
// byte (its Canadian records show no dates whatever the byte says).
inline constexpr int kIsedCapabilities = 0;
inline constexpr const char* kIsedEdition = " ISED      ";

// Edition text for a dump whose newest grant date is yyyymmdd (0: none):
// " ULS mm/yy ", so that a reply reads "obtained from the ULS 06/26 SAM
// Callbook database".
std::string UlsEditionText(int yyyymmdd);

// Both print their summary to out and the rows they skipped to problems;
// failures throw CallbookError with a text for the sysop.
// With no_street, no street address goes into the callbook.
void ImportUls(const std::string& db, const std::string& dir, bool no_street, Progress& progress, std::ostream& out,
               std::ostream& problems);
// file: amateur_delim.zip or the amateur_delim.txt it holds.
void ImportIsed(const std::string& db, const std::string& file, bool no_street, Progress& progress, std::ostream& out,
                std::ostream& problems);
void ImportCounties(const std::string& db, const std::string& file, Progress& progress, std::ostream& out,
                    std::ostream& problems);

}  // namespace kveldor::callbook_tool
