// What every white-pages entry read from a BBS's database must be, for the
// fuzz targets of those readers: a call the server accepts, values within
// the sizes of a .WP record without '~' or control characters, one-word
// values without a blank, a known type or none. A reader that leaves a value
// one byte too long for the junk sift to refuse (a field without its NUL)
// passes a slack of 1.
#pragma once

#include <string>

#include "tests/support/fuzz_support.h"
#include "tools/wp/wp_entry.h"

namespace kveldor::fuzz {

inline void CheckWpValue(const std::string& value, size_t limit, const char* what) {
  if (value.size() > limit) Fail(std::string(what) + " is longer than its field");
  for (char c : value)
    if (c == '~' || static_cast<unsigned char>(c) < 32 || c == 127)
      Fail(std::string(what) + " holds '~' or a control character");
}

inline void CheckWpEntry(const wp::WpEntry& e, size_t slack = 0) {
  if (!wp::IsWpCall(e.call)) Fail("an entry's call is no call");
  CheckWpValue(e.home, wp::kHomeBbsLength, "home BBS");
  CheckWpValue(e.zip, wp::kZipLength + slack, "zip");
  CheckWpValue(e.name, wp::kNameLength + slack, "name");
  CheckWpValue(e.location, wp::kLocationLength + slack, "location");
  if (e.name.find(' ') != std::string::npos || e.zip.find(' ') != std::string::npos ||
      e.home.find(' ') != std::string::npos)
    Fail("a one-word value holds a blank");
  if (e.type != 0 && e.type != 'U' && e.type != 'G' && e.type != 'I') Fail("a type that is none");
}

}  // namespace kveldor::fuzz
