#include "run/startup.h"

#include "callbook/sam_report.h"
#include "common/message_format.h"
#include "common/text.h"
#include "platform/error.h"
#include "reply/activity_log.h"
#include "run/import_repair.h"
#include "state/options_file.h"
#include "state/setup_file.h"

namespace kveldor {
namespace {

constexpr int64_t kMinimumFreeMemory = 10000;

void ShowStatusLine(Run& run, const std::string& text) { run.Platform.console.PrintAt(24, 1, text.substr(0, 80)); }

}  // namespace

void RequestFileNames(const std::string& command_tail, std::string& request_file, std::string& reply_file) {
  const std::string tail = UpperCase(TrimLeadingBlanks(command_tail));
  const size_t slash = tail.find('/');
  if (slash == std::string::npos) {
    reply_file = "TOLMA.OUT";
    request_file = "TOLMA.IN";
    return;
  }
  const std::string base = slash + 2 <= tail.size() ? tail.substr(slash + 2) : std::string();
  reply_file = base + ".OUT";
  request_file = base + ".IN";
}

std::string ProgramNotice(const RunConstants& constants) { return constants.ProgramIdent.substr(15); }

StartOutcome StartUp(Run& run, const std::string& command_tail) {
  RunValues& v = run.Values;
  Console& console = run.Platform.console;
  FileSystem& files = run.Platform.files;

  int row = 1, column = 1;
  console.GetCursor(row, column);
  v.SavedCursorColumn = column;
  v.SavedCursorRow = row == 24 ? 25 : row;

  RequestFileNames(command_tail, v.RequestFileName, v.ReplyFileName);
  if (v.RequestFileName.size() > 3 && !files.Found(v.RequestFileName))
    v.RequestFileName.resize(v.RequestFileName.size() - 3);

  try {
    OpenForReading(run, v.RequestFileName);
  } catch (const KveldorError&) {
    return StartOutcome::kSilentEnd;  // no request file: the BBS had nothing for us
  }
  // One run at a time per working directory, whatever the request names: the
  // lock is on the directory itself, which the BBS never replaces, and it is
  // held until the run ends.
  run.RunLock = files.TryLockDirectory("");
  if (!run.RunLock) return StartOutcome::kAlreadyRunning;
  // The run that held the lock until now may have answered the request file
  // and deleted it: then there is nothing left to do.
  if (!files.Found(v.RequestFileName)) return StartOutcome::kSilentEnd;

  run.Constants.ProgramIdent = std::string(kProgramIdentHead) + kProgramNotice;
  const std::string ident15 = run.Constants.ProgramIdent.substr(0, 15);
  ShowStatusLine(run, "SRV>:" + ident15 + " processing begun, Mem =" + NumberText(run.Platform.memory.FreeBytes()) +
                          ProgramNotice(run.Constants) + std::string(25, ' '));

  v.LastFileOpened = "KVELDOR.CFG";
  bool setup_read = false;
  if (files.Found("KVELDOR.CFG")) {
    auto in = OpenForReading(run, "KVELDOR.CFG");
    setup_read = ReadSetupFile(*in, run.Settings);
  }
  if (!setup_read) {
    console.Beep();
    console.PrintLine("*** Kveldor ERROR *** Bad or missing setup file, have you edited " + v.LastFileOpened + " ?");
    return StartOutcome::kSetupError;
  }

  ShowStatusLine(run, "SRV>:" + ident15 + " processing begun, " + ProgramNotice(run.Constants) + std::string(25, ' '));
  ReadOptionsFile(files, console, run.Options);

  v.LogFileName = run.Settings.WorkPath + "KVELDOR.LOG";
  v.LastFileOpened = v.LogFileName;
  // An empty log is one a killed run created before it could write the head.
  if (files.SizeOf(v.LogFileName) <= 0) {
    auto log = OpenForAppend(run, v.LogFileName);
    log->Write(MessageHead(run.Settings.BbsCall, run.Settings.ReplyFrom) + "\r\n" + "KVELDOR log >" +
               run.Platform.clock.Date() + " " + run.Platform.clock.Time() + "\r\n\r\n");
  }

  if (run.Platform.memory.FreeBytes() < kMinimumFreeMemory) {
    console.Beep();
    console.PrintLine(" Insufficient memory available, aborting ");
    AppendLogEntryText(run, "*** Kveldor aborted, not enough memory available try re-booting system");
    return StartOutcome::kLowMemory;
  }

  FillMonthTable(run.Constants);
  RepairImportTail(run);  // under the lock: no other run is writing the file
  // The request file is read through this one handle only, and deleted at
  // the end only while its name still denotes the same file.
  run.RequestFile = OpenForReading(run, v.RequestFileName);
  run.RequestFile->LimitLineLength(kLongestRequestLine);
  run.RequestIdentity = run.RequestFile->Identity();
  // A BBS putting a new request file in place just now: leave it for the
  // next run rather than answer a file that may never be deleted.
  if (!files.Denotes(v.RequestFileName, run.RequestIdentity)) return StartOutcome::kSilentEnd;
  return StartOutcome::kRequestLoop;
}

}  // namespace kveldor
