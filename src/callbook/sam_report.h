// Decoding of a callbook record into the SAM report and its fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "callbook/sam_access.h"
#include "state/run_state.h"

namespace kveldor {

// What the callbook holds on one call. Report is empty when the callbook does
// not hold the call (the other parts are empty then too). Fields: 1 born,
// 2 first licensed, 3 expires, 5 old call, 6 county, 7 edit mark.
struct SamAnswer {
  std::string Call;  // the call looked up, upper-cased
  std::string Report;
  std::string Name;
  std::string Address;
  std::string LicenceClass;
  std::string Zip;
  std::array<std::string, 8> Fields{};
  std::string State;  // the record's state or province, without blanks
};

// Looks call up in the callbook.
SamAnswer SamReport(const SamClient& client, const std::string& call);

// "February 27" for day 58 of a year; empty for day 0 or a day past the year.
std::string DayOfYearToDate(const RunConstants& constants, int16_t day, double year);

// Fills MonthNames and MonthDays slots 1 to 12 with the month table
// (February at 28 days).
void FillMonthTable(RunConstants& constants);

// The pieces of a record's decoding, each a pure rule of its own.
// A text slot cut just before its first 00h, with one blank appended when
// anything remains; a slot without 00h gives empty text.
std::string SamTextSlot(std::string_view slot);
// Four-digit birth year from the record's two digits and the system date
// (MM-DD-YYYY): the current century when below the current year's last two
// digits, the one before otherwise.
std::string SamBirthYearText(std::string_view two_digits, std::string_view system_date);
// First-licensed text from its day of the year and year byte (19xx).
std::string SamFirstLicensedText(const RunConstants& constants, int16_t day, uint8_t year);
// Expiry text from its day of the year and year byte (93-99 are 19xx, the
// rest 20xx).
std::string SamExpiryText(const RunConstants& constants, int16_t day, uint8_t year);
// The licence class word for a class letter, or the letter itself.
std::string SamClassWord(char letter);

}  // namespace kveldor
