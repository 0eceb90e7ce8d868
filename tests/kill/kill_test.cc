// Kill test on the real binary: a run of kveldor on the example BBS directory
// is killed with SIGKILL at the entry of each of its system calls in turn
// (strace's fault injection), then run again to its end, and what it left is
// checked:
//   - the second run ends in order and the request file is gone;
//   - the import file holds only whole messages, each from a "SP " head line
//     to its "/EX" line, and no head line stands inside another message (so a
//     torn message cannot swallow the next one when the BBS imports the file);
//   - every message an undisturbed run writes is in the import file, whole
//     (a request answered twice is fine, one left without its reply is not);
//   - the log is its head and whole entries.
// Between a kill and the next run a simulated BBS imports the import file
// (takes its bytes and empties it, takes it away by rename, or leaves it):
// what it takes must be whole messages, as the run writes each message in
// one write. The replies it took count with the rest.
// A second series kills the run at one write, then the next run at another
// write, with an import after each, before the run to the end.
//
//   kill_test <kveldor binary> <example BBS directory>
// Exits 77 (skipped) when strace is missing or cannot trace here, unless the
// environment sets KVELDOR_REQUIRE_TRACING (as CI does): then that fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/import_file_check.h"
#include "tests/support/syscall_kill.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

using kveldor::syscall_kill::ExitedWith;
using kveldor::syscall_kill::KillAt;
using kveldor::syscall_kill::KilledBySigkill;
using kveldor::syscall_kill::Spawn;
using kveldor::test_files::ReadFile;

// Splits an import file into its messages, leaving out the rotating lines
// (which differ between runs once a killed run has advanced the counter).
// Adds what is wrong with the file to problems.
std::vector<std::string> Messages(const std::string& text, const std::set<std::string>& rotating,
                                  std::vector<std::string>& problems) {
  kveldor::test_support::ImportFileCheck check = kveldor::test_support::CheckImportFile(text, rotating);
  problems.insert(problems.end(), check.problems.begin(), check.problems.end());
  return check.messages;
}

// The log: its three head lines, then entries each ended by the separator.
void CheckLog(const std::string& text, std::vector<std::string>& problems) {
  if (text.empty()) return;
  const std::string separator = std::string(66, '-') + "\r\n";
  size_t head_end = 0;
  for (int i = 0; i < 3 && head_end != std::string::npos; ++i) {
    head_end = text.find("\r\n", head_end);
    if (head_end != std::string::npos) head_end += 2;
  }
  if (head_end == std::string::npos || text.compare(0, 3, "SP ") != 0) {
    problems.push_back("the log has no whole head");
    return;
  }
  if (head_end < text.size() && (text.size() < separator.size() ||
                                 text.compare(text.size() - separator.size(), separator.size(), separator) != 0))
    problems.push_back("the log ends inside an entry");
}

struct Checker {
  fs::path binary, example, scratch;
  std::set<std::string> rotating;
  std::multiset<std::string> expected;
  int points = 0, torn = 0, failures = 0, imports = 0;

  ~Checker() {
    std::error_code ignored;
    if (!scratch.empty()) fs::remove_all(scratch, ignored);
  }

  fs::path FreshCopy(const std::string& name) {
    fs::path dir = scratch / name;
    fs::remove_all(dir);
    fs::copy(example, dir, fs::copy_options::recursive);
    return dir;
  }

  // The BBS imports after a kill: how 0 leaves the file, 1 takes its bytes
  // and empties it, 2 takes it away by rename. What it took must be whole
  // messages; it is added to taken.
  void Import(const fs::path& dir, int how, std::string& taken, const std::string& what) {
    const fs::path file = dir / "TOLMA.OUT";
    if (how == 0 || !fs::exists(file)) return;
    std::string bytes;
    if (how == 1) {
      bytes = ReadFile(file);
      std::ofstream(file, std::ios::binary | std::ios::trunc);
    } else {
      const fs::path moved = dir / "IMPORTING.OUT";
      fs::rename(file, moved);
      bytes = ReadFile(moved);
      fs::remove(moved);
    }
    std::vector<std::string> problems;
    Messages(bytes, rotating, problems);
    if (!problems.empty()) {
      ++torn;
      std::cerr << "TORN import after " << what << ": " << problems.front() << "\n";
    }
    if (!bytes.empty()) ++imports;
    taken += bytes;
  }

  // Runs kveldor to its end in dir and checks what it left.
  void FinishAndCheck(const fs::path& dir, const std::string& what, const std::string& taken) {
    ++points;
    std::vector<std::string> problems;
    const int status = Spawn({binary.string()}, dir);
    if (!ExitedWith(status, 0))
      problems.push_back("the run after the kill ended with wait status " + std::to_string(status));
    if (fs::exists(dir / "TOLMA.IN")) problems.push_back("the request file is still there");
    if (fs::exists(dir / "ERROR.LOG")) problems.push_back("ERROR.LOG was written: " + ReadFile(dir / "ERROR.LOG"));
    const std::vector<std::string> messages = Messages(taken + ReadFile(dir / "TOLMA.OUT"), rotating, problems);
    const std::multiset<std::string> have(messages.begin(), messages.end());
    for (const std::string& message : std::set<std::string>(expected.begin(), expected.end()))
      if (have.count(message) < expected.count(message))
        problems.push_back("no whole reply for:\n" + message.substr(0, message.find('\n', message.find('\n') + 1)));
    CheckLog(ReadFile(dir / "KVELDOR.LOG"), problems);
    if (!problems.empty()) {
      ++failures;
      std::cerr << "FAIL after " << what << ":\n";
      for (const std::string& p : problems) std::cerr << "  " << p << "\n";
      if (failures == 1)
        std::cerr << "----- TOLMA.OUT -----\n" << ReadFile(dir / "TOLMA.OUT") << "---------------------\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kill_test <kveldor binary> <example BBS directory>\n";
    return 2;
  }
  // A sanitizer build of the binary cannot look for leaks while traced, and a
  // run killed by the test is no leak.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  Checker c;
  c.binary = fs::absolute(argv[1]);
  c.example = fs::absolute(argv[2]);
  char pattern[] = "/tmp/kveldor-kill-XXXXXX";
  if (!mkdtemp(pattern)) {
    perror("mkdtemp");
    return 1;
  }
  c.scratch = pattern;

  if (const int status = kveldor::syscall_kill::TracingUnavailable(c.scratch)) return status;

  // The rotating lines: every line of the rotation file after its counter.
  {
    std::vector<std::string> lines = kveldor::SplitTextLines(ReadFile(c.example / "ROTATE.TRL"));
    for (size_t i = 1; i < lines.size(); ++i) c.rotating.insert(lines[i]);
  }

  // What an undisturbed run writes, and which system calls it makes how often.
  {
    fs::path dir = c.FreshCopy("baseline");
    if (!ExitedWith(Spawn({c.binary.string()}, dir), 0)) {
      std::cerr << "the undisturbed run failed\n";
      return 1;
    }
    std::vector<std::string> problems;
    for (const std::string& m : Messages(ReadFile(dir / "TOLMA.OUT"), c.rotating, problems)) c.expected.insert(m);
    if (!problems.empty() || c.expected.empty()) {
      std::cerr << "the undisturbed run left no whole messages\n";
      return 1;
    }
  }
  std::map<std::string, int> calls;
  {
    fs::path dir = c.FreshCopy("traced");
    calls = kveldor::syscall_kill::SystemCalls({c.binary.string()}, dir, c.scratch / "trace.txt");
    if (calls["write"] == 0) {
      std::cerr << "the traced run made no write calls\n";
      return 1;
    }
  }

  // One kill at the entry of every system call of the run.
  for (const auto& [syscall, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      fs::path dir = c.FreshCopy("kill");
      const int status = Spawn(KillAt(syscall, n, {c.binary.string()}), dir);
      if (!KilledBySigkill(status)) continue;  // this run made fewer such calls
      const std::string what = syscall + " #" + std::to_string(n);
      std::string taken;
      c.Import(dir, n % 3, taken, what);
      c.FinishAndCheck(dir, what, taken);
    }
  }

  // Two kills in a row, each at a write, then the run to the end.
  const int writes = calls["write"];
  for (int first = 1; first <= writes; first += 3) {
    for (int second = 1; second <= writes; second += 7) {
      fs::path dir = c.FreshCopy("kill2");
      const std::string what = "write #" + std::to_string(first) + " then write #" + std::to_string(second);
      std::string taken;
      if (!KilledBySigkill(Spawn(KillAt("write", first, {c.binary.string()}), dir))) continue;
      c.Import(dir, first % 3, taken, what);
      if (!KilledBySigkill(Spawn(KillAt("write", second, {c.binary.string()}), dir))) continue;
      c.Import(dir, second % 3, taken, what);
      c.FinishAndCheck(dir, what, taken);
    }
  }

  std::cout << c.points << " kill points checked, " << c.imports << " imports of a killed run's messages, " << c.torn
            << " torn messages imported, " << c.failures << " failed\n";
  // The kills must have left messages for the BBS to import, or the series
  // did not test what it imports.
  if (c.imports == 0) {
    std::cerr << "no kill left a message to import: the kill points missed every write of a message\n";
    return 1;
  }
  return c.failures == 0 && c.torn == 0 ? 0 : 1;
}
