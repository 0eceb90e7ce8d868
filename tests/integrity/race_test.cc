// Race on the real binary: runs of kveldor started over and over from several
// threads, overlapping, while a simulated BBS writes a new request file (by
// write-then-rename) whenever there is none. Every request has a sender of its
// own, so each can be traced to its reply, its forward message and its log
// entry. After the time is up a last run answers what is left. Then:
//   - every request has exactly one reply, and a forward message when its call
//     is not on file: none lost, none answered twice;
//   - every message of the import file is whole, none torn or interleaved;
//   - every request has exactly one log entry;
//   - ERROR.LOG is empty and every run ended with status 0 or 4 (another run
//     at work): no run reported a failure.
// The same again with two request names (/XA and /XB) on one working
// directory, sharing its log.
//
//   race_test <kveldor binary> <example BBS directory> [seconds per scenario]
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "tests/integrity/harness.h"

namespace {

using namespace kveldor::harness;

constexpr int kRunners = 3;
constexpr int kRequestsPerFile = 3;

// A sender call made of letters only, so that no word of it counts as a call.
std::string SenderFor(int n) {
  std::string call = "RQ";
  for (int i = 0; i < 5; ++i, n /= 26) call += static_cast<char>('A' + n % 26);
  return call;
}

// Even requests ask for a call on file, odd ones for one that is forwarded.
bool Forwarded(int n) { return n % 2 == 1; }

std::string Request(int n) {
  return "SP WPSRV < " + SenderFor(n) + " $" + std::to_string(n) + "_Q1BBS\r\n" + (Forwarded(n) ? "K7NOT" : "W1AW") +
         "\r\n\r\nrequest " + std::to_string(n) + "\r\n/EX\r\n";
}

struct Name {
  std::string request, reply, switch_arg;  // switch_arg empty: the default name
};

struct Tally {
  int written = 0, lost = 0, twice = 0, forward_wrong = 0, wrong_reply = 0, broken = 0;
  int log_missing = 0, log_twice = 0;
  size_t error_log = 0;
  std::map<int, int> statuses;
  std::vector<std::string> problems;
  bool Passed() const {
    // A run ends in order (0) or finds another run at work (4), nothing else.
    for (const auto& [status, count] : statuses)
      if (status != 0 && status != 4) return false;
    return lost == 0 && twice == 0 && forward_wrong == 0 && wrong_reply == 0 && broken == 0 && log_missing == 0 &&
           log_twice == 0 && error_log == 0;
  }
};

Tally RunScenario(const std::string& label, const fs::path& binary, const fs::path& example,
                  const std::vector<Name>& names, double seconds) {
  ScratchDir dir("race");
  CopyExample(example, dir.path());
  std::atomic<bool> stop{false};
  std::mutex lock;
  Tally tally;
  std::map<std::string, std::vector<int>> written;  // request name -> request numbers

  std::thread bbs([&] {
    int next = 0;
    while (!stop) {
      for (const Name& name : names) {
        if (fs::exists(dir.path() / name.request)) continue;
        std::string bytes;
        for (int i = 0; i < kRequestsPerFile; ++i) {
          bytes += Request(next);
          written[name.request].push_back(next++);
        }
        WriteFile(dir.path() / (name.request + ".NEW"), bytes);
        fs::rename(dir.path() / (name.request + ".NEW"), dir.path() / name.request);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<std::thread> runners;
  for (int r = 0; r < kRunners * static_cast<int>(names.size()); ++r) {
    runners.emplace_back([&, r] {
      const Name& name = names[r % names.size()];
      std::vector<std::string> argv = {binary.string()};
      if (!name.switch_arg.empty()) argv.push_back(name.switch_arg);
      while (!stop) {
        int status = Spawn(argv, dir.path());
        std::lock_guard<std::mutex> hold(lock);
        ++tally.statuses[status];
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  bbs.join();
  for (std::thread& t : runners) t.join();
  // The last runs answer what the BBS left.
  for (const Name& name : names) {
    std::vector<std::string> argv = {binary.string()};
    if (!name.switch_arg.empty()) argv.push_back(name.switch_arg);
    for (int i = 0; i < 3 && fs::exists(dir.path() / name.request); ++i) ++tally.statuses[Spawn(argv, dir.path())];
  }

  // Log entries per sender, over the one log all names share.
  std::map<std::string, int> logged;
  const std::string log = ReadFile(dir.path() / "KVELDOR.LOG");
  for (size_t at = log.find("Refer to message SP WPSRV < "); at != std::string::npos;
       at = log.find("Refer to message SP WPSRV < ", at + 1)) {
    size_t from = at + 28;
    ++logged[log.substr(from, log.find(' ', from) - from)];
  }
  for (const Name& name : names) {
    ImportFile import = ReadImportFile(ReadFile(dir.path() / name.reply));
    tally.broken += import.broken;
    for (const std::string& p : import.problems) tally.problems.push_back(name.reply + ": " + p);
    std::map<std::string, int> replies, forwards;
    for (const Message& m : import.messages) {
      const std::string& head = m.lines.front();
      if (Sender(head) == "WPSRV") {
        const std::string to = Addressee(head);
        ++replies[to];
        bool greets = false;
        for (const std::string& line : m.lines) greets = greets || line.rfind("Hello " + to + ",", 0) == 0;
        if (!greets) ++tally.wrong_reply;
      } else {
        ++forwards[Sender(head)];
      }
    }
    for (int n : written[name.request]) {
      const std::string sender = SenderFor(n);
      ++tally.written;
      int got = replies[sender];
      if (got == 0) ++tally.lost;
      if (got > 1) ++tally.twice;
      if (got == 1 && forwards[sender] != (Forwarded(n) ? 1 : 0)) ++tally.forward_wrong;
      if (logged[sender] == 0) ++tally.log_missing;
      if (logged[sender] > 1) ++tally.log_twice;
    }
  }
  std::string errors = ReadFile(dir.path() / "ERROR.LOG");
  tally.error_log = errors.size();

  std::cout << label << ": " << tally.written << " requests written; " << tally.lost << " never answered, "
            << tally.twice << " answered more than once, " << tally.forward_wrong << " with a wrong forward count, "
            << tally.wrong_reply << " replies greeting another sender, " << tally.broken
            << " torn or interleaved messages in the import files, " << tally.log_missing << " without a log entry, "
            << tally.log_twice << " logged more than once; ERROR.LOG " << tally.error_log << " bytes\n  exit statuses:";
  for (const auto& [status, count] : tally.statuses) std::cout << " " << status << " x" << count;
  std::cout << "\n";
  for (const std::string& p : tally.problems) std::cout << "  " << p << "\n";
  if (!errors.empty())
    std::cout << "  ERROR.LOG begins: " << errors.substr(0, std::min<size_t>(errors.size(), 200)) << "\n";
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: race_test <kveldor binary> <example BBS directory> [seconds per scenario]\n";
    return 2;
  }
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5;
  const fs::path binary = fs::absolute(argv[1]), example = fs::absolute(argv[2]);
  bool passed = RunScenario("one request name", binary, example, {{"TOLMA.IN", "TOLMA.OUT", ""}}, seconds).Passed();
  passed &=
      RunScenario("two request names", binary, example, {{"A.IN", "A.OUT", "/XA"}, {"B.IN", "B.OUT", "/XB"}}, seconds)
          .Passed();
  std::cout << (passed ? "PASSED\n" : "FAILED\n");
  return passed ? 0 : 1;
}
