// White-pages files rewritten in place beside back-to-back server runs, on the
// real binary: a writer copies the files' contents over them again and again
// the way cp, a shell ">" or an editor saving in place does (truncate, then
// write), while the BBS runs the server on one request for their calls after
// another, as FBB starts it. A run that meets a file between the truncation
// and the write finds it too short for a record; the writer's bytes must still
// be under the file's name afterwards.
//
// Counted: rewrites whose file lost its name under the writer (its descriptor
// shows no link left: every byte written went into a deleted file), and
// lookups that met a file short or half written (a "No Wpage data" section for
// a call the file holds), which shows that the runs did meet the writer.
//
//   in_place_wp_test <kveldor binary> <example BBS directory> [seconds]
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "tests/integrity/harness.h"

namespace {

using namespace kveldor::harness;

struct Rewritten {
  const char* file;  // in WP/
  const char* call;  // a call it holds
};
constexpr Rewritten kFiles[] = {{"1W.WP", "W1AW"}, {"2D.WP", "W5FED"}, {"5A.WP", "K4WLA"}, {"7S.WP", "KZ1DSS"}};

// Occurrences of what in text.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: in_place_wp_test <kveldor binary> <example BBS directory> [seconds]\n";
    return 2;
  }
  const fs::path server = fs::absolute(argv[1]);
  const double seconds = argc > 3 ? std::atof(argv[3]) : 3;
  ScratchDir dir("inplace");
  CopyExample(fs::absolute(argv[2]), dir.path());
  const fs::path wp = dir.path() / "WP";
  std::vector<std::string> contents;
  std::string subject;
  for (const Rewritten& r : kFiles) {
    contents.push_back(ReadFile(wp / r.file));
    subject += std::string(r.call) + " ";
  }

  std::atomic<bool> stop{false};
  std::atomic<int> runs{0}, failed_runs{0};
  std::thread bbs([&] {
    for (int n = 1; !stop; ++n) {
      WriteFile(dir.path() / "TOLMA.NEW",
                "SP WPSRV < KB9XYZ $" + std::to_string(n) + "_Q1BBS\r\n" + subject + "\r\n\r\n/EX\r\n");
      fs::rename(dir.path() / "TOLMA.NEW", dir.path() / "TOLMA.IN");
      ++runs;
      if (Spawn({server.string()}, dir.path()) != 0) ++failed_runs;
    }
  });

  // Each rewrite holds its descriptor until the file's next rewrite, when a
  // name gone from it shows the rewrite lost.
  int rewrites = 0, lost = 0;
  std::vector<int> last(std::size(kFiles), -1);
  const auto lost_name = [&](int fd) {
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 0;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    for (size_t i = 0; i < std::size(kFiles); ++i) {
      if (lost_name(last[i])) ++lost;
      if (last[i] >= 0) close(last[i]);
      const fs::path path = wp / kFiles[i].file;
      last[i] = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (last[i] < 0) {
        std::perror(path.c_str());
        return 1;
      }
      // A copy reads its source between the truncation and its write.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      if (write(last[i], contents[i].data(), contents[i].size()) != static_cast<ssize_t>(contents[i].size())) {
        std::perror(path.c_str());
        return 1;
      }
      ++rewrites;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  stop = true;
  bbs.join();

  int wrong = 0;
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    if (lost_name(last[i])) ++lost;
    close(last[i]);
    if (ReadFile(wp / kFiles[i].file) != contents[i]) {
      ++wrong;
      std::cout << "WP/" << kFiles[i].file << " does not hold its last copy at the end\n";
    }
  }
  const size_t met = Count(ReadFile(dir.path() / "TOLMA.OUT"), "No Wpage data on file for ");
  std::cout << rewrites << " rewrites in place beside " << runs << " server runs (" << failed_runs
            << " not ending in order); " << met << " lookups met a file being rewritten; " << lost
            << " rewrites lost with their deleted file\n";
  const bool passed = lost == 0 && wrong == 0 && failed_runs == 0 && met > 0;
  std::cout << (passed ? "PASSED\n" : "FAILED\n");
  return passed ? 0 : 1;
}
