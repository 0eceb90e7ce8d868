/*
 * Reduces a stat to a three-way answer and polls for a queue lock, both through the caller's
 * ToolFiles.
 */
#include "tools/common/adapter_files.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace kveldor::tools {

Presence Look(ToolFiles& files, const std::string& path, std::vector<std::string>& notes) {
  FileInfo info;
  if (files.Stat(path, info)) return info.exists ? Presence::kPresent : Presence::kAbsent;
  notes.push_back(SystemFailure("cannot look at", path));
  return Presence::kUnknown;
}

std::unique_ptr<HeldLock> LockQueue(ToolFiles& files, const std::string& queue_dir, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (auto held = files.Lock(queue_dir, false)) return held;
    // Only a held lock or an interrupted call is retried; other errors end the wait at once.
    if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
    // Checked after an attempt, so a wait_ms of 0 still tries once; 250 tries near 0, 100, 200 and
    // 300 ms.
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace kveldor::tools
