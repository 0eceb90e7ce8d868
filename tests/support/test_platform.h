// A platform made of test twins: in-memory files (or a given file system), an
// 80 by 25 screen, a fixed clock and memory figure, a map environment and a
// scripted interrupt (absent driver until a handler is set).
#pragma once

#include "state/run_state.h"
#include "testing/memory_file_system.h"
#include "testing/screen_console.h"
#include "testing/test_services.h"

namespace kveldor {

struct TestPlatform {
  explicit TestPlatform(FileSystem* files_override = nullptr)
      : platform{files_override ? *files_override : memory_files, screen, clock, memory, environment, interrupt} {}
  MemoryFileSystem memory_files;
  ScreenConsole screen;
  FixedClock clock;
  FixedMemory memory;
  MapEnvironment environment;
  FunctionInterrupt interrupt;
  Platform platform;
};

}  // namespace kveldor
