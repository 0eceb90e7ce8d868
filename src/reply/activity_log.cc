#include "reply/activity_log.h"

namespace kveldor {

std::string RequestStatusText(RequestStatus status) {
  switch (status) {
    case RequestStatus::kOk: return "OK";
    case RequestStatus::kFileNotFound: return "File not found ";
    case RequestStatus::kNotRecognized: return "Not recognized ";
    case RequestStatus::kNoRequestsFound: return "No requests found >";
    case RequestStatus::kRemovalQueued: return "Removal queued";
    case RequestStatus::kRemovalRefused: return "Removal refused";
  }
  return std::string();
}

void WriteLogEntry(Run& run, RequestContext& request) {
  const RequestMessage& r = request.message;
  request.LogEntry = run.platform.clock.Date() + " " + run.platform.clock.Time() + " " + r.Subject + " ** " +
                     RequestStatusText(request.status) + " **\r\nRefer to message " + r.HeaderLine + "\r\n";
  if (!request.ForwardedCalls.empty())
    request.LogEntry += "Forwarded The Following to " + run.settings.ForwardTo + "\r\n" + request.ForwardedCalls;
  AppendLogEntryText(run, request.LogEntry);
}

void AppendLogEntryText(Run& run, const std::string& entry) {
  run.values.LastLogEntry = entry;
  AppendWhole(run, *OpenForAppend(run, run.values.LogFileName), run.values.LogFileName,
              entry + "\r\n" + kSeparatorLine + "\r\n");
}

}  // namespace kveldor
