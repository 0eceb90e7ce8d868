// The FBB external-server adapter: takes FBB's request file into a queue in
// the Kveldor working directory, runs the server on each queued request in
// turn, and hands the replies to FBB's import file.
//
// Files in the working directory (besides the server's own):
//   FBBQUEUE/*.IN  requests waiting for the server, one message each, oldest first
//   FBB.IN         the request the server is working on
//   FBB.OUT        the server's replies, until they are in FBB's import file
//   FBB.REJ        replies FBB would refuse (kept for the sysop, never sent)
//   FBB.BID        the number of the last BID given to a forward message
//
// Nothing is lost between the two: FBB's request file goes only once its
// request is in the queue; a request leaves the queue only when the server has
// answered it; its replies leave FBB.OUT only once they are in FBB's import
// file. The server runs only while FBB.OUT is empty, so whatever FBB.OUT holds
// when a request is found unfinished in FBB.IN (after a crash) is that
// request's own output, and is dropped with the request answered again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/common/tool_files.h"

namespace kveldor::fbb {

inline constexpr int kExitHandedOver = 0;  // FBB kills the request message
inline constexpr int kExitKeep = 10;       // FBB keeps the request message

inline constexpr const char* kServerRequestFile = "FBB.IN";
inline constexpr const char* kServerReplyFile = "FBB.OUT";
inline constexpr const char* kRejectFile = "FBB.REJ";
inline constexpr const char* kBidCounterFile = "FBB.BID";
inline constexpr const char* kQueueDirectory = "FBBQUEUE";
// The server's command tail for FBB.IN and FBB.OUT (the character after "/" is dropped).
inline constexpr const char* kServerCommandTail = "/XFBB";

struct AdapterSettings {
  std::string work_dir;     // the Kveldor working directory
  std::string import_file;  // FBB's import file (fbb.conf "import")
  std::string bbs_call;     // FBB's call without its route (fbb.conf "callsign"), for BIDs
  int import_lock_wait_ms = 5000;  // waiting for FBB's import lock file
  int queue_lock_wait_ms = 30000;  // waiting for another run of the adapter
};

// Runs the server once on FBB.IN in the working directory; its exit status.
using ServerRun = std::function<int()>;

// Takes FBB's request file into the queue, then works off the queue. Returns
// kExitHandedOver when the replies to this request are in FBB's import file,
// else kExitKeep. Without a request file (a run by hand) only what waits is
// worked off, and kExitHandedOver means nothing waits any more. FBB's request
// file is deleted in every case: once queued it is no longer needed, and when
// it could not be queued FBB keeps the message. Every file operation goes
// through files. notes receives what the sysop should know.
int RunAdapter(const AdapterSettings& settings, const std::string& fbb_request_file, const ServerRun& server,
               tools::ToolFiles& files, std::vector<std::string>& notes);

// Appends messages in FBB's import dialect to FBB's import file, holding FBB's
// import lock, after closing a message someone left there without its end
// line. false with error set when the file is locked or cannot be written.
bool AppendToImportFile(tools::ToolFiles& files, const AdapterSettings& settings, const std::string& messages,
                        std::string& error);

}  // namespace kveldor::fbb
