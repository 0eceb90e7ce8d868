/*
 * Turns the callbook's reply for one call into a printable report and the separate fields of an
 * answer. SamReport looks the call up, cuts the reply at fixed offsets, asks the driver for county
 * and old call, and then writes the lines; the functions before it convert single slots, dates and
 * class letters. It reads the capability flags and the new-call flag from the shared callbook
 * state, so the requests that set them have to come first. FillMonthTable has to run before a day
 * number is converted.
 */
#include "callbook/sam_report.h"

#include <cmath>

#include "callbook/sam_access.h"
#include "callbook/sam_layout.h"
#include "common/text.h"

namespace kveldor {

namespace {

using namespace sam_layout;

// Values of the record's edit mark. Both add a note at the end of the report, and kAddedHere also
// keeps SamReport from asking for dates, county and old call.
constexpr uint8_t kEditedHere = 1;
constexpr uint8_t kAddedHere = 3;

struct MonthEntry {
  const char* name;
  int days;
};
// February's 28 is not used for dates: DayOfYearToDate works out that month's length from the
// year.
constexpr MonthEntry kMonthTable[12] = {
    {"January", 31}, {"February", 28}, {"March", 31},     {"April", 30},   {"May", 31},      {"June", 30},
    {"July", 31},    {"August", 31},   {"September", 30}, {"October", 31}, {"November", 30}, {"December", 31},
};

// Reads two bytes, low byte first, as a signed number: 3Ah 00h gives 58. The offset has to leave
// room for the second byte.
int16_t Int16At(const SamLookupReply& reply, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(reply[offset] | (reply[offset + 1] << 8)));
}

// The result points into text, which has to outlive it.
std::string_view Slot(const std::string& text, size_t offset, size_t length) {
  return std::string_view(text).substr(offset, length);
}

// 1996 and 2000 are leap years, 1900 is not. A two-digit year from 1 to 99 gives the same answer
// as that year in the 1900s.
bool IsLeapYear(double year) {
  double whole = std::round(year);
  return (std::fmod(whole, 4) == 0 && std::fmod(whole, 100) != 0) || std::fmod(whole, 400) == 0;
}

// The year part of MM-DD-YYYY.
std::string_view YearOf(std::string_view date) { return date.size() > 6 ? date.substr(6, 4) : std::string_view(); }

void AddLine(std::string& report, std::string_view line) {
  report += line;
  report += kCrLf;
}

}  // namespace

// Entries are indexed by month number, 1 to 12, so entry 0 is not written.
void FillMonthTable(RunConstants& constants) {
  for (int month = 1; month <= 12; ++month) {
    constants.MonthNames[month] = kMonthTable[month - 1].name;
    constants.MonthDays[month] = kMonthTable[month - 1].days;
  }
}

// Takes month lengths off the day number until the rest fits into a month. Day 60 leaves 29 after
// January: February 29 in 1996, but March 1 in 1995. Day 0 and a day past the year's end, such as
// 366 in 1995, give an empty text.
std::string DayOfYearToDate(const RunConstants& constants, int16_t day, double year) {
  if (day == 0) return std::string();
  int remaining = day;
  for (int month = 1; month <= 12; ++month) {
    const int days = month == 2 ? (IsLeapYear(year) ? 29 : 28) : constants.MonthDays[month];
    if (remaining <= days) return constants.MonthNames[month] + NumberText(remaining);
    remaining -= days;
  }
  return std::string();
}

// The blank added at the end lets callers join slots without separators, an empty slot leaving no
// gap. A slot without 00h counts as empty.
std::string SamTextSlot(std::string_view slot) {
  size_t end = slot.find('\0');
  if (end == std::string_view::npos || end == 0) return std::string();
  return std::string(slot.substr(0, end)) + " ";
}

// Picks the latest century that puts the birth before the current year. In 1996, 45 gives 1945,
// while 96 and 97 give 1896 and 1897.
std::string SamBirthYearText(std::string_view two_digits, std::string_view system_date) {
  std::string_view year = YearOf(system_date);
  int century = static_cast<int>(NumericValue(year.substr(0, 2)));
  std::string_view last_two = year.size() > 2 ? year.substr(2) : std::string_view();
  if (NumericValue(two_digits) >= NumericValue(last_two)) --century;
  return std::to_string(century) + std::string(two_digits);
}

std::string SamFirstLicensedText(const RunConstants& constants, int16_t day, uint8_t year) {
  if (day == 0 || year == 0) return std::string();
  // This pair is a marker, not a date, and has to be caught before the conversion, which would
  // make it February 27, 1981.
  if (day == 58 && year == 81) return "Before 1981";
  return DayOfYearToDate(constants, day, year) + ", 19" + std::to_string(year);
}

std::string SamExpiryText(const RunConstants& constants, int16_t day, uint8_t year) {
  std::string digits = std::to_string(year);
  // Without the added zero, a one-digit year would make size() - 2 below wrap around and substr
  // throw.
  if (year < 10) digits = "0" + digits;
  digits = digits.substr(digits.size() - 2);
  // Years below 93 belong to the 2000s: 5 gives 2005 and 92 gives 2092, while 93 gives 1993.
  std::string full_year = (year < kFirstExpiryYear % 100 ? "20" : "19") + digits;
  std::string text = DayOfYearToDate(constants, day, NumericValue(full_year));
  // An empty date stays empty, without a year, so that SamReport leaves out the Expires line.
  if (text.size() > 4) text += ", " + full_year;
  return text;
}

// Matches capitals only; SamReport passes a byte of the upper-cased reply. Other letters stand for
// themselves.
std::string SamClassWord(char letter) {
  switch (letter) {
    case 'T': return "Technician";
    case 'E': return "Extra";
    case 'N': return "Novice";
    case 'A': return "Advanced";
    case 'G': return "General";
    case 'C': return "Club";
    case 'M': return "Military";
    case 'R': return "Races";
    case '\0': return std::string();  // no class recorded
    default: return std::string(1, letter);
  }
}

SamAnswer SamReport(const SamClient& client, const std::string& asked_call) {
  SamAnswer answer;
  std::array<std::string, 8>& sam_fields = answer.Fields;

  SamLookupReply raw;
  SamLookupCall(client, asked_call, raw);
  const std::string call = UpperCase(asked_call);
  answer.Call = call;
  // Its texts never bring a line end into a reply; the numbers are read from raw.
  std::string upper = BlankLineEnds(UpperCase(std::string(reinterpret_cast<const char*>(raw.data()), raw.size())));
  // An empty call cannot name a callbook entry, though it "occurs" in any text.
  if (call.empty() || !Contains(upper, call)) return answer;

  // The offsets are those of the raw reply, so they hold in upper only while UpperCase and
  // BlankLineEnds keep the text's length.
  char class_letter = upper[kClassOffset];
  // The 00h added here keeps a last name that fills all 21 bytes; without it SamTextSlot would
  // return nothing.
  std::string last_name = SamTextSlot(std::string(Slot(upper, kLastName.offset, kLastName.length)) + '\0');
  std::string first_name = SamTextSlot(Slot(upper, kFirstName.offset, kFirstName.length));
  char initial = upper[kMiddleInitialOffset];
  std::string middle_initial = initial == ' ' || initial == '\0' ? std::string() : std::string(1, initial) + " ";
  std::string street = SamTextSlot(Slot(upper, kStreet.offset, kStreet.length));
  std::string city = SamTextSlot(Slot(upper, kCity.offset, kCity.length));
  std::string state = SamTextSlot(Slot(upper, kState.offset, kState.length));
  // A five-digit code has its 00h at 149, ahead of the birth year. A six-character code has it at
  // 150, which is why the slot reaches that far.
  std::string zip_text = SamTextSlot(Slot(upper, kZip.offset, kZip.length));
  uint8_t edit_mark = raw[kEditMarkOffset];
  sam_fields[7] = NumberText(edit_mark);

  // A record without a birth year (00h bytes where its digits belong, as
  // for a record that carries no dates) shows no birth date at all rather
  // than one made up from them.
  const std::string_view birth_digits = Slot(upper, kBirthYear.offset, kBirthYear.length);
  const bool birth_known = birth_digits.size() == 2 && IsDigit(birth_digits[0]) && IsDigit(birth_digits[1]);
  std::string born, county, first_on, expires, old_call;
  if (edit_mark != kAddedHere) {
    if (birth_known) born = SamBirthYearText(birth_digits, client.clock.Date());
    bool county_found = false;
    std::string county_text;
    SamFindCounty(client, zip_text, county_found, county_text);
    // A county is the condition for the rest: without one, the exact birth date, both licence
    // dates and the old call are not read.
    if (county_found) {
      county = county_text;
      // born holds just the year here. It serves the leap-year test and is then put behind month
      // and day.
      if (client.sam.SamBirthDateEnabled && birth_known)
        born = DayOfYearToDate(client.constants, Int16At(raw, kBirthDayOffset), NumericValue(born)) + ", " + born;
      if (client.sam.SamFirstLicensedEnabled)
        first_on = SamFirstLicensedText(client.constants, Int16At(raw, kFirstDayOffset), raw[kFirstYearOffset]);
      if (client.sam.SamExpiryEnabled)
        expires = SamExpiryText(client.constants, Int16At(raw, kExpiryDayOffset), raw[kExpiryYearOffset]);
      if (client.sam.SamXrefEnabled) SamFindOldCall(client, call, old_call);
    }
  }
  sam_fields[2] = first_on;
  sam_fields[3] = expires;
  sam_fields[5] = old_call;
  sam_fields[6] = county;

  std::string class_word = SamClassWord(class_letter);
  // A class given as text stands where the class word would.
  std::string class_text;
  if (raw[kClassOffset] == kClassTextMark) {
    // Taken from the raw bytes rather than from upper, so the class text keeps its small letters.
    const std::string as_sent = BlankLineEnds(std::string(reinterpret_cast<const char*>(raw.data()), raw.size()));
    class_text = TrimTrailingBlanks(SamTextSlot(Slot(as_sent, kClassText.offset, kClassText.length)));
    if (!class_text.empty()) class_word = class_text;
  }
  std::string text;
  AddLine(text, (client.sam.SamNewCallFound ? "New Call = " : "Call     = ") + call);
  if (!old_call.empty()) AddLine(text, "Old Call = " + old_call);
  AddLine(text, "Name     = " + TrimLeadingBlanks(first_name + middle_initial + last_name));
  AddLine(text, "Address  = " + street);
  AddLine(text, "City     = " + city + state + zip_text);
  if (SortsAfterBlank(county)) AddLine(text, "County   = " + county);
  if (!class_text.empty()) AddLine(text, "Class    = " + class_text);
  if (SortsAfterBlank(std::string(1, class_letter))) {
    AddLine(text, "Class    = " + class_word);
    // Cleared before the Born line and Fields[1] take it, so these classes show no birth date in
    // either.
    if (class_letter == 'C' || class_letter == 'M' || class_letter == 'R') born.clear();
  }
  // A bare four-digit year is not printed, but it still goes into Fields[1].
  if (born.size() > 4) AddLine(text, "Born     = " + born);
  sam_fields[1] = born;
  if (!first_on.empty()) AddLine(text, "First on = " + first_on);
  if (!expires.empty()) AddLine(text, "Expires  = " + expires);
  if (edit_mark == kEditedHere) {
    AddLine(text, "");
    AddLine(text, "This call's data has been edited at this BBS");
  }
  if (edit_mark == kAddedHere) {
    AddLine(text, "");
    AddLine(text, "This call was added to the database at this BBS");
  }
  answer.Report = text;
  // The parts bring their own trailing blanks, so Name, Address and Zip end in one when their last
  // part is filled; State is trimmed.
  answer.Name = first_name + middle_initial + last_name;
  answer.Address = street + city + state;
  answer.Zip = zip_text;
  answer.State = TrimBlanks(state);
  answer.LicenceClass = class_word;
  return answer;
}

}  // namespace kveldor
