/*
 * Picks the server program, runs it as a child process and turns its end into one status number.
 * RunServerProgram blocks until the child has ended, and ServerStatusMeaning puts a status into
 * words. failure is written just on the failing paths, so it must be empty beforehand if a status
 * of 1 from the server is to be told from a failed start.
 */
#include "tools/common/server_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace kveldor::tools {

std::string ServerProgram(const std::string& configured, const std::string& adapter_dir) {
  if (!configured.empty()) return configured[0] == '/' ? configured : adapter_dir + "/" + configured;
  // A regular file only: a working directory named "kveldor" beside the
  // adapter (or in the current directory, where FBB starts it) is no program.
  const std::string beside = adapter_dir + "/kveldor";
  struct stat st;
  if (stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(beside.c_str(), X_OK) == 0) return beside;
  return "kveldor";
}

int RunServerProgram(const std::string& program, const std::string& work_dir, const std::string& tail,
                     std::string& failure) {
  // argv needs writable char pointers, so these copies supply them; they must outlive the spawn
  // call.
  std::string name = program, command_tail = tail;
  std::vector<char*> argv{name.data()};
  if (!command_tail.empty()) argv.push_back(command_tail.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of directory happens in the child before the exec, so this process stays where it
  // is, and a relative program path with a slash is looked up from work_dir.
  posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  // A name without a slash, such as the bare "kveldor", is searched for on PATH; anything else is
  // taken as a path.
  const bool search_path = program.find('/') == std::string::npos;
  const int spawned = search_path ? posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ)
                                  : posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawn returns its error number instead of setting errno.
    failure = "cannot run the server " + program + " in " + work_dir + ": " + std::strerror(spawned);
    return 1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      failure = "lost the server process: " + std::string(std::strerror(errno));
      return 1;
    }
  }
  // 127 is what a child that could not exec the program ends with where the
  // spawn itself cannot tell (under qemu-user, say); the server never gives it.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    failure = "cannot run the server " + program + " in " + work_dir + ": it ended with status 127 (not started)";
    return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  failure = "the server was ended by signal " + std::to_string(WTERMSIG(status));
  // Signal 9 gives 137, for instance, which ServerStatusMeaning recognises by its being above 128.
  return 128 + WTERMSIG(status);
}

std::string ServerStatusMeaning(int status) {
  switch (status) {
    case 1: return "a run-time failure, reported in ERROR.LOG";
    case 2: return "KVELDOR.CFG is missing or holds fewer than eight settings";
    case 3: return "too little free memory, noted in KVELDOR.LOG";
    case 4: return "another run was working on the request file";
    default: return status > 128 ? "ended by a signal" : "not a status the server gives";
  }
}

}  // namespace kveldor::tools
