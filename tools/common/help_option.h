// The options every tool answers alone on its command line: --help and -h
// print its help text, --version its name and version, both on standard
// output; nothing else is done.
#pragma once

#include <cstdio>
#include <cstring>

namespace kveldor::tools {

// true when the only argument was one of them (the program then ends with 0).
inline bool AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* help) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(help, stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", name, KVELDOR_VERSION);
    return true;
  }
  return false;
}

}  // namespace kveldor::tools
