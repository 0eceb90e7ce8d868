// A white-pages file changed through a shared mapping during a run, on the
// real binary: the record's name is written through the mapping once (the
// first write to the page moves the file's change time), the run starts on
// many requests for that call and is stopped after its first replies, the name
// is written through the mapping again (the page is dirty already, so the
// change time stays as it was), and the run goes on. Every reply composed
// after the second write must carry the new name, as a fresh open reads it.
//
//   mapped_wp_test <kveldor binary> <example BBS directory>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "tests/integrity/harness.h"

namespace {

using namespace kveldor::harness;

constexpr int kRequests = 30000;
// The stop comes once the import file holds this many bytes (a few replies).
constexpr off_t kStopAt = 4096;

off_t SizeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: mapped_wp_test <kveldor binary> <example BBS directory>\n";
    return 2;
  }
  const fs::path server = fs::absolute(argv[1]);
  ScratchDir dir("mapped");
  CopyExample(fs::absolute(argv[2]), dir.path());
  const fs::path wp_file = dir.path() / "WP" / "1W.WP";
  const std::string record = "C~W1AW Q~Q1NET.CT.USA.NA O~940125 N~Hank Z~06111 L~Newington, CT\n";
  WriteFile(wp_file, record);
  std::string requests;
  for (int n = 1; n <= kRequests; ++n)
    requests += "SP WPSRV < KB9XYZ $" + std::to_string(n) + "_Q1BBS\r\nW1AW\r\n/EX\r\n";
  WriteFile(dir.path() / "TOLMA.IN", requests);

  const int fd = open(wp_file.c_str(), O_RDWR | O_CLOEXEC);
  void* mapped = fd < 0 ? MAP_FAILED : mmap(nullptr, record.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  char* name = static_cast<char*>(mapped) + record.find("N~") + 2;
  std::memcpy(name, "Mary", 4);
  // Long enough for the run to take the bytes as settled.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const fs::path import_file = dir.path() / "TOLMA.OUT";
  const pid_t run = Start({server.string()}, dir.path());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (SizeOf(import_file) < kStopAt && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  kill(run, SIGSTOP);
  int stopped = 0;
  waitpid(run, &stopped, WUNTRACED);
  if (!WIFSTOPPED(stopped)) {
    std::cout << "the run ended before it could be stopped\nFAILED\n";
    return 1;
  }
  const off_t answered_before = SizeOf(import_file);
  struct stat before, after;
  fstat(fd, &before);
  std::memcpy(name, "Lisa", 4);
  fstat(fd, &after);
  const bool ctime_moved =
      before.st_ctim.tv_sec != after.st_ctim.tv_sec || before.st_ctim.tv_nsec != after.st_ctim.tv_nsec;
  kill(run, SIGCONT);
  const int status = Finish(run);

  // The first reply after the stop may have been looked up before it.
  const ImportFile replies = ReadImportFile(ReadFile(import_file).substr(static_cast<size_t>(answered_before)));
  int later = 0, stale = 0, fresh = 0;
  for (size_t i = 1; i < replies.messages.size(); ++i) {
    ++later;
    for (const std::string& line : replies.messages[i].lines) {
      if (line == "Name     = Mary") ++stale;
      if (line == "Name     = Lisa") ++fresh;
    }
  }
  std::cout << "change time " << (ctime_moved ? "moved" : "unchanged") << " by the second write; exit status " << status
            << "; " << later << " replies composed after it: " << fresh << " with the new name, " << stale
            << " with the old one\n";
  const bool passed = status == 0 && replies.broken == 0 && later > 0 && fresh == later && stale == 0;
  std::cout << (passed ? "PASSED\n" : "FAILED\n");
  return passed ? 0 : 1;
}
