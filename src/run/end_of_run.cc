#include "run/end_of_run.h"

#include "common/text.h"

namespace kveldor {
namespace {
// A log holding no more than its three header lines is shorter than this.
constexpr uint64_t kShortLogLength = 60;
}  // namespace

int EndOfRun(Run& run) {
  RunValues& v = run.values;
  Console& console = run.platform.console;
  FileSystem& files = run.platform.files;

  run.request_file.reset();
  const std::string text = "SRV>:" + run.constants.ProgramIdent.substr(0, 15) + " processing ended, Mem =" +
                           NumberText(run.platform.memory.FreeBytes()) + std::string(27, ' ');
  console.PrintAt(24, 1, text.substr(0, 80));
  console.SetCursor(v.SavedCursorRow, v.SavedCursorColumn);

  if (files.Found(v.LogFileName)) {
    uint64_t length = OpenForRaw(run, v.LogFileName, false)->Length();
    if (length < kShortLogLength) files.Remove(v.LogFileName);
  }
  files.Remove(v.RequestFileName);
  console.SetCursor(v.SavedCursorRow, v.SavedCursorColumn);
  return kExitOk;
}

}  // namespace kveldor
