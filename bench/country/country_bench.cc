// kveldor-country-bench [CTY.DAT [CALLS]]: times the reading of the country
// file and the lookup of calls in it. The calls are those of CALLS (one a
// line; default MASTER.SCP of Debian's hamradio-files), each also as
// DL/CALL, CALL/P and CALL/4. Prints the milliseconds per read and the
// microseconds per lookup.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "country/country_file.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::string dat = argc > 1 ? argv[1] : kveldor::kCtyDatPath;
  const std::string calls_file = argc > 2 ? argv[2] : "/usr/share/hamradio-files/MASTER.SCP";
  const std::string text = Read(dat), csv = Read(kveldor::kCtyCsvPath);
  constexpr int kReads = 20;
  kveldor::CountryFile file;
  double started = Now();
  for (int i = 0; i < kReads; ++i) {
    kveldor::CountryFile fresh;
    if (!fresh.Parse(text)) {
      std::fprintf(stderr, "%s: no country file\n", dat.c_str());
      return 1;
    }
    fresh.AddDxccNumbers(csv);
    file = std::move(fresh);
  }
  const double read_ms = (Now() - started) / kReads * 1000;

  std::vector<std::string> calls;
  std::string all = Read(calls_file);
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string call = all.substr(at, end - at);
    at = end + 1;
    if (!call.empty() && call.back() == '\r') call.pop_back();
    if (call.empty() || call[0] == '#') continue;
    calls.push_back(call);
    calls.push_back("DL/" + call);
    calls.push_back(call + "/P");
    calls.push_back(call + "/4");
  }
  if (calls.empty()) calls = {"W1AW", "DL1ABC/P", "OE/DL1ABC", "VE3XYZ/2"};
  size_t found = 0;
  constexpr int kRounds = 5;
  started = Now();
  for (int round = 0; round < kRounds; ++round)
    for (const std::string& call : calls) found += file.Find(call).has_value();
  const double lookup_us = (Now() - started) / (double(kRounds) * calls.size()) * 1e6;
  std::printf("cty.dat version %s, %zu entities: read in %.2f ms\n", file.version().c_str(), file.entities(), read_ms);
  std::printf("%zu lookups (%zu found): %.3f us per call\n", kRounds * calls.size(), found, lookup_us);
  return 0;
}
