#include "run/error_trap.h"

#include <map>

#include "common/text.h"
#include "platform/error.h"
#include "run/end_of_run.h"

namespace kveldor {

std::string ErrorText(ErrorNumber number) {
  static const std::map<int, const char*> kTexts = {
      {1, "NEXT without FOR"},
      {2, "Syntax error"},
      {3, "RETURN without GOSUB"},
      {4, "Out of DATA"},
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {8, "Label not defined"},
      {9, "Subscript out of range"},
      {10, "Duplicate definition"},
      {11, "Division by zero"},
      {12, "Illegal in direct mode"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {15, "String formula too complex"},
      {16, "Cannot continue"},
      {17, "Function not defined"},
      {18, "No RESUME"},
      {19, "RESUME without error"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {26, "FOR without NEXT"},
      {27, "Out of paper"},
      {29, "WHILE without WEND"},
      {30, "WEND without WHILE"},
      {33, "Duplicate label"},
      {35, "Subprogram NOT defined"},
      {37, "Argument-count mismatch"},
      {38, "Array NOT defined"},
      {40, "Variable required"},
      {50, "FIELD overflow"},
      {51, "Internal error"},
      {52, "Bad file name or number"},
      {53, "File NOT found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {56, "FIELD statement active"},
      {57, "Device I/O error"},
      {58, "File already exists"},
      {59, "Bad record length"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {69, "Communication-buffer overflow"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {73, "Feature unavailable"},
      {74, "Rename across disks"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {80, "Feature removed"},
      {81, "Invalid name"},
      {82, "Table not found"},
      {83, "Index not found"},
      {84, "Invalid column"},
      {85, "No current record"},
      {86, "Duplicate value for unique index"},
      {87, "Invalid operation on null index"},
      {88, "Database needs repair"},
  };
  auto it = kTexts.find(ToInt(number));
  return it == kTexts.end() ? std::string() : it->second;
}

// Each write of the failed request is cut back off, the last first, only
// while the file still ends exactly where that write ended: the file then
// still ends with those bytes, and anything another process appended (or a
// file put in its place) is left as it is. An import file the request made
// goes again while its name still denotes it and it is empty.
void TakeBackRequest(Run& run) {
  if (!run.Mark.Valid) return;
  run.Mark.Valid = false;
  FileSystem& files = run.Platform.files;
  for (auto it = run.Mark.Writes.rbegin(); it != run.Mark.Writes.rend(); ++it) {
    try {
      if (files.SizeOf(it->Name) == static_cast<int64_t>(it->End)) files.Truncate(it->Name, it->Start);
    } catch (const KveldorError&) {
      // Nothing more can be done for the file; the report below still goes out.
    }
  }
  run.Mark.Writes.clear();
  if (!run.Mark.ImportCreated) return;
  try {
    files.RemoveIfEmpty(run.Values.ReplyFileName, run.Mark.ImportIdentity);
  } catch (const KveldorError&) {
    // An empty import file left behind holds nothing to import.
  }
}

ExitStatus ErrorTrap(Run& run, ErrorNumber number) {
  RunValues& v = run.Values;
  Console& console = run.Platform.console;
  const std::string text = ErrorText(number);

  console.Clear();
  console.PrintAt(12, 12, "Execution Error #" + NumberText(ToInt(number)) + "  " + text);
  run.RequestFile.reset();
  console.Beep();
  TakeBackRequest(run);

  std::string report = "*** Kveldor *** Execution error #" + NumberText(ToInt(number)) + "\r\n" + text + "\r\n" +
                       v.LastLogEntry + "\r\n";
  if (!v.LastFileOpened.empty()) report += "Last file opened " + v.LastFileOpened + "\r\n";
  report += std::string(kSeparatorLine) + "\r\n";
  try {
    run.Platform.files.OpenAppend("ERROR.LOG")->Write(report);
  } catch (const KveldorError&) {
    // The report itself cannot be written (full or read-only disk): end now
    // rather than trap the failure again.
    return ExitStatus::kError;
  }
  console.SetCursor(v.SavedCursorRow, v.SavedCursorColumn);
  return ExitStatus::kError;
}

}  // namespace kveldor
