// Kill test of the FBB adapter on the real binaries: a run of kveldor-fbb on
// one FBB request file (a call on file and one that is forwarded) is killed
// with SIGKILL at the entry of each of its system calls in turn, the server
// it starts included (strace's fault injection, following children). Then a
// run by hand works off what waits and, where the request was neither queued
// nor answered, FBB's kept request file is run again. What must hold:
//   - the reply and the forward message are each in FBB's import file
//     exactly once, whole, as an undisturbed run writes them;
//   - the import file is whole messages, each after its "#" line;
//   - FBB's lock, FBB.IN, FBB.OUT, the queue and temporary files are gone.
//
//   fbb_kill_test <kveldor-fbb binary> <kveldor binary> <example BBS directory>
// Exits 77 (skipped) when strace is missing or cannot trace here, unless the
// environment sets KVELDOR_REQUIRE_TRACING: then that fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
using kveldor::test_files::WriteFile;

struct Setup {
  fs::path adapter, server, example, scratch;
  std::set<std::string> rotating;

  // A fresh FBB and working directory under dir; returns the adapter's
  // command for FBB's request file (empty request: a run by hand).
  void Fresh(const fs::path& dir) const {
    fs::remove_all(dir);
    fs::create_directories(dir / "fbb");
    fs::create_directories(dir / "sdir");
    fs::copy(example, dir / "work", fs::copy_options::recursive);
    fs::remove(dir / "work" / "TOLMA.IN");
    WriteFile(dir / "fbb" / "fbb.conf",
              "callsign = Q1BBS.MN.USA.NA\nimport = " + (dir / "fbb" / "mail.in").string() + "\n");
    WriteFile(dir / "sdir" / "kveldor-fbb.conf",
              "dir = " + (dir / "work").string() + "\nkveldor = " + server.string() + "\n");
    fs::create_symlink(adapter, dir / "sdir" / "kveldor-fbb");
    WriteFile(dir / "fbb" / "l_serv01.in", "SP WPSRV < N0CALL\nW1AW K7NOT\r\n\r\n/EX\n");
  }
  std::vector<std::string> Command(const fs::path& dir, bool with_request) const {
    std::vector<std::string> argv{(dir / "sdir" / "kveldor-fbb").string()};
    if (with_request) argv.push_back((dir / "fbb" / "l_serv01.in").string());
    return argv;
  }
  // The import file's messages without their "#" lines, BIDs and rotating lines.
  std::vector<std::string> Messages(const fs::path& dir, std::vector<std::string>& problems) const {
    auto check = kveldor::test_support::CheckFbbImportFile(ReadFile(dir / "fbb" / "mail.in"), rotating);
    problems.insert(problems.end(), check.problems.begin(), check.problems.end());
    return check.messages;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: fbb_kill_test <kveldor-fbb binary> <kveldor binary> <example BBS directory>\n";
    return 2;
  }
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  unsetenv("KVELDOR_DIR");
  unsetenv("SAMAPI_DB");
  Setup s;
  s.adapter = fs::absolute(argv[1]);
  s.server = fs::absolute(argv[2]);
  s.example = fs::absolute(argv[3]);
  char pattern[] = "/tmp/kveldor-fbb-kill-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  s.scratch = pattern;
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{s.scratch};

  if (const int status = kveldor::syscall_kill::TracingUnavailable(s.scratch)) return status;
  {
    std::vector<std::string> lines = kveldor::SplitTextLines(ReadFile(s.example / "ROTATE.TRL"));
    for (size_t i = 1; i < lines.size(); ++i) s.rotating.insert(lines[i]);
  }

  // What an undisturbed run hands to FBB, and which system calls it makes.
  const fs::path base = s.scratch / "baseline";
  s.Fresh(base);
  setenv("FBBCONF", (base / "fbb" / "fbb.conf").c_str(), 1);
  if (!ExitedWith(Spawn(s.Command(base, true), base), 0)) {
    std::cerr << "the undisturbed run failed\n";
    return 1;
  }
  std::vector<std::string> problems;
  std::multiset<std::string> expected;
  for (const std::string& m : s.Messages(base, problems)) expected.insert(m);
  if (!problems.empty() || expected.size() != 2) {
    std::cerr << "the undisturbed run did not hand over a reply and a forward message\n";
    return 1;
  }
  s.Fresh(base);
  const std::map<std::string, int> calls =
      kveldor::syscall_kill::SystemCalls(s.Command(base, true), base, s.scratch / "trace.txt");

  int points = 0, failures = 0, kept_by_fbb = 0;
  const fs::path dir = s.scratch / "kill";
  for (const auto& [syscall, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      s.Fresh(dir);
      setenv("FBBCONF", (dir / "fbb" / "fbb.conf").c_str(), 1);
      if (!KilledBySigkill(Spawn(KillAt(syscall, n, s.Command(dir, true)), dir))) continue;
      ++points;
      std::vector<std::string> found;
      // By hand: what waits is worked off. A request neither queued nor
      // answered is still in FBB's file, which FBB keeps: run it again.
      if (!ExitedWith(Spawn(s.Command(dir, false), dir), 0)) found.push_back("the run by hand did not end with 0");
      std::vector<std::string> messages = s.Messages(dir, found);
      if (messages.empty() && fs::exists(dir / "fbb" / "l_serv01.in")) {
        ++kept_by_fbb;
        if (!ExitedWith(Spawn(s.Command(dir, true), dir), 0)) found.push_back("the kept request was not answered");
        messages = s.Messages(dir, found);
      }
      if (std::multiset<std::string>(messages.begin(), messages.end()) != expected)
        found.push_back("the import file does not hold the reply and the forward message once each");
      for (const char* left : {"work/FBB.IN", "work/FBB.OUT", "fbb/mail.lck"})
        if (fs::exists(dir / left)) found.push_back(std::string(left) + " is left");
      for (const fs::path& sub : {dir / "work", dir / "work" / "FBBQUEUE", dir / "fbb"})
        for (const auto& entry : fs::directory_iterator(sub)) {
          const std::string name = entry.path().filename().string();
          if (name[0] == '.' || (sub.filename() == "FBBQUEUE")) found.push_back(name + " is left in " + sub.string());
        }
      if (!found.empty()) {
        ++failures;
        std::cerr << "FAIL after a kill at " << syscall << " #" << n << ":\n";
        for (const std::string& p : found) std::cerr << "  " << p << "\n";
        if (failures == 1)
          std::cerr << "----- mail.in -----\n" << ReadFile(dir / "fbb" / "mail.in") << "-------------------\n";
      }
    }
  }
  std::cout << points << " kill points checked, " << kept_by_fbb << " left the request with FBB, " << failures
            << " failed\n";
  if (points == 0) {
    std::cerr << "no kill point was reached\n";
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
