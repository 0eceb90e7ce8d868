// File steps the BBS adapters share over ToolFiles: telling whether a file is
// there, whole-file reads and writes, their temporary files and the clean-up
// of those a killed run left, and the lock on their request queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/common/tool_files.h"

namespace kveldor::tools {

// The names an adapter owns in the Kveldor working directory, besides the
// server's own. They are frozen: a working directory an earlier version left
// must keep working.
struct AdapterNames {
  const char* server_request;   // the request the server works on
  const char* server_import;    // the server's import file: its replies to it
  const char* reject;           // what the BBS would refuse, kept for the sysop, never sent
  const char* queue_directory;  // the requests waiting for the server
  // The server's command tail for the two files (the character after "/" is dropped).
  const char* command_tail;
};

enum class Presence { kAbsent, kPresent, kUnknown };

// Whether path is there; kUnknown (with a note) when that cannot be told, in
// which case the caller stops rather than guess.
Presence Look(ToolFiles& files, const std::string& path, std::vector<std::string>& notes);

// The whole file; false (error set) when it cannot be read. A missing file
// reads empty and clears found.
bool ReadWhole(ToolFiles& files, const std::string& path, std::string& text, bool& found, std::string& error);

// How an adapter names the temporary file a whole file is written under.
// The FBB adapter runs once for each request, and runs take their requests
// into the queue at the same time, before one of them holds the queue lock:
// each names its temporary files after its process (".new-PID" in the file's
// directory), and a later run removes those of a process that is gone. The
// LinBPQ adapter writes only while it holds its queue lock, so one name
// serves: the file's own with ".tmp" after it, as earlier versions wrote it.
enum class TemporaryNaming { kPerProcess, kBesideFile };

// The prefix of the FBB adapter's temporary names, before the process number.
inline constexpr const char* kPerProcessPrefix = ".new-";

std::string TemporaryName(TemporaryNaming naming, const std::string& path);

// Writes text under its temporary name, flushes it and renames it into place
// (the file is either as it was or whole), then flushes the directory. false
// (error set) when it cannot be written.
bool WriteWhole(ToolFiles& files, TemporaryNaming naming, const std::string& path, const std::string& text,
                std::string& error);

// Removes what killed runs left in dir: files of the temporary name patterns
// (prefixes followed by a process number) whose writer is gone. One named
// after this process was left by an earlier one of the same number: this one
// removes its own temporary files before it returns.
void RemoveLeftovers(ToolFiles& files, const std::string& dir, const std::vector<std::string>& prefixes,
                     std::vector<std::string>& notes);

// What an adapter does after a server run that left its request unanswered.
// Either way the request waits for a later run and the server's output goes.
enum class AfterFailedServerRun {
  kStop,  // the work stops; later requests wait behind the one not answered
  kGoOn,  // the next request is taken up
};

// How long a run of either adapter waits for another that holds its queue.
inline constexpr int kQueueLockWaitMs = 30000;

// The lock on queue_dir, waiting up to wait_ms for another run that holds it;
// null when it is still held then or cannot be taken.
std::unique_ptr<HeldLock> LockQueue(ToolFiles& files, const std::string& queue_dir, int wait_ms);

}  // namespace kveldor::tools
