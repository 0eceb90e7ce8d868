// What the tests on a real BBS binary share: finding the programs they need,
// and stopping the BBS they started.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace kveldor::real_bbs {

// The first executable name on PATH, then in the directories of
// more_dirs (colon-separated); empty when there is none.
inline std::string FindProgram(const std::string& name,
                               const std::string& more_dirs = "/usr/sbin:/sbin:/usr/bin:/bin") {
  const char* env = std::getenv("PATH");
  std::stringstream dirs(std::string(env ? env : "") + ":" + more_dirs);
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Sends pid SIGTERM and waits up to tenths tenths of a second for it to end,
// then kills it with SIGKILL; pid is -1 afterwards. Nothing when pid is not
// a process of ours (0 or less).
inline void StopChild(pid_t& pid, int tenths) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status;
  for (int i = 0; i < tenths; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace kveldor::real_bbs
