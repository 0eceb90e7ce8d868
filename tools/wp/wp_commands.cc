/*
 * Carries out the commands on the white pages: import, show, set, unlock, delete, undelete, block,
 * unblock, expire, queued opt-outs, and the report with its mailing. A command that works on the
 * directory first calls Open, which fills an Opened with the directory and the remembered state;
 * edits of records are callbacks given to EditWpFile or ApplyWpEntries. Where a command changes
 * both state and records, it saves the state first, then the record file, then the audit log, and
 * rebuilds the search index last. The ExitStatus tells whether the steps worked, so a failed log
 * or index counts as failure even when the records are already written.
 */
#include "tools/wp/wp_commands.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "platform/error.h"
#include "platform/real_file_system.h"

#include "common/message_format.h"
#include "common/text.h"
#include "tools/wp/wp_age.h"
#include "tools/wp/wp_audit.h"
#include "tools/wp/wp_index.h"
#include "tools/wp/wp_junk.h"
#include "tools/wp/wp_optout_queue.h"
#include "tools/wp/wp_report.h"
#include "tools/wp/wp_sources.h"
#include "tools/wp/wp_state.h"
#include "whitepages/search_index_format.h"

namespace kveldor::wp {
namespace {

// The tail of the audit log read to find where a record came from.
constexpr size_t kAuditTailRead = 4u * 1024 * 1024;
// The tails of the audit log and the activity log the report reads: far more
// than the report's days hold on a busy BBS.
constexpr size_t kReportLogTail = 16u * 1024 * 1024;

const char* TypeText(char type) {
  switch (type) {
    case 'U': return "U (user entered)";
    case 'G': return "G (guessed)";
    case 'I': return "I (BBS information)";
    default: return "not known";
  }
}

// The directory, locked, and what the tool remembers there.
struct Opened {
  WpDirectory directory;
  WpState state;
};

// The state is read only where the directory exists. Without create a missing directory is no
// error: the state stays empty, and the caller has to look at directory.exists before it uses the
// path.
bool Open(const WpTool& tool, bool create, Opened& opened) {
  std::string error;
  if (!OpenWpDirectory(tool.store, *tool.files, create, opened.directory, error) ||
      (opened.directory.exists && !ReadWpState(*tool.files, opened.directory.path, opened.state, error))) {
    std::fprintf(tool.err, "kveldor-wp: %s\n", error.c_str());
    return false;
  }
  for (const std::string& dir : opened.directory.created) std::fprintf(tool.out, "created directory %s\n", dir.c_str());
  return true;
}

bool SaveState(const WpTool& tool, const Opened& opened) {
  std::string error;
  if (WriteWpState(*tool.files, opened.directory.path, opened.state, error)) return true;
  std::fprintf(tool.err, "kveldor-wp: %s\n", error.c_str());
  return false;
}

bool Flush(const WpTool& tool, AuditLog& audit) {
  std::string error;
  if (audit.Flush(error)) return true;
  std::fprintf(tool.err, "kveldor-wp: %s\n", error.c_str());
  return false;
}

// The call as the sysop typed it, as the white pages hold it.
bool SysopCall(const WpTool& tool, const std::string& typed, std::string& call) {
  if (HomeCallOf(typed, call) && IsWpCall(call)) return true;
  std::fprintf(tool.err, "kveldor-wp: \"%s\" is no call sign\n", PrintableWord(typed).c_str());
  return false;
}

// Where a search index lies beside the white pages, it follows the files this
// run wrote: built afresh under the lock the run holds.
bool RefreshSearchIndex(const WpTool& tool, const Opened& opened) {
  tools::FileInfo info;
  // No directory or no index means nothing to do and counts as success, so a run never makes the
  // first index by itself.
  if (!opened.directory.exists || !tool.files->Stat(opened.directory.path + "/" + search_index::kIndexName, info) ||
      !info.exists)
    return true;
  WpIndexReport report;
  std::string error;
  if (!WriteWpIndex(tool.store, *tool.files, tool.now, report, error)) {
    std::fprintf(tool.err, "kveldor-wp: search index not written: %s\n", error.c_str());
    return false;
  }
  std::fprintf(tool.out, "%s rebuilt: %ld record%s from %ld file%s\n", report.index_path.c_str(), report.records,
               report.records == 1 ? "" : "s", report.files, report.files == 1 ? "" : "s");
  return true;
}

std::string Where(const ImportSource& source, long number) {
  return std::string(source.name) + (number > 0 ? std::string(" ") + source.unit + " " + std::to_string(number) : "");
}

// Adds the home BBS (its first part) of every record on file to names: a
// call that is one of them is a BBS, whichever import brought the record.
bool HomesOnFile(const WpTool& tool, const Opened& opened, std::vector<std::string>& names) {
  std::vector<std::string> files;
  std::string error;
  if (!ListWpFiles(tool.store, opened.directory, *tool.files, files, error)) {
    std::fprintf(tool.err, "kveldor-wp: %s\n", error.c_str());
    return false;
  }
  // Many records share a home BBS; the set keeps each name once before they are appended to names.
  std::set<std::string> homes;
  for (const std::string& name : files) {
    // The true passed below is the argument that Expire fills with dry_run: the callback only
    // looks at the records, and the file is not written.
    WpFileOutcome outcome;
    // A file that cannot be read is named when the import comes to it.
    EditWpFile(
        tool.store, name, *tool.files, true,
        [&](WpFileContent& content) {
          // The first part ends at the first dot: "BBS1.REGION.EU" gives "BBS1". A home without a
          // dot is taken whole, because find then returns npos and substr runs to the end.
          for (const auto& [call, record] : content.records)
            if (!record.entry.home.empty()) homes.insert(record.entry.home.substr(0, record.entry.home.find('.')));
        },
        outcome);
  }
  names.insert(names.end(), homes.begin(), homes.end());
  return true;
}

// Keeps out what the sysop deleted or locked.
void SiftRemembered(std::vector<WpEntry>& entries, const WpState& state, int64_t now, std::vector<Refusal>& refused) {
  // Entries are closed up in place and keep their order; kept is the next free slot. With three
  // entries and the second refused, the third moves to slot 1, kept ends at 2, and resize cuts off
  // the rest.
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const WpEntry& entry = entries[i];
    // An empty reason further down means that the entry stays. The deletion is looked up first, so
    // a call that is both deleted and locked is reported as deleted.
    Refusal refusal{entry.number, entry.call, "", ""};
    if (const WpDeletion* deletion = DeletionOf(state, entry.call, now)) {
      refusal.reason = "deleted";
      // An until of 0 is a deletion without an end. Otherwise the first 10 characters of AuditTime
      // are the date alone.
      refusal.detail = "deleted (" + deletion->source + ") " +
                       (deletion->until ? "until " + AuditTime(deletion->until).substr(0, 10) : "until undone");
    } else if (state.locks.count(entry.call)) {
      refusal.reason = "locked";
      refusal.detail = "locked by the sysop";
    }
    if (!refusal.reason.empty()) {
      refused.push_back(std::move(refusal));
      continue;
    }
    // Without the test an entry would be moved onto itself while nothing has been refused yet,
    // which may leave its strings empty.
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

// Writes a file changed by a command that edits a single record.
ExitStatus EditOneRecord(const WpTool& tool, const std::string& call, const WpFileEdit& edit, bool& written) {
  // A call that belongs to no file is a usage error, a file that cannot be edited a failure. In
  // both cases written is left as the caller set it, so callers start it at false.
  std::string name;
  if (!WpFileOf(tool.store, call, name)) {
    std::fprintf(tool.err, "kveldor-wp: %s has no white-pages file\n", call.c_str());
    return ExitStatus::kUsage;
  }
  WpFileOutcome outcome;
  if (!EditWpFile(tool.store, name, *tool.files, false, edit, outcome)) {
    std::fprintf(tool.err, "kveldor-wp: %s: %s\n", name.c_str(), outcome.error.c_str());
    return ExitStatus::kFailed;
  }
  written = outcome.written;
  return ExitStatus::kDone;
}

// Saves a changed state, logs the change of key and says so.
ExitStatus Remember(const WpTool& tool, const Opened& opened, const std::string& key, const char* what,
                    const std::string& message) {
  // The state is saved before anything is logged or printed, so neither the log nor the message
  // tells of a change that was not kept. If only the log fails, the change stands and kFailed is
  // returned.
  if (!SaveState(tool, opened)) return ExitStatus::kFailed;
  AuditLog audit(*tool.files, opened.directory.path, tool.now);
  audit.Add(key, what, "sysop");
  std::fprintf(tool.out, "%s\n", message.c_str());
  return Flush(tool, audit) ? ExitStatus::kDone : ExitStatus::kFailed;
}

// Drops one remembered item; erase says whether there was one.
ExitStatus Forget(const WpTool& tool, const std::string& key, const std::function<bool(WpState&)>& erase,
                  const char* what, const std::string& absent, const std::string& message) {
  // Opened without create: where there is no directory the state is empty, erase finds nothing,
  // and absent is printed. Undoing what was never done therefore ends with kDone, and neither
  // state nor log is written.
  Opened opened;
  if (!Open(tool, false, opened)) return ExitStatus::kFailed;
  if (!erase(opened.state)) {
    std::fprintf(tool.out, "%s\n", absent.c_str());
    return ExitStatus::kDone;
  }
  return Remember(tool, opened, key, what, message);
}

// One field of set: its letter or name, and its value checked.
bool SetField(const std::string& assignment, WpEntry& entry, std::string& error) {
  // Splits at the first equals sign, so the value may hold more of them: "qth=A=B" sets qth to
  // "A=B".
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos) {
    error = "\"" + PrintableWord(assignment) + "\" is not FIELD=VALUE";
    return false;
  }
  const std::string field = assignment.substr(0, equals), value = assignment.substr(equals + 1);
  std::string reason;
  if (field == "Q" || field == "home") {
    // An empty value is passed on as "?", so "home=" and "home=?" come out the same.
    if (!CleanHomeBbs(value.empty() ? "?" : value, entry.home, reason)) {
      error = reason;
      return false;
    }
    return true;
  }
  // The pointer to member lets one loop check and store all three fields. A new field of this kind
  // needs a row here and also a slot in SetCall, which copies the fields one by one.
  struct Field {
    const char *letter, *name;
    size_t limit;
    bool one_word;
    std::string WpEntry::*value;
  };
  static const Field kFields[] = {{"N", "name", kNameLength, true, &WpEntry::name},
                                  {"Z", "zip", kZipLength, true, &WpEntry::zip},
                                  {"L", "qth", kLocationLength, false, &WpEntry::location}};
  for (const Field& f : kFields) {
    if (field != f.letter && field != f.name) continue;
    // Cleaned with kLongestReadValue and not with the field's own limit, so the length check below
    // still sees a value that is too long and refuses it instead of storing a shortened one.
    const std::string clean = CleanWpValue(value, kLongestReadValue, f.one_word);
    // If cleaning changed more than the blanks at the ends, the value was not one plain word and
    // is refused rather than altered unasked. A "?" that cleans to nothing is let through and
    // empties the field.
    if (f.one_word && clean != TrimBlanks(value) && !(value == "?" && clean.empty())) {
      error = std::string(f.name) + " is one word";
      return false;
    }
    if (clean.size() > f.limit) {
      error = std::string(f.name) + " longer than " + std::to_string(f.limit) + " characters";
      return false;
    }
    entry.*f.value = clean;
    return true;
  }
  error = "no field \"" + PrintableWord(field) + "\" (N or name, Q or home, Z or zip, L or qth)";
  return false;
}

}  // namespace

// Entries pass two sieves, the junk rules and then the remembered deletions and locks, and what is
// left goes to ApplyWpEntries. An entry that fails the junk rules is reported for that, even if
// its call is deleted or locked as well.
ExitStatus ImportEntries(const WpTool& tool, const ImportSource& source, std::vector<WpEntry> entries,
                         const std::vector<BadInput>& bad) {
  Opened opened;
  if (!Open(tool, false, opened)) return ExitStatus::kFailed;
  std::vector<Refusal> refused;
  // The junk rules need to know which calls are BBSes: the tool's own names together with the
  // homes of records on file. If the homes cannot be listed, the import stops before it has
  // changed anything.
  std::vector<std::string> bbs_names = tool.own_names;
  if (!HomesOnFile(tool, opened, bbs_names)) return ExitStatus::kFailed;
  // The rules are made from the whole batch: the arguments are worked out before SiftJunk starts
  // to take entries away.
  SiftJunk(entries, MakeJunkRules(entries, bbs_names, BlockPatterns(opened.state), tool.now), refused);
  SiftRemembered(entries, opened.state, tool.now, refused);
  // The first Open did not create the directory, so an import that brought nothing at all leaves
  // none behind. Once there is something to store or to log, the first result is dropped and the
  // directory is opened again with create set.
  if (!opened.directory.exists && (!entries.empty() || !refused.empty() || !bad.empty())) {
    opened = Opened{};
    if (!Open(tool, true, opened)) return ExitStatus::kFailed;
  }

  bool done = true;
  if (!refused.empty()) {
    std::fprintf(tool.out, "%zu refused, not applied:\n", refused.size());
    for (const Refusal& r : refused)
      std::fprintf(tool.out, "  %s %ld: %s: %s (%s)\n", source.unit, r.number, r.call.c_str(), r.detail.c_str(),
                   r.reason.c_str());
  }
  // Refusals go to the log before any record file is touched, so they are on record even if the
  // run is stopped while applying. A missing directory at this point means there was nothing to
  // log.
  if (opened.directory.exists) {
    AuditLog audit(*tool.files, opened.directory.path, tool.now);
    // An unreadable record has no call to name, but ParseAuditLine rejects a line with an empty
    // call, so "-" holds the place.
    for (const BadInput& b : bad) audit.Add("-", "refused", "unreadable " + Where(source, b.number) + ": " + b.reason);
    for (const Refusal& r : refused)
      audit.Add(r.call, "refused", r.reason + " " + Where(source, r.number) + ": " + r.detail);
    done = Flush(tool, audit);
  }

  WpStoreReport report;
  // ApplyWpEntries stands left of the &&, so it runs even when the refusals could not be logged.
  // The done on the right is read only after it returns, and so includes what the callback stored
  // there.
  done = ApplyWpEntries(tool.store, opened.directory, entries, *tool.files, report,
                        [&](const WpFileOutcome& file) {
                          // Each file gets its own AuditLog and its own write, so the changes of
                          // the files finished so far are logged if the run stops at a later one.
                          AuditLog audit(*tool.files, opened.directory.path, tool.now);
                          for (const WpChange& change : file.changes)
                            audit.Add(change.call, change.outcome == MergeOutcome::kAdded ? "imported" : "changed",
                                      "from " + Where(source, change.number));
                          for (const std::string& call : file.evicted_calls)
                            audit.Add(call, "removed",
                                      "updated longest ago, to keep " + file.name + " within the server's limit");
                          // Flush comes first in the expression; with done in front, one failed
                          // write would keep the lines of later files from being tried.
                          done = Flush(tool, audit) && done;
                        }) &&
         done;

  std::fprintf(tool.out, "%ld new, %ld changed, %ld unchanged, %ld without data\n", report.added, report.changed,
               report.unchanged, report.without_data);
  long written = 0;
  for (const auto& file : report.files) {
    if (file.written) ++written;
    if (file.duplicates > 0)
      std::fprintf(tool.out, "%s: %ld repeated record%s of a call dropped (the first one is kept)\n", file.name.c_str(),
                   file.duplicates, file.duplicates == 1 ? "" : "s");
    if (file.evicted > 0)
      std::fprintf(tool.out, "%s: %ld record%s updated longest ago left the file to keep it within %zu bytes\n",
                   file.name.c_str(), file.evicted, file.evicted == 1 ? "" : "s", kWpFileLimit);
    if (!file.error.empty()) std::fprintf(tool.out, "%s: %s\n", file.name.c_str(), file.error.c_str());
  }
  std::fprintf(tool.out, "%ld file%s written\n", written, written == 1 ? "" : "s");
  if (report.not_applied > 0) std::fprintf(tool.out, "%ld entries not applied\n", report.not_applied);
  // The index is rebuilt once, after the last file, and only if a file changed. Should that fail,
  // the imported records stay and only the exit status tells of it.
  if (written > 0 && !RefreshSearchIndex(tool, opened)) done = false;
  return done ? ExitStatus::kDone : ExitStatus::kFailed;
}

ExitStatus ShowCall(const WpTool& tool, const std::string& typed) {
  std::string call, name;
  if (!SysopCall(tool, typed, call)) return ExitStatus::kUsage;
  Opened opened;
  if (!Open(tool, false, opened)) return ExitStatus::kFailed;
  if (!WpFileOf(tool.store, call, name)) {
    std::fprintf(tool.err, "kveldor-wp: %s has no white-pages file\n", call.c_str());
    return ExitStatus::kUsage;
  }
  WpEntry found;
  bool on_file = false;
  WpFileOutcome outcome;
  // Without a directory the edit is skipped and on_file stays false, so the call is reported as
  // not in the white pages. The callback copies the entry to found, because the content is at hand
  // only while the callback runs.
  if (opened.directory.exists && !EditWpFile(
                                     tool.store, name, *tool.files, true,
                                     [&](WpFileContent& content) {
                                       const auto it = content.records.find(call);
                                       if (it == content.records.end()) return;
                                       on_file = true;
                                       found = it->second.entry;
                                     },
                                     outcome)) {
    std::fprintf(tool.err, "kveldor-wp: %s: %s\n", name.c_str(), outcome.error.c_str());
    return ExitStatus::kFailed;
  }
  if (on_file) {
    std::fprintf(tool.out, "%s in %s\n", call.c_str(), name.c_str());
    // Label and value are paired so that one format prints the four text fields. The pointers
    // refer to found, which outlives the loop.
    const std::pair<const char*, const std::string*> lines[] = {
        {"home", &found.home}, {"zip", &found.zip}, {"name", &found.name}, {"qth", &found.location}};
    for (const auto& [label, value] : lines) std::fprintf(tool.out, "  %-8s %s\n", label, value->c_str());
    std::fprintf(tool.out, "  %-8s %s\n", "type", TypeText(found.type));
    const long age = AgeInDays(found.date, tool.now);
    if (age >= 0) std::fprintf(tool.out, "  %-8s %s (%ld days ago)\n", "updated", found.date.c_str(), age);
    else std::fprintf(tool.out, "  %-8s not known\n", "updated");
  } else {
    std::fprintf(tool.out, "%s is not in the white pages (%s)\n", call.c_str(), name.c_str());
  }
  // Where it came from: the last audit line that put data there.
  if (opened.directory.exists) {
    std::string tail;
    std::string origin;
    // Only the last 4 MiB of the log are searched. A call whose lines all lie further back gets no
    // "last" line, and a log that cannot be read is passed over without an error.
    if (tool.files->ReadTail(opened.directory.path + "/" + kAuditFileName, kAuditTailRead, tail)) {
      for (const std::string& line : SplitTextLines(tail)) {
        AuditLine parsed;
        // New lines are appended at the end of the log, so each match replaces the one before it
        // and the newest remains.
        if (ParseAuditLine(line, parsed) && parsed.call == call) origin = line;
      }
    }
    if (!origin.empty()) std::fprintf(tool.out, "  %-8s %s\n", "last", origin.c_str());
  }
  if (const auto lock = opened.state.locks.find(call); lock != opened.state.locks.end())
    std::fprintf(tool.out, "  locked by the sysop since %s: no import changes it, expire keeps it\n",
                 AuditTime(lock->second).c_str());
  // Asked with tool.now just as SiftRemembered does, so show and import agree on whether a
  // deletion still holds. The temporary strings behind the c_str calls live until fprintf has
  // returned.
  if (const WpDeletion* deletion = DeletionOf(opened.state, call, tool.now))
    std::fprintf(tool.out, "  deleted (%s) on %s, kept out %s%s%s\n", deletion->source.c_str(),
                 AuditTime(deletion->since).c_str(),
                 deletion->until ? ("until " + AuditTime(deletion->until)).c_str() : "until undone",
                 deletion->reason.empty() ? "" : ": ", deletion->reason.c_str());
  return ExitStatus::kDone;
}

ExitStatus SetCall(const WpTool& tool, const std::string& typed, const std::vector<std::string>& fields) {
  std::string call, error;
  if (!SysopCall(tool, typed, call)) return ExitStatus::kUsage;
  WpEntry wanted;
  // Slots are 0 home, 1 zip, 2 name and 3 location. The flags are needed because an empty value is
  // a wish to clear the field, which an empty string in wanted could not be told apart from a
  // field not mentioned.
  bool named[4] = {};
  for (const std::string& field : fields) {
    // Every assignment is checked before the directory is opened, so one bad field means that
    // nothing is changed. If a field is given twice, the later value wins.
    WpEntry one;
    if (!SetField(field, one, error)) {
      std::fprintf(tool.err, "kveldor-wp: %s\n", error.c_str());
      return ExitStatus::kUsage;
    }
    const std::string f = field.substr(0, field.find('='));
    // The final 3 can only be L or qth, since SetField has already turned away every other name.
    const int slot = f == "Q" || f == "home" ? 0 : f == "Z" || f == "zip" ? 1 : f == "N" || f == "name" ? 2 : 3;
    named[slot] = true;
    if (slot == 0) wanted.home = one.home;
    if (slot == 1) wanted.zip = one.zip;
    if (slot == 2) wanted.name = one.name;
    if (slot == 3) wanted.location = one.location;
  }
  if (fields.empty()) {
    std::fprintf(tool.err, "kveldor-wp: set %s needs FIELD=VALUE\n", call.c_str());
    return ExitStatus::kUsage;
  }
  Opened opened;
  if (!Open(tool, true, opened)) return ExitStatus::kFailed;
  // Remembered first: killed after this, the lock already keeps imports away.
  const bool was_deleted = opened.state.deletions.erase(call) > 0;
  // A second set gives the lock a new time. The deletion goes in the same save; if it stayed, the
  // call would be locked and deleted at once.
  opened.state.locks[call] = tool.now;
  if (!SaveState(tool, opened)) return ExitStatus::kFailed;
  bool written = false;
  const ExitStatus status = EditOneRecord(
      tool, call,
      [&](WpFileContent& content) {
        // The index operator creates the record if the call has none, so set also adds new calls.
        // Fields that were not named keep their old values.
        WpFileRecord& record = content.records[call];
        WpEntry& e = record.entry;
        e.call = call;
        if (named[0]) e.home = wanted.home;
        if (named[1]) e.zip = wanted.zip;
        if (named[2]) e.name = wanted.name;
        if (named[3]) e.location = wanted.location;
        // The sysop's entry counts as updated today and as user entered, so its age starts at 0
        // and the user period applies to it should it be unlocked later.
        e.date = WpDateOfTime(tool.now);
        e.type = 'U';
        if (!HasWpData(e)) e.location.clear();
        // What original holds dates from before this edit and no longer fits the entry.
        record.original.clear();
      },
      written);
  AuditLog audit(*tool.files, opened.directory.path, tool.now);
  std::string what;
  for (const std::string& field : fields) what += (what.empty() ? "" : " ") + field;
  // The state was saved before the record was edited, so the lifted deletion and the lock are
  // logged even if that edit failed. Only the "set" line depends on its success.
  if (was_deleted) audit.Add(call, "undeleted", "by set");
  if (status == ExitStatus::kDone) audit.Add(call, "set", "sysop: " + what);
  audit.Add(call, "locked", "sysop's entry");
  const bool logged = Flush(tool, audit);
  if (status != ExitStatus::kDone) return status;
  std::fprintf(tool.out, "%s set and locked%s\n", call.c_str(), written ? "" : " (its record was already so)");
  // The index is refreshed even if the log could not be written, so that searches follow the
  // record; either failure then gives kFailed.
  const bool indexed = !written || RefreshSearchIndex(tool, opened);
  return logged && indexed ? ExitStatus::kDone : ExitStatus::kFailed;
}

ExitStatus UnlockCall(const WpTool& tool, const std::string& typed) {
  std::string call;
  if (!SysopCall(tool, typed, call)) return ExitStatus::kUsage;
  // Only the lock is dropped. The record keeps its type and date, so its age still counts from the
  // last set and the next expire may remove it.
  return Forget(
      tool, call, [&](WpState& state) { return state.locks.erase(call) > 0; }, "unlocked", call + " was not locked",
      call + " unlocked: imports and expire treat it as any record again");
}

ExitStatus DeleteCall(const WpTool& tool, const std::string& typed, long days, const std::string& source,
                      const std::string& reason) {
  std::string call;
  if (!SysopCall(tool, typed, call)) return ExitStatus::kUsage;
  Opened opened;
  if (!Open(tool, true, opened)) return ExitStatus::kFailed;
  WpDeletion& deletion = opened.state.deletions[call];
  // Days of 0 or less store an until of 0, a deletion without an end. With 30 days, until is now
  // plus 30 * 86400 = 2592000 seconds; the cast keeps the product in 64 bits where long has only
  // 32. Deleting a call again replaces the earlier source, reason and end.
  deletion = WpDeletion{tool.now, days > 0 ? tool.now + static_cast<int64_t>(days) * 86400 : 0, source, reason};
  // A locked call can be deleted; its lock goes in the same save, so the state does not hold both
  // for one call.
  opened.state.locks.erase(call);
  // Remembered before the record goes, so that no import in between brings it back.
  if (!SaveState(tool, opened)) return ExitStatus::kFailed;
  bool removed = false, written = false;
  // A call that is not on file is no error: erase returns 0, removed stays false, and the deletion
  // still keeps the call out of later imports.
  const ExitStatus status = EditOneRecord(
      tool, call, [&](WpFileContent& content) { removed = content.records.erase(call) > 0; }, written);
  const std::string until = days > 0 ? "until " + AuditTime(deletion.until).substr(0, 10) : "until undone";
  AuditLog audit(*tool.files, opened.directory.path, tool.now);
  audit.Add(call, "deleted",
            source + ", kept out " + until + (removed ? "" : " (it was not on file)") +
                (reason.empty() ? "" : ": " + reason));
  const bool logged = Flush(tool, audit);
  if (status != ExitStatus::kDone) return status;
  std::fprintf(tool.out, "%s %s; kept out of every import %s (undelete %s to let it in again)\n", call.c_str(),
               removed ? "deleted" : "was not on file", until.c_str(), call.c_str());
  const bool indexed = !written || RefreshSearchIndex(tool, opened);
  return logged && indexed ? ExitStatus::kDone : ExitStatus::kFailed;
}

// The queue is renamed aside, read, applied and only then removed. A run that fails or is stopped
// on the way leaves the taken file, and the next run applies it again; that does no harm, as the
// same deletions are stored again and records already gone are simply not found.
ExitStatus ApplyOptOuts(const WpTool& tool) {
  Opened opened;
  if (!Open(tool, false, opened)) return ExitStatus::kFailed;
  if (!opened.directory.exists) return ExitStatus::kDone;
  const std::string& dir = opened.directory.path;
  const std::string queue = dir + "/" + kOptOutQueueName, taken = dir + "/" + kOptOutTakenName;
  auto fail = [&](const tools::FileStatus& step, const std::string& what) {
    std::fprintf(tool.err, "kveldor-wp: %s: %s\n", what.c_str(), step.Reason().c_str());
    return ExitStatus::kFailed;
  };
  // Syncs the directory after a rename or removal, so that the changed name also survives a power
  // failure.
  const auto synced = [&](tools::FileStatus step) {
    return tools::AndThen(step, [&] { return tool.files->SyncDirectory(dir); });
  };
  tools::FileInfo info;
  if (const tools::FileStatus looked = tool.files->Stat(taken, info); !looked) return fail(looked, taken);
  if (!info.exists) {
    // Taken aside only when no earlier run left one: that one is applied first.
    if (const tools::FileStatus looked = tool.files->Stat(queue, info); !looked) return fail(looked, queue);
    if (!info.exists) return ExitStatus::kDone;
    // Under its own name this batch stays apart from the queue, so the removal at the end cannot
    // take away requests that were queued after the rename.
    if (const tools::FileStatus moved = synced(tool.files->Rename(queue, taken)); !moved) return fail(moved, queue);
  }
  std::string text;
  if (const tools::FileStatus read = tool.files->Read(taken, text); !read) return fail(read, taken);
  const OptOutQueue read = ReadOptOutQueue(text);
  // A call that asked more than once is edited and logged once; its deletion holds the text of its
  // last request.
  std::set<std::string> calls;
  for (const OptOutRequest& request : read.requests) {
    calls.insert(request.call);
    // The 0 is a deletion without an end: only undelete or set lifts it.
    opened.state.deletions[request.call] =
        WpDeletion{tool.now, 0, "opt-out", "asked by mail " + request.when + ": " + request.head};
    opened.state.locks.erase(request.call);
  }
  // Remembered before the records go, so that no import in between brings one back.
  if (!calls.empty() && !SaveState(tool, opened)) return ExitStatus::kFailed;
  AuditLog audit(*tool.files, dir, tool.now);
  // The unreadable lines are only counted. They do not hold the queue back, so a queue with
  // nothing else in it is logged and then removed.
  if (read.bad > 0) audit.Add("-", "refused", std::to_string(read.bad) + " unreadable line(s) of the removal queue");
  ExitStatus status = ExitStatus::kDone;
  bool any_written = false;
  for (const std::string& call : calls) {
    bool removed = false, written = false;
    const ExitStatus edited = EditOneRecord(
        tool, call, [&](WpFileContent& content) { removed = content.records.erase(call) > 0; }, written);
    any_written = any_written || written;
    // One failed edit does not stop the others. The status is kept, so the taken queue is not
    // removed and the call is tried again in the next run.
    if (edited != ExitStatus::kDone) {
      status = edited;
      continue;
    }
    audit.Add(call, "deleted",
              std::string("opt-out, kept out until undone") + (removed ? "" : " (it was not on file)"));
    std::fprintf(tool.out, "%s %s at its own request; kept out of every import (undelete %s to let it in again)\n",
                 call.c_str(), removed ? "deleted" : "was not on file", call.c_str());
  }
  // Returns before the removal below, so requests whose log lines were lost are worked through
  // again.
  if (!Flush(tool, audit)) return ExitStatus::kFailed;
  if (any_written && !RefreshSearchIndex(tool, opened)) status = ExitStatus::kFailed;
  if (status != ExitStatus::kDone) return status;  // the taken queue stays for the next run
  // Comes last, because from here on the requests live only in the saved state and the log.
  if (const tools::FileStatus removed = synced(tool.files->Remove(taken)); !removed) return fail(removed, taken);
  return ExitStatus::kDone;
}

ExitStatus UndeleteCall(const WpTool& tool, const std::string& typed) {
  std::string call;
  if (!SysopCall(tool, typed, call)) return ExitStatus::kUsage;
  return Forget(
      tool, call, [&](WpState& state) { return state.deletions.erase(call) > 0; }, "undeleted",
      call + " was not deleted", call + " undeleted: the next import that holds it brings it back");
}

ExitStatus BlockPattern(const WpTool& tool, const std::string& typed) {
  // UnblockPattern changes the case in the same way, so a pattern is found again however it was
  // typed.
  const std::string pattern = UpperCase(typed);
  if (!IsBlockPattern(pattern)) {
    std::fprintf(tool.err, "kveldor-wp: \"%s\" is no block pattern (letters, digits, * and ?, at most 20)\n",
                 PrintableWord(typed).c_str());
    return ExitStatus::kUsage;
  }
  Opened opened;
  if (!Open(tool, true, opened)) return ExitStatus::kFailed;
  // Blocking a pattern a second time keeps the time of the first block, as emplace does not
  // replace an existing item.
  opened.state.blocks.emplace(pattern, tool.now);
  return Remember(tool, opened, pattern, "blocked",
                  pattern + " blocked: no import takes a call it matches (records on file stay; delete them)");
}

ExitStatus UnblockPattern(const WpTool& tool, const std::string& typed) {
  const std::string pattern = UpperCase(typed);
  // The pattern is not checked first: text that is no valid pattern is just not found. It is then
  // made printable for the message.
  return Forget(
      tool, pattern, [&](WpState& state) { return state.blocks.erase(pattern) > 0; }, "unblocked",
      PrintableWord(pattern) + " was not blocked", pattern + " unblocked");
}

ExitStatus Expire(const WpTool& tool, const ExpiryPeriods& periods, bool dry_run) {
  Opened opened;
  if (!Open(tool, false, opened)) return ExitStatus::kFailed;
  std::vector<std::string> names;
  std::string error;
  if (!ListWpFiles(tool.store, opened.directory, *tool.files, names, error)) {
    std::fprintf(tool.err, "kveldor-wp: %s\n", error.c_str());
    return ExitStatus::kFailed;
  }
  long removed = 0, files_written = 0;
  bool done = true;
  for (const std::string& name : names) {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> gone;
    WpFileOutcome outcome;
    const bool edited = EditWpFile(
        tool.store, name, *tool.files, dry_run,
        [&](WpFileContent& content) {
          // The loop steps forward itself only for a record that stays; after a removal, erase
          // returns the next one. Stepping in both cases would skip records.
          for (auto it = content.records.begin(); it != content.records.end();) {
            const WpEntry& e = it->second.entry;
            // A lock outweighs any age. Otherwise a record goes only once its age exceeds the
            // period: with 30 days for guessed ones, a G record aged 30 days stays and one aged 31
            // goes.
            if (opened.state.locks.count(e.call) || !IsExpired(e, tool.now, periods.guessed, periods.user)) {
              ++it;
              continue;
            }
            const long period = PeriodOf(e.type, periods.guessed, periods.user);
            // The reason is put together before the erase, which destroys the record e refers to.
            gone.emplace_back(e.call, std::string("type ") + (e.type ? std::string(1, e.type) : "not known") +
                                          ", last updated " + e.date + ", " +
                                          std::to_string(AgeInDays(e.date, tool.now)) + " days ago (more than " +
                                          std::to_string(period) + ")");
            it = content.records.erase(it);
          }
        },
        outcome);
    // Nothing gathered in gone is printed or counted for a file that could not be edited, since
    // its records are still there. The other files are worked on all the same.
    if (!edited) {
      std::fprintf(tool.out, "%s: %s\n", name.c_str(), outcome.error.c_str());
      done = false;
      continue;
    }
    for (const auto& [call, why] : gone)
      std::fprintf(tool.out, "%s %s: %s\n", dry_run ? "would expire" : "expired", call.c_str(), why.c_str());
    removed += static_cast<long>(gone.size());
    // The log is written after the file, so "expired" lines stand only for records that have
    // really left it.
    if (outcome.written) {
      ++files_written;
      AuditLog audit(*tool.files, opened.directory.path, tool.now);
      for (const auto& [call, why] : gone) audit.Add(call, "expired", why);
      done = Flush(tool, audit) && done;
    }
  }
  if (dry_run)
    std::fprintf(tool.out, "%ld record%s would expire (G and I after %ld days, U after %ld); nothing was changed\n",
                 removed, removed == 1 ? "" : "s", periods.guessed, periods.user);
  else
    std::fprintf(tool.out, "%ld record%s expired, %ld file%s written\n", removed, removed == 1 ? "" : "s",
                 files_written, files_written == 1 ? "" : "s");
  if (!dry_run && files_written > 0 && !RefreshSearchIndex(tool, opened)) done = false;
  return done ? ExitStatus::kDone : ExitStatus::kFailed;
}

ExitStatus Report(const WpTool& tool, const ExpiryPeriods& periods, const std::string& html, std::string& text) {
  Opened opened;
  if (!Open(tool, false, opened)) return ExitStatus::kFailed;
  WpReport report;
  StartWpReport(report, tool.now, periods.guessed, periods.user);
  std::string audit;
  std::map<std::string, int> sources;
  // The audit log comes before the record files, because CountWpRecords needs the sources gathered
  // from it. Without a readable log the map stays empty and the records are counted all the same.
  if (opened.directory.exists &&
      tool.files->ReadTail(opened.directory.path + "/" + kAuditFileName, kReportLogTail, audit)) {
    ReadAuditSources(audit, sources);
    CountAuditLines(audit, report);
  }
  audit = std::string();
  std::vector<std::string> names;
  std::string error;
  if (!ListWpFiles(tool.store, opened.directory, *tool.files, names, error)) {
    std::fprintf(tool.err, "kveldor-wp: %s\n", error.c_str());
    return ExitStatus::kFailed;
  }
  bool done = true;
  for (const std::string& name : names) {
    WpFileOutcome outcome;
    // The files are only read. One that fails is named and left out of report.files; the report
    // still covers the rest, and the exit status is kFailed at the end.
    if (!EditWpFile(
            tool.store, name, *tool.files, true,
            [&](WpFileContent& content) { CountWpRecords(content, opened.state, sources, tool.now, report); },
            outcome)) {
      std::fprintf(tool.out, "%s: %s\n", name.c_str(), outcome.error.c_str());
      done = false;
      continue;
    }
    ++report.files;
  }
  report.locked = static_cast<long>(opened.state.locks.size());
  // Counted one by one, since the size of the map would include deletions whose time has run out.
  for (const auto& [call, deletion] : opened.state.deletions)
    report.deleted += DeletionOf(opened.state, call, tool.now) ? 1 : 0;
  report.blocks = static_cast<long>(opened.state.blocks.size());
  if (!tool.activity_log.empty()) {
    std::string log;
    try {
      const std::string path = RealFileSystem(tool.store.base_directory).Resolve(tool.activity_log);
      if (tool.files->ReadTail(path, kReportLogTail, log)) CountActivityLog(log, report);
    } catch (const KveldorError&) {
      // No such log: no requests to count.
    }
  }
  const std::string where = tool.store.base_directory + "/" + tool.store.wp_path;
  // The text is printed here and also handed back to the caller, in the form that MailReport
  // takes.
  text = FormatWpReportText(report, where);
  std::fputs(text.c_str(), tool.out);
  if (!html.empty()) {
    const tools::FileStatus written =
        tool.files->WriteReplacing(html, html + ".new", FormatWpReportHtml(report, where));
    if (!written) {
      std::fprintf(tool.err, "kveldor-wp: %s\n", written.Describe("cannot write", html).c_str());
      return ExitStatus::kFailed;
    }
    std::fprintf(tool.out, "report page written to %s\n", html.c_str());
  }
  return done ? ExitStatus::kDone : ExitStatus::kFailed;
}

// A name given in via decides alone, without a look at the disk. If it is empty, the configuration
// file found in the base directory decides. A null result means that error is set.
const tools::SysopAdapter* MailAdapter(const WpTool& tool, const std::string& via, std::string& error) {
  if (via == "fbb") return &tools::kFbbSysopAdapter;
  if (via == "bpq") return &tools::kBpqSysopAdapter;
  if (!via.empty()) {
    error = "--mail-via takes fbb or bpq, not \"" + PrintableWord(via) + "\"";
    return nullptr;
  }
  const std::string& work = tool.store.base_directory;
  bool found[2] = {false, false};
  const tools::SysopAdapter* adapters[2] = {&tools::kFbbSysopAdapter, &tools::kBpqSysopAdapter};
  // The arrays run side by side, with 0 for fbb and 1 for bpq. A failed look ends the search, as
  // it must not pass for a missing file and lead to the wrong BBS.
  for (int i = 0; i < 2; ++i) {
    const std::string conf = work + "/" + adapters[i]->conf_file;
    tools::FileInfo info;
    if (const tools::FileStatus looked = tool.files->Stat(conf, info); !looked) {
      error = looked.Describe("cannot look at", conf);
      return nullptr;
    }
    found[i] = info.exists;
  }
  if (found[0] && found[1]) {
    error = work +
            " holds both kveldor-fbb.conf and kveldor-bpq.conf; name the BBS with --mail-via fbb or "
            "--mail-via bpq";
    return nullptr;
  }
  // Both at once was refused above, so found[1] means bpq alone. With neither file there, the
  // choice falls back to fbb.
  return found[1] ? adapters[1] : adapters[0];
}

ExitStatus MailReport(const WpTool& tool, const std::string& text, const tools::SysopAdapter& adapter) {
  const std::string& work = tool.store.base_directory;
  const std::string target = work + "/" + tools::kLogInDelivery;
  // The message is the head, a title with the date alone, and then the report. Each line of the
  // report is split off and ended anew with a carriage return and line feed, as the title line is.
  std::string message = tool.message_head + "\r\nWhite pages report " + AuditTime(tool.now).substr(0, 10) + "\r\n";
  for (const std::string& line : SplitTextLines(text)) message += line + "\r\n";
  std::string error;
  switch (tools::LeaveForDelivery(adapter, work, message, *tool.files, error)) {
    case tools::Left::kDone:
      std::fprintf(tool.out, "report handed to %s in %s: %s sends it to the sysop\n", adapter.adapter_name,
                   target.c_str(), adapter.sends);
      return ExitStatus::kDone;
    case tools::Left::kWaiting:
      // An earlier message is still in place, so this report is not handed over; the sysop has to
      // deliver the old one and mail again.
      std::fprintf(tool.err, "kveldor-wp: %s waits to be delivered; run %s, then mail again\n", target.c_str(),
                   adapter.deliver_command);
      return ExitStatus::kFailed;
    // Leaves the switch for the common error output below, where LeaveForDelivery's error text is
    // printed.
    case tools::Left::kFailed: break;
  }
  std::fprintf(tool.err, "kveldor-wp: %s\n", error.c_str());
  return ExitStatus::kFailed;
}

}  // namespace kveldor::wp
