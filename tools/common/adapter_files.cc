/*
 * Carries out the adapters' file steps through ToolFiles, turning each FileStatus into a result,
 * an error text or a note. Writes go to a temporary name first, and RemoveLeftovers later reads
 * the process number back out of such names to decide which may go.
 */
#include "tools/common/adapter_files.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tools/common/process_stamp.h"

namespace kveldor::tools {
namespace {

// The process number a temporary file's name carries after prefix; 0 when it
// carries none.
long PidAfter(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::string digits = name.substr(prefix.size());
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r')) digits.pop_back();
  // Nine digits at most keep the number within a 32-bit long. ".new-123" with prefix ".new-" gives
  // 123, while ".new-12a" gives 0.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::strtol(digits.c_str(), nullptr, 10);
}

}  // namespace

Presence Look(ToolFiles& files, const std::string& path, std::vector<std::string>& notes) {
  FileInfo info;
  const FileStatus looked = files.Stat(path, info);
  if (looked) return info.exists ? Presence::kPresent : Presence::kAbsent;
  notes.push_back(looked.Describe("cannot look at", path));
  return Presence::kUnknown;
}

bool ReadWhole(ToolFiles& files, const std::string& path, std::string& text, bool& found, std::string& error) {
  const FileStatus read = files.Read(path, text);
  found = static_cast<bool>(read);
  if (found) return true;
  // Drops whatever a failed read may have put there, so text is empty whenever found is false.
  text.clear();
  if (read.kind() == FileStatus::Kind::kNotFound) return true;
  error = read.Describe("cannot read", path);
  return false;
}

std::string TemporaryName(TemporaryNaming naming, const std::string& path) {
  if (naming == TemporaryNaming::kBesideFile) return path + ".tmp";
  // The file's own name plays no part: process 42 writes both /q/a and /q/b by way of /q/.new-42,
  // so it can have only one write under way in a directory.
  return ParentDirectory(path) + "/" + kPerProcessPrefix + std::to_string(getpid());
}

bool WriteWhole(ToolFiles& files, TemporaryNaming naming, const std::string& path, const std::string& text,
                std::string& error) {
  if (const FileStatus written = files.WriteReplacing(path, TemporaryName(naming, path), text); !written) {
    error = written.Describe("cannot write", path);
    return false;
  }
  (void)files.SyncDirectory(ParentDirectory(path));
  // The new file is already in place here, so a failed directory flush does not count as a failed
  // write.
  return true;
}

void RemoveLeftovers(ToolFiles& files, const std::string& dir, const std::vector<std::string>& prefixes,
                     std::vector<std::string>& notes) {
  std::vector<std::string> names;
  if (!files.List(dir, names)) return;
  for (const std::string& name : names) {
    for (const std::string& prefix : prefixes) {
      const long pid = PidAfter(name, prefix);
      // A file with this process's own number goes without asking whether its writer is gone, so
      // the call must not come while a temporary file of this run is still in use.
      if (pid == 0 || (pid != getpid() && !StampedProcessGone(files, {pid, "", ""}))) continue;
      if (files.Remove(dir + "/" + name)) notes.push_back("removed " + dir + "/" + name + " left by a killed run");
      break;
    }
  }
}

std::unique_ptr<HeldLock> LockQueue(ToolFiles& files, const std::string& queue_dir, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    std::unique_ptr<HeldLock> held;
    const FileStatus locked = files.Lock(queue_dir, false, held);
    if (locked) return held;
    const FileStatus::Kind kind = locked.kind();
    // Only a lock held elsewhere or an interrupted call is worth another try; other failures end
    // the wait at once.
    if (kind != FileStatus::Kind::kWouldBlock && kind != FileStatus::Kind::kInterrupted) return nullptr;
    // Tested after the attempt, so even a wait_ms of 0 tries the lock once.
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace kveldor::tools
