// File steps the BBS adapters share over ToolFiles: telling whether a file is
// there, and taking the lock on their request queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/common/tool_files.h"

namespace kveldor::tools {

enum class Presence { kAbsent, kPresent, kUnknown };

// Whether path is there; kUnknown (with a note) when that cannot be told, in
// which case the caller stops rather than guess.
Presence Look(ToolFiles& files, const std::string& path, std::vector<std::string>& notes);

// The lock on queue_dir, waiting up to wait_ms for another run that holds it;
// null when it is still held then or cannot be taken.
std::unique_ptr<HeldLock> LockQueue(ToolFiles& files, const std::string& queue_dir, int wait_ms);

}  // namespace kveldor::tools
