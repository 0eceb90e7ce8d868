/*
 * Checks values against the slots of the driver's record layout before they are stored. The
 * problem functions answer an empty text when the value fits, else a sentence that says what is
 * wrong; they stop at the first problem. Two helpers do the work, one for a text's length and
 * bytes, one for a number's range. No value is changed on the way, so upper-casing is left to the
 * caller.
 */
#include "samdriver/callbook_record.h"

#include <algorithm>
#include <utility>

#include "common/text.h"

namespace kveldor {

namespace {

bool HasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte from 128 up would be negative and pass for a control byte; the
    // cast keeps accented text storable.
    unsigned char b = static_cast<unsigned char>(c);
    return b < 32 || b == 127;
  });
}

std::string FieldProblem(const char* field, const std::string& text, size_t limit) {
  // The limit counts bytes, so an accented letter in UTF-8 uses two of them.
  if (text.size() > limit) return std::string(field) + " is longer than " + std::to_string(limit) + " characters";
  if (HasControlBytes(text)) return std::string(field) + " holds a control character";
  return std::string();
}

std::string RangeProblem(const char* field, int value, int low, int high) {
  if (value < low || value > high)
    return std::string(field) + " must be " + std::to_string(low) + " to " + std::to_string(high);
  return std::string();
}

}  // namespace

bool IsStorableCall(const std::string& call) {
  if (call.empty() || call.size() > sam_layout::kCallLength) return false;
  // Lower case is refused, not converted: "N0CALL" passes, "n0call" does not.
  return std::all_of(call.begin(), call.end(), [](char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); });
}

std::string RecordProblem(const CallbookRecord& r) {
  using namespace sam_layout;
  if (!IsStorableCall(r.call)) return "call must be 1 to 6 letters A-Z and digits";
  const std::string* texts[] = {&r.licence_class, &r.last_name, &r.first_name, &r.middle_initial,
                                &r.street,        &r.city,      &r.state,      &r.zip};
  const char* names[] = {"class", "last name", "first name", "middle initial", "street", "city", "state", "ZIP code"};
  // The class and the middle initial are one byte each.
  const size_t limits[] = {1,
                           kLastNameLength,
                           kFirstNameLength,
                           1,
                           kStreetLength,
                           kCityLength,
                           kStateLength,
                           r.dates_known ? kZipLength : kUndatedZipLength};
  // The three arrays run in parallel: a new field needs its text, name and limit at the same
  // index, and the 8 here raised.
  for (size_t i = 0; i < 8; ++i) {
    std::string problem = FieldProblem(names[i], *texts[i], limits[i]);
    if (!problem.empty()) return problem;
  }
  // A lone space passes the loop above, being one byte long and not below 32.
  if (r.licence_class == " ") return "class must be a letter or empty";
  std::string class_problem = FieldProblem("class text", r.class_text, kMaxClassTextLength);
  if (!class_problem.empty()) return class_problem;
  if (r.source != kSourceUls && r.source != kSourceIsed && r.source != kSourceLocal)
    return "source must be uls, ised or local";
  const std::pair<const char*, int> years[] = {
      {"birth year", r.birth_year}, {"expiry year", r.expiry_year}, {"first-licensed year", r.first_year}};
  for (const auto& [name, value] : years) {
    std::string problem = RangeProblem(name, value, 0, 99);
    if (!problem.empty()) return problem;
  }
  const std::pair<const char*, int> days[] = {
      {"birth day", r.birth_day}, {"expiry day", r.expiry_day}, {"first-licensed day", r.first_day}};
  for (const auto& [name, value] : days) {
    // 366 lets in the last day of a leap year; the day is not checked against its year.
    std::string problem = RangeProblem(name, value, 0, 366);
    if (!problem.empty()) return problem;
  }
  return RangeProblem("edit mark", r.edit_mark, 0, 255);
}

std::string EditionProblem(const std::string& text) { return FieldProblem("edition text", text, kEditionTextLength); }

std::string CapabilityProblem(int value) { return RangeProblem("capability byte", value, 0, 255); }

std::string CountyProblem(const std::string& zip, const std::string& name) {
  // A six-character ZIP code is refused here, even though a record without dates may hold one.
  std::string problem = zip.empty() ? "ZIP code is empty" : FieldProblem("ZIP code", zip, sam_layout::kZipLength);
  if (problem.empty()) problem = name.empty() ? "county is empty" : FieldProblem("county", name, kMaxCountyLength);
  return problem;
}

std::string CrossReferenceProblem(const std::string& old_call, const std::string& new_call) {
  if (!IsStorableCall(old_call) || !IsStorableCall(new_call))
    return "calls must be 1 to 6 letters A-Z and digits: " + old_call + " " + new_call;
  // Both calls are known to be upper case by now, so a plain comparison finds a call listed
  // against itself.
  if (old_call == new_call) return "call " + old_call + " cannot replace itself";
  return std::string();
}

}  // namespace kveldor
