// A generated amateur licence dump of any size, in the layout of the FCC's
// l_amat files (HD.dat, EN.dat, AM.dat: every field the real rows carry,
// lines ended by CR LF), for timing the import and the lookups on a callbook
// of the real size. Row i of each file belongs to licence i; the same i
// always gives the same licence, so the lookup benchmark can name calls that
// are in the callbook without reading it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kveldor::bench {

// A small, fast, reproducible generator (splitmix64).
inline uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline constexpr int kZipCount = 40000;

// The ZIP code of slot n (0 to kZipCount - 1): distinct five-digit codes.
inline std::string ZipCode(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", 1001 + (n % kZipCount) * 2);
  return text;
}

inline constexpr uint64_t kCallSpace = 26ull * 10 * 26 * 26 * 26;

// The call numbered n (below kCallSpace): one of 26 prefixes of one or two
// letters, a digit and three letters; distinct numbers give distinct calls.
inline std::string CallFor(uint64_t n) {
  static const char* const kPrefixes[] = {"K",  "N",  "W",  "KB", "KC", "KD", "KE", "KF", "KG", "KI", "KJ", "KK", "KM",
                                          "KN", "KO", "AA", "AB", "AC", "AD", "AE", "AF", "AG", "AI", "AJ", "AK", "WA"};
  std::string call = kPrefixes[n % 26];
  n /= 26;
  call += static_cast<char>('0' + n % 10);
  n /= 10;
  for (int i = 0; i < 3; ++i) {
    call += static_cast<char>('A' + n % 26);
    n /= 26;
  }
  return call;
}

// The call number of licence slot k: a permutation of the call space, so
// that consecutive licences get scattered calls.
inline uint64_t CallNumber(uint64_t k) { return (k * 7919 + 12345) % kCallSpace; }

struct BenchLicence {
  uint64_t id;
  std::string call;
  char status;          // A, E, C or T
  char operator_class;  // E A G P T N, or 0 for a club
  bool club;
  std::string previous_call;
  int zip_slot;
  bool zip_plus_four;
  int grant_year, month, day;
};

// Licence i of a dump of n licences (2 * n below kCallSpace). Every fifth
// licence takes the call of the one three before it, which has expired: one
// call, two identifiers. Some licences name a previous call: mostly one no
// licence holds, now and then one that another licence holds again.
inline BenchLicence Licence(uint64_t i, uint64_t n) {
  uint64_t r = Mix(i);
  BenchLicence l;
  l.id = 3000000 + i;
  bool reuses = i % 5 == 4 && i >= 3;
  bool reused = (i + 3) % 5 == 4;
  l.call = CallFor(CallNumber(reuses ? i - 3 : i));
  if (reuses) l.status = 'A';
  else if (reused) l.status = 'E';
  else l.status = "AAAAAAAECT"[(r >> 8) % 10];
  l.club = (r >> 16) % 50 == 0;
  l.operator_class = l.club ? 0 : "EEEEAGGGGPTTTTTTTTTN"[(r >> 24) % 20];
  uint64_t v = (r >> 32) % 100;
  if (v < 5) l.previous_call = CallFor(CallNumber(n + i));
  else if (v == 5 && i + 1 < n) l.previous_call = CallFor(CallNumber(i + 1));
  l.zip_slot = static_cast<int>((r >> 40) % kZipCount);
  l.zip_plus_four = (r >> 56) % 2 == 0;
  l.grant_year = 2014 + static_cast<int>((r >> 20) % 11);
  l.month = 1 + static_cast<int>((r >> 12) % 12);
  l.day = 1 + static_cast<int>((r >> 4) % 28);
  return l;
}

inline const char* FirstName(uint64_t i) {
  static const char* const kNames[] = {"James",   "Mary",  "Robert", "Patricia", "John",    "Jennifer",
                                       "Michael", "Linda", "David",  "Susan",    "William", "Barbara",
                                       "Richard", "Nora",  "Kim",    "Walt",     "Dana",    "Christopher"};
  return kNames[Mix(i * 3) % std::size(kNames)];
}

inline const char* LastName(uint64_t i) {
  static const char* const kNames[] = {"Smith",  "Johnson",    "Williams", "Brown",  "Jones",
                                       "Garcia", "Miller",     "Davis",    "Larsen", "Kowalski",
                                       "Baker",  "Noteworthy", "Nguyen",   "Hollis", "Vanderbiltworthington"};
  return kNames[Mix(i * 5) % std::size(kNames)];
}

inline const char* City(uint64_t i) {
  static const char* const kCities[] = {"Minneapolis", "Chicago", "San Diego",   "Newington",   "Boise",
                                        "Springfield", "Peoria",  "Saint Louis", "Albuquerque", "Portland"};
  return kCities[Mix(i * 7) % std::size(kCities)];
}

}  // namespace kveldor::bench
