// The LinBPQ adapter: LinBPQ writes the mail for the server's pseudo-BBS to
// an export file (a FILE connect script) and reads messages from an import
// file (an IMPORT ... DELETE connect script), both on its forwarding timer.
// The adapter takes the export file, queues each of its messages as a
// request, runs the server on each in turn and hands the replies to the
// import file.
//
// Files in the Kveldor working directory (besides the server's own):
//   BPQQUEUE/*.IN  requests waiting for the server, one message each, oldest first
//   BPQ.IN         the request the server is working on
//   BPQ.KEY        what the BIDs of that request's replies are made from
//   BPQ.OUT        the server's replies to it, until they are in BPQ.SEND
//   BPQ.SEND       replies in LinBPQ's form, until LinBPQ's import name is free
//   BPQ.REJ        replies LinBPQ would cut, and exported text that is no
//                  request (kept for the sysop, never sent)
// and beside LinBPQ's files:
//   EXPORT.taken   the export file once taken, until its messages are queued
//   IMPORT.tmp     the replies being written, before they get the import name
//
// Nothing is lost or sent twice: the export file is taken by rename (LinBPQ
// appends to it without a lock and makes a new one next cycle) and goes only
// once its messages are queued; a request leaves the queue only when the
// server has answered it; replies leave BPQ.OUT only once they are in
// BPQ.SEND, and BPQ.SEND goes only once it is linked to the import name, which
// happens only while that name is free (LinBPQ reads the file without a lock
// and deletes it). Every reply carries a BID made from its request's LinBPQ
// BID and whole text, so a reply handed over again after a crash, or made
// again for a request LinBPQ exported again, is refused by LinBPQ as a
// duplicate, and a later request that reuses a BID still gets its replies.
// What cannot go to LinBPQ is kept in BPQ.REJ, named in the notes and
// counted in the run's result.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/common/adapter_files.h"
#include "tools/common/tool_files.h"

namespace kveldor::bpq {

inline constexpr tools::AdapterNames kNames{"BPQ.IN", "BPQ.OUT", "BPQ.REJ", "BPQQUEUE", "/XBPQ"};
inline constexpr const char* kKeyFile = "BPQ.KEY";
inline constexpr const char* kSendFile = "BPQ.SEND";

// What the configuration's optional lines default to.
// settle: after taking the export file, a cycle of LinBPQ that had it open
// finishes writing into it (all of a cycle's messages take some milliseconds).
inline constexpr int kDefaultSettleMs = 1000;
// import_wait: a single pass (from a timer) waits this long for LinBPQ to
// take an earlier import file. The passes of --watch and --event wait not at
// all (AdapterSettings' default): the next pass, a second later, tries again.
inline constexpr int kDefaultImportWaitMs = 30000;
// event_watch: the seconds an --event run goes on passing after the last
// message for the server.
inline constexpr int kDefaultEventWatchSeconds = 60;

// A pass takes up every queued request: one the server could not answer goes
// back under its queue name for the next pass (a second later under --watch),
// and does not hold back the requests after it.
inline constexpr tools::AfterFailedServerRun kAfterFailedServerRun = tools::AfterFailedServerRun::kGoOn;
// The temporary names of the adapter's whole-file writes (see TemporaryNaming):
// IMPORT.tmp beside LinBPQ's files is one, and an earlier version's is
// overwritten by the next write.
inline constexpr tools::TemporaryNaming kTemporaryNaming = tools::TemporaryNaming::kBesideFile;

struct AdapterSettings {
  std::string work_dir;     // the Kveldor working directory
  std::string export_file;  // LinBPQ's FILE path: mail for the server
  std::string import_file;  // LinBPQ's IMPORT path: the replies
  // After taking the export file: a cycle of LinBPQ that had it open finishes
  // writing into it (all of a cycle's messages take some milliseconds).
  int settle_ms = 1000;
  int import_wait_ms = 0;          // waiting for LinBPQ to take an earlier import file
  int queue_lock_wait_ms = 30000;  // waiting for another run of the adapter
};

// kveldor-bpq's exit statuses.
enum class ExitStatus : int {
  kDone = 0,      // the pass did all it could
  kFailed = 1,    // something failed; the next pass retries it
  kUsage = 2,     // wrong usage or an unreadable configuration
  kKeptBack = 3,  // replies or exported text were kept in BPQ.REJ, never sent
};
constexpr int ToInt(ExitStatus status) { return static_cast<int>(status); }

// Runs the server once on BPQ.IN in the working directory; its exit status.
using ServerRun = std::function<int()>;

// What a run did, for the watch loop and the sysop.
struct RunResult {
  bool failed = false;   // something could not be done; it is retried next run
  bool waiting = false;  // requests or replies are still waiting
  long requests = 0;     // requests taken from the export file
  long answered = 0;     // requests the server answered
  long handed_over = 0;  // replies linked to the import name
  long kept_back = 0;    // replies and exported texts kept in BPQ.REJ, never sent
};

// One pass: takes the export file into the queue, works off the queue and
// hands the replies over. Every file operation goes through files; notes
// receives what the sysop should know.
RunResult RunAdapter(const AdapterSettings& settings, const ServerRun& server, tools::ToolFiles& files,
                     std::vector<std::string>& notes);

}  // namespace kveldor::bpq
