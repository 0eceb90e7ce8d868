// ISED Canada's amateur list (amateur_delim.txt): UTF-8, a header line, then
// one line per call of 18 fields separated by ";":
//   callsign first_name surname address_line city prov_cd postal_code
//   qual_a qual_b qual_c qual_d qual_e
//   club_name club_name_2 club_address club_city club_prov_cd club_postal_code
// A qualification field holds its letter when the holder has it. The list
// has no dates and no licence status. Each line becomes one callbook record
// of the source "ised", with no dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "samdriver/callbook_error.h"
#include "samdriver/callbook_record.h"
#include "tools/callbook/uls_dump.h"

namespace kveldor::callbook_tool {

inline constexpr size_t kIsedFields = 18;

// The class text for the qualification letters a holder has (any of A to
// E, in any order): "Basic", "Basic with Honours", "Advanced", "Morse 5
// wpm", "Morse 12 wpm", joined by ", ", the higher of two that overlap only.
std::string IsedClassText(const std::string& letters);

// Reads the list a line at a time (line ends removed, numbers from 1).
class IsedList {
 public:
  IsedList(std::string file, bool no_street) : file_(std::move(file)), no_street_(no_street) {}

  // True with record filled when the line is a call to load. The header,
  // blank lines and bad lines give false; a bad line is added to problems.
  // Throws CallbookError when line 1 is not the list's header.
  bool Read(std::string_view line, int64_t number, CallbookRecord& record, ImportProblems& problems);

 private:
  std::string file_;
  bool no_street_;
  bool header_seen_ = false;
  std::unordered_map<std::string, int64_t> lines_of_calls_;
};

}  // namespace kveldor::callbook_tool
