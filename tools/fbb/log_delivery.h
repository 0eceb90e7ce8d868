// The activity log to the sysop: the server's KVELDOR.LOG is already a
// message in import form without its end line. DeliverLog moves it away under
// the server's run lock (so the next run starts a new log and no run writes
// into this one), ends it with "/EX" and hands it to FBB under FBB's import
// lock, then removes it.
//
// Nothing is lost when this is cut short: the log moved away stays under its
// own name in the working directory until FBB has it, and the next delivery,
// or the next run of the adapter, sends it first. Before it is sent, it is
// rewritten in place (whole, by rename) as the message FBB gets, with a BID
// drawn then, so a copy sent again carries the same BID and FBB drops it as a
// duplicate, while two logs never share one, even when their bytes are the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/common/tool_files.h"
#include "tools/fbb/fbb_adapter.h"

namespace kveldor::fbb {

// The log on its way to FBB, in the working directory.
inline constexpr const char* kLogInDelivery = "KVELDOR.LOG.OUT";

struct LogDelivery {
  std::string log_file;   // KVELDOR.LOG where the setup file puts it; empty: only finish a delivery begun
  std::string addressee;  // FBB's sysop; empty keeps the log's own addressee (the BBS call)
  std::string head_if_missing;  // the head for a log that has none (one begun outside the run lock)
};

enum class Delivered { kNothing, kDone, kFailed };

// The queue lock of the adapter is held throughout, the server's run lock (the
// working directory) while the log is moved. A log FBB would refuse goes to
// FBB.REJ. notes receives what the sysop should know.
Delivered DeliverLog(const AdapterSettings& settings, const LogDelivery& delivery, tools::ToolFiles& files,
                     std::vector<std::string>& notes);

}  // namespace kveldor::fbb
