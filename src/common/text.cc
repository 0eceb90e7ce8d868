/*
 * Works on text byte by byte with explicit character ranges, so results do not depend on the
 * locale. No function keeps state between calls, and text results are strings of their own, not
 * views into the argument. The two Latin case functions share one routine, which runs the ASCII
 * mapping first and then adjusts two-byte letters in place. The number reader moves one index
 * forward through its text and stops at the first character it cannot use.
 */
#include "common/text.h"

#include <cmath>
#include <limits>

namespace kveldor {

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

bool IsContinuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

// Case of the two-byte Latin letters: C3 80..9E (but 97) and C3 A0..BE (but
// B7) differ by 20h in their second byte; C5 92 and C5 93 are OE and oe.
std::string LatinCase(std::string_view text, bool upper) {
  std::string out = upper ? UpperCase(text) : LowerCase(text);
  // The bound keeps out[i + 1] valid, so a lead byte at the very end stays as it is.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const unsigned char lead = static_cast<unsigned char>(out[i]);
    unsigned char& next = reinterpret_cast<unsigned char&>(out[i + 1]);
    // A continuation byte after the pair means the pair is not a complete character: C3 A9 A9 is
    // left alone.
    const bool whole = i + 2 >= out.size() || !IsContinuationByte(static_cast<unsigned char>(out[i + 2]));
    if (whole && lead == 0xC3) {
      if (upper && next >= 0xA0 && next <= 0xBE && next != 0xB7) next = static_cast<unsigned char>(next - 0x20);
      else if (!upper && next >= 0x80 && next <= 0x9E && next != 0x97) next = static_cast<unsigned char>(next + 0x20);
    } else if (whole && lead == 0xC5 && next == (upper ? 0x93 : 0x92)) {
      next = upper ? 0x92 : 0x93;
    }
    // Steps past the second byte so that it is not taken for a lead byte itself; an ASCII letter
    // skipped this way already has its case from the first pass.
    if (lead >= 0xC0) ++i;
  }
  return out;
}

}  // namespace

std::string UpperCaseLatin(std::string_view text) { return LatinCase(text, true); }
std::string LowerCaseLatin(std::string_view text) { return LatinCase(text, false); }

std::string TrimLeadingBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string TrimTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string TrimBlanks(std::string_view text) { return TrimTrailingBlanks(TrimLeadingBlanks(text)); }

std::string TrimTrailingControls(std::string_view text) {
  // The bytes are compared as unsigned: with a signed char, those from 80h up would be negative
  // and trimmed too.
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(0, end));
}

std::string NumberText(int64_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

namespace {
bool IsSkippable(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool HexValue(char c, int& v) {
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else return false;
  return true;
}
}  // namespace

double NumericValue(std::string_view text) {
  // Just below 2^63, so a clamped result still fits an int64_t. The sums run in double, where a
  // very long run of digits at worst reaches infinity, which is clamped as well.
  constexpr double kLimit = 9.2e18;
  size_t i = 0;
  while (i < text.size() && IsSkippable(text[i])) ++i;
  if (i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
    i += 2;
    double value = 0;
    int digit = 0;
    for (; i < text.size(); ++i) {
      if (IsSkippable(text[i])) continue;
      if (!HexValue(text[i], digit)) break;
      // "&H1F" gives 1, then 1 * 16 + 15 = 31.
      value = value * 16 + digit;
    }
    return value > kLimit ? kLimit : value;
  }
  double sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  double value = 0;
  for (; i < text.size(); ++i) {
    if (IsSkippable(text[i])) continue;
    if (!IsDigit(text[i])) break;
    value = value * 10 + (text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size(); ++i) {
      if (IsSkippable(text[i])) continue;
      if (!IsDigit(text[i])) break;
      value += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (value > kLimit) value = kLimit;
  return sign * value;
}

bool SortsAfterBlank(std::string_view text) {
  if (text.empty()) return false;
  unsigned char first = static_cast<unsigned char>(text[0]);
  if (first != ' ') return first > ' ';
  return text.size() > 1;  // a blank followed by anything sorts after a lone blank
}

std::string FitTo(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  // Pads only short text, as substr has already cut longer text to width.
  out.resize(width, ' ');
  return out;
}

std::string BlankLineEnds(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

bool MatchesWildcards(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // Lets the last '*' take one more character and retries the pattern after it. For "abc"
      // against "a*c", 'b' fails against 'c', so resume goes from 1 to 2 and 'c' then matches.
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over here needs characters the text no longer has.
  return p == pattern.size();
}

}  // namespace kveldor
