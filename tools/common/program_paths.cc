/*
 * Works out the folders and paths the tools start from, and reports on standard error under the
 * program's name. Relative paths are joined to a folder as they stand: "." and ".." inside them
 * are not resolved.
 */
#include "tools/common/program_paths.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/common/server_process.h"

namespace kveldor::tools {

std::string CurrentDirectory() {
  char cwd[PATH_MAX];
  // When the folder cannot be told, "." keeps relative paths usable.
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

std::string Absolute(const std::string& path) {
  return path.empty() || path[0] == '/' ? path : CurrentDirectory() + "/" + path;
}

std::string FromConf(const std::string& conf_dir, const std::string& path) {
  return path.empty() || path[0] == '/' ? path : conf_dir + "/" + path;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string ProgramDirectory(const std::string& program) {
  const size_t slash = program.find_last_of('/');
  if (slash == std::string::npos) {
    // Found through PATH: the folder of the program file itself, not the
    // folder it was started in.
    char self[4096];
    // readlink writes no closing zero, so the string is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return CurrentDirectory();
    const std::string path(self, static_cast<size_t>(n));
    // At least one character is kept, so "/tool" gives "/" and not an empty path.
    return path.substr(0, std::max<size_t>(path.find_last_of('/'), 1));
  }
  const std::string dir = program.substr(0, slash == 0 ? 1 : slash);
  // "./tool" gives the current folder itself, without a trailing "/."; "bin/tool" gives that
  // folder with "/bin" added.
  return dir == "." ? CurrentDirectory() : Absolute(dir);
}

void PrintNotes(const char* program, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) std::fprintf(stderr, "%s: %s\n", program, note.c_str());
}

int RunServerNoting(const char* adapter, const std::string& server, const std::string& work_dir,
                    const std::string& tail) {
  std::string failure;
  const int status = RunServerProgram(server, work_dir, tail, failure);
  if (!failure.empty()) PrintNotes(adapter, {failure});
  return status;
}

}  // namespace kveldor::tools
