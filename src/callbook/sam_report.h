// Decoding of a callbook record into the SAM report and its fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/run_state.h"

namespace kveldor {

// Looks call up in the callbook (upper-casing it in place) and fills the
// outputs; report is empty when the call is not in the callbook. name,
// address, licence_class and zip keep the caller's values then.
void SamReport(Run& run, std::string& call, std::string& name, std::string& address,
               std::string& licence_class, std::string& zip, std::array<std::string, 8>& sam_fields,
               std::string& report);

// "February 27" for day 58 of a year; empty for day 0 or a day past the year.
std::string DayOfYearToDate(Run& run, int16_t day, double year);

// Fills MonthNames and MonthDays slots 1 to 12 with the month table
// (February at 28 days).
void FillMonthTable(RunValues& values);

// The pieces of a record's decoding, each a pure rule of its own.
// A text slot cut just before its first 00h, with one blank appended when
// anything remains; a slot without 00h gives empty text.
std::string SamTextSlot(std::string_view slot);
// Four-digit birth year from the record's two digits and the system date
// (MM-DD-YYYY): the current century when below the current year's last two
// digits, the one before otherwise.
std::string SamBirthYearText(std::string_view two_digits, std::string_view system_date);
// First-licensed text from its day of the year and year byte (19xx).
std::string SamFirstLicensedText(Run& run, int16_t day, uint8_t year);
// Expiry text from its day of the year and year byte (93-99 are 19xx, the
// rest 20xx).
std::string SamExpiryText(Run& run, int16_t day, uint8_t year);
// The licence class word for a class letter, or the letter itself.
std::string SamClassWord(char letter);

}  // namespace kveldor
