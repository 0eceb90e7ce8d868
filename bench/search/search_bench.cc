// kveldor-search-bench: the data of the search benchmark (bench/search/run.sh).
//
//   kveldor-search-bench generate DIR RECORDS
//       writes a BBS directory: KVELDOR.CFG, kveldor.conf turning searches
//       on, a trailer, white pages of
//       RECORDS records spread over the 360 files of groups 0 to 9 and last
//       characters A to Z and 0 to 9, and SEARCH.IN, one message of ten
//       search lines, each finding some of the records
//   kveldor-search-bench serve DIR TIMES
//       answers SEARCH.IN (copied to TOLMA.IN) in DIR as the server does,
//       and writes to TIMES the microseconds the run took,
//       wall clock and processor (user + system), on one line
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kNames[] = {"Smith", "John", "Mary", "Bob", "Pat", "Hank", "Lee", "Ann", "Carl", "Dave",
                              "Eve",   "Fred", "Gus",  "Hal", "Ida", "Jan",  "Kim", "Lou", "Max",  "Ned"};
const char* const kTowns[] = {"Boston, MA", "Chicago, IL",   "New Salem, IL", "Peoria, IL", "Dallas, TX",
                              "Austin, TX", "St. Louis, MO", "Newington, CT", "Denver, CO", "Reno, NV",
                              "Salem, OR",  "Portland, OR",  "Portland, ME",  "Miami, FL",  "Tampa, FL"};
const char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// One letter of each white-pages group (digits are group 0).
const char kGroupLetters[] = "0ACFILORUX";

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int Generate(const fs::path& dir, long records) {
  fs::create_directories(dir / "WP");
  Write(dir / "KVELDOR.CFG", "Q1BBS\r\nWPSRV\r\n \r\nWP\\\r\n-\r\nN9ZZZ\r\n@WW\r\nWP REQ\r\n");
  Write(dir / "KVELDOR.TRL", "73\r\n");
  Write(dir / "kveldor.conf", "search = on\n");
  std::mt19937 random(24);
  std::map<std::string, std::string> files;  // name, text
  std::vector<std::string> calls;
  for (long i = 0; i < records; ++i) {
    // Calls of the form PPnSSX: the second-to-last character picks the
    // group, the last the file, so the records spread over all 360 files.
    const int file = static_cast<int>(i % 360);
    const char group = kGroupLetters[file / 36];
    const char last = kCharacters[file % 36];
    const long n = i / 360;
    std::string call;
    call += "KNWA"[n % 4];
    call += static_cast<char>('A' + (n / 4) % 26);
    call += static_cast<char>('0' + (n / 104) % 10);
    call += static_cast<char>('A' + (n / 1040) % 26);
    call += group;
    call += last;
    const char* name = kNames[random() % 20];
    const char* town = kTowns[random() % 15];
    char zip[8];
    std::snprintf(zip, sizeof zip, "%05u", static_cast<unsigned>(random() % 3000));
    std::string home = std::string("N") + static_cast<char>('0' + random() % 10) +
                       static_cast<char>('A' + random() % 26) + static_cast<char>('A' + random() % 26) + ".#NE.USA.NA";
    files[std::string(1, static_cast<char>('0' + file / 36)) + last + ".WP"] +=
        "C~" + call + " Q~" + home + " O~240101 N~" + name + " Z~" + zip + " L~" + town + "\r\n";
    calls.push_back(call);
  }
  size_t largest = 0;
  for (const auto& [name, text] : files) {
    Write(dir / "WP" / name, text);
    largest = std::max(largest, text.size());
  }
  if (largest > 32767) {
    std::fprintf(stderr, "kveldor-search-bench: a white-pages file of %zu bytes; fewer records, please\n", largest);
    return 1;
  }
  const std::string request =
      "SP WPSRV < N0CALL $1_Q1BBS\r\nSEARCH\r\n"
      "CALL " +
      calls[records / 2].substr(0, 4) +
      "*\r\n"
      "CALL *" +
      calls[records / 3].substr(2) +
      "\r\n"
      "CALL " +
      calls[records / 5].substr(0, 2) + "?" + calls[records / 5].substr(3) +
      "\r\n"
      "NAME Smith\r\n"
      "NAME Nobody\r\n"
      "QTH Boston\r\n"
      "QTH St. Louis\r\n"
      "ZIP 01234\r\n"
      "HOME N5AB\r\n"
      "QTH Portland, ME\r\n"
      "/EX\r\n";
  Write(dir / "SEARCH.IN", request);
  std::printf("%ld records in %zu files, the largest %zu bytes\n", records, files.size(), largest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "generate" && argc == 4) return Generate(argv[2], std::atol(argv[3]));
  std::fputs("usage: kveldor-search-bench generate DIR RECORDS\n", stderr);
  return 2;
}
