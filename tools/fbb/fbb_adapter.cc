#include "tools/fbb/fbb_adapter.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/adapter_files.h"
#include "tools/common/bbs_words.h"
#include "tools/common/process_stamp.h"
#include "tools/common/server_process.h"
#include "tools/fbb/fbb_dialect.h"

namespace kveldor::fbb {
namespace {

// What the adapter writes into a lock it holds, before its process stamp
// ("PID BOOT-ID START", see process_stamp.h; older adapters wrote the PID
// alone). FBB only looks whether the lock is there and how old it is.
constexpr const char* kLockOwner = "kveldor-fbb ";
// The longest lock text read as the adapter's; a longer one is someone else's.
constexpr size_t kLongestLockText = 256;
// The adapter's temporary files: this prefix and the writer's process number.
constexpr const char* kTemporaryPrefix = tools::kPerProcessPrefix;
// A stale import lock moved aside before it is removed: the lock's name, this
// and the mover's process number.
constexpr const char* kAsidePrefix = ".old-";

using tools::FileStatus;
using tools::LockQueue;
using tools::Look;
using tools::ParentDirectory;
using tools::Presence;
using tools::ProcessStamp;
using tools::RemoveLeftovers;
using tools::ToolFiles;

// The whole file; false when it cannot be read. A missing file reads empty
// (and clears *found when given).
bool ReadFile(ToolFiles& files, const std::string& path, std::string& text, std::string& error, bool* found = nullptr) {
  bool there = false;
  const bool read = tools::ReadWhole(files, path, text, there, error);
  if (found) *found = there;
  return read;
}

// A new file under the adapter's per-process temporary name, renamed into place.
bool CreateWhole(ToolFiles& files, const std::string& path, const std::string& text, std::string& error) {
  return tools::WriteWhole(files, kTemporaryNaming, path, text, error);
}

// Appends text whole or not at all.
bool AppendFile(ToolFiles& files, const std::string& path, const std::string& text, std::string& error) {
  const FileStatus appended = files.Append(path, text);
  if (appended) return true;
  error = appended.Describe("cannot write", path);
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

// Whether the lock text names a run of the adapter that no longer holds it:
// its process is gone (or another process has its number now), or it is
// this process (which holds the lock only while it appends, so one named
// after it was left by a failed removal).
bool LeftByOurRun(ToolFiles& files, const std::string& holder) {
  ProcessStamp stamp;
  if (holder.compare(0, std::string(kLockOwner).size(), kLockOwner) != 0 ||
      !tools::ReadStampText(std::string_view(holder).substr(std::string(kLockOwner).size()), stamp))
    return false;
  return stamp.pid == getpid() || tools::StampedProcessGone(files, stamp);
}

// Removes an import lock left by a run of the adapter, so that it blocks
// neither FBB nor the next hand-over. true when one was removed. Another run
// may judge the same lock at the same time, drop it and take its own: so the
// lock is first moved aside and removed only when it is still the one
// judged; any other goes back under the lock's name (unless that was taken
// meanwhile), as its holder still counts on it.
bool DropLeftLock(ToolFiles& files, const std::string& lock_path, std::vector<std::string>& notes) {
  std::string holder;
  if (!files.Read(lock_path, holder, kLongestLockText) || !LeftByOurRun(files, holder)) return false;
  const std::string aside = lock_path + kAsidePrefix + std::to_string(getpid());
  if (const FileStatus moved_aside = files.Rename(lock_path, aside); !moved_aside)
    return moved_aside.kind() == FileStatus::Kind::kNotFound;  // dropped by another run: try again
  std::string moved;
  if (!files.Read(aside, moved, kLongestLockText)) {
    // What it holds is not known: it goes back as it is.
    if (const FileStatus back = files.Rename(aside, lock_path); !back)
      notes.push_back(back.Describe("cannot put back the import lock", lock_path));
    return false;
  }
  if (moved == holder) {
    (void)files.Remove(aside);
    notes.push_back("dropped the import lock of a killed run (" + TrimBlanks(holder) + ")");
    return true;
  }
  if (const FileStatus back = files.WriteNew(lock_path, lock_path + kTemporaryPrefix + std::to_string(getpid()), moved);
      !back)
    notes.push_back(back.Describe("cannot put back another run's import lock", lock_path));
  (void)files.Remove(aside);
  return false;
}

// Removes the lock's temporary and moved-aside copies that killed runs left.
void RemoveLockLeftovers(ToolFiles& files, const std::string& lock_path, std::vector<std::string>& notes) {
  const std::string lock_dir = ParentDirectory(lock_path);
  const std::string lock_name = lock_path.substr(lock_dir.size() + 1);
  RemoveLeftovers(files, lock_dir, {lock_name + kTemporaryPrefix, lock_name + kAsidePrefix}, notes);
}

// FBB's import lock, held while the adapter appends to the import file. FBB
// creates it empty; the adapter's own lock holds its process stamp, so a
// later run drops it at once when that process is gone, also when another
// process has taken its number. It is created whole (under a temporary name,
// then linked), so it never stands empty for a moment that a kill could make
// last.
class ImportLock {
 public:
  ImportLock(ToolFiles& files, const std::string& import_file, int wait_ms, std::vector<std::string>& notes,
             std::string& error)
      : files_(files), path_(FbbLockName(import_file)) {
    RemoveLockLeftovers(files_, path_, notes);
    const std::string owner = kLockOwner + tools::StampText(tools::StampOf(files_, getpid())) + "\n";
    const std::string temporary = path_ + kTemporaryPrefix + std::to_string(getpid());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      const FileStatus created = files_.WriteNew(path_, temporary, owner);
      if (created) {
        held_ = true;
        return;
      }
      if (created.kind() != FileStatus::Kind::kExists) {
        error = created.Describe("cannot create the import lock", path_);
        return;
      }
      // Any other lock is FBB's or another writer's: FBB drops none, whatever
      // its age, and neither does the adapter.
      if (DropLeftLock(files_, path_, notes)) continue;
      if (std::chrono::steady_clock::now() >= deadline) {
        error = "FBB's import file is locked (" + path_ + ")";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~ImportLock() {
    if (held_) (void)files_.Remove(path_);
  }
  bool held() const { return held_; }

 private:
  ToolFiles& files_;
  std::string path_;
  bool held_ = false;
};

// Whether FBB's import file already holds a message head carrying bid (a
// hand-over that was cut short after its append).
bool HoldsBid(const std::string& import, const std::string& bid) {
  const std::string word = " $" + bid;
  for (size_t at = import.find(word); at != std::string::npos; at = import.find(word, at + 1)) {
    const size_t end = at + word.size();
    const size_t line_start = import.find_last_of('\n', at);
    const size_t head = line_start == std::string::npos ? 0 : line_start + 1;
    if ((end == import.size() || import[end] == '\r' || import[end] == '\n' || import[end] == ' ') &&
        (import[head] == 'S' || import[head] == 's'))
      return true;
  }
  return false;
}

enum class HandOver { kNothing, kDone, kFailed };

// Moves the replies waiting in FBB.OUT, the output of request number
// `request`, into FBB's import file, each with its BID. Messages FBB would
// refuse, and text that is no whole message, go to FBB.REJ instead. A
// message whose BID the import file already holds is not appended again.
HandOver HandOverReplies(ToolFiles& files, const AdapterSettings& settings, unsigned long request, long& refused,
                         std::vector<std::string>& notes) {
  const std::string import_path = settings.work_dir + "/" + kNames.server_import;
  std::string text, error;
  bool found = false;
  if (!ReadFile(files, import_path, text, error, &found)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  if (!found) return HandOver::kNothing;

  const ImportFileMessages split = SplitImportFile(text);
  std::vector<std::pair<std::string, std::string>> converted_messages;  // BID, text
  std::string refused_text;
  unsigned index = 0;
  for (const auto& message : split.messages) {
    std::string converted, reason;
    const std::string bid = RequestBid(request, index++, settings.bbs_call);
    if (tools::ImportMessage(kFbbImport, message, bid, converted, reason)) {
      converted_messages.emplace_back(bid, converted);
      continue;
    }
    ++refused;
    notes.push_back("a reply FBB would refuse is kept in " + std::string(kNames.reject) + ": " + reason);
    refused_text += tools::CrLfText(message);
  }
  const size_t stray = tools::NonBlankLines(split.left_over);
  if (stray > 0) {
    ++refused;
    notes.push_back(std::to_string(stray) + " lines of " + kNames.server_import +
                    " outside whole messages are kept in " + kNames.reject);
    refused_text += tools::CrLfText(split.left_over);
  }

  if (!refused_text.empty() && !AppendFile(files, settings.work_dir + "/" + kNames.reject, refused_text, error)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  if (!converted_messages.empty() && !AppendToImportFile(files, settings, converted_messages, notes, error)) {
    notes.push_back(error + "; the replies wait in " + kNames.server_import);
    return HandOver::kFailed;
  }
  if (const FileStatus removed = files.Remove(import_path); !removed) {
    notes.push_back(removed.Describe("cannot remove (its replies are sent)", import_path));
    return HandOver::kFailed;
  }
  (void)files.SyncDirectory(settings.work_dir);
  return HandOver::kDone;
}

// A queued request: "<time in nanoseconds>-<request number>.IN", so that the
// names sort oldest first and each carries the number its BIDs come from.
// The one the server is working on is renamed to end in ".RUN": FBB.OUT
// holds its replies.
constexpr const char* kWaiting = ".IN";
constexpr const char* kTaken = ".RUN";

struct Queued {
  std::string stem;  // the name without its ending
  unsigned long number = 0;
  bool taken = false;
};

bool EndsWith(const std::string& name, const std::string& end) {
  return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The queue, the request taken up first, then the waiting ones oldest first.
std::vector<Queued> QueuedRequests(ToolFiles& files, const std::string& queue_dir) {
  std::vector<std::string> all;
  std::vector<Queued> queued;
  if (!files.List(queue_dir, all)) return queued;
  for (const std::string& name : all) {
    if (name[0] == '.') continue;
    const bool taken = EndsWith(name, kTaken);
    if (!taken && !EndsWith(name, kWaiting)) continue;
    const std::string stem = name.substr(0, name.size() - std::string(taken ? kTaken : kWaiting).size());
    const size_t dash = stem.find('-');
    const std::string digits = dash == std::string::npos ? std::string() : stem.substr(dash + 1);
    queued.push_back({stem, std::strtoul(digits.c_str(), nullptr, 10), taken});
  }
  std::sort(queued.begin(), queued.end(),
            [](const Queued& a, const Queued& b) { return a.taken != b.taken ? a.taken : a.stem < b.stem; });
  return queued;
}

std::string QueuedPath(const std::string& queue_dir, const Queued& q) {
  return queue_dir + "/" + q.stem + (q.taken ? kTaken : kWaiting);
}

// A new request number from FBB.BID, moved on for good before it is used so
// that no number (and so no BID) is given twice.
bool NextRequestNumber(ToolFiles& files, const AdapterSettings& settings, unsigned long& number, std::string& error) {
  const std::string counter_path = settings.work_dir + "/" + kBidCounterFile;
  std::unique_ptr<tools::HeldLock> counter_lock;
  if (const FileStatus locked = files.Lock(settings.work_dir, true, counter_lock); !locked) {
    error = locked.Describe("cannot lock", settings.work_dir);
    return false;
  }
  std::string counter_text;
  if (!ReadFile(files, counter_path, counter_text, error)) return false;
  number = std::strtoul(counter_text.c_str(), nullptr, 10) + 1;
  return CreateWhole(files, counter_path, std::to_string(number) + "\n", error);
}

// Puts a request into the queue under a new request number: written under a
// temporary name, flushed, renamed into the queue and the queue's entry
// flushed. first sorts it before everything queued. false (error set) when
// the request is not safely in the queue; nothing of it is left there then.
bool QueueRequest(ToolFiles& files, const AdapterSettings& settings, const std::string& request, bool first,
                  std::string& name, std::string& error) {
  const std::string queue_dir = settings.work_dir + "/" + kNames.queue_directory;
  unsigned long number = 0;
  if (!NextRequestNumber(files, settings, number, error)) return false;
  char stamp[32] = "0000000000000000000";
  if (!first) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::snprintf(stamp, sizeof stamp, "%010lld%09ld", static_cast<long long>(ts.tv_sec), ts.tv_nsec);
  }
  name = std::string(stamp) + "-" + std::to_string(number) + kWaiting;
  const std::string path = queue_dir + "/" + name;
  if (const FileStatus written =
          files.WriteReplacing(path, queue_dir + "/" + kTemporaryPrefix + std::to_string(getpid()), request);
      !written) {
    error = written.Describe("cannot write", path);
    return false;
  }
  if (const FileStatus flushed = files.SyncDirectory(queue_dir); !flushed) {
    error = flushed.Describe("cannot flush", queue_dir);
    (void)files.Remove(path);
    return false;
  }
  return true;
}

// Take: FBB's request into the queue, durably; only then may FBB's file go.
// A request that cannot be queued stays with FBB, which keeps the message.
// The queue name of the request taken; empty when none was.
std::string TakeRequest(ToolFiles& files, const AdapterSettings& settings, const std::string& fbb_request_file,
                        std::vector<std::string>& notes) {
  std::string mine;
  if (fbb_request_file.empty()) return mine;
  std::string bytes, request, sender, error;
  if (!ReadFile(files, fbb_request_file, bytes, error)) {
    notes.push_back(error);
  } else if (!ServerRequestFromFbb(bytes, request, sender, error)) {
    // No request the server could ever answer: FBB keeps the message.
    notes.push_back(fbb_request_file + ": " + error);
    (void)files.Remove(fbb_request_file);
  } else if (!QueueRequest(files, settings, request, false, mine, error)) {
    notes.push_back(error + "; FBB keeps the request");
  } else if (const FileStatus removed = files.Remove(fbb_request_file); !removed) {
    notes.push_back(removed.Describe("cannot remove (it is queued)", fbb_request_file));
  }
  return mine;
}

// Recover: FBB.IN left by a run cut short is a copy of the request taken up:
// it goes with whatever output it had, and the request is answered again.
// One that is no such copy (left by an older adapter) is queued first.
// Replies in FBB.OUT with no request taken up (left by an older adapter) get
// a request number of their own and are handed over. false when the work
// must stop here.
bool Recover(ToolFiles& files, const AdapterSettings& settings, std::vector<std::string>& notes) {
  const std::string queue_dir = settings.work_dir + "/" + kNames.queue_directory;
  const std::string request_path = settings.work_dir + "/" + kNames.server_request;
  const std::string import_path = settings.work_dir + "/" + kNames.server_import;
  std::vector<Queued> waiting = QueuedRequests(files, queue_dir);
  const bool have_taken = !waiting.empty() && waiting.front().taken;
  const Presence unfinished = Look(files, request_path, notes);
  if (unfinished == Presence::kUnknown) return false;
  if (unfinished == Presence::kPresent) {
    std::string left, head, error, name;
    if (!ReadFile(files, request_path, left, error) ||
        (have_taken && !ReadFile(files, QueuedPath(queue_dir, waiting.front()), head, error))) {
      notes.push_back(error);
      return false;
    }
    if ((!have_taken || left != head) && !QueueRequest(files, settings, left, true, name, error)) {
      notes.push_back(error);
      return false;
    }
    const Presence output = Look(files, import_path, notes);
    if (output == Presence::kUnknown) return false;
    const FileStatus removed = tools::AndThen(output == Presence::kPresent ? files.Remove(import_path) : FileStatus(),
                                              [&] { return files.Remove(request_path); });
    if (!removed) {
      notes.push_back(removed.Describe("cannot remove the files of an unfinished run", request_path));
      return false;
    }
    (void)files.SyncDirectory(settings.work_dir);
    notes.push_back("an unfinished request is answered again");
    return true;
  }
  if (have_taken) return true;
  const Presence output = Look(files, import_path, notes);
  if (output == Presence::kUnknown) return false;
  unsigned long number = 0;
  std::string error;
  long refused = 0;
  if (output == Presence::kPresent && (!NextRequestNumber(files, settings, number, error) ||
                                       HandOverReplies(files, settings, number, refused, notes) == HandOver::kFailed)) {
    if (!error.empty()) notes.push_back(error);
    return false;
  }
  return true;
}

// Serve and hand over: the queue, oldest first, one request per server run,
// each request's replies handed over before the next is taken up. mine_done
// tells whether the request queued as mine had all its replies handed over.
// false when the state on disk could not be told.
bool Serve(ToolFiles& files, const AdapterSettings& settings, const ServerRun& server, const std::string& mine,
           bool& mine_done, std::vector<std::string>& notes) {
  const std::string queue_dir = settings.work_dir + "/" + kNames.queue_directory;
  const std::string request_path = settings.work_dir + "/" + kNames.server_request;
  const std::string import_path = settings.work_dir + "/" + kNames.server_import;
  for (Queued head : QueuedRequests(files, queue_dir)) {
    const Presence output = Look(files, import_path, notes);
    if (output == Presence::kUnknown) return false;
    if (!head.taken || output == Presence::kAbsent) {
      std::string text, error;
      const std::string waiting_path = QueuedPath(queue_dir, head);
      head.taken = true;
      const FileStatus taken = waiting_path == QueuedPath(queue_dir, head)
                                   ? FileStatus()
                                   : files.Rename(waiting_path, QueuedPath(queue_dir, head));
      if (!taken || !ReadFile(files, QueuedPath(queue_dir, head), text, error) ||
          !CreateWhole(files, request_path, text, error)) {
        notes.push_back(taken ? error : taken.Describe("cannot take up", waiting_path));
        break;
      }
      const int status = server();
      const Presence left = Look(files, request_path, notes);
      if (left == Presence::kUnknown) return false;  // the next run takes FBB.IN up again
      if (left == Presence::kPresent) {
        // Not answered: whatever it wrote goes; the request stays taken, first in the queue.
        (void)files.Remove(import_path);
        (void)files.Remove(request_path);
        notes.push_back("the server ended with status " + std::to_string(status) + " (" +
                        tools::ServerStatusMeaning(status) + "); the request waits in " + QueuedPath(queue_dir, head));
        static_assert(kAfterFailedServerRun == tools::AfterFailedServerRun::kStop);
        break;
      }
    }
    long refused = 0;
    if (HandOverReplies(files, settings, head.number, refused, notes) == HandOver::kFailed) break;
    if (const FileStatus removed = files.Remove(QueuedPath(queue_dir, head)); !removed) {
      notes.push_back(removed.Describe("cannot remove (it is answered)", QueuedPath(queue_dir, head)));
      break;
    }
    (void)files.SyncDirectory(queue_dir);
    if (head.stem + kWaiting == mine) mine_done = refused == 0;
  }
  return true;
}

}  // namespace

bool AppendToImportFile(ToolFiles& files, const AdapterSettings& settings, const BidMessages& messages,
                        std::vector<std::string>& notes, std::string& error) {
  ImportLock lock(files, settings.import_file, settings.import_lock_wait_ms, notes, error);
  if (!lock.held()) return false;
  std::string import;
  if (!ReadFile(files, settings.import_file, import, error)) return false;
  std::string text;
  for (const auto& [bid, message] : messages)
    if (bid.empty() || !HoldsBid(import, bid)) text += message;
  if (text.empty()) return true;
  const size_t tail_start = import.size() > 1024 ? import.size() - 1024 : 0;
  return AppendFile(files, settings.import_file, CloseTornTail(import.substr(tail_start)) + text, error);
}

ExitStatus RunAdapter(const AdapterSettings& settings, const std::string& fbb_request_file, const ServerRun& server,
                      ToolFiles& files, std::vector<std::string>& notes) {
  const std::string queue_dir = settings.work_dir + "/" + kNames.queue_directory;
  if (const FileStatus made = files.MakeDirectory(queue_dir); !made && made.kind() != FileStatus::Kind::kExists) {
    notes.push_back(made.Describe("cannot create", queue_dir));
    return ExitStatus::kKeep;
  }
  const std::string mine = TakeRequest(files, settings, fbb_request_file, notes);

  // One adapter at a time works the queue.
  const auto queue_lock = LockQueue(files, queue_dir, settings.queue_lock_wait_ms);
  if (!queue_lock) {
    notes.push_back("another run holds " + queue_dir + "; the request waits there");
    return ExitStatus::kKeep;
  }
  RemoveLeftovers(files, queue_dir, {kTemporaryPrefix}, notes);
  RemoveLeftovers(files, settings.work_dir, {kTemporaryPrefix}, notes);
  RemoveLockLeftovers(files, FbbLockName(settings.import_file), notes);
  DropLeftLock(files, FbbLockName(settings.import_file), notes);

  if (!Recover(files, settings, notes)) return ExitStatus::kKeep;
  bool mine_done = false;
  if (!Serve(files, settings, server, mine, mine_done, notes)) return ExitStatus::kKeep;
  if (fbb_request_file.empty())
    return QueuedRequests(files, queue_dir).empty() &&
                   Look(files, settings.work_dir + "/" + kNames.server_import, notes) == Presence::kAbsent
               ? ExitStatus::kHandedOver
               : ExitStatus::kKeep;
  return mine_done ? ExitStatus::kHandedOver : ExitStatus::kKeep;
}

}  // namespace kveldor::fbb
