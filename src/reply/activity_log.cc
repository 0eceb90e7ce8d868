/*
 * Turns a finished request into a dated log entry with its status and header line, keeps the text
 * in both the request and the run, and appends it to the log file.
 */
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
  const RequestMessage& r = request.Message;
  request.LogEntry = run.Platform.clock.Date() + " " + run.Platform.clock.Time() + " " + r.Subject + " ** " +
                     RequestStatusText(request.Status) + " **\r\nRefer to message " + r.HeaderLine + "\r\n";
  if (!request.ForwardedCalls.empty())
    request.LogEntry += "Forwarded The Following to " + run.Settings.ForwardTo + "\r\n" + request.ForwardedCalls;
  AppendLogEntryText(run, request.LogEntry);
}

void AppendLogEntryText(Run& run, const std::string& entry) {
  // Kept before the file is opened, so the error report has the entry even when the open or the
  // write throws.
  run.Values.LastLogEntry = entry;
  // An entry from WriteLogEntry already ends in CR LF, so the one added here leaves an empty line
  // before the dashes.
  AppendWhole(run, *OpenForAppend(run, run.Values.LogFileName), run.Values.LogFileName,
              entry + "\r\n" + kSeparatorLine + "\r\n");
}

}  // namespace kveldor
