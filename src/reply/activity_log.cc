#include "reply/activity_log.h"

namespace kveldor {

void WriteLogEntry(Run& run) {
  RunValues& v = run.values;
  const RequestMessage& r = run.request;
  v.ReplyTrailer = v.ProgramIdent;
  v.LogEntry = run.platform.clock.Date() + " " + run.platform.clock.Time() + " " + r.Subject + " ** " +
               r.RequestStatus + " **\r\nRefer to message " + r.HeaderLine + "\r\n";
  if (!v.ForwardedCalls.empty())
    v.LogEntry += "Forwarded The Following to " + run.settings.ForwardTo + "\r\n" + v.ForwardedCalls;
  AppendLogEntryText(run);
  v.ForwardedCalls.clear();
}

void AppendLogEntryText(Run& run) {
  OpenForAppend(run, run.values.LogFileName)
      ->Write(run.values.LogEntry + "\r\n" + kSeparatorLine + "\r\n");
}

}  // namespace kveldor
