// The keys a record is found under by a search: its name, zip code, the
// first part of its home BBS and every word of its location, upper-cased.
// The index builder and the server's search take them from a record the
// same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "whitepages/wp_record.h"

namespace kveldor {

struct SearchKeys {
  std::string name;
  std::string zip;
  std::string home;                 // the home BBS up to its first "."
  std::vector<std::string> places;  // the words of the location, in order
};

// The words of a text, upper-cased: runs of letters, digits and bytes of 128
// and above; everything else separates them ("St. Louis, MO": ST LOUIS MO).
std::vector<std::string> PlaceWords(std::string_view text);

SearchKeys KeysOf(const WpRecord& record);

// The first part of a home BBS, upper-cased and without line-end controls
// ("N9ZZZ.#IL.USA.NA": N9ZZZ).
std::string HomeKey(std::string_view home_bbs);

// True when words holds every one of wanted (in any order).
bool HoldsWords(const std::vector<std::string>& words, const std::vector<std::string>& wanted);

}  // namespace kveldor
