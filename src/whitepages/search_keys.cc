/*
 * Turns the text of a record into the upper-cased keys it is searched by. KeysOf fills them
 * through PlaceWords and HomeKey, and HoldsWords compares word lists exactly, without folding
 * case.
 */
#include "whitepages/search_keys.h"

#include <algorithm>

#include "common/text.h"

namespace kveldor {
namespace {

bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

// A value as a key: upper-cased, without blanks and controls at its ends.
std::string KeyText(std::string_view value) { return UpperCase(TrimBlanks(TrimTrailingControls(value))); }

}  // namespace

std::vector<std::string> PlaceWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    // Separators at the end of the text leave start at text.size(), so no empty word is added.
    if (i > start) words.push_back(UpperCase(text.substr(start, i - start)));
  }
  return words;
}

std::string HomeKey(std::string_view home_bbs) {
  std::string key = KeyText(home_bbs);
  const size_t dot = key.find('.');
  // A value beginning with a dot gives an empty key.
  if (dot != std::string::npos) key.resize(dot);
  return key;
}

SearchKeys KeysOf(const WpRecord& record) {
  SearchKeys keys;
  keys.name = KeyText(record.Name);
  keys.zip = KeyText(record.Zip);
  keys.home = HomeKey(record.HomeBbs);
  keys.places = PlaceWords(record.Location);
  return keys;
}

bool HoldsWords(const std::vector<std::string>& words, const std::vector<std::string>& wanted) {
  // all_of is true for an empty range, so without this test an empty search would match
  // everything.
  if (wanted.empty()) return false;
  return std::all_of(wanted.begin(), wanted.end(),
                     [&](const std::string& w) { return std::find(words.begin(), words.end(), w) != words.end(); });
}

}  // namespace kveldor
