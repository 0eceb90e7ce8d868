// kveldor-workload: writes a benchmark BBS directory and request files.
//
//   kveldor-workload OUT_DIR [--calls FILE] [--sizes N,N,...]
//
// OUT_DIR/bbs/ gets the setup file, information, trailer and rotation files and
// a full white-pages set: one file for every group digit and last letter, each
// filled with records to just under 32,000 bytes. The records' calls come from
// a call-sign list (default: the MASTER.SCP list of Debian's hamradio-files
// package, when it is installed) and, where the list runs short for a file,
// from generated calls. OUT_DIR/TOLMA-N.IN holds N request messages: about two
// thirds one-call subjects, a fifth five-line body lists, the rest three-call
// subjects, information requests and requests that are not recognized; half of
// them come with routing lines, the other half are local. About one looked-up
// call in ten is not on file, so forwarding is exercised too.
//
// The output depends only on the call list: the random generator is seeded
// with a constant and drawn from with plain modulo arithmetic.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileTarget = 32000;  // bytes a white-pages file may reach
constexpr const char* kDefaultCallList = "/usr/share/hamradio-files/MASTER.SCP";
constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  size_t Below(size_t n) { return static_cast<size_t>(engine_() % n); }
  bool Percent(size_t p) { return Below(100) < p; }
  char Letter() { return kLetters[Below(26)]; }
  char Digit() { return static_cast<char>('0' + Below(10)); }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[Below(v.size())];
  }
  template <class T>
  void Shuffle(std::vector<T>& v) {
    for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[Below(i)]);
  }

 private:
  std::mt19937_64 engine_;
};

// Group digit of the character that chooses a call's file, -1 for none.
int GroupDigit(char c) {
  if (c >= '0' && c <= '9') return 0;
  static const char* const kRows[] = {"AB", "CDE", "FGH", "IJK", "LMN", "OPQ", "RST", "UVW"};
  for (int row = 0; row < 8; ++row)
    if (std::string_view(kRows[row]).find(c) != std::string_view::npos) return row + 1;
  if (c >= 88 && c <= 122) return 9;
  return -1;
}

// "5L" for a call whose file is 5L.WP; empty when the call has no file here.
std::string FileKey(const std::string& call) {
  if (call.size() < 3) return {};
  const char last = call.back();
  if (last < 'A' || last > 'Z') return {};
  const int group = GroupDigit(call[call.size() - 2]);
  if (group < 0) return {};
  return std::string(1, static_cast<char>('0' + group)) + last;
}

int DigitCount(const std::string& call) {
  return static_cast<int>(std::count_if(call.begin(), call.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

bool PlainCall(const std::string& call) {
  if (call.size() < 3 || call.size() > 8) return false;
  for (char c : call)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return DigitCount(call) >= 1;
}

std::vector<std::string> ReadCallList(const std::string& path) {
  std::vector<std::string> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (PlainCall(line)) calls.push_back(line);
  }
  return calls;
}

// A call that lands in the file of the given key: prefix, district digit,
// suffix whose last two characters are chosen by the key.
std::string GeneratedCall(Random& rng, const std::string& key) {
  static const char* const kRows[] = {"0123456789", "AB", "CDE", "FGH", "IJK", "LMN", "OPQ", "RST", "UVW", "XYZ"};
  const std::string_view row = kRows[key[0] - '0'];
  std::string call;
  call += "KNW"[rng.Below(3)];
  if (rng.Percent(60)) call += rng.Letter();
  call += rng.Digit();
  if (key[0] == '0' && rng.Percent(50)) {
    // The district digit itself is the second-to-last character.
  } else {
    if (rng.Percent(70)) call += rng.Letter();
    call += row[rng.Below(row.size())];
  }
  call += key[1];
  return call;
}

struct Place {
  const char* city;
  const char* state;
  const char* zip;
};
const std::vector<Place> kPlaces = {
    {"Minneapolis", "MN", "554"}, {"Des Moines", "IA", "503"}, {"Denver", "CO", "802"},
    {"Newington", "CT", "061"},   {"Worcester", "MA", "016"},  {"Albany", "NY", "122"},
    {"Trenton", "NJ", "086"},     {"Harrisburg", "PA", "171"}, {"Baltimore", "MD", "212"},
    {"Atlanta", "GA", "303"},     {"Orlando", "FL", "328"},    {"Raleigh", "NC", "276"},
    {"Austin", "TX", "787"},      {"Tulsa", "OK", "741"},      {"Albuquerque", "NM", "871"},
    {"San Diego", "CA", "921"},   {"Santa Rosa", "CA", "954"}, {"Spokane", "WA", "992"},
    {"Portland", "OR", "972"},    {"Boise", "ID", "837"},      {"Columbus", "OH", "432"},
    {"Lansing", "MI", "489"},     {"Chicago", "IL", "606"},    {"Madison", "WI", "537"},
    {"Fort Wayne", "IN", "468"},  {"Green Bay", "WI", "543"},  {"Las Cruces", "NM", "880"},
};
const std::vector<std::string> kNames = {
    "Al",   "Alice", "Ann",  "Art",  "Barb",  "Ben",   "Bill", "Bob",  "Carl", "Carol", "Dale", "Dan",
    "Dave", "Deb",   "Don",  "Ed",   "Ellen", "Frank", "Fred", "Gary", "Glen", "Greg",  "Hal",  "Helen",
    "Jack", "Jan",   "Jean", "Jeff", "Jim",   "Joan",  "Joe",  "John", "Judy", "Karen", "Ken",  "Linda",
    "Lou",  "Mark",  "Mary", "Mike", "Nancy", "Pat",   "Paul", "Pete", "Phil", "Ray",   "Rick", "Rita",
    "Ron",  "Rose",  "Russ", "Sam",  "Sue",   "Ted",   "Tom",  "Vern", "Walt", "Wes",
};

std::string Record(Random& rng, const std::string& call) {
  const Place& place = kPlaces[rng.Below(kPlaces.size())];
  char date[8];
  std::snprintf(date, sizeof date, "%02d%02d%02d", static_cast<int>(rng.Below(30)), static_cast<int>(1 + rng.Below(12)),
                static_cast<int>(1 + rng.Below(28)));
  char zip[8];
  std::snprintf(zip, sizeof zip, "%s%02d", place.zip, static_cast<int>(rng.Below(100)));
  std::string bbs = "Q" + std::string(1, rng.Digit()) + "BBS." + place.state + ".USA.NA";
  std::string line = "C~" + call + " Q~" + bbs + " O~" + date;
  if (rng.Percent(30)) line += " E~" + std::string(date);
  line += " N~" + kNames[rng.Below(kNames.size())] + " Z~" + zip + " L~" + place.city + ", " + place.state;
  return line + "\r\n";
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::cerr << "kveldor-workload: cannot write " << path << "\n";
    std::exit(2);
  }
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct CallPools {
  std::vector<std::string> one_digit;  // on file, exactly one digit: fit for a one-call subject
  std::vector<std::string> any;        // on file
  std::vector<std::string> absent;     // one digit, with a file, not on file, no call on file begins with it
};

// Builds the white-pages set; returns the calls requests may ask for.
CallPools WriteWhitePages(Random& rng, const fs::path& dir, const std::vector<std::string>& real_calls,
                          size_t& real_used, size_t& generated_used) {
  std::map<std::string, std::vector<std::string>> by_file;
  for (int group = 0; group <= 9; ++group)
    for (const char* l = kLetters; *l; ++l) by_file[std::string(1, static_cast<char>('0' + group)) + *l];
  std::set<std::string> taken;
  for (const std::string& call : real_calls) {
    std::string key = FileKey(call);
    if (key.empty() || !taken.insert(call).second) continue;
    by_file[key].push_back(call);
  }

  CallPools pools;
  std::set<std::string> stored;
  real_used = generated_used = 0;
  fs::create_directories(dir);
  for (auto& [key, calls] : by_file) {
    rng.Shuffle(calls);
    std::vector<std::string> lines;
    size_t size = 0;
    auto add = [&](const std::string& call) {
      std::string line = Record(rng, call);
      if (size + line.size() > kFileTarget) return false;
      size += line.size();
      lines.push_back(line);
      stored.insert(call);
      return true;
    };
    for (const std::string& call : calls) {
      if (!add(call)) break;
      ++real_used;
    }
    // Top the file up with generated calls until the next record would not fit.
    for (int misses = 0; misses < 5000;) {
      std::string call = GeneratedCall(rng, key);
      if (taken.count(call)) {
        ++misses;
        continue;
      }
      taken.insert(call);
      if (!add(call)) break;
      ++generated_used;
    }
    rng.Shuffle(lines);
    std::string text;
    for (const std::string& line : lines) text += line;
    WriteFile(dir / (key + ".WP"), text);
  }
  for (const std::string& call : stored) {
    pools.any.push_back(call);
    if (DigitCount(call) == 1) pools.one_digit.push_back(call);
  }
  // Calls that are surely not found: no stored call begins with them.
  while (pools.absent.size() < 3000) {
    std::string key = std::string(1, rng.Digit()) + rng.Letter();
    std::string call = GeneratedCall(rng, key);
    if (DigitCount(call) != 1 || taken.count(call)) continue;
    auto next = stored.lower_bound(call);
    if (next != stored.end() && next->compare(0, call.size(), call) == 0) continue;
    taken.insert(call);
    pools.absent.push_back(call);
  }
  return pools;
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

class RequestWriter {
 public:
  RequestWriter(Random& rng, const CallPools& pools) : rng_(rng), pools_(pools) {}

  std::string Messages(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += Message(i);
    return text;
  }

 private:
  const std::string& LookedUpCall(bool one_digit) {
    if (rng_.Percent(10)) return rng_.Pick(pools_.absent);
    return rng_.Pick(one_digit ? pools_.one_digit : pools_.any);
  }

  std::string Message(size_t number) {
    const std::string& sender = rng_.Pick(pools_.any);
    const bool routed = rng_.Percent(50);
    const std::string num = std::to_string(20000 + number % 70000);
    std::vector<std::string> lines;
    lines.push_back(routed ? "SP WPSRV @ Q1BBS < " + sender + " $" + num + "_Q2BBS"
                           : "SP WPSRV < " + sender + " $" + num + "_Q1BBS");

    std::string subject;
    std::vector<std::string> body;
    const size_t kind = rng_.Below(100);
    if (kind < 66) {  // one call in the subject
      const std::string& call = LookedUpCall(true);
      const size_t style = rng_.Below(10);
      subject = style < 6 ? call : style < 8 ? LowerCase(call) : "WP " + call;
      if (rng_.Percent(40)) body.push_back("Please send the white pages entry.");
    } else if (kind < 86) {  // a list of five calls in the body
      subject = rng_.Percent(50) ? "WP" : "wp request";
      for (int k = 0; k < 5; ++k) {
        const std::string& call = LookedUpCall(false);
        const size_t style = rng_.Below(3);
        body.push_back(style == 0 ? call : style == 1 ? "please send data for " + call : LowerCase(call) + " thanks");
      }
    } else if (kind < 94) {  // three calls in the subject
      subject = LookedUpCall(true) + " " + LookedUpCall(true) + " " + LookedUpCall(true);
    } else if (kind < 97) {  // information
      subject = rng_.Percent(50) ? "INFO" : "I";
    } else {  // not recognized: no call anywhere
      subject = rng_.Percent(50) ? "hello" : "Test message";
    }

    lines.push_back(subject);
    if (routed) {
      lines.push_back("R:261221/2104Z " + num + "@Q1BBS.MN.USA.NA $:" + num + "_Q2BBS");
      lines.push_back("R:261221/2058Z @:Q2BBS.WI.USA.NA #:" + num + " $:" + num + "_Q2BBS");
    } else {
      lines.push_back("");
    }
    if (!routed && body.empty() && rng_.Percent(50)) lines.pop_back();
    for (const std::string& line : body) lines.push_back(line);
    lines.push_back(rng_.Percent(90) ? "/EX" : "/ex");
    return Lines(lines);
  }

  Random& rng_;
  const CallPools& pools_;
};

void WriteSupportFiles(const fs::path& bbs) {
  WriteFile(bbs / "KVELDOR.CFG", Lines({"Q1BBS", "WPSRV", ".\\", "WP\\", "-", "WP@N9ZZZ", "?", "WP REQUEST"}));
  WriteFile(bbs / "KVELDOR.REP", Lines({"Q1BBS white pages server", "", "Send a private message to WPSRV @ Q1BBS.",
                                        "  Subject: a call sign, e.g. W1AW         one call",
                                        "  Subject: several calls, e.g. W1AW N0CALL  up to nine calls",
                                        "  Subject: WP, body one call per line      up to 25 calls",
                                        "  Subject: I or INFO                       this text", "",
                                        "Calls not on file here are asked for at WP@N9ZZZ."}));
  WriteFile(bbs / "KVELDOR.TRL", Lines({"73 de the Q1BBS sysop - send Subject: INFO for help with the white pages"}));
  WriteFile(bbs / "ROTATE.TRL",
            Lines({" 2    ", "Tip: put several calls in the subject, or one call per line in the body.",
                   "Tip: the white pages learn your home BBS from the mail you send.",
                   "Tip: send Subject: I for the information text.",
                   "Tip: calls not on file here are asked for at another BBS.",
                   "Tip: up to 25 request lines are answered per message."}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kveldor-workload OUT_DIR [--calls FILE] [--sizes N,N,...]\n";
    return 2;
  }
  const fs::path out = argv[1];
  std::string call_list = kDefaultCallList;
  std::vector<size_t> sizes = {1000, 10000, 100000};
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--calls") {
      call_list = argv[i + 1];
    } else if (option == "--sizes") {
      sizes.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoul(item));
    } else {
      std::cerr << "kveldor-workload: unknown option " << option << "\n";
      return 2;
    }
  }

  const std::vector<std::string> real_calls =
      fs::exists(call_list) ? ReadCallList(call_list) : std::vector<std::string>();
  Random rng(19960115);
  const fs::path bbs = out / "bbs";
  fs::remove_all(bbs);
  fs::create_directories(bbs);
  WriteSupportFiles(bbs);
  size_t real_used = 0, generated_used = 0;
  const CallPools pools = WriteWhitePages(rng, bbs / "WP", real_calls, real_used, generated_used);

  RequestWriter writer(rng, pools);
  for (size_t count : sizes) WriteFile(out / ("TOLMA-" + std::to_string(count) + ".IN"), writer.Messages(count));

  std::cout << "white pages: 260 files, " << real_used << " listed calls"
            << (real_calls.empty() ? " (no call list at " + call_list + ")" : " from " + call_list) << ", "
            << generated_used << " generated calls\n";
  return 0;
}
