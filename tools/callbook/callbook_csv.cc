/*
 * Turns the text of three CSV inputs into licence records, pairs of old and new calls, and pairs
 * of ZIP code and county. Each reader hands its column list to ParseCsv, which settles the header
 * and the number of fields, so the code here indexes fields by position without a bounds check.
 * The readers then fold case, check values and keep a set of the keys seen so far to refuse
 * repeats. A fault throws out of the whole reader, so a caller gets a complete list in file order
 * or nothing.
 */
#include "tools/callbook/callbook_csv.h"

#include <set>

#include "callbook/sam_layout.h"
#include "common/text.h"
#include "tools/callbook/csv.h"

namespace kveldor::callbook_tool {

namespace {

// ReadRecordsCsv picks fields by number, 0 for call up to 12 for edit_mark, so a name moved or
// added here means renumbering there.
const std::vector<std::string> kRecordColumns = {
    "call",  "class", "last_name", "first_name",     "middle_initial", "street",   "city",
    "state", "zip",   "born",      "first_licensed", "expires",        "edit_mark"};
const std::vector<std::string> kCrossReferenceColumns = {"old_call", "new_call"};
const std::vector<std::string> kCountyColumns = {"zip", "county"};

// Guards the std::stoi calls, which alone would take a leading sign and stop quietly at the first
// character that is no digit. Empty text is refused because stoi throws on it.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Upper-cases before the check, so that n0call and N0CALL are one key in the duplicate sets.
std::string Call(const CsvRow& row, size_t index, const char* what) {
  std::string call = UpperCase(row.fields[index]);
  if (!IsStorableCall(call)) throw InputError(row.line, std::string(what) + " must be 1 to 6 letters and digits");
  return call;
}

// A date column: empty, or YYYY-MM-DD with the year in [low, high].
bool DateColumn(const CsvRow& row, size_t index, const char* what, int low, int high, int& year, int& day) {
  const std::string& text = row.fields[index];
  // Cleared first, so an empty column never leaves the values of a column read earlier into the
  // same variables.
  year = day = 0;
  if (text.empty()) return false;
  if (!ParseIsoDate(text, year, day)) throw InputError(row.line, std::string(what) + " must be a date YYYY-MM-DD");
  if (year < low || year > high)
    throw InputError(
        row.line, std::string(what) + " must lie in the years " + std::to_string(low) + " to " + std::to_string(high));
  return true;
}

}  // namespace

bool ParseIsoDate(const std::string& text, int& year, int& day_of_year) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  std::string y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  if (!AllDigits(y) || !AllDigits(m) || !AllDigits(d)) return false;
  int yy = std::stoi(y), mm = std::stoi(m), dd = std::stoi(d);
  const int days[] = {31, IsLeap(yy) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it serves as an index into days.
  if (mm < 1 || mm > 12 || dd < 1 || dd > days[mm - 1]) return false;
  // The day plus the full months before it: 2005-03-01 gives 1 + 31 + 28 = 60.
  day_of_year = dd;
  for (int i = 0; i < mm - 1; ++i) day_of_year += days[i];
  year = yy;
  return true;
}

std::vector<CallbookRecord> ReadRecordsCsv(const std::string& text) {
  std::vector<CallbookRecord> records;
  std::set<std::string> calls;
  for (const CsvRow& row : ParseCsv(text, kRecordColumns)) {
    const std::vector<std::string>& f = row.fields;
    CallbookRecord r;
    r.call = Call(row, 0, "call");
    r.licence_class = UpperCase(f[1]);
    r.last_name = f[2];
    r.first_name = f[3];
    r.middle_initial = f[4];
    r.street = f[5];
    r.city = f[6];
    r.state = UpperCase(f[7]);
    r.zip = f[8];

    // Born: a date, or a year alone; only a club, military or RACES call
    // (whose birth date is never shown) may leave it empty.
    const std::string& born = f[9];
    // DateColumn reuses both variables further down, so the birth values must be copied into the
    // record before that. A year alone leaves day at 0.
    int year = 0, day = 0;
    if (born.size() == 4 && AllDigits(born)) {
      year = std::stoi(born);
    } else if (!born.empty()) {
      if (!ParseIsoDate(born, year, day)) throw InputError(row.line, "born must be YYYY-MM-DD or YYYY");
    } else if (r.licence_class != "C" && r.licence_class != "M" && r.licence_class != "R") {
      throw InputError(row.line, "born is needed for this class");
    }
    r.birth_year = year % 100;
    r.birth_day = day;

    // The record keeps a first-licensed year as 19xx and an expiry year as
    // its last two digits, 93-99 meaning 1993-1999 and 00-92 2000-2092.
    if (DateColumn(row, 10, "first_licensed", 1901, 1999, year, day)) {
      r.first_year = year - 1900;
      r.first_day = day;
    }
    if (DateColumn(row, 11, "expires", sam_layout::kFirstExpiryYear, sam_layout::kLastExpiryYear, year, day)) {
      // The span of allowed years is what lets two digits stand for a single year: 2005 is kept as
      // 5, 1999 as 99.
      r.expiry_year = year % 100;
      r.expiry_day = day;
    }

    const std::string& mark = f[12];
    if (!mark.empty()) {
      // The length is tested before stoi runs, so a long row of digits cannot overflow int and
      // throw something other than InputError.
      if (!AllDigits(mark) || mark.size() > 3 || std::stoi(mark) > 255)
        throw InputError(row.line, "edit_mark must be a number 0 to 255");
      r.edit_mark = std::stoi(mark);
    }
    // Runs on the finished record, after case folding and date conversion; an empty text means no
    // problem.
    std::string problem = RecordProblem(r);
    if (!problem.empty()) throw InputError(row.line, problem);
    if (!calls.insert(r.call).second) throw InputError(row.line, "call " + r.call + " is listed twice");
    records.push_back(r);
  }
  return records;
}

std::vector<std::pair<std::string, std::string>> ReadCrossReferenceCsv(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::set<std::string> old_calls;
  for (const CsvRow& row : ParseCsv(text, kCrossReferenceColumns)) {
    std::string old_call = Call(row, 0, "old_call"), new_call = Call(row, 1, "new_call");
    if (old_call == new_call) throw InputError(row.line, "a call cannot replace itself");
    // Only the old call must be unique; several old calls may lead to one new call.
    if (!old_calls.insert(old_call).second) throw InputError(row.line, "old call " + old_call + " is listed twice");
    pairs.emplace_back(old_call, new_call);
  }
  return pairs;
}

std::vector<std::pair<std::string, std::string>> ReadCountiesCsv(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> counties;
  std::set<std::string> zips;
  for (const CsvRow& row : ParseCsv(text, kCountyColumns)) {
    std::string zip = UpperCase(row.fields[0]);
    const std::string& county = row.fields[1];
    if (zip.empty() || zip.size() > sam_layout::kZipLength)
      throw InputError(row.line, "zip must be 1 to " + std::to_string(sam_layout::kZipLength) + " characters");
    if (county.empty() || county.size() > kMaxCountyLength)
      throw InputError(row.line, "county must be 1 to " + std::to_string(kMaxCountyLength) + " characters");
    if (!zips.insert(zip).second) throw InputError(row.line, "zip " + zip + " is listed twice");
    counties.emplace_back(zip, county);
  }
  return counties;
}

}  // namespace kveldor::callbook_tool
