// One white-pages record and the taking apart of its tagged fields.
#pragma once

#include <string>

namespace kveldor {

// The seven fields of a record line, as stored (dates are not interpreted).
struct WpRecord {
  std::string Call;      // C~
  std::string HomeBbs;   // Q~
  std::string LastOn;    // O~
  std::string Expires;   // E~
  std::string Name;      // N~
  std::string Zip;       // Z~
  std::string Location;  // L~, the rest of the line
};

// Fills fields from a record cut out of a file: the text from its "C~" up to
// the line feed, with one space appended. Each tag's first occurrence counts;
// a value runs to the next space, the location to the end. Call and home BBS
// are kept as found (a carriage return ending the line stays on them); the
// other values lose their trailing spaces and control characters. A missing
// tag leaves its field empty.
void TakeRecordApart(const std::string& record, WpRecord& fields);

}  // namespace kveldor
