// What the kill tests share: running a program in a directory, under strace
// that counts its system calls or kills it with SIGKILL at the entry of the
// Nth call of one of them (following the processes it starts).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace kveldor::syscall_kill {

constexpr int kSkipped = 77;

// Runs argv in dir, standard input and error on /dev/null, standard output
// into output (or /dev/null); returns the wait status.
inline int Spawn(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                 const std::filesystem::path& output = "/dev/null") {
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || out < 0) _exit(126);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

inline bool KilledBySigkill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
inline bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// 0 when strace can trace here. Otherwise says so and gives the status to
// exit with: 77 (skipped), or 1 when the environment sets
// KVELDOR_REQUIRE_TRACING.
inline int TracingUnavailable(const std::filesystem::path& dir) {
  if (ExitedWith(Spawn({"strace", "-qq", "-o", "/dev/null", "-e", "trace=none", "true"}, dir), 0)) return 0;
  if (std::getenv("KVELDOR_REQUIRE_TRACING")) {
    std::cerr << "strace is missing or cannot trace here, and KVELDOR_REQUIRE_TRACING is set\n";
    return 1;
  }
  std::cout << "strace is missing or cannot trace here; kill test skipped\n";
  return kSkipped;
}

// The command run under strace, killed at the entry of its nth call of syscall.
inline std::vector<std::string> KillAt(const std::string& syscall, int n, const std::vector<std::string>& command) {
  std::vector<std::string> argv{"strace",
                                "-f",
                                "-qq",
                                "-o",
                                "/dev/null",
                                "-e",
                                "trace=" + syscall,
                                "-e",
                                "inject=" + syscall + ":signal=SIGKILL:when=" + std::to_string(n)};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// How often an undisturbed run of command in dir makes each system call;
// trace is a scratch file for strace's record.
inline std::map<std::string, int> SystemCalls(const std::vector<std::string>& command, const std::filesystem::path& dir,
                                              const std::filesystem::path& trace) {
  std::vector<std::string> argv{"strace", "-f", "-qq", "-o", trace.string()};
  argv.insert(argv.end(), command.begin(), command.end());
  Spawn(argv, dir);
  std::map<std::string, int> calls;
  std::istringstream lines(test_files::ReadFile(trace));
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of("0123456789 ");
    const size_t paren = line.find('(', start);
    if (start == std::string::npos || paren == std::string::npos) continue;
    const std::string name = line.substr(start, paren - start);
    if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos)
      ++calls[name];
  }
  return calls;
}

}  // namespace kveldor::syscall_kill
