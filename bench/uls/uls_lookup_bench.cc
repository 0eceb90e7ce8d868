// kveldor-uls-lookup DB LICENCES [LOOKUPS] [LIMIT_US]: times call lookups
// through the resident callbook driver on a callbook imported from the
// generated dump of LICENCES licences (kveldor-uls-dump). Each lookup is the
// server's own request (SamLookupCall: request 04h through the interrupt,
// the 600-byte reply filled by the driver); the calls asked for are active
// calls of the dump in a scattered order, after a warm-up. Also shown, for
// information: lookups of calls not in the callbook and whole reports
// (SamReport: record, county and old call). Exit status 0 when the mean
// lookup stays within LIMIT_US microseconds (20 by default), 3 when not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "callbook/sam_access.h"
#include "callbook/sam_report.h"
#include "platform/system_services.h"
#include "samdriver/resident_driver.h"
#include "state/run_state.h"
#include "testing/memory_file_system.h"
#include "testing/screen_console.h"
#include "testing/test_services.h"
#include "uls_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double mean_us, p50_us, p99_us, max_us;
};

template <typename Fn>
Figures Time(const std::vector<std::string>& calls, size_t count, Fn&& fn) {
  std::vector<double> us(count);
  for (size_t k = 0; k < count; ++k) {
    const std::string& call = calls[k % calls.size()];
    auto start = Clock::now();
    fn(call);
    us[k] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
  Figures f;
  double total = 0;
  for (double u : us) total += u;
  f.mean_us = total / static_cast<double>(count);
  std::sort(us.begin(), us.end());
  f.p50_us = us[count / 2];
  f.p99_us = us[count * 99 / 100];
  f.max_us = us.back();
  return f;
}

void Show(const char* what, size_t count, const Figures& f) {
  std::printf("%-34s %8zu  mean %6.2f us  median %6.2f us  p99 %6.2f us  max %8.1f us\n", what, count, f.mean_us,
              f.p50_us, f.p99_us, f.max_us);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: kveldor-uls-lookup DB LICENCES [LOOKUPS] [LIMIT_US]\n");
    return 1;
  }
  std::string db = argv[1];
  uint64_t licences = std::strtoull(argv[2], nullptr, 10);
  size_t lookups = argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 200000;
  double limit = argc >= 5 ? std::atof(argv[4]) : 20.0;
  if (licences == 0 || lookups == 0) return 1;

  // The active calls of the dump, in a scattered order.
  std::vector<std::string> present, absent;
  for (uint64_t i = 0; i < licences; ++i) {
    kveldor::bench::BenchLicence l = kveldor::bench::Licence(i, licences);
    if (l.status == 'A') present.push_back(l.call);
  }
  // Call numbers from the top of the space: no licence of the dump has them.
  for (uint64_t i = 0; i < 20000; ++i)
    absent.push_back(kveldor::bench::CallFor(kveldor::bench::CallNumber(kveldor::bench::kCallSpace - 1 - i)));
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  for (size_t k = present.size(); k > 1; --k) std::swap(present[k - 1], present[kveldor::bench::Mix(k) % k]);

  kveldor::MapEnvironment environment;
  environment.values["SAMAPI_DB"] = db;
  ResidentSamDriver driver(environment);
  kveldor::MemoryFileSystem files;
  kveldor::ScreenConsole screen;
  kveldor::SystemClock clock;
  kveldor::SystemMemory memory;
  kveldor::Platform platform{files, screen, clock, memory, environment, driver};
  kveldor::Run run(platform);
  kveldor::FillMonthTable(run.Constants);
  const kveldor::SamClient client = kveldor::CallbookClient(run);
  kveldor::RequestMessage message;
  message.SenderCall = message.GreetingName = present.front();
  kveldor::SamBeginRequest(client, message);
  kveldor::SamReadCapabilities(client);
  if (!run.Sam.SamAvailable) {
    std::fprintf(stderr, "kveldor-uls-lookup: %s: the driver does not answer from it\n", db.c_str());
    return 1;
  }

  kveldor::SamLookupReply reply;
  size_t found = 0;
  auto lookup = [&](const std::string& call) {
    kveldor::SamLookupCall(client, call, reply);
    found += reply[0] == 0;
  };
  size_t warm = std::min<size_t>(present.size(), 20000);
  Time(present, warm, lookup);
  found = 0;
  Figures hits = Time(present, lookups, lookup);
  if (found != lookups) {
    std::fprintf(stderr, "kveldor-uls-lookup: only %zu of %zu calls were found\n", found, lookups);
    return 1;
  }
  found = 0;
  Figures misses = Time(absent, std::min<size_t>(lookups, absent.size()), lookup);
  size_t reports = std::min<size_t>(lookups, 50000);
  Figures whole = Time(present, reports, [&](const std::string& given) {
    const kveldor::SamAnswer answer = kveldor::SamReport(client, given);
    found += !answer.Report.empty();
  });

  std::printf("callbook %s: %zu distinct active calls\n", db.c_str(), present.size());
  Show("lookup, call in the callbook", lookups, hits);
  Show("lookup, call not in the callbook", std::min<size_t>(lookups, absent.size()), misses);
  Show("whole report (record, county, old)", reports, whole);
  if (hits.mean_us > limit) {
    std::printf("FAIL: a lookup costs %.2f us on average, more than %.1f us\n", hits.mean_us, limit);
    return 3;
  }
  std::printf("ok: a lookup costs %.2f us on average (limit %.1f us)\n", hits.mean_us, limit);
  return 0;
}
