// One white-pages entry as the maintenance tool handles it, whether it comes
// from an update line, from FBB's database or from a record of a .WP file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kveldor::wp {

// Longest values FBB keeps; an import refuses longer ones.
inline constexpr size_t kHomeBbsLength = 40;
inline constexpr size_t kZipLength = 8;
inline constexpr size_t kNameLength = 12;
inline constexpr size_t kLocationLength = 30;
// Values of an update line are read up to this many bytes; longer than the
// limits above, they are refused rather than cut.
inline constexpr size_t kLongestReadValue = 256;

struct WpEntry {
  std::string call;      // upper-case letters and digits (IsWpCall)
  std::string date;      // YYMMDD, empty when not known
  char type = 0;         // 'U' user entered, 'G' guessed, 'I' BBS information, 0 not known
  std::string home;      // home BBS, upper case; empty when not known
  std::string zip;       // empty when not known
  std::string name;      // one word; empty when not known
  std::string location;  // may hold blanks; empty when not known
  std::string expires;   // kept from an existing record (E~), never set by an update
  long number = 0;       // line or record number in the input it came from; 0 when not known
};

// A line or record the tool refused, with the reason.
struct BadInput {
  long number = 0;  // line number (from 1) or record number (from 1)
  std::string reason;
};

// A call the tool accepts: 3 to 6 characters, upper-case letters and digits
// only, at least one of each.
bool IsWpCall(std::string_view call);

// Sort key of a YYMMDD date: YYYYMMDD, with years 70 to 99 taken as 1970 to
// 1999 and 00 to 69 as 2000 to 2069. -1 when the text is no valid date.
long WpDateKey(std::string_view yymmdd);

// Rank of a type for entries of the same date: user entered data beats
// guessed data and BBS information, which beat data of no known type.
int WpTypeRank(char type);

// Makes a value fit a record: control characters and '~' (which would start a
// tag) are dropped or replaced, the value is cut to max_length bytes (never
// inside a UTF-8 character), and a
// one-word value keeps its first word only. A value of "?" means not known and
// becomes empty.
std::string CleanWpValue(std::string_view value, size_t max_length, bool one_word);

// YYMMDD (UTC) of a time in seconds, or empty when it is unset or outside
// the years the two-digit form can tell apart (1970 to 2069).
std::string WpDateOfTime(int64_t seconds);

// True when the entry carries something besides the call and date.
bool HasWpData(const WpEntry& entry);

}  // namespace kveldor::wp
