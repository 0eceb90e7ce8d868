/*
 * Fits import texts into a record's slots by byte length, not character count; the name split
 * relies on CutAtWord, which itself falls back to Cut.
 */
#include "tools/callbook/record_texts.h"

#include "common/text.h"
#include "tools/common/text_cut.h"

namespace kveldor::callbook_tool {

std::string Clean(std::string_view field) {
  std::string text(field);
  for (char& c : text) {
    // Unsigned, so that UTF-8 bytes from 128 up do not compare as negative and become blanks.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  return TrimBlanks(text);
}

std::string Cut(std::string text, size_t length) {
  return text.size() <= length ? text : TrimTrailingBlanks(tools::CutToBytes(text, length));
}

std::string CutAtWord(const std::string& text, size_t length) {
  if (text.size() <= length) return text;
  // The search includes index length itself, so "ab cd ef" at 5 keeps "ab cd".
  size_t blank = text.rfind(' ', length);
  return blank == std::string::npos || blank == 0 ? Cut(text, length) : TrimTrailingBlanks(text.substr(0, blank));
}

void SplitEntityName(const std::string& name, std::string& first, std::string& last) {
  first.clear();
  if (name.size() <= kLastNameLength) {
    last = name;
    return;
  }
  size_t best = std::string::npos;
  for (size_t blank = name.find(' '); blank != std::string::npos && blank <= kFirstNameLength;
       blank = name.find(' ', blank + 1)) {
    best = blank;
    // The earliest blank whose remainder fits wins; if none does, the last blank in reach stays
    // and the remainder is cut.
    if (TrimBlanks(name.substr(blank)).size() <= kLastNameLength) break;
  }
  if (best == std::string::npos) {
    last = CutAtWord(name, kLastNameLength);
    return;
  }
  first = TrimTrailingBlanks(name.substr(0, best));
  last = CutAtWord(TrimBlanks(name.substr(best)), kLastNameLength);
}

}  // namespace kveldor::callbook_tool
