// kveldor: answers the white-pages requests in the BBS's request file.
#include <string>

#include "platform/real_file_system.h"
#include "platform/system_services.h"
#include "platform/terminal_console.h"
#include "run/kveldor.h"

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
  kveldor::NoDriverInterrupt interrupt;
  kveldor::Platform platform{files, console, clock, memory, environment, interrupt};
  return kveldor::RunKveldor(platform, tail);
}
