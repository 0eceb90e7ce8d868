// The activity log to the sysop, through a BBS adapter: the server's
// KVELDOR.LOG is already a message in import form without its end line.
// DeliverLog moves it away under the server's run lock (so the next run starts
// a new log and no run writes into this one), makes it the BBS's message and
// hands it over, then removes it.
//
// Nothing is lost when this is cut short: the log moved away stays under its
// own name in the working directory until the BBS has it, and the next
// delivery, or the next run of the adapter, sends it first. Before it is sent,
// it is rewritten in place (whole, by rename) as the message the BBS gets,
// with a BID drawn then, so a copy sent again carries the same BID and the BBS
// drops it as a duplicate, while two logs never share one, even when their
// bytes are the same.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/adapter_files.h"
#include "tools/common/import_message.h"
#include "tools/common/tool_files.h"

namespace kveldor::tools {

// The log on its way to the BBS, in the working directory.
inline constexpr const char* kLogInDelivery = "KVELDOR.LOG.OUT";

// An adapter that hands messages for the sysop to its BBS, as the other
// tools meet it in the working directory.
struct SysopAdapter {
  const char* bbs_name;         // "FBB", "LinBPQ"
  const char* adapter_name;     // "kveldor-fbb", "kveldor-bpq"
  const char* queue_directory;  // its request queue, whose lock guards kLogInDelivery
  const char* conf_file;        // the configuration kveldor-init writes for it
  const char* sends;            // what sends a message left for it
  const char* deliver_command;  // the command that sends one now
};
inline constexpr SysopAdapter kFbbSysopAdapter{
    "FBB", "kveldor-fbb", "FBBQUEUE", "kveldor-fbb.conf", "its next run", "kveldor-fbb --deliver-log"};
inline constexpr SysopAdapter kBpqSysopAdapter{"LinBPQ",           "kveldor-bpq",   "BPQQUEUE",
                                               "kveldor-bpq.conf", "its next pass", "kveldor-bpq --deliver-log CONF"};

struct LogDelivery {
  std::string log_file;         // KVELDOR.LOG where the setup file puts it; empty: only finish a delivery begun
  std::string addressee;        // the BBS's sysop; empty keeps the log's own addressee (the BBS call)
  std::string head_if_missing;  // the head for a log that has none (one begun outside the run lock)
};

// How one BBS takes the log.
struct LogHandOver {
  std::string bbs_name;                 // as the notes name it: "FBB", "LinBPQ"
  std::string adapter_name;             // "kveldor-fbb", "kveldor-bpq"
  std::string work_dir;                 // the Kveldor working directory
  std::string queue_dir;                // the adapter's queue: its lock is held throughout
  int lock_wait_ms = kQueueLockWaitMs;  // waiting for the queue lock and the server's run lock
  std::string reject_file;              // in the working directory: a log the BBS would refuse
  // The BBS's import dialect: the log's lines, the head first ("S<type> TO $
  // < FROM"), become the message the BBS takes, with the log's BID.
  const ImportDialect* dialect = nullptr;
  // Whether a text is one that dialect made (and the log not yet one).
  std::function<bool(std::string_view text)> is_message;
  // Hands the message over (where it is kept once handed over, a message
  // already there is not added again); false with error set.
  std::function<bool(const std::string& message, std::string& error)> hand_over;
};

// The hand-over's names for one adapter, from its row of the adapters'
// table; the dialect fills in the rest.
inline LogHandOver HandOverFor(const SysopAdapter& adapter, const std::string& work_dir, int lock_wait_ms) {
  LogHandOver hand_over;
  hand_over.bbs_name = adapter.bbs_name;
  hand_over.adapter_name = adapter.adapter_name;
  hand_over.work_dir = work_dir;
  hand_over.queue_dir = work_dir + "/" + adapter.queue_directory;
  hand_over.lock_wait_ms = lock_wait_ms;
  return hand_over;
}

enum class Delivered { kNothing, kDone, kFailed };

// A BID for a log about to be sent: "L" and eleven base-36 digits of a hash
// of its bytes, the time and this process, so never one of the adapters'
// reply BIDs or a BBS's own ("number_CALL"), and never one an earlier log had.
std::string NewLogBid(std::string_view log);

// Where the setup file (KVELDOR.CFG) in work_dir puts the log, and the head
// the server gives it, into delivery; false when the setup file cannot be read.
bool FindServerLog(const std::string& work_dir, LogDelivery& delivery);

enum class Left { kDone, kWaiting, kFailed };

// Leaves message (the log's form: a head "SP TO < FROM", the subject, the
// body, no end line) for the adapter to send as it sends a log left half-sent:
// written whole as kLogInDelivery in work_dir, or not at all, under the lock
// of the adapter's queue, under which DeliverLog moves the log to that name.
// kWaiting when a log or message waits there already (it is left as it is);
// kFailed with error set when a step fails.
Left LeaveForDelivery(const SysopAdapter& adapter, const std::string& work_dir, const std::string& message,
                      ToolFiles& files, std::string& error);

// notes receives what the sysop should know.
Delivered DeliverLog(const LogHandOver& bbs, const LogDelivery& delivery, ToolFiles& files,
                     std::vector<std::string>& notes);

}  // namespace kveldor::tools
