// The commands of kveldor-wp on a working directory's white pages: the
// imports (with junk, deletions and locks kept out), show, set, unlock,
// delete, undelete, block, unblock and expire. Each prints what it did to
// out and writes one audit line per change.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/log_delivery.h"
#include "tools/common/tool_files.h"
#include "tools/wp/wp_entry.h"
#include "tools/wp/wp_store.h"

namespace kveldor::wp {

// kveldor-wp's exit statuses.
enum class ExitStatus : int { kDone = 0, kFailed = 1, kUsage = 2 };
constexpr int ToInt(ExitStatus status) { return static_cast<int>(status); }

struct WpTool {
  WpStoreSettings store;
  std::vector<std::string> own_names;  // this BBS's call and the server's, never taken for users
  tools::ToolFiles* files = nullptr;
  std::string activity_log;  // the server's KVELDOR.LOG, as the setup file names it
  std::string message_head;  // "SP BBSCALL < SERVER", the head of the server's own log
  int64_t now = 0;           // seconds since 1970
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Where the entries came from, for the output and the audit log.
struct ImportSource {
  const char* name;  // "fbb", "bpq", "updates"
  const char* unit;  // "record" or "line"
};

// Applies entries read from a source; bad are the lines or records the
// reader could not take. Returns the exit status.
ExitStatus ImportEntries(const WpTool& tool, const ImportSource& source, std::vector<WpEntry> entries,
                         const std::vector<BadInput>& bad);

ExitStatus ShowCall(const WpTool& tool, const std::string& call);
// fields: "N=Pat", "name=Pat", "home=...", "Q=", "zip=", "Z=", "qth=", "L=".
ExitStatus SetCall(const WpTool& tool, const std::string& call, const std::vector<std::string>& fields);
ExitStatus UnlockCall(const WpTool& tool, const std::string& call);
// Removes the record and remembers the deletion: days 0 keeps the call out
// until undone. source says who asked ("sysop", or "opt-out" for a user's
// own request), reason is kept with it; both show in show and the audit log.
ExitStatus DeleteCall(const WpTool& tool, const std::string& call, long days, const std::string& source = "sysop",
                      const std::string& reason = "");
ExitStatus UndeleteCall(const WpTool& tool, const std::string& call);
// Applies the server's removal queue (wp_optout_queue.h): each call's record
// goes and its deletion is remembered with source "opt-out" until undone,
// then the applied queue is removed. Nothing to do without a queue.
ExitStatus ApplyOptOuts(const WpTool& tool);
ExitStatus BlockPattern(const WpTool& tool, const std::string& pattern);
ExitStatus UnblockPattern(const WpTool& tool, const std::string& pattern);

// How long records stay without an update, in days.
struct ExpiryPeriods {
  long guessed = 90;  // types G and I
  long user = 365;    // type U, and records of no known type
};
ExitStatus Expire(const WpTool& tool, const ExpiryPeriods& periods, bool dry_run);

// Prints the report; with html not empty also writes it there as one page
// (under a new name, renamed into place). text receives the text report.
ExitStatus Report(const WpTool& tool, const ExpiryPeriods& periods, const std::string& html, std::string& text);

// The adapter that takes the mailed report: via "fbb" or "bpq" names it;
// empty, the one whose configuration kveldor-init wrote into the working
// directory (kveldor-bpq.conf there: LinBPQ's; else FBB's, as before LinBPQ
// had a way). null with error when via is neither or both files are there.
const tools::SysopAdapter* MailAdapter(const WpTool& tool, const std::string& via, std::string& error);

// Hands the text report to a BBS adapter as a message for the sysop: it is
// written, whole or not at all, where the adapter keeps the activity log it
// is delivering (KVELDOR.LOG.OUT in the working directory, under the
// adapter's queue lock), so the adapter's next run or pass, or its
// --deliver-log, hands it to the BBS with a BID of its own, addressed to the
// sysop its configuration names. Refused while a log waits there.
ExitStatus MailReport(const WpTool& tool, const std::string& text, const tools::SysopAdapter& adapter);

}  // namespace kveldor::wp
