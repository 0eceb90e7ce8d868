#include "tools/bpq/bpq_adapter.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/bpq/bpq_dialect.h"
#include "tools/common/adapter_files.h"
#include "tools/common/bbs_words.h"
#include "tools/common/server_process.h"

namespace kveldor::bpq {
namespace {

using tools::FileInfo;
using tools::FileStatus;
using tools::LockQueue;
using tools::Look;
using tools::ParentDirectory;
using tools::Presence;
using tools::ToolFiles;

// The whole file; a missing one reads empty and clears found.
bool ReadFile(ToolFiles& files, const std::string& path, std::string& text, bool& found,
              std::vector<std::string>& notes) {
  std::string error;
  if (tools::ReadWhole(files, path, text, found, error)) return true;
  notes.push_back(error);
  return false;
}

// A file under its temporary name, renamed into place.
bool WriteWhole(ToolFiles& files, const std::string& path, const std::string& text, std::vector<std::string>& notes) {
  std::string error;
  if (tools::WriteWhole(files, kTemporaryNaming, path, text, error)) return true;
  notes.push_back(error);
  return false;
}

// Removes a file that may be missing; a failure is noted and returned.
FileStatus RemoveIfThere(ToolFiles& files, const std::string& path, std::vector<std::string>& notes) {
  const FileStatus removed = files.Remove(path);
  if (removed || removed.kind() == FileStatus::Kind::kNotFound) return {};
  notes.push_back(removed.Describe("cannot remove", path));
  return removed;
}

// Keeps text for the sysop in BPQ.REJ; false when it cannot, and then what
// it came from must stay where it is. Text BPQ.REJ already ends with (kept
// by a run cut short before it could remove its source) is not kept twice.
bool Reject(ToolFiles& files, const AdapterSettings& settings, const std::string& text,
            std::vector<std::string>& notes) {
  const std::string path = settings.work_dir + "/" + kNames.reject;
  std::string tail;
  if (files.ReadTail(path, text.size(), tail) && tail == text) return true;
  const FileStatus appended = files.Append(path, text);
  if (appended) return true;
  notes.push_back(appended.Describe("cannot keep the text in", path));
  return false;
}

long CountMessages(const std::string& text) {
  long n = 0;
  for (const std::string& line : SplitTextLines(text))
    if (IsImportEndLine(line)) ++n;
  return n;
}

std::string QueueName(int64_t stamp, uint64_t batch, size_t index) {
  char name[64];
  std::snprintf(name, sizeof name, "%010" PRId64 "-%016" PRIx64 "-%05zu.IN", stamp, batch, index);
  return name;
}

std::vector<std::string> QueuedRequests(ToolFiles& files, const std::string& queue_dir) {
  std::vector<std::string> all, names;
  if (!files.List(queue_dir, all)) return names;
  for (const std::string& name : all)
    if (name.size() > 3 && name[0] != '.' && name.compare(name.size() - 3, 3, ".IN") == 0) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// The messages of the taken export file into the queue, then the file goes.
// The queue names come from the file's time and contents, so a run cut short
// here writes the same names again rather than a second copy.
bool QueueTaken(ToolFiles& files, const AdapterSettings& settings, const std::string& taken,
                const std::string& queue_dir, RunResult& result, std::vector<std::string>& notes) {
  std::string text;
  bool found = false;
  FileInfo info;
  if (!ReadFile(files, taken, text, found, notes)) return false;
  if (!found) return true;
  if (const FileStatus looked = files.Stat(taken, info); !looked) {
    notes.push_back(looked.Describe("cannot look at", taken));
    return false;
  }
  ExportMessages split;
  SplitExportFile(text, split);
  const uint64_t batch = StableHash(text);
  std::string refused;
  for (size_t i = 0; i < split.messages.size(); ++i) {
    std::string request, error;
    if (!ServerRequestFromExport(split.messages[i], request, error)) {
      notes.push_back("exported text that is no request is kept in " + std::string(kNames.reject) + ": " + error);
      ++result.kept_back;
      refused += tools::CrLfText(split.messages[i]) + std::string(kEndLine) + "\r\n";
      continue;
    }
    if (!WriteWhole(files, queue_dir + "/" + QueueName(info.modified, batch, i), request, notes)) return false;
    ++result.requests;
  }
  if (tools::NonBlankLines(split.unfinished) > 0) {
    notes.push_back("exported text without its end line is kept in " + std::string(kNames.reject));
    ++result.kept_back;
    refused += tools::CrLfText(split.unfinished);
  }
  if (!refused.empty() && !Reject(files, settings, refused, notes)) return false;
  (void)files.SyncDirectory(queue_dir);
  if (const FileStatus removed = files.Remove(taken); !removed) {
    notes.push_back(removed.Describe("cannot remove (its requests are queued)", taken));
    return false;
  }
  (void)files.SyncDirectory(ParentDirectory(taken));
  return true;
}

// Takes LinBPQ's export file by rename and queues its messages; first one
// taken by an earlier run that was cut short.
bool TakeExport(ToolFiles& files, const AdapterSettings& settings, const std::string& queue_dir, RunResult& result,
                std::vector<std::string>& notes) {
  const std::string taken = settings.export_file + ".taken";
  const auto settle = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(settings.settle_ms)); };
  const Presence left = Look(files, taken, notes);
  if (left == Presence::kUnknown) return false;
  if (left == Presence::kPresent) {
    settle();
    if (!QueueTaken(files, settings, taken, queue_dir, result, notes)) return false;
  }
  FileInfo info;
  if (const FileStatus looked = files.Stat(settings.export_file, info); !looked) {
    notes.push_back(looked.Describe("cannot look at", settings.export_file));
    return false;
  }
  if (!info.exists || info.size == 0) return true;  // LinBPQ makes the file, empty, on every cycle
  if (const FileStatus moved = files.Rename(settings.export_file, taken); !moved) {
    notes.push_back(moved.Describe("cannot take", settings.export_file));
    return false;
  }
  (void)files.SyncDirectory(ParentDirectory(taken));
  settle();
  return QueueTaken(files, settings, taken, queue_dir, result, notes);
}

// The server's replies in BPQ.OUT, in LinBPQ's form, onto BPQ.SEND; those
// LinBPQ would cut, and text that is no whole message, to BPQ.REJ.
bool ConvertReplies(ToolFiles& files, const AdapterSettings& settings, RunResult& result,
                    std::vector<std::string>& notes) {
  const std::string import_path = settings.work_dir + "/" + kNames.server_import;
  const std::string send_path = settings.work_dir + "/" + kSendFile;
  std::string replies, key, sending;
  bool found = false, have_key = false, have_send = false;
  if (!ReadFile(files, import_path, replies, found, notes)) return false;
  if (!found) return true;
  if (!ReadFile(files, settings.work_dir + "/" + kKeyFile, key, have_key, notes)) return false;
  if (!have_key) key = "TEXT " + replies;
  if (!ReadFile(files, send_path, sending, have_send, notes)) return false;

  const ImportFileMessages split = SplitImportFile(replies);
  std::string converted, refused, first_bid;
  for (size_t i = 0; i < split.messages.size(); ++i) {
    std::string text, reason;
    const std::string bid = ReplyBid(key, i);
    const bool own_bid = i < kRepliesPerKey;
    if (own_bid && tools::ImportMessage(kBpqImport, split.messages[i], bid, text, reason)) {
      if (first_bid.empty()) first_bid = bid;
      converted += text;
      continue;
    }
    if (!own_bid) reason = "its BID would repeat an earlier reply's (more than 36 replies to one request)";
    notes.push_back(std::string(own_bid ? "a reply LinBPQ would cut" : "a reply LinBPQ would refuse") + " is kept in " +
                    kNames.reject + ": " + reason);
    ++result.kept_back;
    refused += tools::CrLfText(split.messages[i]);
  }
  if (tools::NonBlankLines(split.left_over) > 0) {
    notes.push_back("lines of " + std::string(kNames.server_import) + " outside whole messages are kept in " +
                    kNames.reject);
    ++result.kept_back;
    refused += tools::CrLfText(split.left_over);
  }
  // A run cut short after BPQ.SEND took these replies converts them again:
  // they go in once. Replies of the same BIDs can be there for no other
  // reason than that, or the same request exported twice in one file.
  const bool already = !first_bid.empty() && Contains(sending, " $" + first_bid + "\r\n");
  if (already)
    notes.push_back("the replies of BID " + first_bid + " wait in " + kSendFile + " already; they are not added twice");
  if (!refused.empty() && !Reject(files, settings, refused, notes)) return false;
  if (!already && !converted.empty() && !WriteWhole(files, send_path, sending + converted, notes)) return false;
  if (const FileStatus removed = files.Remove(import_path); !removed) {
    notes.push_back(removed.Describe("cannot remove (its replies are kept)", import_path));
    return false;
  }
  (void)files.SyncDirectory(settings.work_dir);
  return true;
}

enum class Push { kDone, kBusy, kFailed };

// BPQ.SEND to LinBPQ's import name, linked there only while the name is free.
Push PushReplies(ToolFiles& files, const AdapterSettings& settings, RunResult& result,
                 std::vector<std::string>& notes) {
  const std::string send_path = settings.work_dir + "/" + kSendFile;
  const std::string temporary = tools::TemporaryName(kTemporaryNaming, settings.import_file);
  std::string text;
  bool found = false;
  if (!ReadFile(files, send_path, text, found, notes)) return Push::kFailed;
  if (!found) return Push::kDone;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.import_wait_ms);
  for (;;) {
    if (!RemoveIfThere(files, temporary, notes)) return Push::kFailed;
    const FileStatus linked = files.WriteNew(settings.import_file, temporary, text);
    if (linked) break;
    if (linked.kind() != FileStatus::Kind::kExists) {
      notes.push_back(linked.Describe("cannot write the replies to", settings.import_file) + "; they wait in " +
                      send_path);
      return Push::kFailed;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Push::kBusy;  // LinBPQ has not taken the last ones
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  (void)files.SyncDirectory(ParentDirectory(settings.import_file));
  result.handed_over += CountMessages(text);
  if (const FileStatus removed = files.Remove(send_path); !removed) {
    notes.push_back(removed.Describe("cannot remove (its replies are sent)", send_path));
    return Push::kFailed;
  }
  (void)files.SyncDirectory(settings.work_dir);
  return Push::kDone;
}

// Recover: a request left in BPQ.IN was cut short: its output goes, it is
// queued again first.
bool Recover(ToolFiles& files, const AdapterSettings& settings, std::vector<std::string>& notes) {
  const std::string request_path = settings.work_dir + "/" + kNames.server_request;
  const Presence unfinished = Look(files, request_path, notes);
  if (unfinished == Presence::kUnknown) return false;
  if (unfinished == Presence::kAbsent) return true;
  if (!RemoveIfThere(files, settings.work_dir + "/" + kNames.server_import, notes)) return false;
  const std::string again = settings.work_dir + "/" + kNames.queue_directory + "/0000000000-unfinished.IN";
  if (const FileStatus moved = files.Rename(request_path, again); !moved) {
    notes.push_back(moved.Describe("cannot queue again", request_path));
    return false;
  }
  (void)files.SyncDirectory(settings.work_dir);
  notes.push_back("an unfinished request is answered again");
  return true;
}

// Serve: the queue, oldest first, one request per server run, each
// request's replies converted before the next is taken up. false when the
// work must stop here.
bool Serve(ToolFiles& files, const AdapterSettings& settings, const ServerRun& server, RunResult& result,
           std::vector<std::string>& notes) {
  const std::string queue_dir = settings.work_dir + "/" + kNames.queue_directory;
  const std::string request_path = settings.work_dir + "/" + kNames.server_request;
  for (const std::string& name : QueuedRequests(files, queue_dir)) {
    const std::string queued = queue_dir + "/" + name;
    std::string request;
    bool found = false;
    if (!ReadFile(files, queued, request, found, notes)) return false;
    if (!found) continue;
    if (!WriteWhole(files, settings.work_dir + "/" + kKeyFile, RequestKey(request), notes)) return false;
    if (const FileStatus moved = files.Rename(queued, request_path); !moved) {
      notes.push_back(moved.Describe("cannot take up", queued));
      return false;
    }
    const int status = server();
    const Presence left = Look(files, request_path, notes);
    if (left == Presence::kUnknown) return false;  // the next run takes BPQ.IN up again
    if (left == Presence::kPresent) {
      // Not answered: whatever it wrote goes, the request waits for the next run.
      const FileStatus put_back =
          tools::AndThen(RemoveIfThere(files, settings.work_dir + "/" + kNames.server_import, notes),
                         [&] { return files.Rename(request_path, queued); });
      if (!put_back) {
        notes.push_back(put_back.Describe("cannot put back", request_path));
        return false;
      }
      notes.push_back("the server ended with status " + std::to_string(status) + " (" +
                      tools::ServerStatusMeaning(status) + "); the request waits in " + queued);
      result.failed = true;
      static_assert(kAfterFailedServerRun == tools::AfterFailedServerRun::kGoOn);
      continue;
    }
    ++result.answered;
    if (!ConvertReplies(files, settings, result, notes)) return false;
  }
  return true;
}

}  // namespace

RunResult RunAdapter(const AdapterSettings& settings, const ServerRun& server, ToolFiles& files,
                     std::vector<std::string>& notes) {
  RunResult result;
  const std::string queue_dir = settings.work_dir + "/" + kNames.queue_directory;
  const auto failed = [&] {
    result.failed = true;
    result.waiting = true;
    return result;
  };
  if (const FileStatus made = files.MakeDirectory(queue_dir); !made && made.kind() != FileStatus::Kind::kExists) {
    notes.push_back(made.Describe("cannot create", queue_dir));
    return failed();
  }
  const auto queue_lock = LockQueue(files, queue_dir, settings.queue_lock_wait_ms);
  if (!queue_lock) {
    notes.push_back("another run holds " + queue_dir + "; its work waits there");
    result.waiting = true;
    return result;
  }
  // Replies still waiting are converted before the server runs: it runs only while BPQ.OUT is absent.
  if (!TakeExport(files, settings, queue_dir, result, notes) || !Recover(files, settings, notes) ||
      !ConvertReplies(files, settings, result, notes) || !Serve(files, settings, server, result, notes))
    return failed();
  const Push pushed = PushReplies(files, settings, result, notes);
  if (pushed == Push::kFailed) return failed();
  result.waiting = pushed == Push::kBusy || !QueuedRequests(files, queue_dir).empty();
  return result;
}

}  // namespace kveldor::bpq
