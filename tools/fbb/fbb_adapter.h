// The FBB external-server adapter: takes FBB's request file into a queue in
// the Kveldor working directory, runs the server on each queued request in
// turn, and hands the replies to FBB's import file.
//
// Files in the working directory (besides the server's own):
//   FBBQUEUE/*.IN  requests waiting for the server, one message each, oldest
//                  first, named "<time>-<request number>.IN"
//   FBB.IN         a copy of the oldest queued request, for the server
//   FBB.OUT        the server's replies to it, until they are in FBB's import file
//   FBB.REJ        replies FBB would refuse (kept for the sysop, never sent)
//   FBB.BID        the last request number given
//
// Nothing is lost between the two, whenever the adapter is killed: FBB's
// request file goes only once its request is flushed into the queue; a
// request leaves the queue only once its replies are in FBB's import file.
// The server runs only while FBB.OUT is empty, so FBB.OUT holds the oldest
// queued request's replies; a FBB.IN still there after a crash means they
// are unfinished, and the request is answered again.
//
// Nothing is sent twice: message i of the replies to request number n carries
// the BID RequestBid(n, i), the same each time they are handed over, so FBB
// drops a second copy as a duplicate, and a copy still in the import file is
// not appended again.
//
// FBB's import lock holds "kveldor-fbb PID BOOT-ID START" while the adapter
// holds it (the boot and the process's start time tell it from a later
// process given the same number); a later run drops such a lock at once when
// that process is gone or another one has its number. A lock of an older
// adapter, "kveldor-fbb PID", is dropped when no process has the number.
// Other locks stay as FBB leaves them: FBB drops none, however old.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/adapter_files.h"
#include "tools/common/tool_files.h"

namespace kveldor::fbb {

// kveldor-fbb's exit statuses. FBB acts on kHandedOver and kKeep: their
// values are frozen.
enum class ExitStatus : int {
  kHandedOver = 0,       // FBB kills the request message
  kKeep = 10,            // FBB keeps the request message
  kLogDelivered = 0,     // --deliver-log: the log is in FBB's import file
  kLogNotDelivered = 1,  // --deliver-log: it waits for the next run
  kUsage = 2,            // wrong usage
  kAnswered = 0,         // --help or --version
};
constexpr int ToInt(ExitStatus status) { return static_cast<int>(status); }

inline constexpr tools::AdapterNames kNames{"FBB.IN", "FBB.OUT", "FBB.REJ", "FBBQUEUE", "/XFBB"};
inline constexpr const char* kBidCounterFile = "FBB.BID";

// FBB runs the adapter once for each request and calls again with the next;
// a server that could not answer one request will most likely not answer the
// next in the same run either, and the request not answered stays first in
// the queue ("taken"), so the queue is answered in FBB's order.
inline constexpr tools::AfterFailedServerRun kAfterFailedServerRun = tools::AfterFailedServerRun::kStop;
// The temporary names of the adapter's whole-file writes (see TemporaryNaming).
inline constexpr tools::TemporaryNaming kTemporaryNaming = tools::TemporaryNaming::kPerProcess;

struct AdapterSettings {
  std::string work_dir;                              // the Kveldor working directory
  std::string import_file;                           // FBB's import file (fbb.conf "import")
  std::string bbs_call;                              // FBB's call without its route (fbb.conf "callsign"), for BIDs
  int import_lock_wait_ms = 5000;                    // waiting for FBB's import lock file
  int queue_lock_wait_ms = tools::kQueueLockWaitMs;  // waiting for another run of the adapter
};

// Runs the server once on FBB.IN in the working directory; its exit status.
using ServerRun = std::function<int()>;

// Takes FBB's request file into the queue, then works off the queue. Returns
// kHandedOver when the replies to this request are in FBB's import file,
// else kKeep. Without a request file (a run by hand) only what waits is
// worked off, and kHandedOver means nothing waits any more. FBB's request
// file is deleted once its request is safely queued (or when it holds no
// request at all); when it cannot be queued it stays, FBB keeps the message,
// and the status is kKeep. Every file operation goes through files.
// notes receives what the sysop should know.
ExitStatus RunAdapter(const AdapterSettings& settings, const std::string& fbb_request_file, const ServerRun& server,
                      tools::ToolFiles& files, std::vector<std::string>& notes);

// Messages in FBB's import dialect, each with its BID ("" for none).
using BidMessages = std::vector<std::pair<std::string, std::string>>;

// Appends messages to FBB's import file, holding FBB's import lock, after
// closing a message someone left there without its end line. A message whose
// BID the file already holds (a hand-over cut short after its append) is not
// appended again. false with error set when the file is locked or cannot be
// written.
bool AppendToImportFile(tools::ToolFiles& files, const AdapterSettings& settings, const BidMessages& messages,
                        std::vector<std::string>& notes, std::string& error);

}  // namespace kveldor::fbb
