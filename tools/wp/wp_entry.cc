/*
 * Holds the value rules for a white pages entry: which calls and dates count, how types rank and
 * how text is made fit for a record. The functions share no state; a date made by WpDateOfTime
 * reads back through WpDateKey.
 */
#include "tools/wp/wp_entry.h"

#include <ctime>

#include "common/text.h"
#include "tools/common/text_cut.h"

namespace kveldor::wp {

// Capitals only and no SSID: w9abc and W9ABC-5 both fail.
bool IsWpCall(std::string_view call) {
  if (call.size() < 3 || call.size() > 6) return false;
  bool letter = false, digit = false;
  for (char c : call) {
    if (c >= 'A' && c <= 'Z') letter = true;
    else if (IsDigit(c)) digit = true;
    else return false;
  }
  return letter && digit;
}

// Gives a number that sorts by age across the century: 991231 becomes 19991231, 270101 becomes
// 20270101. A date that does not exist gives -1, below any real one.
long WpDateKey(std::string_view d) {
  if (d.size() != 6) return -1;
  for (char c : d)
    if (!IsDigit(c)) return -1;
  const int yy = (d[0] - '0') * 10 + (d[1] - '0');
  const int mm = (d[2] - '0') * 10 + (d[3] - '0');
  const int dd = (d[4] - '0') * 10 + (d[5] - '0');
  const int year = yy >= 70 ? 1900 + yy : 2000 + yy;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mm < 1 || mm > 12 || dd < 1) return -1;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDays[mm - 1] + (mm == 2 && leap ? 1 : 0);
  if (dd > days) return -1;
  return static_cast<long>(year) * 10000 + mm * 100 + dd;
}

int WpTypeRank(char type) {
  switch (type) {
    case 'U': return 2;
    case 'G':
    case 'I': return 1;
    default: return 0;
  }
}

std::string CleanWpValue(std::string_view value, size_t max_length, bool one_word) {
  std::string text;
  text.reserve(value.size());
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Records are lines of fields like N~Pat, so a line break or ~ left in a value would split it.
    if (u < 32 || u == 127) text += ' ';
    else if (c == '~') text += '-';
    else text += c;
  }
  text = TrimBlanks(text);
  // Trimmed first, or a leading blank would leave an empty word.
  if (one_word) text = text.substr(0, text.find(' '));
  if (text == "?") return {};
  if (text.size() > max_length) text = TrimTrailingBlanks(tools::CutToBytes(text, max_length));
  return text;
}

bool HasWpData(const WpEntry& e) { return !e.home.empty() || !e.zip.empty() || !e.name.empty() || !e.location.empty(); }

std::string WpDateOfTime(int64_t seconds) {
  if (seconds <= 0) return {};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return {};
  const int year = tm.tm_year + 1900;
  // Two year digits read back correctly only inside WpDateKey's window, 1970 to 2069.
  if (year < 1970 || year > 2069) return {};
  const int parts[] = {year % 100, tm.tm_mon + 1, tm.tm_mday};
  std::string text;
  for (int part : parts) {
    text += static_cast<char>('0' + part / 10);
    text += static_cast<char>('0' + part % 10);
  }
  return text;
}

}  // namespace kveldor::wp
