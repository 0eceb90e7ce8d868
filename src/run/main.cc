// kveldor: answers the white-pages requests in the BBS's request file.
#include <string>

#include "platform/real_file_system.h"
#include "platform/system_services.h"
#include "platform/terminal_console.h"
#include "run/kveldor.h"
#include "samdriver/resident_driver.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  kveldor::RealFileSystem files(".");
  kveldor::TerminalConsole console;
  kveldor::SystemClock clock;
  kveldor::SystemMemory memory;
  kveldor::ProcessEnvironment environment;
  // The callbook driver is resident when SAMAPI_DB names a callbook.
  kveldor::ResidentSamDriver interrupt(environment);
  kveldor::Platform platform{files, console, clock, memory, environment, interrupt};
  return kveldor::RunKveldor(platform, tail);
}
