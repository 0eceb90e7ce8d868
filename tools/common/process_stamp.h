// What tells a running process apart from a later one that is given the same
// number (after a reboot or once the numbers wrap): the boot it runs in and
// its start time in clock ticks since that boot, both from /proc. A lock file
// that names its holder by number alone outlives the holder whenever another
// process takes the number.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/tool_files.h"

namespace kveldor::tools {

struct ProcessStamp {
  long pid = 0;
  std::string boot_id;  // empty when unknown
  std::string start;    // decimal clock ticks since boot; empty when unknown
};

// Process pid's stamp, read through files. Boot id and start time stay empty
// when they cannot be read (no /proc, a process gone meanwhile).
ProcessStamp StampOf(ToolFiles& files, long pid);

// "PID BOOT-ID START", or "PID" alone when the stamp holds no boot id or no
// start time.
std::string StampText(const ProcessStamp& stamp);

// The stamp StampText wrote (trailing line ends ignored). false for any other
// text: no positive number of at most nine digits first, a boot id of other
// than hex digits and "-", a start time that is no number, more words.
bool ReadStampText(std::string_view text, ProcessStamp& stamp);

// Whether the stamped process is certainly not running: no process has its
// number, or the one that has it runs in another boot or started at another
// time. A process that cannot be looked at counts as running.
bool StampedProcessGone(ToolFiles& files, const ProcessStamp& stamp);

}  // namespace kveldor::tools
