// Text conventions shared by every layer: blanks are spaces only, upper-casing
// touches a to z only, and numbers are read and written the way the stored
// files expect them (a non-negative number written as text gets one leading
// blank).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kveldor {

inline constexpr std::string_view kCrLf = "\r\n";
// Ctrl-Z: the end of a text file for DOS programs and for the readers here.
inline constexpr char kCtrlZ = '\x1A';

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// The same, and also the accented Latin letters of UTF-8 text (U+00C0 to
// U+00DE but the multiplication sign, and OE): a pair of bytes changes only
// where it is a whole UTF-8 character. Every other byte is left as it is.
std::string UpperCaseLatin(std::string_view text);
std::string LowerCaseLatin(std::string_view text);
std::string TrimBlanks(std::string_view text);  // blanks at both ends
std::string TrimLeadingBlanks(std::string_view text);
std::string TrimTrailingBlanks(std::string_view text);
// Removes trailing characters with codes 32 or below, one at a time.
std::string TrimTrailingControls(std::string_view text);

// Decimal form of a number as text: one leading blank when not negative.
std::string NumberText(int64_t value);
// The text with every CR and LF written as a blank, so it stays on one line.
std::string BlankLineEnds(std::string text);

// Numeric value of a text: leading blanks, tabs and line feeds are skipped, an
// optional sign, then decimal digits (blanks between them are skipped too),
// an optional fraction; "&H" introduces hexadecimal digits. Text that is no
// number gives 0. Values beyond the 64-bit range saturate.
double NumericValue(std::string_view text);

inline bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}
inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
// Byte-wise comparison with bytes taken as unsigned: does text sort after a
// single blank? (Empty text and a lone blank do not.)
bool SortsAfterBlank(std::string_view text);

bool IsDigit(char c);

// Text set to exactly width characters: filled with blanks or cut.
std::string FitTo(std::string_view text, size_t width);

// True when text matches pattern as a whole: '*' matches any run of
// characters, '?' any one character, every other character itself. Greedy,
// back-tracking only to the last '*'.
bool MatchesWildcards(std::string_view text, std::string_view pattern);

}  // namespace kveldor
