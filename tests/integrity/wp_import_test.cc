// White-pages imports beside running lookups, on the real binaries: the BBS
// keeps asking for calls whose white-pages files do not exist yet while
// kveldor-wp imports those calls, one new file at a time, written under a new
// name and renamed into place. At the end every imported call must be in its
// file: no file kveldor-wp wrote may be lost to a lookup that ran meanwhile.
//
//   wp_import_test <kveldor> <kveldor-wp> <example BBS directory> [seconds]
#include <atomic>
#include <chrono>
#include <iostream>
#include <set>
#include <thread>

#include "tests/integrity/harness.h"
#include "whitepages/wp_file_name.h"

namespace {

using namespace kveldor::harness;

constexpr int kCallsAhead = 4;

// Amateur calls, one for each white-pages file the server would read for
// them, so that every import makes a new file: K9y for group 0 and W9xy for
// the groups of the letters x (calls end in a letter, so only files of a
// letter hold one).
std::vector<std::string> CallsOfDistinctFiles() {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> candidates;
  for (char y : letters) candidates.push_back(std::string("K9") + y);
  for (char x : letters)
    for (char y : letters) candidates.push_back(std::string("W9") + x + y);
  std::vector<std::string> calls;
  std::set<std::string> files;
  for (const std::string& call : candidates) {
    std::string name;
    if (kveldor::WpFileName(call, "WP\\", "-", name) && files.insert(name).second) calls.push_back(call);
  }
  return calls;
}

std::string FileOf(const std::string& call) {
  std::string name;
  kveldor::WpFileName(call, "WP\\", "-", name);
  return name.substr(3);  // without the folder
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: wp_import_test <kveldor> <kveldor-wp> <example BBS directory> [seconds]\n";
    return 2;
  }
  const fs::path server = fs::absolute(argv[1]), tool = fs::absolute(argv[2]);
  const double seconds = argc > 4 ? std::atof(argv[4]) : 10;
  ScratchDir dir("wpimport");
  CopyExample(fs::absolute(argv[3]), dir.path());
  for (const auto& entry : fs::directory_iterator(dir.path() / "WP")) fs::remove(entry.path());
  const std::vector<std::string> calls = CallsOfDistinctFiles();

  std::atomic<size_t> importing{0};
  std::atomic<bool> stop{false};
  std::atomic<int> runs{0}, failed_runs{0};
  std::thread bbs([&] {
    int n = 0;
    while (!stop) {
      if (!fs::exists(dir.path() / "TOLMA.IN")) {
        std::string subject;
        for (size_t i = importing; i < std::min(calls.size(), importing + kCallsAhead); ++i) subject += calls[i] + " ";
        if (subject.empty()) subject = "W1AW";
        WriteFile(dir.path() / "TOLMA.NEW",
                  "SP WPSRV < KB9XYZ $" + std::to_string(++n) + "_Q1BBS\r\n" + subject + "\r\n\r\n/EX\r\n");
        fs::rename(dir.path() / "TOLMA.NEW", dir.path() / "TOLMA.IN");
      }
      ++runs;
      if (Spawn({server.string()}, dir.path()) != 0) ++failed_runs;
    }
  });

  int failed_imports = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::string> imported;
  while (importing < calls.size() && std::chrono::steady_clock::now() < end) {
    const std::string& call = calls[importing];
    WriteFile(dir.path() / "UPDATE.TXT", "SB WP@WW < Q3BBS $WPU" + std::to_string(importing) +
                                             "\r\nWP Update\r\nOn 261222 " + call +
                                             "/U @ Q1BBS.MN.USA.NA zip 55555 Nina Testville\r\n/EX\r\n");
    if (Spawn({tool.string(), "-C", dir.path().string(), "import-updates", (dir.path() / "UPDATE.TXT").string()},
              dir.path()) != 0)
      ++failed_imports;
    else imported.push_back(call);
    ++importing;
  }
  stop = true;
  bbs.join();

  int lost = 0;
  std::vector<std::string> examples;
  for (const std::string& call : imported) {
    if (ReadFile(dir.path() / "WP" / FileOf(call)).find("C~" + call + " ") != std::string::npos) continue;
    ++lost;
    if (examples.size() < 5) examples.push_back(call + " (" + FileOf(call) + ")");
  }
  std::cout << imported.size() << " calls imported into new files (" << failed_imports << " imports failed) beside "
            << runs << " server runs (" << failed_runs << " not ending in order); " << lost
            << " imported calls missing from their files afterwards\n";
  for (const std::string& e : examples) std::cout << "  lost: " << e << "\n";
  const bool passed = lost == 0 && failed_imports == 0 && failed_runs == 0 && !imported.empty();
  std::cout << (passed ? "PASSED\n" : "FAILED\n");
  return passed ? 0 : 1;
}
