// The activity log to LinBPQ's sysop (tools/common/log_delivery.h): the log
// as a message of LinBPQ's import form, added to BPQ.SEND, which every pass of
// the adapter hands to LinBPQ's import name with the replies.
#pragma once

#include <string>
#include <vector>

#include "tools/bpq/bpq_adapter.h"
#include "tools/common/log_delivery.h"
#include "tools/common/tool_files.h"

namespace kveldor::bpq {

// The queue lock of the adapter is held throughout, the server's run lock (the
// working directory) while the log is moved. A log LinBPQ would cut goes to
// BPQ.REJ. notes receives what the sysop should know.
tools::Delivered DeliverLog(const AdapterSettings& settings, const tools::LogDelivery& delivery,
                            tools::ToolFiles& files, std::vector<std::string>& notes);

}  // namespace kveldor::bpq
