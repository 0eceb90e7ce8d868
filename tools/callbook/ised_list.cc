/*
 * Turns one line of the semicolon-separated amateur list into one callbook record, or into a
 * problem entry that says why the line was refused. IsedList::Read takes the lines in file order:
 * the first must be the header, and a later one is split and checked before anything is written to
 * the caller's record. A call is remembered in lines_of_calls_ only after its line has passed the
 * other checks, so a refused line does not block a later good line for the same call.
 */
#include "tools/callbook/ised_list.h"

#include <array>

#include "common/text.h"
#include "tools/callbook/record_texts.h"
#include "tools/common/text_cut.h"

namespace kveldor::callbook_tool {

namespace {

namespace field {
// Positions in the split line, counted from 0. Positions 7 to 11 are the five qualification
// fields, reached as kQualA + i.
constexpr size_t kCall = 0, kFirst = 1, kSurname = 2, kAddress = 3, kCity = 4, kProvince = 5, kPostalCode = 6,
                 kQualA = 7, kClubName = 12, kClubName2 = 13, kClubAddress = 14, kClubCity = 15, kClubProvince = 16,
                 kClubPostalCode = 17;
}

// The qualifications, as far as known: the letter of each field, its text,
// and the letter of a higher one that makes it go without saying.
struct Qualification {
  char letter;
  const char* text;
  // Zero where nothing implies it; IsedClassText tests for that before it looks the letter up.
  char implied_by;
};
// The order here is the order in the class text: letters "ABD" give "Basic, Advanced, Morse 5
// wpm".
constexpr Qualification kQualifications[] = {
    {'A', "Basic", 'E'},       {'E', "Basic with Honours", 0}, {'D', "Advanced", 0},
    {'B', "Morse 5 wpm", 'C'}, {'C', "Morse 12 wpm", 0},
};

// A Canadian postal code is 6 characters (A1A 1A1): kept without its blank.
constexpr size_t kPostalCodeLength = 6;
static_assert(kPostalCodeLength <= sam_layout::kUndatedZipLength, "a postal code fills an undated record's ZIP slot");

bool Holds(const std::string& letters, char letter) { return letters.find(letter) != std::string::npos; }

// Fields past kIsedFields are counted but not stored, so the caller can refuse a line that is too
// long and name its real count. The views point into line and last no longer than its buffer.
std::array<std::string_view, kIsedFields> SplitFields(std::string_view line, size_t& count) {
  std::array<std::string_view, kIsedFields> fields{};
  count = 0;
  size_t start = 0;
  while (true) {
    const size_t semicolon = line.find(';', start);
    if (count < kIsedFields)
      fields[count] =
          line.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    ++count;
    // Must come before start moves on: npos + 1 wraps to 0 and the loop would begin again.
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  return fields;
}

bool IsProvinceCode(const std::string& code) {
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  return code.empty() || (code.size() == 2 && letter(code[0]) && letter(code[1]));
}

// Blanks go before the cut, so "k1a 0b1" gives "K1A0B1"; cutting first would lose the last
// character.
std::string PostalCode(std::string_view text) {
  std::string code;
  for (char c : Clean(text))
    if (c != ' ') code += c;
  return Cut(UpperCaseLatin(code), kPostalCodeLength);
}

}  // namespace

std::string IsedClassText(const std::string& letters) {
  std::string text;
  for (const Qualification& q : kQualifications) {
    // Letters "AE" give only "Basic with Honours", since E implies A.
    if (!Holds(letters, q.letter) || (q.implied_by && Holds(letters, q.implied_by))) continue;
    text += (text.empty() ? "" : ", ") + std::string(q.text);
  }
  return text;
}

bool IsedList::Read(std::string_view line, int64_t number, CallbookRecord& record, ImportProblems& problems) {
  if (!header_seen_) {
    header_seen_ = true;
    // Left in place, the mark would shift the text and the header comparison would fail.
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // a byte-order mark
    if (UpperCase(std::string(line.substr(0, 9))) != "CALLSIGN;")
      throw CallbookError(file_ + ": line 1 is not the header of ISED's amateur list (callsign;first_name;...)");
    return false;
  }
  if (line.find_first_not_of(" \t") == std::string_view::npos) return false;
  auto bad = [&](const std::string& reason) {
    problems.Add(file_, number, reason);
    return false;
  };
  if (!tools::IsValidUtf8(line)) return bad("the line is not valid UTF-8");
  size_t count = 0;
  const auto f = SplitFields(line, count);
  if (count != kIsedFields)
    return bad("the line has " + std::to_string(count) + " fields; the list's lines have " +
               std::to_string(kIsedFields));
  const std::string call = UpperCase(Clean(f[field::kCall]));
  if (!IsStorableCall(call)) return bad("the call sign is not 1 to 6 letters and digits");
  std::string letters;
  for (size_t i = 0; i < 5; ++i) {
    const std::string held = UpperCase(Clean(f[field::kQualA + i]));
    const char letter = static_cast<char>('A' + i);
    if (held.empty()) continue;
    // A field may hold only its own letter, in either case, so letters comes out in the order A to
    // E without repeats.
    if (held != std::string(1, letter))
      return bad(std::string("qualification field ") + static_cast<char>('a' + i) + " holds something other than " +
                 letter);
    letters += letter;
  }
  const std::string province = UpperCase(Clean(f[field::kProvince]));
  const std::string club_province = UpperCase(Clean(f[field::kClubProvince]));
  if (!IsProvinceCode(province) || !IsProvinceCode(club_province)) return bad("a province code is not two letters");
  // emplace keeps the entry already there, so a third copy of a call is also reported against the
  // first line accepted.
  const auto [earlier, is_new] = lines_of_calls_.emplace(call, number);
  if (!is_new) return bad("the call sign is already on line " + std::to_string(earlier->second));

  // Starts afresh, so nothing from an earlier line stays in a record the caller uses again.
  record = CallbookRecord();
  record.call = call;
  record.source = kSourceIsed;
  record.dates_known = false;
  std::string club = Clean(f[field::kClubName]);
  const std::string club_more = Clean(f[field::kClubName2]);
  if (!club_more.empty()) club += (club.empty() ? "" : " ") + club_more;
  const bool club_address = !Clean(f[field::kClubAddress]).empty() || !Clean(f[field::kClubCity]).empty() ||
                            !club_province.empty() || !Clean(f[field::kClubPostalCode]).empty();
  std::string street, city, postal_code, state;
  if (!club.empty()) {
    // A club name decides the class by itself; the qualification letters are then left out of the
    // record.
    record.licence_class = "C";
    SplitEntityName(UpperCaseLatin(club), record.first_name, record.last_name);
  } else {
    record.class_text = IsedClassText(letters);
    record.first_name = Cut(UpperCaseLatin(Clean(f[field::kFirst])), kFirstNameLength);
    record.last_name = Cut(UpperCaseLatin(Clean(f[field::kSurname])), kLastNameLength);
  }
  // The address comes whole from one side. A club with only a city filled in gets an empty street,
  // not the personal one.
  if (!club.empty() && club_address) {
    street = Clean(f[field::kClubAddress]), city = Clean(f[field::kClubCity]), state = club_province;
    postal_code = PostalCode(f[field::kClubPostalCode]);
  } else {
    street = Clean(f[field::kAddress]), city = Clean(f[field::kCity]), state = province;
    postal_code = PostalCode(f[field::kPostalCode]);
  }
  if (!no_street_) record.street = Cut(UpperCaseLatin(street), kStreetLength);
  record.city = Cut(UpperCaseLatin(city), kCityLength);
  record.state = state;
  record.zip = postal_code;
  return true;
}

}  // namespace kveldor::callbook_tool
