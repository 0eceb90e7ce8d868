// One licence record as the callbook file holds it, and what can be stored:
// the record's texts fit the slots of the driver's record layout.
#pragma once

#include <cstddef>
#include <string>

#include "callbook/sam_layout.h"

namespace kveldor {

// Sources of records: the FCC's licence dump, ISED's amateur list, the
// sysop's own CSV file. The imports replace the records of their own source.
inline constexpr const char* kSourceUls = "uls";
inline constexpr const char* kSourceIsed = "ised";
inline constexpr const char* kSourceLocal = "local";

// One licence record as the database holds it. Dates are a day of the year
// (0 = none) with the year as the record stores it: the birth year's last two
// digits, the expiry year's last two digits (93-99 are 19xx, 0-92 are 20xx)
// and the first-licensed year less 1900. Text lengths are those of
// sam_layout.h.
struct CallbookRecord {
  std::string call;            // 1 to 6 letters and digits, upper case
  std::string licence_class;   // one letter, or empty
  std::string last_name;       // up to 20 characters
  std::string first_name;      // up to 11
  std::string middle_initial;  // one character, or empty
  std::string street;          // up to 35
  std::string city;            // up to 20
  std::string state;           // up to 2
  std::string zip;             // up to 5
  int birth_year = 0;          // 0 to 99
  int birth_day = 0;           // 0 to 366
  int expiry_day = 0;
  int expiry_year = 0;  // 0 to 99
  int first_day = 0;
  int first_year = 0;  // 0 to 99
  int edit_mark = 0;   // 0 to 255: 1 edited at this BBS, 3 added at this BBS
  // Where the record came from (kSourceUls, kSourceIsed, kSourceLocal).
  std::string source = kSourceLocal;
  // Shown as the class instead of the class letter's word (the letter is
  // then empty): the qualifications of a Canadian record. Up to 63 bytes.
  std::string class_text;
  // False for a record that carries no dates at all (ISED's list has none):
  // the driver answers its birth year as 00h bytes, so no date is shown for
  // it whatever the capability byte says, and its ZIP code (a Canadian postal
  // code) may then have 6 characters, the sixth in the byte before them.
  bool dates_known = true;
};

inline constexpr size_t kEditionTextLength = sam_layout::kEditionLength;
inline constexpr size_t kMaxCountyLength = 40;
inline constexpr size_t kMaxClassTextLength = sam_layout::kClassTextLength;

// Whether a call can be stored: 1 to 6 characters A-Z and 0-9.
bool IsStorableCall(const std::string& call);
// Empty when the record fits the driver's record layout, else what is wrong.
std::string RecordProblem(const CallbookRecord& record);
// Empty when the edition text (up to 11 characters) or the capability byte
// (0 to 255) can be stored, else what is wrong.
std::string EditionProblem(const std::string& text);
std::string CapabilityProblem(int value);
// Empty when a ZIP code (upper-cased already) and its county can be stored.
std::string CountyProblem(const std::string& zip, const std::string& name);
// Empty when old_call may be listed as replaced by new_call.
std::string CrossReferenceProblem(const std::string& old_call, const std::string& new_call);

}  // namespace kveldor
