// Hostile input that is too big to commit, made at test time and run through
// the real binary: lines of a megabyte and of 64 MiB, a request file of
// 100,000 messages, path-trick calls in a sandbox, FIFOs and devices where
// files are expected, and two runs at once. Memory is shown to
// follow the longest line, not the size of the file, from the child's peak
// resident size. Beside them: the repair of a torn import file, the real text
// reader against its in-memory twin over bytes that end lines in every way,
// and the hexadecimal numbers that once overflowed the rotation counter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/real_file_system.h"
#include "run/kveldor.h"
#include "testing/memory_file_system.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/import_file_check.h"
#include "tests/support/test_files.h"
#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;

using test_files::ReadFile;
using test_files::WriteFile;

class Sandbox {
 public:
  Sandbox() {
    char pattern[] = "/tmp/kveldor-hostile-XXXXXX";
    root_ = mkdtemp(pattern);
    bbs_ = root_ / "bbs";
    fs::copy(KVELDOR_EXAMPLE_BBS, bbs_, fs::copy_options::recursive);
  }
  ~Sandbox() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }
  const fs::path& bbs() const { return bbs_; }

 private:
  fs::path root_, bbs_;
};

struct ChildRun {
  int status = -1;        // exit status, or -1 when it did not exit normally
  long peak_rss_kb = 0;   // the program's own peak resident size
  bool measured = false;  // false when the child could not be traced
};

long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Runs the real binary in dir and measures its peak resident size. The
// rusage of a forked child also counts the test's own memory, shared with the
// child until exec, so the peak is read from /proc as the child stops at its
// exit (ptrace) instead. An ASan build keeps freed memory in quarantine and
// cannot check for leaks while traced, so both are switched off. With a
// time limit, SIGALRM ends a run that takes longer (the alarm outlives exec).
ChildRun RunBinary(const fs::path& dir, unsigned time_limit_seconds = 0) {
  pid_t pid = fork();
  if (pid == 0) {
    if (time_limit_seconds > 0) alarm(time_limit_seconds);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);  // the exec then stops the child
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    setenv("ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0", 1);
    execl(KVELDOR_BINARY, KVELDOR_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  ChildRun run;
  for (int status = 0; waitpid(pid, &status, 0) == pid;) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    int deliver = 0;
    if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
      run.peak_rss_kb = PeakRssKb(pid);
      run.measured = run.peak_rss_kb > 0;
    } else if (WSTOPSIG(status) == SIGTRAP && !run.measured) {
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);  // stopped at its exec
    } else {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, deliver);
  }
  return run;
}

// Without ptrace (some containers forbid it) the peak memory is unknown: the
// memory checks are skipped, or fail when KVELDOR_REQUIRE_TRACING is set.
void SkipUntraceable() {
  if (std::getenv("KVELDOR_REQUIRE_TRACING")) FAIL() << "the child cannot be traced here";
  GTEST_SKIP() << "the child cannot be traced here, so its peak memory is unknown";
}

// An import file's replies and forward messages, and the first thing that
// keeps it from being whole messages.
struct ImportFile {
  size_t replies = 0, forwards = 0;
  std::string problem;
};
ImportFile ParseImport(const std::string& text) {
  ImportFile result;
  const test_support::ImportFileCheck check = test_support::CheckImportFile(text);
  if (!check.problems.empty()) result.problem = check.problems.front();
  for (const std::string& message : check.messages) {
    if (message.substr(0, message.find('\n')).find(" $ < ") != std::string::npos) ++result.forwards;
    else ++result.replies;
  }
  return result;
}

size_t LogEntries(const std::string& log) {
  const std::string separator = "\r\n" + std::string(66, '-') + "\r\n";
  size_t count = 0;
  for (size_t at = log.find(separator); at != std::string::npos; at = log.find(separator, at + 1)) ++count;
  return count;
}

// The messages of the example request file, each with its end line.
std::vector<std::string> ExampleMessages() {
  const std::string text = ReadFile(fs::path(KVELDOR_EXAMPLE_BBS) / "TOLMA.IN");
  std::vector<std::string> messages;
  size_t start = 0;
  for (size_t end = text.find("/EX\r\n"); end != std::string::npos; end = text.find("/EX\r\n", start)) {
    messages.push_back(text.substr(start, end + 5 - start));
    start = end + 5;
  }
  return messages;
}

std::string RepeatedExample(size_t count) {
  const std::vector<std::string> messages = ExampleMessages();
  std::string text;
  for (size_t i = 0; i < count; ++i) text += messages[i % messages.size()];
  return text;
}

// Messages whose every kind of line is `width` bytes long, with NUL bytes and
// bytes above 127 in the filler: a junk line before each message, a header
// with a long bulletin identifier, a long subject with one call at its end, a
// long routing line, a long body line with a call, a subject of one long
// number, and an unfinished long line at the end of the file.
std::string LongLineMessages(size_t width, size_t rounds) {
  std::string filler;
  for (size_t i = 0; filler.size() < width; ++i) filler += static_cast<char>("abc\x00\xe9\xff xyz"[i % 10]);
  const std::string digits(width, '7');
  std::string text;
  for (size_t r = 0; r < rounds; ++r) {
    text += filler + "\r\n";
    text += "SP WPSRV < N0CALL $" + filler + "\r\nW1AW\r\n/EX\r\n";
    text += "SP WPSRV < KB9XYZ $1\r\nWP " + filler + " K7NOT\r\n/EX\r\n";
    text += "SP WPSRV < N0CALL $2\r\nWP\r\nR:261221/2104Z 4411@Q1BBS.MN.USA.NA " + filler + "\r\nplease " + filler +
            " WA6ABC\r\n/EX\r\n";
    text += "SP WPSRV < N0CALL $3\r\n" + digits + "\r\n/EX\r\n";
  }
  return text + filler;
}

TEST(HostileInput, LinesOfAMegabyteAreAnsweredInBoundedMemory) {
  constexpr size_t kMegabyte = 1 << 20;
  struct Measured {
    ChildRun run;
    ImportFile import;
    size_t log_entries;
  };
  auto measure = [](size_t width, size_t rounds) {
    Sandbox box;
    WriteFile(box.bbs() / "TOLMA.IN", LongLineMessages(width, rounds));
    Measured m{RunBinary(box.bbs()), ParseImport(ReadFile(box.bbs() / "TOLMA.OUT")),
               LogEntries(ReadFile(box.bbs() / "KVELDOR.LOG"))};
    EXPECT_FALSE(fs::exists(box.bbs() / "TOLMA.IN"));
    return m;
  };
  const Measured short_lines = measure(1024, 4);
  const Measured long_lines = measure(kMegabyte, 4);
  const Measured more_long_lines = measure(kMegabyte, 16);

  for (const Measured* m : {&short_lines, &long_lines, &more_long_lines}) {
    EXPECT_EQ(m->run.status, 0);
    EXPECT_EQ(m->import.problem, "");
  }
  EXPECT_EQ(long_lines.import.replies, 16u);
  EXPECT_EQ(long_lines.log_entries, 16u);
  EXPECT_EQ(more_long_lines.import.replies, 64u);
  if (!short_lines.run.measured || !long_lines.run.measured || !more_long_lines.run.measured) return SkipUntraceable();
  std::cout << "peak RSS: 1 KB lines " << short_lines.run.peak_rss_kb << " KB, 1 MB lines "
            << long_lines.run.peak_rss_kb << " KB, four times as many 1 MB lines " << more_long_lines.run.peak_rss_kb
            << " KB\n";
  // A long line costs a few copies of itself, however many there are.
  EXPECT_LT(long_lines.run.peak_rss_kb - short_lines.run.peak_rss_kb, 32 * 1024);
  EXPECT_LT(more_long_lines.run.peak_rss_kb, long_lines.run.peak_rss_kb + 4 * 1024);
}

// A request line of 64 MiB: only its first 64 KiB are kept, so the run needs
// no more memory than for short lines.
TEST(HostileInput, ARequestLineIsCutAt64KiB) {
  Sandbox box;
  WriteFile(box.bbs() / "TOLMA.IN", "SP WPSRV < N0CALL $1\r\nW1AW\r\n/EX\r\n");
  const ChildRun short_lines = RunBinary(box.bbs());
  WriteFile(box.bbs() / "TOLMA.IN", "SP WPSRV < N0CALL $1\r\nW1AW " + std::string(64 << 20, 'x') +
                                        "\r\n/EX\r\nSP WPSRV < KB9XYZ $2\r\nW1AW\r\n/EX\r\n");
  const ChildRun long_line = RunBinary(box.bbs());
  EXPECT_EQ(long_line.status, 0);
  const ImportFile import = ParseImport(ReadFile(box.bbs() / "TOLMA.OUT"));
  EXPECT_EQ(import.problem, "");
  EXPECT_EQ(import.replies, 3u);  // the line's rest is skipped, the next message answered
  if (!short_lines.measured || !long_line.measured) return SkipUntraceable();
  std::cout << "peak RSS: short lines " << short_lines.peak_rss_kb << " KB, a 64 MiB line " << long_line.peak_rss_kb
            << " KB\n";
  EXPECT_LT(long_line.peak_rss_kb, short_lines.peak_rss_kb + 4 * 1024);
}

// A FIFO or a device where a file is expected is refused at once with the
// error a directory gets, never waited on or read: the run ends as for any
// file it cannot use.
TEST(HostileInput, SpecialFilesAreRefusedAtOnce) {
  struct Case {
    const char* name;
    const char* device;  // nullptr: a FIFO
    int status;
    bool reported;  // error 75 in ERROR.LOG, the request file kept
  };
  const Case cases[] = {
      {"TOLMA.OUT", nullptr, 1, true},        {"KVELDOR.LOG", nullptr, 1, true},
      {"KVELDOR.TRL", nullptr, 1, true},      {"KVELDOR.TRL", "/dev/zero", 1, true},
      {"KVELDOR.REP", nullptr, 1, true},      {"ROTATE.TRL", nullptr, 0, false},  // the rotation step does without it
      {"WP/1W.WP", nullptr, 0, false},                                            // that call's lookup does without it
      {"KVELDOR.CFG", nullptr, 2, false},                                         // no setup file
      {"TOLMA.IN", nullptr, 0, false},                                            // no request file
      {"CALLBOOK.DB", nullptr, 0, false},                                         // no callbook
      {"CALLBOOK.DB", "/dev/zero", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.device ? std::string(" as ") + c.device : " as a FIFO"));
    Sandbox box;
    const fs::path path = box.bbs() / c.name;
    fs::remove(path);
    if (c.device) {
      fs::create_symlink(c.device, path);
    } else {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
    const bool callbook = std::string(c.name) == "CALLBOOK.DB";
    if (callbook) setenv("SAMAPI_DB", path.c_str(), 1);
    const ChildRun run = RunBinary(box.bbs(), 20);
    if (callbook) unsetenv("SAMAPI_DB");
    EXPECT_EQ(run.status, c.status);
    const std::string report = ReadFile(box.bbs() / "ERROR.LOG");
    if (c.reported) {
      EXPECT_EQ(report.substr(0, report.find("\r\n")), "*** Kveldor *** Execution error # 75");
      EXPECT_TRUE(fs::exists(box.bbs() / "TOLMA.IN"));
    } else {
      EXPECT_EQ(report, "");
    }
    if (c.status == 0 && std::string(c.name) != "TOLMA.IN") {
      EXPECT_FALSE(fs::exists(box.bbs() / "TOLMA.IN"));
    }
    EXPECT_TRUE(c.device ? fs::is_symlink(path) : fs::is_fifo(path));  // left as it was
  }
}

TEST(HostileInput, HundredThousandMessagesNeedNoMoreMemoryThanAThousand) {
  ChildRun small, large;
  {
    Sandbox box;
    WriteFile(box.bbs() / "TOLMA.IN", RepeatedExample(1000));
    small = RunBinary(box.bbs());
    EXPECT_EQ(ParseImport(ReadFile(box.bbs() / "TOLMA.OUT")).replies, 1000u);
  }
  {
    Sandbox box;
    WriteFile(box.bbs() / "TOLMA.IN", RepeatedExample(100000));
    large = RunBinary(box.bbs());
    const ImportFile import = ParseImport(ReadFile(box.bbs() / "TOLMA.OUT"));
    EXPECT_EQ(import.problem, "");
    EXPECT_EQ(import.replies, 100000u);
    EXPECT_GT(import.forwards, 0u);
    EXPECT_EQ(LogEntries(ReadFile(box.bbs() / "KVELDOR.LOG")), 100000u);
    EXPECT_FALSE(fs::exists(box.bbs() / "TOLMA.IN"));
  }
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(large.status, 0);
  if (!small.measured || !large.measured) return SkipUntraceable();
  std::cout << "peak RSS: 1,000 messages " << small.peak_rss_kb << " KB, 100,000 messages " << large.peak_rss_kb
            << " KB\n";
  EXPECT_LT(large.peak_rss_kb, small.peak_rss_kb + 2048);
}

// Starts the real binary in dir without waiting for it.
pid_t StartBinary(const fs::path& dir, const char* tail = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(KVELDOR_BINARY, KVELDOR_BINARY, tail, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int ExitStatusOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Every file under dir with its bytes.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  return files;
}

TEST(HostileInput, OneRunAtATime) {
  // A run that finds its working directory locked (as a run or the FBB
  // adapter's log delivery holds it) ends with status 4 and leaves every file
  // as it was.
  {
    Sandbox box;
    const auto before = Contents(box.bbs());
    int held = open(box.bbs().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(ExitStatusOf(StartBinary(box.bbs())), 4);
    EXPECT_EQ(Contents(box.bbs()), before);
    close(held);
    EXPECT_EQ(ExitStatusOf(StartBinary(box.bbs())), 0);
  }
  // A second run started while the first is answering a long request file
  // does nothing, whatever request name it is given; the first answers every
  // request once.
  Sandbox box;
  WriteFile(box.bbs() / "TOLMA.IN", RepeatedExample(50000));
  WriteFile(box.bbs() / "B.IN", RepeatedExample(1));
  const pid_t first = StartBinary(box.bbs());
  while (!fs::exists(box.bbs() / "TOLMA.OUT")) usleep(1000);
  EXPECT_EQ(ExitStatusOf(StartBinary(box.bbs(), "/XB")), 4);
  EXPECT_EQ(ExitStatusOf(StartBinary(box.bbs())), 4);
  EXPECT_EQ(ExitStatusOf(first), 0);
  EXPECT_TRUE(fs::exists(box.bbs() / "B.IN"));  // /XB reads B.IN
  const ImportFile import = ParseImport(ReadFile(box.bbs() / "TOLMA.OUT"));
  EXPECT_EQ(import.problem, "");
  EXPECT_EQ(import.replies, 50000u);
}

// Every entry under dir, as paths relative to it.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

// Records every name the run hands to the file system.
class NameRecorder : public fuzz::GuardedFileSystem {
 public:
  NameRecorder(FileSystem& inner, std::vector<std::string>& names)
      : GuardedFileSystem(inner, [&names](const std::string& name) {
          names.push_back(name);
          return true;
        }) {}
};

TEST(HostileInput, PathTrickCallsTouchNothingOutsideTheProgramsNames) {
  const fs::path input = fs::path(KVELDOR_E2E_CASES) / "hostile_path_calls" / "input";

  // The real binary in a sandbox: nothing appears beside the BBS directory,
  // and inside it only the import file and the log are new.
  Sandbox box;
  fs::remove_all(box.bbs());
  fs::copy(input, box.bbs(), fs::copy_options::recursive);
  const std::set<std::string> before = Entries(box.root());
  EXPECT_EQ(RunBinary(box.bbs()).status, 0);
  std::set<std::string> after = Entries(box.root());
  EXPECT_TRUE(after.erase("bbs/TOLMA.OUT"));
  EXPECT_TRUE(after.erase("bbs/KVELDOR.LOG"));
  std::set<std::string> expected_after = before;
  expected_after.erase("bbs/TOLMA.IN");
  EXPECT_EQ(after, expected_after);

  // In process, every name handed to the file system is one of the program's.
  Sandbox again;
  fs::remove_all(again.bbs());
  fs::copy(input, again.bbs(), fs::copy_options::recursive);
  RealFileSystem real(again.bbs().string());
  std::vector<std::string> names;
  NameRecorder recorder(real, names);
  TestPlatform t(&recorder);
  EXPECT_EQ(RunKveldor(t.platform, ""), ExitStatus::kOk);
  const fuzz::AllowedNames allowed;
  size_t wp_names = 0;
  for (const std::string& name : names) {
    EXPECT_TRUE(allowed.Allows(name)) << fuzz::Printable(name);
    wp_names += name.compare(0, 3, "WP\\") == 0;
  }
  EXPECT_GT(wp_names, 0u) << "the calls that may name a file were looked up";
}

std::vector<std::string> AllLines(TextReader& in) {
  std::vector<std::string> lines;
  while (!in.AtEnd()) lines.push_back(in.ReadLine());
  return lines;
}

TEST(HostileText, RealReaderSplitsLinesLikeItsTwin) {
  // Line ends and Ctrl-Z at the real reader's 64 KiB refill boundary, then
  // random bytes weighted towards the characters that end lines; read whole
  // and with lines cut at several lengths, the 64 KiB request cap among them.
  constexpr size_t kBuffer = 64 * 1024;
  std::vector<std::string> inputs = {
      std::string(kBuffer - 1, 'a') + "\r\nb",
      std::string(kBuffer, 'a') + "\r\nb",
      std::string(kBuffer - 1, 'a') + "\r\r\n",
      std::string(kBuffer, 'a') +
          "\x1A"
          "c\r\n",
      std::string(kBuffer - 1, 'a') + "\n\x1A",
      std::string(2 * kBuffer, '\0') + "\r",
      std::string(3 * kBuffer - 1, 'a') + "\r\nb\r\n",
      std::string(2 * kBuffer + 5, 'a') +
          "\x1A"
          "c",
  };
  const std::vector<size_t> limits = {SIZE_MAX, 1, 5, kBuffer - 1, kLongestRequestLine, kBuffer + 1};
  std::mt19937 random(20261222);
  const std::string alphabet(
      "\r\n\x1A\0\xff"
      "ab ",
      8);
  for (int i = 0; i < 40; ++i) {
    std::string bytes(random() % (3 * kBuffer), 'x');
    for (char& c : bytes) c = random() % 4 == 0 ? alphabet[random() % alphabet.size()] : 'x';
    inputs.push_back(bytes);
  }
  Sandbox box;
  RealFileSystem real(box.root().string());
  for (size_t i = 0; i < inputs.size(); ++i) {
    WriteFile(box.root() / "T.IN", inputs[i]);
    MemoryFileSystem memory;
    memory.SetFile("T.IN", inputs[i]);
    for (size_t limit : limits) {
      auto real_reader = real.OpenText("T.IN");
      auto memory_reader = memory.OpenText("T.IN");
      if (limit != SIZE_MAX) {
        real_reader->LimitLineLength(limit);
        memory_reader->LimitLineLength(limit);
      }
      std::vector<std::string> lines = AllLines(*real_reader);
      EXPECT_EQ(lines, AllLines(*memory_reader)) << "input " << i << ", lines cut at " << limit;
      for (const std::string& line : lines) ASSERT_LE(line.size(), limit) << "input " << i;
    }
  }
}

TEST(HostileText, HexadecimalNumbersSaturateLikeDecimalOnes) {
  // A rotation counter of "&h" and twenty digits once came back beyond the
  // 64-bit range, and its conversion to a line number was undefined.
  EXPECT_EQ(NumericValue("&h7777777777777777777"), 9.2e18);
  EXPECT_EQ(NumericValue("&H" + std::string(400, 'F')), 9.2e18);
  EXPECT_EQ(NumericValue(std::string(400, '9')), 9.2e18);
  EXPECT_EQ(NumericValue("&H10"), 16);
}

}  // namespace
}  // namespace kveldor
