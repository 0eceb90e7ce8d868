#include "run/end_of_run.h"

#include <ostream>

#include "common/text.h"
#include "platform/error.h"

namespace kveldor {
namespace {
// A log holding no more than its three header lines is shorter than this.
constexpr uint64_t kShortLogLength = 60;
}  // namespace

std::ostream& operator<<(std::ostream& out, ExitStatus status) { return out << ToInt(status); }

std::string FolderOf(const std::string& name) {
  const size_t separator = name.find_last_of("\\/");
  if (separator == std::string::npos) return name.size() >= 2 && name[1] == ':' ? name.substr(0, 2) : std::string();
  return name.substr(0, separator == 0 || (separator == 2 && name[1] == ':') ? separator + 1 : separator);
}

ExitStatus EndOfRun(Run& run) {
  RunValues& v = run.Values;
  Console& console = run.Platform.console;
  FileSystem& files = run.Platform.files;

  // The request file stays open until it is deleted: while it is open no new
  // file can be given its inode number and be taken for the file that was read.
  const std::unique_ptr<TextReader> request_file = std::move(run.RequestFile);
  const std::string text = "SRV>:" + run.Constants.ProgramIdent.substr(0, 15) +
                           " processing ended, Mem =" + NumberText(run.Platform.memory.FreeBytes()) +
                           std::string(27, ' ');
  console.PrintAt(24, 1, text.substr(0, 80));
  console.SetCursor(v.SavedCursorRow, v.SavedCursorColumn);

  if (files.Found(v.LogFileName)) {
    uint64_t length = OpenForRaw(run, v.LogFileName, false)->Length();
    if (length < kShortLogLength) files.Remove(v.LogFileName);
  }
  // Every answer is on the disk before the requests go: the import file and
  // the log and the removal queue, then their folders' entries.
  for (const std::string* name : {&v.ReplyFileName, &v.LogFileName, &v.OptOutQueueName}) {
    if (name->empty() || !files.Found(*name)) continue;
    files.OpenAppend(*name)->Sync();
    files.SyncDirectory(FolderOf(*name));
  }
  switch (files.RemoveIfDenotes(v.RequestFileName, run.RequestIdentity)) {
    case RemoveOutcome::kRemoved:
      // Every request is answered: should the deletion not reach the disk,
      // the next run answers them again, so a failure here is no failure.
      try {
        files.SyncDirectory(FolderOf(v.RequestFileName));
      } catch (const KveldorError&) {
      }
      break;
    case RemoveOutcome::kOtherFile: break;  // a new request file, for the next run
    case RemoveOutcome::kNoFile: throw KveldorError(err::kFileNotFound);
    case RemoveOutcome::kRefused: throw KveldorError(err::kPermissionDenied);
  }
  console.SetCursor(v.SavedCursorRow, v.SavedCursorColumn);
  return ExitStatus::kOk;
}

}  // namespace kveldor
