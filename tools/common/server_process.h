// The server as a process of its own: the BBS adapters run the kveldor program
// on their request file rather than linking the server in.
#pragma once

#include <string>

namespace kveldor::tools {

// The kveldor program to run. In this order: configured, the "kveldor" line
// of the adapter's configuration file (which lies beside the adapter; a
// relative path is taken from adapter_dir); else "kveldor" in adapter_dir when it is an
// executable regular file; else "kveldor", found on PATH when it is started.
std::string ServerProgram(const std::string& configured, const std::string& adapter_dir);

// Runs program in work_dir with the command tail (none when empty) and this
// process's environment; standard input and output on /dev/null (no one
// reads what the server shows, and a full pipe would stop it), standard
// error passed on. Returns its exit status. When it cannot be started or is
// ended by a signal, failure says so and the status is 1 or 128 plus the
// signal's number.
int RunServerProgram(const std::string& program, const std::string& work_dir, const std::string& tail,
                     std::string& failure);

// What a server exit status other than 0 tells the sysop: where to look, or
// what was missing.
std::string ServerStatusMeaning(int status);

}  // namespace kveldor::tools
