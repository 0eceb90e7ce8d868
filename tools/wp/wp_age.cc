/*
 * Converts dates to day counts since 1970-01-01, subtracts them to get an age, and compares it
 * with the period of the record's type.
 */
#include "tools/wp/wp_age.h"

namespace kveldor::wp {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, long m, long d) {
  // Years start in March here, so a leap day comes last and shifts no month.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

long AgeInDays(const std::string& yymmdd, int64_t now) {
  const long key = WpDateKey(yymmdd);
  if (key < 0) return -1;
  const long days = DaysFromCivil(key / 10000, key / 100 % 100, key % 100);
  // Rounds down before 1970 too: -1 gives -86400 / 86400 = -1.
  const long today = static_cast<long>((now >= 0 ? now : now - 86399) / 86400);
  return today - days;
}

long PeriodOf(char type, long guessed, long user) { return type == 'G' || type == 'I' ? guessed : user; }

bool IsExpired(const WpEntry& entry, int64_t now, long guessed, long user) {
  const long age = AgeInDays(entry.date, now);
  return age >= 0 && age > PeriodOf(entry.type, guessed, user);
}

}  // namespace kveldor::wp
