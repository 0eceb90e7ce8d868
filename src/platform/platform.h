// Everything a run needs from the operating system, in one bundle of seams.
#pragma once

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/services.h"

namespace kveldor {

struct Platform {
  FileSystem& files;
  Console& console;
  Clock& clock;
  Memory& memory;
  Environment& environment;
  Interrupt& interrupt;
};

}  // namespace kveldor
