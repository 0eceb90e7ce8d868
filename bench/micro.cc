// Micro-benchmarks of the pieces a request goes through, to find where the
// time goes beside the file operations themselves.
#include <benchmark/benchmark.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/real_file_system.h"
#include "reply/compose_reply.h"
#include "run/request_loop.h"
#include "testing/memory_file_system.h"
#include "tests/support/test_platform.h"
#include "whitepages/report_sections.h"
#include "whitepages/text_search.h"
#include "whitepages/wp_lookup.h"
#include "whitepages/wp_record.h"

namespace kveldor {
namespace {

// A white-pages file text of just under 32,000 bytes for calls ending in "L"
// with group 5 (L, M or N before it); the calls are returned in file order.
std::string WhitePagesText(std::vector<std::string>& calls) {
  std::mt19937 rng(7);
  std::string text;
  const char* mid = "LMN";
  for (;;) {
    std::string call;
    call += "KNW"[rng() % 3];
    call += static_cast<char>('A' + rng() % 26);
    call += static_cast<char>('0' + rng() % 10);
    call += static_cast<char>('A' + rng() % 26);
    call += mid[rng() % 3];
    call += 'L';
    std::string line = "C~" + call + " Q~Q1BBS.MN.USA.NA O~960115 N~Pat Z~55401 L~Minneapolis, MN\r\n";
    if (text.size() + line.size() > 32000) break;
    text += line;
    calls.push_back(call);
  }
  return text;
}

struct Fixture {
  Fixture() { text = WhitePagesText(calls); }
  std::string text;
  std::vector<std::string> calls;
  const std::string& Middle() const { return calls[calls.size() / 2]; }
};
const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

// The search of a lookup: "C~" + call in the whole file text.
void BM_SearchStringFind(benchmark::State& state) {
  const Fixture& f = Data();
  const std::string key = "C~" + (state.range(0) ? f.Middle() : std::string("KZ9ZZL"));
  for (auto _ : state) benchmark::DoNotOptimize(f.text.find(key));
}
BENCHMARK(BM_SearchStringFind)->Arg(1)->Arg(0)->ArgName("found");

void BM_SearchMemmem(benchmark::State& state) {
  const Fixture& f = Data();
  const std::string key = "C~" + (state.range(0) ? f.Middle() : std::string("KZ9ZZL"));
  for (auto _ : state) benchmark::DoNotOptimize(memmem(f.text.data(), f.text.size(), key.data(), key.size()));
}
BENCHMARK(BM_SearchMemmem)->Arg(1)->Arg(0)->ArgName("found");

void BM_SearchFindInText(benchmark::State& state) {
  const Fixture& f = Data();
  const std::string key = "C~" + (state.range(0) ? f.Middle() : std::string("KZ9ZZL"));
  for (auto _ : state) benchmark::DoNotOptimize(FindInText(f.text, key));
}
BENCHMARK(BM_SearchFindInText)->Arg(1)->Arg(0)->ArgName("found");

// Taking a record line apart and laying out its section.
void BM_RecordAndSection(benchmark::State& state) {
  const std::string line = "C~W9ABC Q~Q1BBS.MN.USA.NA O~960115 E~990115 N~Pat Z~55401 L~Minneapolis, MN\r ";
  for (auto _ : state) {
    WpRecord record;
    TakeRecordApart(line, record);
    std::string report;
    WpOnlySection(record, record.Call, report);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_RecordAndSection);

// A whole lookup against the in-memory file system: everything but the I/O.
void BM_WpLookupInMemory(benchmark::State& state) {
  const Fixture& f = Data();
  TestPlatform t;
  t.memory_files.SetFile("WP\\5L.WP", f.text);
  Run run(t.platform);
  run.Settings.WpPath = "WP\\";
  run.Settings.WpFileMode = "-";
  run.Settings.ForwardTo = "WP@N9ZZZ";
  run.Settings.ForwardLineTail = "?";
  RequestContext request(run.Constants);
  for (auto _ : state) {
    std::string call = f.Middle(), report;
    WpLookup(run, request, call, std::string(), report);
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_WpLookupInMemory);

void BM_ScanSubject(benchmark::State& state) {
  RequestMessage r;
  for (auto _ : state) {
    r.Subject = "WP PLEASE W1ABC K2XYZ N0CALL";
    ScanSubject(r);
    benchmark::DoNotOptimize(r.SubjectDigitCount);
  }
}
BENCHMARK(BM_ScanSubject);

// Opening and reading a small text file on the real file system, as the
// rotation and trailer steps do twice per reply.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kveldor-micro-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_RealOpenTextAndRead(benchmark::State& state) {
  TempDir dir;
  std::ofstream(dir.path() + "/KVELDOR.TRL", std::ios::binary) << "73 de the sysop\r\n";
  RealFileSystem files(dir.path());
  for (auto _ : state) {
    auto in = files.OpenText(state.range(0) ? "KVELDOR.TRL" : "kveldor.trl");
    while (!in->AtEnd()) benchmark::DoNotOptimize(in->ReadLine());
  }
}
BENCHMARK(BM_RealOpenTextAndRead)->Arg(1)->Arg(0)->ArgName("as_written");

void BM_RealWhitePagesRead(benchmark::State& state) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/WP");
  std::ofstream(dir.path() + "/WP/5L.WP", std::ios::binary) << Data().text;
  RealFileSystem files(dir.path());
  for (auto _ : state) {
    auto file = files.OpenRaw("WP\\5L.WP", true);
    benchmark::DoNotOptimize(file->Read(static_cast<size_t>(file->Length())));
  }
}
BENCHMARK(BM_RealWhitePagesRead);

}  // namespace
}  // namespace kveldor

BENCHMARK_MAIN();
