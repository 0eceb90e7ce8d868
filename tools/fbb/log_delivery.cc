#include "tools/fbb/log_delivery.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/fbb/fbb_dialect.h"

namespace kveldor::fbb {
namespace {

using tools::FileInfo;
using tools::ToolFiles;

// An exclusive flock on path, waiting up to wait_ms for its holder to let go.
std::unique_ptr<tools::HeldLock> LockWithin(ToolFiles& files, const std::string& path, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (auto held = files.Lock(path, false)) return held;
    if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The log's lines as one message for FBB: its head (or the given one when it
// has lost its own) addressed to the addressee and asking for a BID.
std::vector<std::string> LogMessage(std::string_view log, const LogDelivery& delivery) {
  std::vector<std::string> lines = SplitTextLines(log);
  if ((lines.empty() || !IsBbsMessageHead(lines[0])) && !delivery.head_if_missing.empty())
    lines.insert(lines.begin(), delivery.head_if_missing);
  if (lines.empty()) return lines;
  std::string& head = lines[0];
  const size_t lt = head.find('<');
  if (lt != std::string::npos && lt >= 3) {
    const std::string to = delivery.addressee.empty() ? TrimBlanks(head.substr(3, lt - 3)) : delivery.addressee;
    head = head.substr(0, 3) + to + " $ " + head.substr(lt);
  }
  return lines;
}

// A BID for a log about to be sent: "L" and eleven base-36 digits of a hash
// of its bytes, the time and this process, so never one of the adapter's
// forward BIDs or FBB's own ("number_CALL"), and never one an earlier log had.
std::string NewLogBid(std::string_view log) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  const auto mix = [&hash](std::string_view bytes) {
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  };
  mix(log);
  mix(std::to_string(now.tv_sec) + "." + std::to_string(now.tv_nsec) + "/" + std::to_string(getpid()));
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string bid(12, 'L');
  for (size_t i = 11; i >= 1; --i, hash /= 36) bid[i] = kDigits[hash % 36];
  return bid;
}

// The log in delivery once it is the message for FBB: it begins with the "#"
// line (the server's log begins with its head).
bool IsReadyForFbb(std::string_view text) { return text.substr(0, 3) == "#\r\n"; }

enum class Sent { kDone, kFailed };

// Hands the log in delivery to FBB and removes it.
Sent Send(const AdapterSettings& settings, const LogDelivery& delivery, const std::string& path, ToolFiles& files,
          std::vector<std::string>& notes) {
  std::string text;
  if (!files.Read(path, text)) {
    notes.push_back(tools::SystemFailure("cannot read", path));
    return Sent::kFailed;
  }
  bool send = true;
  if (!IsReadyForFbb(text)) {
    std::string message, reason;
    if (TrimBlanks(text).empty()) {
      notes.push_back(path + " is empty; nothing to send");
      send = false;
    } else if (!FbbImportMessage(LogMessage(text, delivery), NewLogBid(text), message, reason)) {
      const std::string rejects = settings.work_dir + "/" + kRejectFile;
      if (!files.Append(rejects, text.back() == '\n' ? text : text + "\r\n")) {
        notes.push_back(tools::SystemFailure("cannot write", rejects) + "; the log waits in " + path);
        return Sent::kFailed;
      }
      notes.push_back("FBB would refuse the log (" + reason + "); it is kept in " + kRejectFile);
      send = false;
    } else {
      // From here on the BID is fixed: a repeat sends the same message.
      if (!files.WriteReplacing(path, path + ".new", message)) {
        notes.push_back(tools::SystemFailure("cannot write", path) + "; the log waits there");
        return Sent::kFailed;
      }
      files.SyncDirectory(settings.work_dir);
      text = message;
    }
  }
  std::string error;
  if (send && !AppendToImportFile(files, settings, {{"", text}}, notes, error)) {
    notes.push_back(error + "; the log waits in " + path);
    return Sent::kFailed;
  }
  if (!files.Remove(path)) {
    notes.push_back(tools::SystemFailure("cannot remove (it is sent)", path));
    return Sent::kFailed;
  }
  files.SyncDirectory(settings.work_dir);
  return Sent::kDone;
}

}  // namespace

Delivered DeliverLog(const AdapterSettings& settings, const LogDelivery& delivery, ToolFiles& files,
                     std::vector<std::string>& notes) {
  const std::string queue_dir = settings.work_dir + "/" + kQueueDirectory;
  const std::string moved = settings.work_dir + "/" + kLogInDelivery;
  if (!files.MakeDirectory(queue_dir) && errno != EEXIST) {
    notes.push_back(tools::SystemFailure("cannot create", queue_dir));
    return Delivered::kFailed;
  }
  const auto queue_lock = LockWithin(files, queue_dir, settings.queue_lock_wait_ms);
  if (!queue_lock) {
    notes.push_back("another run of kveldor-fbb holds " + queue_dir);
    return Delivered::kFailed;
  }

  Delivered result = Delivered::kNothing;
  FileInfo info;
  if (!files.Stat(moved, info)) {
    notes.push_back(tools::SystemFailure("cannot look at", moved));
    return Delivered::kFailed;
  }
  if (info.exists) {
    notes.push_back("the log left in " + moved + " is sent first");
    if (Send(settings, delivery, moved, files, notes) == Sent::kFailed) return Delivered::kFailed;
    result = Delivered::kDone;
  }
  if (delivery.log_file.empty()) return result;

  if (!files.Stat(delivery.log_file, info)) {
    notes.push_back(tools::SystemFailure("cannot look at", delivery.log_file));
    return Delivered::kFailed;
  }
  if (!info.exists) return result;
  {
    // The server holds this lock for a whole run: no run is writing the log now.
    const auto run_lock = LockWithin(files, settings.work_dir, settings.queue_lock_wait_ms);
    if (!run_lock) {
      notes.push_back("a server run holds " + settings.work_dir + "; the log stays where it is");
      return Delivered::kFailed;
    }
    if (!files.Rename(delivery.log_file, moved)) {
      notes.push_back(tools::SystemFailure("cannot move " + delivery.log_file + " to", moved));
      return Delivered::kFailed;
    }
    files.SyncDirectory(tools::ParentDirectory(delivery.log_file));
    files.SyncDirectory(settings.work_dir);
  }
  return Send(settings, delivery, moved, files, notes) == Sent::kDone ? Delivered::kDone : Delivered::kFailed;
}

}  // namespace kveldor::fbb
