// Shared pieces of the harnesses that run the real binaries side by side with
// a simulated BBS: a scratch copy of the example BBS directory, process
// spawning, and a reading of an import file into its messages.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace kveldor::harness {

namespace fs = std::filesystem;
using test_files::ReadFile;
using test_files::WriteFile;

// A fresh directory under /tmp, removed at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const char* tag) {
    std::string pattern = std::string("/tmp/kveldor-") + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Copies the example BBS directory into dir, leaving out its request file.
inline void CopyExample(const fs::path& example, const fs::path& dir) {
  fs::copy(example, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove(dir / "TOLMA.IN");
}

// Starts argv in dir with its output thrown away; returns its process id.
// Only async-signal-safe calls are made between fork and exec, so threads may
// spawn at the same time.
inline pid_t Start(const std::vector<std::string>& argv, const fs::path& dir) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string where = dir.string();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(where.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits for a started process to end; returns its exit status, or 128 + the
// signal that ended it.
inline int Finish(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs argv in dir to its end (see Start and Finish).
inline int Spawn(const std::vector<std::string>& argv, const fs::path& dir) { return Finish(Start(argv, dir)); }

// A message of an import file, from its "SP " head line to its "/EX" line.
struct Message {
  std::vector<std::string> lines;  // without their CR LF, head and end line included
};

// An import file read as this program writes it: CR LF lines, each message
// from a head to an end line. Anything else is counted as broken: a head
// inside a message (two messages interleaved, or one torn and the next glued
// on), lines outside any message, a message without its end, a last line
// without its CR LF. A stretch of lines outside any message counts once.
struct ImportFile {
  std::vector<Message> messages;
  int broken = 0;
  std::vector<std::string> problems;  // the first few, for the report
};

inline ImportFile ReadImportFile(const std::string& text) {
  ImportFile file;
  auto problem = [&](const std::string& what) {
    ++file.broken;
    if (file.problems.size() < 5) file.problems.push_back(what);
  };
  bool inside = false, outside = false;
  size_t start = 0, number = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      problem("the file ends inside a line");
      break;
    }
    std::string line = text.substr(start, end - start);
    start = end + 2;
    ++number;
    const bool head = line.compare(0, 3, "SP ") == 0;
    if (line.find_first_of("\r\n") != std::string::npos)
      problem("line " + std::to_string(number) + " holds a bare CR or LF");
    if (head) {
      if (inside) problem("line " + std::to_string(number) + ": a head inside a message");
      file.messages.push_back({});
      inside = true;
    } else if (!inside) {
      // A stretch of such lines is one fault: the rest of a torn message.
      if (!outside) problem("line " + std::to_string(number) + " is outside any message");
      outside = true;
      continue;
    }
    outside = false;
    file.messages.back().lines.push_back(line);
    if (line == "/EX") inside = false;
  }
  if (inside) problem("the last message has no end line");
  return file;
}

// The call after "SP " (up to a blank) and the one after "< " in a head line.
inline std::string Addressee(const std::string& head) {
  size_t end = head.find(' ', 3);
  return head.substr(3, end == std::string::npos ? std::string::npos : end - 3);
}
inline std::string Sender(const std::string& head) {
  size_t at = head.find("< ");
  if (at == std::string::npos) return std::string();
  size_t end = head.find(' ', at + 2);
  return head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
}

}  // namespace kveldor::harness
