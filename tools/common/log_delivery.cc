/*
 * Carries the server's log to the BBS by way of one file name, kLogInDelivery, whose presence
 * means a delivery is unfinished. DeliverLog takes the queue lock, finishes what already waits
 * under that name, then moves the current log there under the run lock and passes it to Send.
 * LeaveForDelivery puts a message under the same name and beneath the same queue lock, so the two
 * cannot collide. Send removes the file as its last step; a failure before that leaves it in place
 * for the next call to take up.
 */
#include "tools/common/log_delivery.h"

#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "common/message_format.h"
#include "common/text.h"
#include "platform/error.h"
#include "platform/real_file_system.h"
#include "state/setup_file.h"
#include "tools/common/adapter_files.h"

namespace kveldor::tools {
namespace {

// The log's lines as one message: its head (or the given one when it has lost
// its own) addressed to the addressee and asking for a BID.
std::vector<std::string> LogMessage(std::string_view log, const LogDelivery& delivery) {
  std::vector<std::string> lines = SplitTextLines(log);
  // With neither lines nor a head to add, the empty list goes back and ImportMessage refuses it
  // for want of a message head.
  if ((lines.empty() || !IsBbsMessageHead(lines[0])) && !delivery.head_if_missing.empty())
    lines.insert(lines.begin(), delivery.head_if_missing);
  if (lines.empty()) return lines;
  std::string& head = lines[0];
  const size_t lt = head.find('<');
  // The addressee starts at position 3, after "SP ", so a "<" before that would make lt - 3 wrap
  // round. In "SP SYSOP < BBS" lt is 9; with "OP" as the addressee the head becomes "SP OP $ <
  // BBS". The bare "$" holds the place where ImportMessage puts the BID.
  if (lt != std::string::npos && lt >= 3) {
    const std::string to = delivery.addressee.empty() ? TrimBlanks(head.substr(3, lt - 3)) : delivery.addressee;
    head = head.substr(0, 3) + to + " $ " + head.substr(lt);
  }
  return lines;
}

// kDone means the file is out of the way, not that the BBS has it: an empty log and one set aside
// in the reject file end so too, and DeliverLog may go on to the next.
enum class Sent { kDone, kFailed };

// Hands the log in delivery to the BBS and removes it.
Sent Send(const LogHandOver& bbs, const LogDelivery& delivery, const std::string& path, ToolFiles& files,
          std::vector<std::string>& notes) {
  std::string text;
  if (const FileStatus read = files.Read(path, text); !read) {
    notes.push_back(read.Describe("cannot read", path));
    return Sent::kFailed;
  }
  bool send = true;
  // A text that is a message already was rewritten by an earlier try. It must skip this block, as
  // NewLogBid mixes in the time and would draw another BID for it.
  if (!bbs.is_message(text)) {
    std::string message, reason;
    if (TrimBlanks(text).empty()) {
      notes.push_back(path + " is empty; nothing to send");
      send = false;
    } else if (!ImportMessage(*bbs.dialect, LogMessage(text, delivery), NewLogBid(text), message, reason)) {
      // The log is set aside before it is removed below, so a failed append must return with the
      // file untouched. The line end added to a log without one keeps the next refused log from
      // running on in its last line. text.back() has a character to look at because an empty text
      // was caught above.
      const std::string rejects = bbs.work_dir + "/" + bbs.reject_file;
      if (const FileStatus kept = files.Append(rejects, text.back() == '\n' ? text : text + "\r\n"); !kept) {
        notes.push_back(kept.Describe("cannot write", rejects) + "; the log waits in " + path);
        return Sent::kFailed;
      }
      notes.push_back(bbs.bbs_name + " would refuse the log (" + reason + "); it is kept in " + bbs.reject_file);
      send = false;
    } else {
      // From here on the BID is fixed: a repeat sends the same message.
      if (const FileStatus written = files.WriteReplacing(path, path + ".new", message); !written) {
        notes.push_back(written.Describe("cannot write", path) + "; the log waits there");
        return Sent::kFailed;
      }
      (void)files.SyncDirectory(bbs.work_dir);
      // Hands over the same bytes that now lie in the file, so a first try and a repeat do not
      // differ.
      text = message;
    }
  }
  std::string error;
  if (send && !bbs.hand_over(text, error)) {
    notes.push_back(error + "; the log waits in " + path);
    return Sent::kFailed;
  }
  // Comes after the hand-over because the file is what makes a later call try again. If the
  // removal fails, the next delivery hands over the same message with the same BID.
  if (const FileStatus removed = files.Remove(path); !removed) {
    notes.push_back(removed.Describe("cannot remove (it is sent)", path));
    return Sent::kFailed;
  }
  (void)files.SyncDirectory(bbs.work_dir);
  return Sent::kDone;
}

}  // namespace

std::string NewLogBid(std::string_view log) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  const auto mix = [&hash](std::string_view bytes) {
    // The cast keeps bytes above 127 from being sign-extended, which would flip the upper bits of
    // the hash. The hash carries on from one call of mix to the next, so the log and the time both
    // count.
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  };
  mix(log);
  mix(std::to_string(now.tv_sec) + "." + std::to_string(now.tv_nsec) + "/" + std::to_string(getpid()));
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Position 0 keeps its "L"; the loop fills 11 down to 1 with the lowest base-36 digits, the last
  // one first. A remainder of 35 gives "Z". The part of the hash beyond eleven digits is dropped.
  std::string bid(12, 'L');
  for (size_t i = 11; i >= 1; --i, hash /= 36) bid[i] = kDigits[hash % 36];
  return bid;
}

// A missing or unreadable setup file and a KveldorError all come back as false, before delivery is
// changed. The addressee is left for the caller to set.
bool FindServerLog(const std::string& work_dir, LogDelivery& delivery) {
  RealFileSystem files(work_dir);
  Settings settings;
  try {
    if (!files.Found("KVELDOR.CFG")) return false;
    auto in = files.OpenText("KVELDOR.CFG");
    if (!ReadSetupFile(*in, settings)) return false;
    const std::string log = files.Resolve(settings.WorkPath + "KVELDOR.LOG");
    // A relative path is taken from work_dir, as the tool may have been started elsewhere. An
    // empty one stays empty, which tells DeliverLog that there is no current log to fetch.
    delivery.log_file = log.empty() || log[0] == '/' ? log : work_dir + "/" + log;
  } catch (const KveldorError&) {
    return false;
  }
  delivery.head_if_missing = MessageHead(settings.BbsCall, settings.ReplyFrom);
  return true;
}

Left LeaveForDelivery(const SysopAdapter& adapter, const std::string& work_dir, const std::string& message,
                      ToolFiles& files, std::string& error) {
  const std::string queue = work_dir + "/" + adapter.queue_directory, target = work_dir + "/" + kLogInDelivery;
  // The queue directory is usually there from an earlier run, so kExists counts as success.
  if (const FileStatus made = files.MakeDirectory(queue); !made && made.kind() != FileStatus::Kind::kExists) {
    error = made.Describe("cannot create", queue);
    return Left::kFailed;
  }
  // The adapter moves the activity log to the same name under this lock.
  std::unique_ptr<HeldLock> lock;
  if (const FileStatus locked = files.Lock(queue, true, lock); !locked) {
    error = locked.Describe("cannot lock", queue);
    return Left::kFailed;
  }
  if (const FileStatus written = files.WriteNew(target, target + ".new", message); !written) {
    // What waits there may be the only copy of a log, so it is not replaced, and the caller learns
    // of it as kWaiting rather than as an error.
    if (written.kind() == FileStatus::Kind::kExists) return Left::kWaiting;
    error = written.Describe("cannot write", target);
    return Left::kFailed;
  }
  (void)files.SyncDirectory(work_dir);
  return Left::kDone;
}

Delivered DeliverLog(const LogHandOver& bbs, const LogDelivery& delivery, ToolFiles& files,
                     std::vector<std::string>& notes) {
  const std::string moved = bbs.work_dir + "/" + kLogInDelivery;
  if (const FileStatus made = files.MakeDirectory(bbs.queue_dir); !made && made.kind() != FileStatus::Kind::kExists) {
    notes.push_back(made.Describe("cannot create", bbs.queue_dir));
    return Delivered::kFailed;
  }
  // Held until the function returns, over both calls of Send, so that no other run can send or
  // replace the file in between.
  const auto queue_lock = LockQueue(files, bbs.queue_dir, bbs.lock_wait_ms);
  if (!queue_lock) {
    notes.push_back("another run of " + bbs.adapter_name + " holds " + bbs.queue_dir);
    return Delivered::kFailed;
  }

  Delivered result = Delivered::kNothing;
  FileInfo info;
  if (const FileStatus looked = files.Stat(moved, info); !looked) {
    notes.push_back(looked.Describe("cannot look at", moved));
    return Delivered::kFailed;
  }
  // A file that is not there is no failed Stat; exists tells. The older log goes first because the
  // move below needs its name free, and if it cannot be sent the current log stays where it is.
  if (info.exists) {
    notes.push_back("the log left in " + moved + " is sent first");
    if (Send(bbs, delivery, moved, files, notes) == Sent::kFailed) return Delivered::kFailed;
    result = Delivered::kDone;
  }
  if (delivery.log_file.empty()) return result;

  if (const FileStatus looked = files.Stat(delivery.log_file, info); !looked) {
    notes.push_back(looked.Describe("cannot look at", delivery.log_file));
    return Delivered::kFailed;
  }
  // result is kDone here when an older log was sent, even though there is no current one.
  if (!info.exists) return result;
  {
    // The server holds this lock for a whole run: no run is writing the log now.
    const auto run_lock = LockQueue(files, bbs.work_dir, bbs.lock_wait_ms);
    if (!run_lock) {
      notes.push_back("a server run holds " + bbs.work_dir + "; the log stays where it is");
      return Delivered::kFailed;
    }
    // Only the move needs the run lock. The block ends before Send, so a slow BBS does not hold up
    // the next server run.
    if (const FileStatus renamed = files.Rename(delivery.log_file, moved); !renamed) {
      notes.push_back(renamed.Describe("cannot move " + delivery.log_file + " to", moved));
      return Delivered::kFailed;
    }
    (void)files.SyncDirectory(ParentDirectory(delivery.log_file));
    (void)files.SyncDirectory(bbs.work_dir);
  }
  // A failure here is reported as kFailed even when the older log went out above; the notes tell
  // the two apart.
  return Send(bbs, delivery, moved, files, notes) == Sent::kDone ? Delivered::kDone : Delivered::kFailed;
}

}  // namespace kveldor::tools
