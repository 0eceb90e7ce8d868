// The activity log to FBB's sysop (tools/common/log_delivery.h): the log as
// a message of FBB's import dialect, appended to FBB's import file under
// FBB's import lock.
#pragma once

#include <string>
#include <vector>

#include "tools/common/log_delivery.h"
#include "tools/common/tool_files.h"
#include "tools/fbb/fbb_adapter.h"

namespace kveldor::fbb {

using tools::Delivered;
using tools::kLogInDelivery;
using tools::LogDelivery;

// The queue lock of the adapter is held throughout, the server's run lock (the
// working directory) while the log is moved. A log FBB would refuse goes to
// FBB.REJ. notes receives what the sysop should know.
Delivered DeliverLog(const AdapterSettings& settings, const LogDelivery& delivery, tools::ToolFiles& files,
                     std::vector<std::string>& notes);

}  // namespace kveldor::fbb
