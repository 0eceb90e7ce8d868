#include "callbook/sam_report.h"

#include <cmath>

#include "callbook/sam_access.h"
#include "callbook/sam_layout.h"
#include "common/text.h"

namespace kveldor {

namespace {

using namespace sam_layout;

constexpr uint8_t kEditedHere = 1;
constexpr uint8_t kAddedHere = 3;

struct MonthEntry {
  const char* name;
  int days;
};
constexpr MonthEntry kMonthTable[12] = {
    {"January", 31}, {"February", 28}, {"March", 31},     {"April", 30},   {"May", 31},      {"June", 30},
    {"July", 31},    {"August", 31},   {"September", 30}, {"October", 31}, {"November", 30}, {"December", 31},
};

int16_t Int16At(const SamLookupReply& reply, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(reply[offset] | (reply[offset + 1] << 8)));
}

std::string_view Slot(const std::string& text, size_t offset, size_t length) {
  return std::string_view(text).substr(offset, length);
}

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

void FillMonthTable(RunValues& values) {
  for (int month = 1; month <= 12; ++month) {
    values.MonthNames[month] = kMonthTable[month - 1].name;
    values.MonthDays[month] = kMonthTable[month - 1].days;
  }
}

std::string DayOfYearToDate(Run& run, int16_t day, double year) {
  if (day == 0) return std::string();
  run.values.MonthDays[2] = IsLeapYear(year) ? 29 : 28;
  int remaining = day;
  for (int month = 1; month <= 12; ++month) {
    if (remaining <= run.values.MonthDays[month]) return run.values.MonthNames[month] + NumberText(remaining);
    remaining -= run.values.MonthDays[month];
  }
  return std::string();
}

std::string SamTextSlot(std::string_view slot) {
  size_t end = slot.find('\0');
  if (end == std::string_view::npos || end == 0) return std::string();
  return std::string(slot.substr(0, end)) + " ";
}

std::string SamBirthYearText(std::string_view two_digits, std::string_view system_date) {
  std::string_view year = YearOf(system_date);
  int century = static_cast<int>(NumericValue(year.substr(0, 2)));
  std::string_view last_two = year.size() > 2 ? year.substr(2) : std::string_view();
  if (NumericValue(two_digits) >= NumericValue(last_two)) --century;
  return std::to_string(century) + std::string(two_digits);
}

std::string SamFirstLicensedText(Run& run, int16_t day, uint8_t year) {
  if (day == 0 || year == 0) return std::string();
  if (day == 58 && year == 81) return "Before 1981";
  return DayOfYearToDate(run, day, year) + ", 19" + std::to_string(year);
}

std::string SamExpiryText(Run& run, int16_t day, uint8_t year) {
  std::string digits = std::to_string(year);
  if (year < 10) digits = "0" + digits;
  digits = digits.substr(digits.size() - 2);
  std::string full_year = (year < 93 ? "20" : "19") + digits;
  std::string text = DayOfYearToDate(run, day, NumericValue(full_year));
  if (text.size() > 4) text += ", " + full_year;
  return text;
}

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

void SamReport(Run& run, std::string& call, std::string& name, std::string& address,
               std::string& licence_class, std::string& zip, std::array<std::string, 8>& sam_fields,
               std::string& report) {
  for (std::string& field : sam_fields) field.clear();

  SamLookupReply raw;
  SamLookupCall(run, call, raw);
  call = UpperCase(call);
  std::string upper = UpperCase(std::string(reinterpret_cast<const char*>(raw.data()), raw.size()));
  // An empty call cannot name a callbook entry, though it "occurs" in any text.
  if (call.empty() || !Contains(upper, call)) {
    report.clear();
    return;
  }

  char class_letter = upper[kClassOffset];
  std::string last_name = SamTextSlot(std::string(Slot(upper, kLastName.offset, kLastName.length)) + '\0');
  std::string first_name = SamTextSlot(Slot(upper, kFirstName.offset, kFirstName.length));
  char initial = upper[kMiddleInitialOffset];
  std::string middle_initial = initial == ' ' || initial == '\0' ? std::string() : std::string(1, initial) + " ";
  std::string street = SamTextSlot(Slot(upper, kStreet.offset, kStreet.length));
  std::string city = SamTextSlot(Slot(upper, kCity.offset, kCity.length));
  std::string state = SamTextSlot(Slot(upper, kState.offset, kState.length));
  std::string zip_text = SamTextSlot(Slot(upper, kZip.offset, kZip.length));
  uint8_t edit_mark = raw[kEditMarkOffset];
  sam_fields[7] = NumberText(edit_mark);

  std::string born, county, first_on, expires, old_call;
  if (edit_mark != kAddedHere) {
    born = SamBirthYearText(Slot(upper, kBirthYear.offset, kBirthYear.length), run.platform.clock.Date());
    bool county_found = false;
    std::string county_text;
    SamFindCounty(run, zip_text, county_found, county_text);
    if (county_found) {
      county = county_text;
      if (run.sam.SamBirthDateEnabled)
        born = DayOfYearToDate(run, Int16At(raw, kBirthDayOffset), NumericValue(born)) + ", " + born;
      if (run.sam.SamFirstLicensedEnabled)
        first_on = SamFirstLicensedText(run, Int16At(raw, kFirstDayOffset), raw[kFirstYearOffset]);
      if (run.sam.SamExpiryEnabled)
        expires = SamExpiryText(run, Int16At(raw, kExpiryDayOffset), raw[kExpiryYearOffset]);
      if (run.sam.SamXrefEnabled) SamFindOldCall(run, call, old_call);
    }
  }
  sam_fields[2] = first_on;
  sam_fields[3] = expires;
  sam_fields[5] = old_call;
  sam_fields[6] = county;

  std::string class_word = SamClassWord(class_letter);
  std::string text;
  AddLine(text, (run.sam.SamNewCallFound ? "New Call = " : "Call     = ") + call);
  if (!old_call.empty()) AddLine(text, "Old Call = " + old_call);
  AddLine(text, "Name     = " + TrimLeadingBlanks(first_name + middle_initial + last_name));
  AddLine(text, "Address  = " + street);
  AddLine(text, "City     = " + city + state + zip_text);
  if (SortsAfterBlank(county)) AddLine(text, "County   = " + county);
  if (SortsAfterBlank(std::string(1, class_letter))) {
    AddLine(text, "Class    = " + class_word);
    if (class_letter == 'C' || class_letter == 'M' || class_letter == 'R') born.clear();
  }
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
  report = text;

  name = first_name + middle_initial + last_name;
  address = street + city + state;
  zip = zip_text;
  licence_class = class_word;
}

}  // namespace kveldor
