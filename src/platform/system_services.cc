/*
 * Answers questions about time, free memory and environment from the C library and /proc, asking
 * afresh at each call and keeping nothing between calls.
 */
#include "platform/system_services.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

namespace kveldor {
namespace {

std::string Format(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

int64_t ReadKiloBytes(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The key has to start the line and carry its colon: "MemAvailable: 2048 kB" leaves " 2048
    // kB", which gives 2048 * 1024 = 2097152.
    if (line.compare(0, key.size(), key) == 0) {
      std::istringstream fields(line.substr(key.size()));
      int64_t kb = 0;
      fields >> kb;
      return kb * 1024;
    }
  }
  // Negative, so callers can tell a missing file or key from a real 0.
  return -1;
}

}  // namespace

std::string SystemClock::Date() { return Format("%m-%d-%Y"); }
std::string SystemClock::Time() { return Format("%H:%M:%S"); }

int64_t SystemMemory::FreeBytes() {
  int64_t available = ReadKiloBytes("/proc/meminfo", "MemAvailable:");
  if (available < 0) available = std::numeric_limits<int32_t>::max();
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    int64_t used = ReadKiloBytes("/proc/self/status", "VmSize:");
    // An unreadable VmSize counts as nothing used, which leaves the whole limit as headroom.
    int64_t headroom = static_cast<int64_t>(limit.rlim_cur) - (used < 0 ? 0 : used);
    if (headroom < 0) headroom = 0;
    if (headroom < available) available = headroom;
  }
  return available;
}

std::optional<std::string> ProcessEnvironment::Get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable set to nothing still yields a string; only an unset one yields nullopt.
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace kveldor
