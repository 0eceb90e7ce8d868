// Where the adapters' programs find their files, and how they tell the sysop
// what happened.
#pragma once

#include <string>
#include <vector>

namespace kveldor::tools {

// The directory the program runs in; "." when it cannot be told.
std::string CurrentDirectory();

// path taken from the current directory when it is relative.
std::string Absolute(const std::string& path);

// A path from a configuration file in conf_dir: relative ones are taken from
// that directory.
std::string FromConf(const std::string& conf_dir, const std::string& path);

// The value of an environment variable; empty when it is not set.
std::string Environment(const char* name);

// The directory of the program started as program (argv[0]); found through
// PATH, the directory of the program file itself.
std::string ProgramDirectory(const std::string& program);

// Writes each note to standard error after the program's name.
void PrintNotes(const char* program, const std::vector<std::string>& notes);

// Runs the server program once in work_dir with the command tail (see
// RunServerProgram); a failure to run it is written as a note of adapter.
// Its exit status.
int RunServerNoting(const char* adapter, const std::string& server, const std::string& work_dir,
                    const std::string& tail);

}  // namespace kveldor::tools
