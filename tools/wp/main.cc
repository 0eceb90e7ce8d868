// kveldor-wp: keeps the server's white-pages files current and clean.
//
//   kveldor-wp [-C DIR] import-fbb [--record-size 194|202] WP.SYS   FBB's white pages
//   kveldor-wp [-C DIR] import-bpq WP.cfg|LINBPQDIR  LinBPQ's white pages
//   kveldor-wp [-C DIR] import-updates FILE      WP update messages
//   kveldor-wp [-C DIR] show|set|unlock|delete|undelete|block|unblock|expire ...
//   kveldor-wp [-C DIR] index                    the search index, afresh
//   kveldor-wp [-C DIR] apply-optouts            the server's removal queue
//
// DIR is the Kveldor working directory (the one holding KVELDOR.CFG); without
// -C it is $KVELDOR_DIR, or else the current directory. The files written are
// the ones the setup file's white-pages path and file mode name. The record
// size of wp.sys (194 bytes from a 32-bit FBB, 202 from a 64-bit one) is found
// from the file; --record-size names it where the file cannot tell. Given
// LinBPQ's directory, import-bpq reads the file LinBPQ keeps its white pages
// in there (WP.cfg), else the WP group of its linmail.cfg (older LinBPQs).
#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/message_format.h"
#include "platform/error.h"
#include "platform/real_file_system.h"
#include "state/setup_file.h"
#include "tools/common/help_option.h"
#include "tools/wp/bpq_white_pages.h"
#include "tools/wp/wp_commands.h"
#include "tools/wp/wp_index.h"
#include "tools/wp/wp_sources.h"

namespace {

using kveldor::wp::ExitStatus;

// Inputs larger than this are refused rather than read into memory.
constexpr size_t kLargestInput = 256u * 1024 * 1024;

// Handed whole to AnswerHelpOrVersion. The raw literal ends at the first closing parenthesis
// followed by a double quote, so the text must not contain that pair. Nothing ties it to the
// option parsing in Wp: a new command or option has to be added here and in Usage by hand.
constexpr const char* kHelp = R"(Usage: kveldor-wp [-C DIR] import-fbb [--record-size 194|202] WP.SYS
       kveldor-wp [-C DIR] import-bpq WP.CFG|LINBPQDIR
       kveldor-wp [-C DIR] import-updates FILE
       kveldor-wp [-C DIR] show CALL
       kveldor-wp [-C DIR] set CALL FIELD=VALUE...
       kveldor-wp [-C DIR] unlock CALL
       kveldor-wp [-C DIR] delete [--for DAYS] CALL
       kveldor-wp [-C DIR] undelete CALL
       kveldor-wp [-C DIR] block PATTERN
       kveldor-wp [-C DIR] unblock PATTERN
       kveldor-wp [-C DIR] expire [--dry-run] [--guessed-days N] [--user-days N]
       kveldor-wp [-C DIR] report [--html FILE] [--mail | --mail-via fbb|bpq] [--guessed-days N]
                                  [--user-days N]
       kveldor-wp [-C DIR] index
       kveldor-wp [-C DIR] apply-optouts

Keeps the server's white-pages files current and clean.

  import-fbb WP.SYS      takes in FBB's white-pages database (data/wp/wp.sys
                         under FBB's data directory)
  --record-size 194|202  the size of wp.sys records (194 from a 32-bit FBB,
                         202 from a 64-bit one), where the file cannot tell
  import-bpq WP.CFG|LINBPQDIR
                         takes in LinBPQ's white pages: WP.cfg in LinBPQ's
                         directory (given the directory, the file LinBPQ
                         names there), or the WP group of an older LinBPQ's
                         linmail.cfg
  import-updates FILE    takes in the "WP Update" messages in FILE (FBB's
                         "On YYMMDD CALL/T @ HOMEBBS zip ZIP NAME QTH" lines)
  show CALL              prints the call's record, its type, date, where it
                         came from, and whether it is locked or deleted
  set CALL FIELD=VALUE...
                         sets fields of the call's record (N or name, Q or
                         home, Z or zip, L or qth; an empty value clears one)
                         and locks it: no import changes it, expire keeps it
  unlock CALL            lets imports and expire treat the record as any
  delete [--for DAYS] CALL
                         removes the call's record and keeps it out of every
                         import until undeleted, or for DAYS days
  undelete CALL          lets imports bring the call in again
  block PATTERN          keeps calls matching PATTERN (letters, digits, * for
                         any run, ? for one character) out of every import
  unblock PATTERN        lets them in again
  expire                 removes records not updated for 90 days (types G and
                         I) or 365 days (U, or no known type); never a locked
                         one or one without a date
  --dry-run              lists what expire would remove, and why; changes
                         nothing
  --guessed-days N, --user-days N
                         the periods of expire (and of what report counts
                         as to expire)
  report                 prints the records by type, age and source, the
                         locks, deletions and block patterns, the refusals
                         of the imports of the last 30 days by reason, what
                         expire would remove, and the requests of the last
                         30 days from KVELDOR.LOG
  --html FILE            also writes the report to FILE as one page with
                         charts (no scripts, nothing fetched)
  --mail                 also hands the report to the BBS's adapter as a
                         message to the sysop: to kveldor-bpq when the
                         working directory holds kveldor-bpq.conf (as
                         kveldor-init --linbpq writes it), else to
                         kveldor-fbb; sent by the adapter's next run or
                         pass (or by its --deliver-log)
  --mail-via fbb|bpq     the same through the adapter named: kveldor-fbb
                         (FBB's sysop) or kveldor-bpq (LinBPQ's)
  index                  builds the search index SEARCH.IDX beside the
                         white-pages files afresh from every .WP file, for
                         searches by mail (run it after the white pages were
                         written by other means; every command that
                         writes a white-pages file rebuilds an index
                         that is there)
  apply-optouts          applies the removals users asked for by mail
                         (WP REMOVE, queued by the server in OPTOUT.Q beside
                         the white pages): deletes each call's record and
                         keeps it out until undeleted; every import does
                         this first
  -C DIR                 the Kveldor working directory, the one holding
                         KVELDOR.CFG (default $KVELDOR_DIR, else the current
                         directory)
  --help, --version      print this text or the version

Reads KVELDOR.CFG for the white-pages path and file mode, and rewrites the
white-pages files (*.WP) that the entries change: each one is written beside
its old copy and renamed over it, so an interrupted import leaves every file
whole. A newer entry replaces an older one of the same call; a file is kept
within 32,767 bytes by dropping the records updated longest ago. The index
is written the same way; its date is the time of the build (SOURCE_DATE_EPOCH
when set).

An import refuses, with its line or record number and the reason: a call
that is no amateur call sign, the name of a BBS (this one, the server, or
the home BBS of any record or entry) or one blocked; a date more than a
day ahead; a value longer than a record holds (call 6, home BBS 40, zip 8,
name 12, location 30); a call deleted or locked. Locks, deletions and block
patterns are kept in kveldor-wp.state beside the white pages; every change
and refusal is a line of kveldor-wp.log there.

Exit status: 0 done, 1 a file could not be read or written, 2 wrong usage
or no usable KVELDOR.CFG.
)";

// Returns the status as well as printing, so that Wp can leave with a single "return Usage()"
// wherever an argument does not fit.
ExitStatus Usage() {
  std::fprintf(stderr,
               "usage: kveldor-wp [-C DIR] import-fbb [--record-size 194|202] WP.SYS | import-bpq "
               "WP.CFG|LINBPQDIR | import-updates FILE | show CALL | set CALL FIELD=VALUE... | unlock CALL | "
               "delete [--for DAYS] CALL | undelete CALL | block PATTERN | unblock PATTERN | expire [--dry-run] | "
               "report [--html FILE] [--mail | --mail-via fbb|bpq] | index | apply-optouts (--help for more)\n");
  return ExitStatus::kUsage;
}

// On false the reason has already been printed, so the caller just returns a failure. A file over
// the limit gets its own message, as the general description would not name the limit.
bool ReadInput(kveldor::tools::ToolFiles& files, const std::string& path, std::string& bytes) {
  const kveldor::tools::FileStatus read = files.Read(path, bytes, kLargestInput);
  if (read) return true;
  if (read.kind() == kveldor::tools::FileStatus::Kind::kTooBig)
    std::fprintf(stderr, "kveldor-wp: %s is larger than %zu bytes\n", path.c_str(), kLargestInput);
  else std::fprintf(stderr, "kveldor-wp: %s\n", read.Describe("cannot read", path).c_str());
  return false;
}

// Fills the parts of tool that come from KVELDOR.CFG in dir, and leaves files and now, which Wp
// sets beforehand, as they are. Each way to fail prints its own reason and returns false, which Wp
// turns into the usage status.
bool ReadSettings(const std::string& dir, kveldor::wp::WpTool& tool) {
  kveldor::RealFileSystem files(dir);
  kveldor::Settings settings;
  try {
    // Asked before opening, so that a missing file, the likely sign of a wrong directory, is
    // reported in words and not as an error number from the catch below.
    if (!files.Found("KVELDOR.CFG")) {
      std::fprintf(stderr, "kveldor-wp: no KVELDOR.CFG in %s\n", dir.c_str());
      return false;
    }
    auto in = files.OpenText("KVELDOR.CFG");
    if (!kveldor::ReadSetupFile(*in, settings)) {
      std::fprintf(stderr, "kveldor-wp: %s/KVELDOR.CFG has fewer than eight settings\n", dir.c_str());
      return false;
    }
  } catch (const kveldor::KveldorError& e) {
    std::fprintf(stderr, "kveldor-wp: cannot read %s/KVELDOR.CFG (error %d)\n", dir.c_str(),
                 kveldor::ToInt(e.number()));
    return false;
  }
  // The setup file can be complete and still have the white pages turned off. The tool stops here,
  // before a store is set up from a path that is not in use.
  if (!settings.WpEnabled) {
    std::fprintf(stderr, "kveldor-wp: white-pages lookups are off in %s/KVELDOR.CFG (white-pages path NO)\n",
                 dir.c_str());
    return false;
  }
  tool.store.base_directory = dir;
  tool.store.wp_path = settings.WpPath;
  tool.store.file_mode = settings.WpFileMode;
  // The BBS and the server itself. The help text promises that an import refuses these names as
  // calls.
  tool.own_names = {settings.BbsCall, settings.ReplyFrom};
  // The name is joined to WorkPath as it stands, with no separator added.
  tool.activity_log = settings.WorkPath + "KVELDOR.LOG";
  tool.message_head = kveldor::MessageHead(settings.BbsCall, settings.ReplyFrom);
  return true;
}

// LinBPQ's directory in place of a file: the file LinBPQ keeps its white pages
// in there, else (an older LinBPQ) its linmail.cfg. false when neither is there.
bool FindBpqWhitePages(kveldor::tools::ToolFiles& files, std::string& input) {
  kveldor::tools::FileInfo info;
  // A path that cannot be looked up also returns true. It is passed on unchanged, and ReadInput
  // then reports why it cannot be read.
  if (!files.Stat(input, info) || !info.directory) return true;  // a file: read as it is named
  char real[PATH_MAX];
  // BpqWhitePagesFile cuts at the first dot of the whole path, so it needs the absolute one. Given
  // ".", it would cut "./WP.SYS" before its first character and name the file ".cfg".
  if (realpath(input.c_str(), real) == nullptr) {
    std::fprintf(stderr, "kveldor-wp: cannot resolve %s: %s\n", input.c_str(), std::strerror(errno));
    return false;
  }
  const std::string dir = real, named = kveldor::wp::BpqWhitePagesFile(dir), linmail = dir + "/linmail.cfg";
  // The order matters: WP.cfg wins where both files are there. The choice rests on existence
  // alone, so a WP.cfg that turns out to be unreadable or damaged is reported and linmail.cfg is
  // not tried.
  for (const std::string& path : {named, linmail}) {
    if (files.Stat(path, info) && info.exists) {
      // Replaces the directory by the file found, so that ReadInput opens it and later messages
      // name it.
      input = path;
      return true;
    }
  }
  std::fprintf(stderr, "kveldor-wp: LinBPQ's directory %s holds no white pages: neither %s nor %s is there\n",
               input.c_str(), named.c_str(), linmail.c_str());
  return false;
}

// The word in what serves for the heading and for each line, as in "2 bad records" and "record 7".
// It should match what the numbers count: records for the FBB and LinBPQ imports, lines for update
// messages.
void PrintBad(const char* what, const std::vector<kveldor::wp::BadInput>& bad) {
  if (bad.empty()) return;
  std::printf("%zu bad %s%s, not applied:\n", bad.size(), what, bad.size() == 1 ? "" : "s");
  for (const kveldor::wp::BadInput& b : bad) std::printf("  %s %ld: %s\n", what, b.number, b.reason.c_str());
}

// Takes a whole number from 1 to 100000 and nothing after it: "30" is read, "30x", "0" and an
// empty text are refused. On false days keeps its value. Zero has to stay out, as Wp uses it for a
// deletion without a time limit.
bool ReadDays(const char* text, long& days) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise look like one of this call.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 100000) return false;
  days = value;
  return true;
}

// Reads wp.sys with the record size asked for, or lets the reader find it when layout is kUnknown.
// What was read goes to ImportEntries with the bad records. Both failures return before that call,
// so a file of the wrong kind does not reach the white pages.
ExitStatus ImportFbb(const kveldor::wp::WpTool& tool, const std::string& input, std::string bytes,
                     kveldor::wp::WpSysLayout layout) {
  kveldor::wp::WpSysScan scan;
  kveldor::wp::ReadFbbWpSys(bytes, scan, layout);
  if (scan.layout == kveldor::wp::WpSysLayout::kUnknown) {
    // Say which sizes would give records at all.
    bool any = false;
    // The size is still open, so both are tried on a scan of their own. Records under either one
    // mean that naming the size can help; none under both mean that this is some other file, which
    // the check further down reports.
    for (auto candidate : {kveldor::wp::WpSysLayout::k32Bit, kveldor::wp::WpSysLayout::k64Bit}) {
      kveldor::wp::WpSysScan trial;
      kveldor::wp::ReadFbbWpSys(bytes, trial, candidate);
      any = any || !trial.entries.empty();
    }
    if (any) {
      std::fprintf(stderr,
                   "kveldor-wp: %s: cannot tell whether its records are of 194 bytes (32-bit FBB) or 202 "
                   "(64-bit FBB); name the size with --record-size 194 or --record-size 202\n",
                   input.c_str());
      return ExitStatus::kFailed;
    }
  } else {
    std::printf("%s: %ld records of %zu bytes, %ld free, %zu read\n", input.c_str(), scan.records,
                kveldor::wp::WpSysRecordSize(scan.layout), scan.free_records, scan.entries.size());
    PrintBad("record", scan.bad);
  }
  // Catches a file that has content but gives no entries, whether or not a record size was
  // settled. An empty file is not refused here and goes on as an import of nothing.
  if (!bytes.empty() && scan.entries.empty()) {
    std::fprintf(stderr,
                 "kveldor-wp: %s holds %zu bytes but no white-pages record could be read from it, with "
                 "records of 194 bytes (32-bit FBB) or of 202 (64-bit FBB): it is not FBB's wp.sys. "
                 "Nothing was changed.\n",
                 input.c_str(), bytes.size());
    return ExitStatus::kFailed;
  }
  // Swapping with an empty string gives the memory back, where clear() may keep it. Wp moved its
  // bytes into this parameter, so no second copy of up to 256 MiB stays behind during the import.
  std::string().swap(bytes);  // the entries hold what is needed
  // ImportEntries is found through the namespace of its arguments, as are the other commands
  // called without a prefix. The entries are moved out and must not be used after this; the bad
  // records are a separate member and still whole.
  return ImportEntries(tool, {"fbb", "record"}, std::move(scan.entries), scan.bad);
}

// The index's date: now, or SOURCE_DATE_EPOCH for a build that must come
// out the same every time.
int64_t IndexDate() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  // An unset, empty, negative or malformed value falls through to the present time without a
  // message: "1700000000" is used, "1700000000x" is not.
  if (fixed && *fixed) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(fixed, &end, 10);
    if (errno == 0 && *end == '\0' && value >= 0) return value;
  }
  return static_cast<int64_t>(std::time(nullptr));
}

ExitStatus BuildIndex(const kveldor::wp::WpStoreSettings& settings, kveldor::tools::ToolFiles& files) {
  kveldor::wp::WpIndexReport report;
  std::string error;
  const bool done = kveldor::wp::BuildWpIndex(settings, files, IndexDate(), report, error);
  // The notes are printed before the result is looked at, so they are seen even when the index was
  // not written.
  for (const std::string& note : report.notes) std::printf("%s\n", note.c_str());
  if (!done) {
    std::fprintf(stderr, "kveldor-wp: search index not written: %s\n", error.c_str());
    return ExitStatus::kFailed;
  }
  std::printf("%s: %ld record%s from %ld file%s\n", report.index_path.c_str(), report.records,
              report.records == 1 ? "" : "s", report.files, report.files == 1 ? "" : "s");
  return ExitStatus::kDone;
}

// Works in stages: help, directory, command, options, number of operands, settings, and then the
// command itself. Wrong usage is found before KVELDOR.CFG is opened or a white-pages file is
// touched. Each command returns from its own line, so what stands below the report branch is
// reached by the three imports alone.
ExitStatus Wp(int argc, char** argv) {
  // Comes first so that help and version work without a KVELDOR.CFG.
  if (kveldor::tools::AnswerHelpOrVersion(argc, argv, "kveldor-wp", kHelp)) return ExitStatus::kDone;
  std::string dir;
  int i = 1;
  // The directory is taken just before the command. A "-C" with nothing after it is left to be
  // read as the command, and as no command has that name it ends in Usage.
  if (i + 1 < argc && std::string(argv[i]) == "-C") {
    dir = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return Usage();
  const std::string command = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);
  // Also true for an empty -C value, which is then treated as if it had not been given. An empty
  // KVELDOR_DIR likewise counts as unset.
  if (dir.empty()) {
    const char* env = std::getenv("KVELDOR_DIR");
    dir = env && *env ? env : ".";
  }

  // Options of the command, taken out of args.
  kveldor::wp::WpSysLayout layout = kveldor::wp::WpSysLayout::kUnknown;
  kveldor::wp::ExpiryPeriods periods;
  // Zero stands for a deletion that lasts until it is undone; ReadDays cannot return it for --for.
  long days = 0;
  bool dry_run = false;
  std::string html;
  bool mail = false;
  std::string mail_via;
  std::vector<std::string> operands;
  // Options and operands may come in any order after the command. An option with a value takes the
  // next argument by moving the index on, so that value is not looked at again as an option or
  // operand.
  for (size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    // An option that lacks its value fails this test, matches none of the branches for it and ends
    // in the refusal of unknown options: "delete W9ABC --for" gives the usage text.
    const bool has_value = a + 1 < args.size();
    if (command == "import-fbb" && arg == "--record-size" && has_value) {
      const std::string size = args[++a];
      if (size == "194") layout = kveldor::wp::WpSysLayout::k32Bit;
      else if (size == "202") layout = kveldor::wp::WpSysLayout::k64Bit;
      else return Usage();
    } else if (command == "delete" && arg == "--for" && has_value) {
      if (!ReadDays(args[++a].c_str(), days)) return Usage();
    } else if (command == "expire" && arg == "--dry-run") {
      dry_run = true;
    } else if (command == "report" && arg == "--mail") {
      mail = true;
    } else if (command == "report" && arg == "--mail-via" && has_value) {
      // Naming an adapter implies mailing. With a plain --mail the name stays empty, and
      // MailAdapter is left to choose.
      mail = true;
      mail_via = args[++a];
      if (mail_via != "fbb" && mail_via != "bpq") return Usage();
    } else if (command == "report" && arg == "--html" && has_value) {
      html = args[++a];
    } else if ((command == "expire" || command == "report") && arg == "--guessed-days" && has_value) {
      if (!ReadDays(args[++a].c_str(), periods.guessed)) return Usage();
    } else if ((command == "expire" || command == "report") && arg == "--user-days" && has_value) {
      if (!ReadDays(args[++a].c_str(), periods.user)) return Usage();
    } else if (command != "set" && arg.size() > 1 && arg[0] == '-') {
      // Reached by misspelt options and by those of another command, such as "show --dry-run". The
      // command set is exempt, so its arguments may begin with "-", and a lone "-" counts as an
      // operand everywhere.
      return Usage();
    } else {
      operands.push_back(arg);
    }
  }
  const bool import = command == "import-fbb" || command == "import-bpq" || command == "import-updates";
  const bool one_operand = import || command == "show" || command == "unlock" || command == "delete" ||
                           command == "undelete" || command == "block" || command == "unblock";
  // Exactly one operand for the commands that name a call, pattern or file, at least a call and
  // one field for set, and none for the rest. The final true refuses an unknown command, so the
  // dispatch below need not deal with one.
  if (one_operand        ? operands.size() != 1
      : command == "set" ? operands.size() < 2
      : command == "expire" || command == "report" || command == "index" || command == "apply-optouts"
          ? !operands.empty()
          : true)
    return Usage();

  // Declared before tool, which keeps a pointer to it, so that it is destroyed after tool.
  kveldor::tools::RealToolFiles files;
  kveldor::wp::WpTool tool;
  tool.files = &files;
  // Taken once, so that all steps of a run that use tool.now work with the same time.
  tool.now = static_cast<int64_t>(std::time(nullptr));
  if (!ReadSettings(dir, tool)) return ExitStatus::kUsage;

  if (command == "index") return BuildIndex(tool.store, files);
  if (command == "apply-optouts") return ApplyOptOuts(tool);
  // The removals users asked for go first: no import brings their calls back.
  if (import && ApplyOptOuts(tool) != ExitStatus::kDone) return ExitStatus::kFailed;
  if (command == "show") return ShowCall(tool, operands[0]);
  // The check on operands has made sure there are at least two, so the range after the call is not
  // empty.
  if (command == "set") return SetCall(tool, operands[0], {operands.begin() + 1, operands.end()});
  if (command == "unlock") return UnlockCall(tool, operands[0]);
  if (command == "delete") return DeleteCall(tool, operands[0], days);
  if (command == "undelete") return UndeleteCall(tool, operands[0]);
  if (command == "block") return BlockPattern(tool, operands[0]);
  if (command == "unblock") return UnblockPattern(tool, operands[0]);
  if (command == "expire") return Expire(tool, periods, dry_run);
  if (command == "report") {
    // The adapter is known before the report is made, so that a report
    // that cannot be mailed is not printed as if it would be.
    const kveldor::tools::SysopAdapter* adapter = nullptr;
    // Without --mail the adapter stays null, and that alone decides below whether the report is
    // mailed.
    if (mail) {
      std::string error;
      adapter = MailAdapter(tool, mail_via, error);
      if (!adapter) {
        std::fprintf(stderr, "kveldor-wp: %s\n", error.c_str());
        return ExitStatus::kUsage;
      }
    }
    std::string text;
    const ExitStatus status = Report(tool, periods, html, text);
    // The text mailed is the one Report has just filled in, and it goes out after a complete
    // report. A failed report returns its own status and mails nothing.
    return status == ExitStatus::kDone && adapter ? MailReport(tool, text, *adapter) : status;
  }

  // A copy, because FindBpqWhitePages may put a file in place of the directory the user named.
  std::string input = operands[0];
  if (command == "import-bpq" && !FindBpqWhitePages(files, input)) return ExitStatus::kFailed;
  std::string bytes;
  if (!ReadInput(files, input, bytes)) return ExitStatus::kFailed;
  if (command == "import-fbb") return ImportFbb(tool, input, std::move(bytes), layout);
  if (command == "import-bpq") {
    kveldor::wp::BpqWpScan scan;
    kveldor::wp::ReadBpqWhitePages(bytes, scan);
    // An error here concerns the whole file and ends the command. Single bad records leave error
    // empty: they are printed below and the good ones are still imported.
    if (!scan.error.empty()) {
      std::fprintf(stderr,
                   "kveldor-wp: %s %s; it is not LinBPQ's WP.cfg nor a linmail.cfg with white pages. Nothing "
                   "was changed.\n",
                   input.c_str(), scan.error.c_str());
      return ExitStatus::kFailed;
    }
    // The empty records are given apart so that the numbers add up for the user: a file with just
    // R0 shows one record, one empty and none read, which is no failure.
    std::printf("%s: %ld records%s, %ld empty, %zu read\n", input.c_str(), scan.records,
                scan.linmail_group ? " in its WP group" : "", scan.empty, scan.entries.size());
    PrintBad("record", scan.bad);
    std::string().swap(bytes);
    return ImportEntries(tool, {"bpq", "record"}, std::move(scan.entries), scan.bad);
  }
  // What remains is import-updates. Its bad input is counted in lines of the file, hence the word
  // "line" for both PrintBad and ImportEntries.
  kveldor::wp::UpdateScan scan;
  kveldor::wp::ScanWpUpdateMessages(bytes, scan);
  std::printf("%s: %ld WP update message%s, %ld update line%s read\n", input.c_str(), scan.messages,
              scan.messages == 1 ? "" : "s", scan.update_lines, scan.update_lines == 1 ? "" : "s");
  PrintBad("line", scan.bad);
  std::string().swap(bytes);
  return ImportEntries(tool, {"updates", "line"}, std::move(scan.updates), scan.bad);
}

}  // namespace

// ToInt turns the status into the number the shell sees, as listed at the end of the help text.
int main(int argc, char** argv) { return kveldor::wp::ToInt(Wp(argc, argv)); }
