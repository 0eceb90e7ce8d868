#include "tools/fbb/fbb_adapter.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/text.h"
#include "tools/fbb/fbb_dialect.h"
#include "tools/fbb/server_process.h"

namespace kveldor::fbb {
namespace {

// FBB drops an import lock older than an hour; so does the adapter.
constexpr time_t kStaleLockSeconds = 3600;

using tools::FileInfo;
using tools::ParentDirectory;
using tools::ToolFiles;

std::string Failure(const std::string& what, const std::string& path) { return tools::SystemFailure(what, path); }

enum class Presence { kAbsent, kPresent, kUnknown };

// Whether path is there; kUnknown (with a note) when that cannot be told, in
// which case the caller stops rather than guess.
Presence Look(ToolFiles& files, const std::string& path, std::vector<std::string>& notes) {
  FileInfo info;
  if (files.Stat(path, info)) return info.exists ? Presence::kPresent : Presence::kAbsent;
  notes.push_back(Failure("cannot look at", path));
  return Presence::kUnknown;
}

// The whole file; false when it cannot be read. A missing file reads empty
// (and clears *found when given).
bool ReadFile(ToolFiles& files, const std::string& path, std::string& text, std::string& error,
              bool* found = nullptr) {
  if (found) *found = true;
  if (files.Read(path, text)) return true;
  text.clear();
  if (errno == ENOENT) {
    if (found) *found = false;
    return true;
  }
  error = Failure("cannot read", path);
  return false;
}

// Writes a new file under a temporary name and renames it into place, so the
// file is either absent or whole.
bool CreateWhole(ToolFiles& files, const std::string& path, const std::string& text, std::string& error) {
  const std::string fresh = ParentDirectory(path) + "/.new-" + std::to_string(getpid());
  if (!files.WriteReplacing(path, fresh, text)) {
    error = Failure("cannot write", path);
    return false;
  }
  files.SyncDirectory(ParentDirectory(path));
  return true;
}

// Appends text whole or not at all.
bool AppendFile(ToolFiles& files, const std::string& path, const std::string& text, std::string& error) {
  if (files.Append(path, text)) return true;
  error = Failure("cannot write", path);
  return false;
}

// What must go before new messages so that a message someone left without its
// end line does not swallow them: a line end and an end line. tail is the
// file's last bytes.
std::string CloseTornTail(const std::string& tail) {
  if (tail.empty()) return {};
  std::string prefix = tail.back() == '\n' ? "" : "\r\n";
  size_t end = tail.find_last_not_of("\r\n \t");
  if (end == std::string::npos) return prefix;
  size_t start = tail.find_last_of("\r\n", end);
  start = start == std::string::npos ? 0 : start + 1;
  if (UpperCase(tail.substr(start, 3)) != "/EX") prefix += "/EX\r\n";
  return prefix;
}

// FBB's import lock, held while the adapter appends to the import file.
class ImportLock {
 public:
  ImportLock(ToolFiles& files, const std::string& import_file, int wait_ms, std::string& error)
      : files_(files), path_(FbbLockName(import_file)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      if (files_.CreateExclusive(path_)) {
        held_ = true;
        return;
      }
      if (errno != EEXIST) {
        error = Failure("cannot create the import lock", path_);
        return;
      }
      FileInfo info;
      if (files_.Stat(path_, info) && info.exists && time(nullptr) - info.modified > kStaleLockSeconds) {
        files_.Remove(path_);
        continue;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        error = "FBB's import file is locked (" + path_ + ")";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~ImportLock() {
    if (held_) files_.Remove(path_);
  }
  bool held() const { return held_; }

 private:
  ToolFiles& files_;
  std::string path_;
  bool held_ = false;
};

enum class HandOver { kNothing, kDone, kFailed };

// Moves the replies waiting in FBB.OUT into FBB's import file. Messages FBB
// would refuse, and text that is no whole message, go to FBB.REJ instead.
HandOver HandOverReplies(ToolFiles& files, const AdapterSettings& settings, long& refused,
                         std::vector<std::string>& notes) {
  const std::string reply_path = settings.work_dir + "/" + kServerReplyFile;
  std::string text, error;
  bool found = false;
  if (!ReadFile(files, reply_path, text, error, &found)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  if (!found) return HandOver::kNothing;

  ReplyMessages split;
  SplitReplyFile(text, split);
  const std::string counter_path = settings.work_dir + "/" + kBidCounterFile;
  std::string counter_text;
  if (!ReadFile(files, counter_path, counter_text, error)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  const unsigned long first_bid = std::strtoul(counter_text.c_str(), nullptr, 10);
  unsigned long last_bid = first_bid;
  std::string import_text, refused_text;
  for (const auto& message : split.messages) {
    std::string converted, reason;
    const std::string bid = WantsBid(message[0]) ? ForwardBid(last_bid + 1, settings.bbs_call) : std::string();
    if (FbbImportMessage(message, bid, converted, reason)) {
      if (!bid.empty()) ++last_bid;
      import_text += converted;
      continue;
    }
    ++refused;
    notes.push_back("a reply FBB would refuse is kept in " + std::string(kRejectFile) + ": " + reason);
    for (const std::string& line : message) refused_text += line + "\r\n";
  }
  long stray = 0;
  for (const std::string& line : split.left_over)
    if (!TrimBlanks(line).empty()) ++stray;
  if (stray > 0) {
    ++refused;
    notes.push_back(std::to_string(stray) + " lines of " + kServerReplyFile + " outside whole messages are kept in " +
                    kRejectFile);
    for (const std::string& line : split.left_over) refused_text += line + "\r\n";
  }

  // The counter moves on before the BIDs are used, so that none is given twice.
  if (last_bid != first_bid && !CreateWhole(files, counter_path, std::to_string(last_bid) + "\n", error)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  if (!refused_text.empty() && !AppendFile(files, settings.work_dir + "/" + kRejectFile, refused_text, error)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  if (!import_text.empty() && !AppendToImportFile(files, settings, import_text, error)) {
    notes.push_back(error + "; the replies wait in " + kServerReplyFile);
    return HandOver::kFailed;
  }
  if (!files.Remove(reply_path)) notes.push_back(Failure("cannot remove (its replies are sent)", reply_path));
  files.SyncDirectory(settings.work_dir);
  return HandOver::kDone;
}

std::vector<std::string> QueuedRequests(ToolFiles& files, const std::string& queue_dir) {
  std::vector<std::string> all, names;
  if (!files.List(queue_dir, all)) return names;
  for (const std::string& name : all) {
    if (name.size() > 3 && name[0] != '.' && name.compare(name.size() - 3, 3, ".IN") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A queue name that sorts after every earlier one: the time in nanoseconds.
std::string NewQueueName() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  char name[64];
  std::snprintf(name, sizeof name, "%010lld%09ld-%d.IN", static_cast<long long>(ts.tv_sec), ts.tv_nsec,
                static_cast<int>(getpid()));
  return name;
}

std::unique_ptr<tools::HeldLock> LockQueue(ToolFiles& files, const std::string& queue_dir, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (auto held = files.Lock(queue_dir, false)) return held;
    if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

bool AppendToImportFile(ToolFiles& files, const AdapterSettings& settings, const std::string& messages,
                        std::string& error) {
  ImportLock lock(files, settings.import_file, settings.import_lock_wait_ms, error);
  if (!lock.held()) return false;
  std::string tail;
  if (!files.ReadTail(settings.import_file, 1024, tail)) tail.clear();
  return AppendFile(files, settings.import_file, CloseTornTail(tail) + messages, error);
}

int RunAdapter(const AdapterSettings& settings, const std::string& fbb_request_file, const ServerRun& server,
               ToolFiles& files, std::vector<std::string>& notes) {
  const std::string queue_dir = settings.work_dir + "/" + kQueueDirectory;
  const std::string request_path = settings.work_dir + "/" + kServerRequestFile;
  const std::string reply_path = settings.work_dir + "/" + kServerReplyFile;
  if (!files.MakeDirectory(queue_dir) && errno != EEXIST) {
    notes.push_back(Failure("cannot create", queue_dir));
    if (!fbb_request_file.empty()) files.Remove(fbb_request_file);
    return kExitKeep;
  }

  // 1. FBB's request into the queue; only then may FBB's file go.
  std::string mine;
  if (!fbb_request_file.empty()) {
    std::string bytes, request, sender, error;
    if (!ReadFile(files, fbb_request_file, bytes, error)) {
      notes.push_back(error);
    } else if (!ServerRequestFromFbb(bytes, request, sender, error)) {
      notes.push_back(fbb_request_file + ": " + error);
    } else {
      const std::string name = NewQueueName();
      if (CreateWhole(files, queue_dir + "/" + name, request, error)) mine = name;
      else notes.push_back(error);
    }
    files.Remove(fbb_request_file);
  }

  // 2. One adapter at a time works the queue.
  const auto queue_lock = LockQueue(files, queue_dir, settings.queue_lock_wait_ms);
  if (!queue_lock) {
    notes.push_back("another run holds " + queue_dir + "; the request waits there");
    return kExitKeep;
  }

  // 3. A request left in FBB.IN was cut short: its output goes, it is queued again first.
  const Presence unfinished = Look(files, request_path, notes);
  if (unfinished == Presence::kUnknown) return kExitKeep;
  if (unfinished == Presence::kPresent) {
    const Presence output = Look(files, reply_path, notes);
    if (output == Presence::kUnknown) return kExitKeep;
    if (output == Presence::kPresent && !files.Remove(reply_path)) {
      notes.push_back(Failure("cannot remove the output of an unfinished run", reply_path));
      return kExitKeep;
    }
    const std::string again = queue_dir + "/0000000000000000000-" + std::to_string(getpid()) + ".IN";
    if (!files.Rename(request_path, again)) {
      notes.push_back(Failure("cannot queue again", request_path));
      return kExitKeep;
    }
    files.SyncDirectory(settings.work_dir);
    notes.push_back("an unfinished request is answered again");
  }

  // 4. Replies still waiting go first; the server runs only once they are gone.
  long refused = 0;
  if (HandOverReplies(files, settings, refused, notes) == HandOver::kFailed) return kExitKeep;

  // 5. The queue, oldest first, one request per server run.
  bool mine_done = false;
  for (const std::string& name : QueuedRequests(files, queue_dir)) {
    const std::string queued = queue_dir + "/" + name;
    if (!files.Rename(queued, request_path)) {
      notes.push_back(Failure("cannot take up", queued));
      continue;
    }
    const int status = server();
    const Presence left = Look(files, request_path, notes);
    if (left == Presence::kUnknown) return kExitKeep;  // the next run takes FBB.IN up again
    if (left == Presence::kPresent) {
      // Not answered: whatever it wrote goes, the request waits for the next run.
      files.Remove(reply_path);
      if (!files.Rename(request_path, queued)) {
        notes.push_back(Failure("cannot put back", request_path));
        return kExitKeep;
      }
      notes.push_back("the server ended with status " + std::to_string(status) + " (" + ServerStatusMeaning(status) +
                      "); the request waits in " + queued);
      continue;
    }
    refused = 0;
    const HandOver handed = HandOverReplies(files, settings, refused, notes);
    if (handed == HandOver::kFailed) break;
    if (name == mine) mine_done = refused == 0;
  }
  if (fbb_request_file.empty())
    return QueuedRequests(files, queue_dir).empty() && Look(files, reply_path, notes) == Presence::kAbsent
               ? kExitHandedOver
               : kExitKeep;
  return mine_done ? kExitHandedOver : kExitKeep;
}

}  // namespace kveldor::fbb
