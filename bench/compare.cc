// kveldor-bench-compare: runs the server and the floor side by side on fresh
// copies of one workload and prints their wall times, the ratio of the
// medians, and the server's peak resident memory.
//
//   kveldor-bench-compare --server BIN --floor BIN --bbs DIR --requests FILE
//                         --work DIR [--runs N] [--label TEXT]
//
// Each run gets a fresh copy of DIR (the BBS directory) with FILE as its
// TOLMA.IN, made before the clock starts. Server and floor take turns, the one
// that goes first alternating from round to round. Times are wall-clock, from
// the fork to the end of the child; memory is the child's ru_maxrss from wait4.
// A run that exits non-zero or leaves TOLMA.IN behind ends the benchmark.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Sample {
  double seconds = 0;
  long max_rss_kib = 0;
};

void Prepare(const fs::path& bbs, const fs::path& requests, const fs::path& dir) {
  fs::remove_all(dir);
  fs::copy(bbs, dir, fs::copy_options::recursive);
  fs::copy_file(requests, dir / "TOLMA.IN");
}

Sample RunIn(const std::string& program, const fs::path& dir) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    std::exit(2);
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed in %s (status %d)\n", program.c_str(), dir.c_str(), status);
    std::exit(1);
  }
  if (fs::exists(dir / "TOLMA.IN")) {
    std::fprintf(stderr, "%s left %s/TOLMA.IN behind\n", program.c_str(), dir.c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long MaxOf(const std::vector<long>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  std::string server, floor, label;
  fs::path bbs, requests, work;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--server") server = fs::absolute(value).string();
    else if (option == "--floor") floor = fs::absolute(value).string();
    else if (option == "--bbs") bbs = fs::absolute(value);
    else if (option == "--requests") requests = fs::absolute(value);
    else if (option == "--work") work = fs::absolute(value);
    else if (option == "--runs") runs = std::max(1, std::stoi(value));
    else if (option == "--label") label = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (server.empty() || floor.empty() || bbs.empty() || requests.empty() || work.empty()) {
    std::fprintf(stderr,
                 "usage: kveldor-bench-compare --server BIN --floor BIN --bbs DIR --requests FILE --work DIR "
                 "[--runs N] [--label TEXT]\n");
    return 2;
  }
  fs::create_directories(work);

  std::vector<double> server_times, floor_times;
  std::vector<long> server_rss;
  uintmax_t server_out = 0, floor_out = 0;
  for (int round = 0; round < runs; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool server_turn = (round + turn) % 2 == 0;
      const fs::path dir = work / (server_turn ? "server" : "floor");
      Prepare(bbs, requests, dir);
      const Sample s = RunIn(server_turn ? server : floor, dir);
      if (server_turn) {
        server_times.push_back(s.seconds);
        server_rss.push_back(s.max_rss_kib);
        server_out = fs::file_size(dir / "TOLMA.OUT");
      } else {
        floor_times.push_back(s.seconds);
        floor_out = fs::file_size(dir / "TOLMA.OUT");
      }
    }
  }
  fs::remove_all(work);

  const double ms = Median(server_times), mf = Median(floor_times);
  std::printf("%-16s runs %d  server median %8.3f s  floor median %8.3f s  ratio server/floor %.2f\n",
              label.c_str(), runs, ms, mf, ms / mf);
  std::printf("%-16s server peak RSS %ld KiB  (import file: server %ju bytes, floor %ju bytes)\n", label.c_str(),
              MaxOf(server_rss), server_out, floor_out);
  std::printf("%-16s server runs:", label.c_str());
  for (double t : server_times) std::printf(" %.3f", t);
  std::printf("\n%-16s floor runs: ", label.c_str());
  for (double t : floor_times) std::printf(" %.3f", t);
  std::printf("\n");
  return 0;
}
