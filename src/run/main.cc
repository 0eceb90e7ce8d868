// kveldor: answers the white-pages requests in the BBS's request file.
#include <cstdio>
#include <string>

#include "platform/real_file_system.h"
#include "platform/system_services.h"
#include "platform/terminal_console.h"
#include "run/kveldor.h"
#include "samdriver/resident_driver.h"

namespace {

// Printed unchanged for --help and -h. The exit statuses listed here have to agree with the
// numbers ToInt gives for ExitStatus.
constexpr const char* kHelp = R"(Usage: kveldor [/XNAME]

Answers the white-pages requests that the BBS collected in the request file
of the current directory. Run it in the Kveldor working directory, the one
holding KVELDOR.CFG.

  kveldor          reads TOLMA.IN (or TOLMA), appends to TOLMA.OUT
  kveldor /XNAME   reads NAME.IN, appends to NAME.OUT (the character after
                   the "/" is ignored)
  kveldor --help, -h, --version   print this text or the version, nothing else

Reads KVELDOR.CFG, the request file, KVELDOR.TRL, ROTATE.TRL, KVELDOR.REP
and the white-pages files (*.WP); appends the replies and forward messages
to the import file and one entry per request to KVELDOR.LOG; deletes the
request file after an orderly run; reports a failed run in ERROR.LOG.
The callbook is read from the SQLite file named by SAMAPI_DB, if any.

Exit status:
  0  the run ended in order, or there was no request file
  1  a run-time failure (reported in ERROR.LOG; the request file is kept)
  2  KVELDOR.CFG is missing or has fewer than eight settings
  3  too little free memory (the request file is kept)
  4  another run is working on the same request file
)";

}  // namespace

// Answers the help and version switches before the file system or any other service is set up,
// then runs the server on the real platform and returns its status as a number.
int main(int argc, char** argv) {
  // Only a tail that is exactly one of these asks for help; any other tail
  // names the request file as always.
  if (argc == 2) {
    // The switch must stand alone: "--help x" makes argc 3, so it is passed on as the tail "--help
    // x".
    const std::string only = argv[1];
    if (only == "--help" || only == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (only == "--version") {
      std::printf("kveldor %s\n", KVELDOR_VERSION);
      return 0;
    }
  }
  // One blank goes between arguments and none at either end: "/XNAME" and "B" give "/XNAME B".
  // Without arguments the tail is empty.
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // These services are locals of main, so they outlive the run that works through them. The
  // environment has to come before the driver, which is constructed from it.
  kveldor::RealFileSystem files(".");
  kveldor::TerminalConsole console;
  kveldor::SystemClock clock;
  kveldor::SystemMemory memory;
  kveldor::ProcessEnvironment environment;
  // The callbook driver is resident when SAMAPI_DB names a callbook.
  kveldor::ResidentSamDriver interrupt(environment);
  kveldor::Platform platform{files, console, clock, memory, environment, interrupt};
  return kveldor::ToInt(kveldor::RunKveldor(platform, tail));
}
