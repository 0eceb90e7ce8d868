// The state of one run, as plain data: the settings, the run's constants and
// values, the callbook state, and the context of one request. One Run exists
// per run; every operation receives it by reference, and the steps that answer
// a request receive that request's context beside it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "country/country_file.h"
#include "platform/platform.h"

namespace kveldor {

// Searches by mail (the subject SEARCH): off, partial calls only, or every
// kind. Off unless the sysop turns them on.
enum class SearchMode { kOff, kCalls, kOn };

// The eight values of the setup file, plus the flag derived from WpPath.
struct Settings {
  std::string BbsCall;
  std::string ReplyFrom;
  std::string WorkPath;
  std::string WpPath;
  std::string WpFileMode;
  std::string ForwardTo;
  std::string ForwardLineTail;
  std::string ForwardSubject;
  int WpEnabled = 1;
};

// The settings of kveldor.conf (state/options_file.h); all off without it.
struct Options {
  bool Country = false;                  // a Country line in each call's section
  SearchMode Search = SearchMode::kOff;  // searches by mail (search = on, calls or off)
  bool OptOut = false;                   // a user's own entry removed on request (the subject WP REMOVE)
};

inline constexpr const char* kProgramIdentHead = "Kveldor V2.13A ";
inline constexpr const char* kProgramNotice = "(Linux)";
inline constexpr const char* kSeparatorLine = "------------------------------------------------------------------";

// Fixed for the whole run once start-up has set them.
struct RunConstants {
  std::string ProgramIdent;
  std::array<std::string, 13> MonthNames{};  // slots 1 to 12
  std::array<int, 13> MonthDays{};           // slots 1 to 12, February at 28
};

// The run's own names and what carries over from one request to the next.
struct RunValues {
  std::string RequestFileName;
  std::string ReplyFileName;
  std::string LogFileName;
  std::string LastFileOpened;
  int SavedCursorRow = 1;
  int SavedCursorColumn = 1;
  // The entry last written to the log (or being written), for the error report.
  std::string LastLogEntry;
  // The line last taken from the rotation file: a turn that finds only empty
  // lines keeps the one before.
  std::string RotatingLine;
  // The removal queue when a request of this run wrote to it, synced at the end.
  std::string OptOutQueueName;
};

// The message in hand as the request reader and the subject scan leave it.
struct RequestMessage {
  std::string HeaderLine;
  std::string SenderCall;
  std::string SenderAddress;
  std::string GreetingName;
  std::string SamEditionText;
  std::string Subject;
  std::string OriginRoute;
  std::string BodyLine;
  // A routing line names another BBS than this one (or none): the message
  // was not written here, and its sender's call is only what it says.
  bool RoutedElsewhere = false;
  std::array<std::string, 11> SubjectCalls{};  // slots 1 to 9 hold words; 10 takes the overflow
  int SubjectDigitCount = 0;
};

// How a request was answered, as its log entry tells it.
enum class RequestStatus { kOk, kFileNotFound, kNotRecognized, kNoRequestsFound, kRemovalQueued, kRemovalRefused };

// Everything that belongs to one request: made afresh for each and passed to
// every step that answers it.
struct RequestContext {
  explicit RequestContext(const RunConstants& constants) : ReplyTrailer(constants.ProgramIdent) {}
  RequestMessage Message;
  RequestStatus Status = RequestStatus::kOk;
  std::string LogEntry;
  std::string ReplyTrailer;    // the rotating line (when there is one) and ProgramIdent
  std::string ForwardedCalls;  // for the log entry
  std::string ForwardBody;     // for the forward message
  // The reply as composed so far: its last step writes it to the import file
  // in one write, so that a killed run never leaves a reply torn.
  std::string Reply;
};

struct SamState {
  uint8_t SamDriverId = 0x99;
  bool SamAvailable = false;
  bool SamBirthDateEnabled = false;
  bool SamFirstLicensedEnabled = false;
  bool SamExpiryEnabled = false;
  bool SamXrefEnabled = false;
  bool SamNewCallFound = false;
};

// Where one whole write of the request in hand put its bytes.
struct WrittenBytes {
  std::string Name;
  uint64_t Start = 0;
  uint64_t End = 0;
};

// The writes of the request in hand (its reply, forward message and log
// entry), so that a failed request can be taken back whole. Valid only while
// a request is in hand.
struct RequestMark {
  bool Valid = false;
  std::vector<WrittenBytes> Writes;
  bool ImportOpened = false;   // the request has opened the import file
  bool ImportCreated = false;  // ... and that open made it (ImportIdentity)
  FileIdentity ImportIdentity;
};

// The import file as this run last opened it during a request.
struct ImportSeen {
  bool Known = false;
  FileIdentity Identity;
};

// A member named as its type spells the type kveldor::X: inside Run the bare
// name is the member's.
struct Run {
  explicit Run(kveldor::Platform& p) : Platform(p) {}
  kveldor::Platform& Platform;
  kveldor::Settings Settings;
  kveldor::Options Options;
  // The country file, read on the first Country line of the run; null
  // when it could not be read.
  std::unique_ptr<CountryFile> Country;
  bool CountryRead = false;
  RunConstants Constants;
  RunValues Values;
  SamState Sam;
  std::unique_ptr<TextReader> RequestFile;
  FileIdentity RequestIdentity;       // the request file being read, whatever its name denotes by now
  std::unique_ptr<FileLock> RunLock;  // on the working directory, for the whole run
  RequestMark Mark;
  kveldor::ImportSeen ImportSeen;
};

// Opening a file always names it in LastFileOpened first, so that the error
// log can tell where a run stopped.
inline std::unique_ptr<AppendFile> OpenForAppend(Run& run, const std::string& name) {
  run.Values.LastFileOpened = name;
  return run.Platform.files.OpenAppend(name);
}
inline std::unique_ptr<TextReader> OpenForReading(Run& run, const std::string& name) {
  run.Values.LastFileOpened = name;
  return run.Platform.files.OpenText(name);
}
inline std::unique_ptr<RawFile> OpenForRaw(Run& run, const std::string& name, bool writable) {
  run.Values.LastFileOpened = name;
  return run.Platform.files.OpenRaw(name, writable);
}

// Opens the import file for appending. The request's first open notes
// whether it made the file: the import file was absent just before (looked
// at once a run), or the name denotes another file than the request before
// left (taken away meanwhile). A take-back that leaves such a file empty
// removes it again.
inline std::unique_ptr<AppendFile> OpenImportFile(Run& run) {
  RequestMark& mark = run.Mark;
  const std::string& name = run.Values.ReplyFileName;
  if (!mark.Valid || mark.ImportOpened) return OpenForAppend(run, name);
  const bool absent = !run.ImportSeen.Known && run.Platform.files.SizeOf(name) < 0;
  auto file = OpenForAppend(run, name);
  mark.ImportOpened = true;
  const FileIdentity identity = file->Identity();
  mark.ImportCreated = absent || (run.ImportSeen.Known && identity != run.ImportSeen.Identity);
  mark.ImportIdentity = identity;
  run.ImportSeen = {true, identity};
  return file;
}

// Appends one whole message or log entry to the file of that name in one
// write; while a request is in hand the write is noted for its take-back.
inline void AppendWhole(Run& run, AppendFile& file, const std::string& name, std::string_view bytes) {
  const uint64_t end = file.Write(bytes);
  if (run.Mark.Valid && !bytes.empty()) run.Mark.Writes.push_back({name, end - bytes.size(), end});
}

// Adds a text followed by CR LF.
inline void AddReplyLine(std::string& text, std::string_view line) {
  text += line;
  text += "\r\n";
}

}  // namespace kveldor
