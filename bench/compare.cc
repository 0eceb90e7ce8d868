// kveldor-bench-compare: runs the server and the floor side by side on fresh
// copies of one workload and prints their wall times, the ratio of the
// medians, the server's system calls per message and its peak resident memory.
//
//   kveldor-bench-compare --server BIN --floor BIN --peak-rss BIN --bbs DIR
//                         --requests FILE --work DIR [--runs N] [--label TEXT]
//                         [--strace BIN --messages N]
//
// Each run gets a fresh copy of DIR (the BBS directory) with FILE as its
// TOLMA.IN; all copies are made before the first run starts. Server and floor take turns, the one
// that goes first alternating from round to round. Times are wall-clock, from
// the fork to the end of the child; both run under the peak-RSS wrapper
// (kveldor-peak-rss), whose figure for the server is its peak resident memory.
// With --strace, one more untimed run of each under strace -f -c counts their
// system calls, given per message of the N in FILE.
// A run that exits non-zero or leaves TOLMA.IN behind ends the benchmark.
// The last line sums it up for scripts:
//   RESULT <label> <server s> <floor s> <ratio> <server calls/message> <floor calls/message> <server peak KiB>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Runs argv in dir with standard input and output on /dev/null.
int RunChild(const std::vector<std::string>& argv, const fs::path& dir) {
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
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    std::perror("waitpid");
    std::exit(2);
  }
  return status;
}

void CheckRun(const std::string& program, const fs::path& dir, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed in %s (status %d)\n", program.c_str(), dir.c_str(), status);
    std::exit(1);
  }
  if (fs::exists(dir / "TOLMA.IN")) {
    std::fprintf(stderr, "%s left %s/TOLMA.IN behind\n", program.c_str(), dir.c_str());
    std::exit(1);
  }
}

Sample RunIn(const std::string& peak_rss, const std::string& program, const fs::path& dir) {
  const fs::path kb = dir.parent_path() / (dir.filename().string() + ".kb");
  const auto start = std::chrono::steady_clock::now();
  const int status = RunChild({peak_rss, kb.string(), program}, dir);
  const auto end = std::chrono::steady_clock::now();
  CheckRun(program, dir, status);
  long max_rss = 0;
  if (std::FILE* in = std::fopen(kb.c_str(), "r")) {
    if (std::fscanf(in, "%ld", &max_rss) != 1) max_rss = 0;
    std::fclose(in);
  }
  return {std::chrono::duration<double>(end - start).count(), max_rss};
}

// The system calls of one run under strace -f -c: the figure in its total line.
long CountCalls(const std::string& strace, const std::string& program, const fs::path& dir) {
  const fs::path report = dir.parent_path() / (dir.filename().string() + ".strace");
  const int status = RunChild({strace, "-f", "-c", "-o", report.string(), program}, dir);
  CheckRun(program, dir, status);
  std::FILE* in = std::fopen(report.c_str(), "r");
  if (!in) return -1;
  long calls = -1;
  char line[512];
  while (std::fgets(line, sizeof line, in)) {
    // "100.00    0.403666           7     56607        16 total"
    const std::string text = line;
    if (text.find(" total") == std::string::npos) continue;
    double percent = 0, seconds = 0;
    long per_call = 0, count = 0;
    if (std::sscanf(line, "%lf %lf %ld %ld", &percent, &seconds, &per_call, &count) == 4) calls = count;
    else if (std::sscanf(line, "%lf %lf %ld", &percent, &seconds, &count) == 3) calls = count;
  }
  std::fclose(in);
  return calls;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long MaxOf(const std::vector<long>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  std::string server, floor, label, peak_rss, strace;
  fs::path bbs, requests, work;
  int runs = 5;
  long messages = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--server") server = fs::absolute(value).string();
    else if (option == "--floor") floor = fs::absolute(value).string();
    else if (option == "--bbs") bbs = fs::absolute(value);
    else if (option == "--requests") requests = fs::absolute(value);
    else if (option == "--work") work = fs::absolute(value);
    else if (option == "--runs") runs = std::max(1, std::stoi(value));
    else if (option == "--label") label = value;
    else if (option == "--peak-rss") peak_rss = fs::absolute(value).string();
    else if (option == "--strace") strace = value;
    else if (option == "--messages") messages = std::stol(value);
    else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (server.empty() || floor.empty() || peak_rss.empty() || bbs.empty() || requests.empty() || work.empty() ||
      (!strace.empty() && messages <= 0)) {
    std::fprintf(stderr,
                 "usage: kveldor-bench-compare --server BIN --floor BIN --peak-rss BIN --bbs DIR --requests FILE "
                 "--work DIR [--runs N] [--label TEXT] [--strace BIN --messages N]\n");
    return 2;
  }
  fs::create_directories(work);

  std::vector<double> server_times, floor_times;
  std::vector<long> server_rss;
  uintmax_t server_out = 0, floor_out = 0;
  // Every copy is made before the first run, so that its files are not all
  // brand new when a run meets them: a BBS's white pages and trailer files
  // are seldom seconds old.
  const auto RunDir = [&](int round, bool server_turn) {
    return work / ((server_turn ? "server-" : "floor-") + std::to_string(round));
  };
  for (int round = 0; round < runs; ++round)
    for (bool server_turn : {true, false}) Prepare(bbs, requests, RunDir(round, server_turn));
  for (int round = 0; round < runs; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool server_turn = (round + turn) % 2 == 0;
      const fs::path dir = RunDir(round, server_turn);
      const Sample s = RunIn(peak_rss, server_turn ? server : floor, dir);
      if (server_turn) {
        server_times.push_back(s.seconds);
        server_rss.push_back(s.max_rss_kib);
        server_out = fs::file_size(dir / "TOLMA.OUT");
      } else {
        floor_times.push_back(s.seconds);
        floor_out = fs::file_size(dir / "TOLMA.OUT");
      }
      fs::remove_all(dir);
    }
  }
  double server_calls = -1, floor_calls = -1;
  if (!strace.empty()) {
    for (int turn = 0; turn < 2; ++turn) {
      const fs::path dir = work / (turn == 0 ? "server" : "floor");
      Prepare(bbs, requests, dir);
      const long calls = CountCalls(strace, turn == 0 ? server : floor, dir);
      (turn == 0 ? server_calls : floor_calls) = calls < 0 ? -1 : static_cast<double>(calls) / messages;
    }
  }
  fs::remove_all(work);

  const double ms = Median(server_times), mf = Median(floor_times);
  std::printf("%-16s runs %d  server median %8.3f s  floor median %8.3f s  ratio server/floor %.2f\n", label.c_str(),
              runs, ms, mf, ms / mf);
  std::printf("%-16s server peak RSS %ld KiB  (import file: server %ju bytes, floor %ju bytes)\n", label.c_str(),
              MaxOf(server_rss), server_out, floor_out);
  if (!strace.empty())
    std::printf("%-16s system calls per message: server %.2f, floor %.2f\n", label.c_str(), server_calls, floor_calls);
  std::printf("%-16s server runs:", label.c_str());
  for (double t : server_times) std::printf(" %.3f", t);
  std::printf("\n%-16s floor runs: ", label.c_str());
  for (double t : floor_times) std::printf(" %.3f", t);
  std::printf("\nRESULT %s %.3f %.3f %.3f %.2f %.2f %ld\n", label.c_str(), ms, mf, ms / mf, server_calls, floor_calls,
              MaxOf(server_rss));
  return 0;
}
