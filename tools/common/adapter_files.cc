#include "tools/common/adapter_files.h"

#include <chrono>
#include <thread>

namespace kveldor::tools {

Presence Look(ToolFiles& files, const std::string& path, std::vector<std::string>& notes) {
  FileInfo info;
  const FileStatus looked = files.Stat(path, info);
  if (looked) return info.exists ? Presence::kPresent : Presence::kAbsent;
  notes.push_back(looked.Describe("cannot look at", path));
  return Presence::kUnknown;
}

std::unique_ptr<HeldLock> LockQueue(ToolFiles& files, const std::string& queue_dir, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    std::unique_ptr<HeldLock> held;
    const FileStatus locked = files.Lock(queue_dir, false, held);
    if (locked) return held;
    const FileStatus::Kind kind = locked.kind();
    if (kind != FileStatus::Kind::kWouldBlock && kind != FileStatus::Kind::kInterrupted) return nullptr;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace kveldor::tools
