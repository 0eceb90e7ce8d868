// kveldor-wp: keeps the server's white-pages files current.
//
//   kveldor-wp [-C DIR] import-fbb [--record-size 194|202] WP.SYS   FBB's white pages
//   kveldor-wp [-C DIR] import-bpq WPDatabase.cfg  LinBPQ's white pages
//   kveldor-wp [-C DIR] import-updates FILE      WP update messages
//   kveldor-wp [-C DIR] index                    the search index, afresh
//
// DIR is the Kveldor working directory (the one holding KVELDOR.CFG); without
// -C it is $KVELDOR_DIR, or else the current directory. The files written are
// the ones the setup file's white-pages path and file mode name. The record
// size of wp.sys (194 bytes from a 32-bit FBB, 202 from a 64-bit one) is found
// from the file; --record-size names it where the file cannot tell.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/error.h"
#include "platform/real_file_system.h"
#include "state/setup_file.h"
#include "tools/common/help_option.h"
#include "tools/wp/bpq_wp_database.h"
#include "tools/wp/wp_file.h"
#include "tools/wp/wp_index.h"
#include "tools/wp/wp_sources.h"
#include "tools/wp/wp_store.h"

namespace {

using kveldor::wp::BadInput;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Inputs larger than this are refused rather than read into memory.
constexpr size_t kLargestInput = 256u * 1024 * 1024;

constexpr const char* kHelp = R"(Usage: kveldor-wp [-C DIR] import-fbb [--record-size 194|202] WP.SYS
       kveldor-wp [-C DIR] import-bpq WPDATABASE.CFG
       kveldor-wp [-C DIR] import-updates FILE
       kveldor-wp [-C DIR] index

Keeps the server's white-pages files current.

  import-fbb WP.SYS      takes in FBB's white-pages database (data/wp/wp.sys
                         under FBB's data directory)
  --record-size 194|202  the size of wp.sys records (194 from a 32-bit FBB,
                         202 from a 64-bit one), where the file cannot tell
  import-bpq WPDATABASE.CFG
                         takes in LinBPQ's white-pages store (WPDatabase.cfg
                         in LinBPQ's directory)
  import-updates FILE    takes in the "WP Update" messages in FILE (FBB's
                         "On YYMMDD CALL/T @ HOMEBBS zip ZIP NAME QTH" lines)
  index                  builds the search index SEARCH.IDX beside the
                         white-pages files afresh from every .WP file, for
                         searches by mail (run it after the white pages were
                         written by other means)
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

Exit status: 0 done, 1 a file could not be read or written, 2 wrong usage
or no usable KVELDOR.CFG.
)";

int Usage() {
  std::fprintf(stderr, "usage: kveldor-wp [-C DIR] import-fbb [--record-size 194|202] WP.SYS | import-bpq WPDATABASE.CFG | "
               "import-updates FILE | index (--help for more)\n");
  return kExitUsage;
}

bool ReadInput(kveldor::tools::ToolFiles& files, const std::string& path, std::string& bytes) {
  if (files.Read(path, bytes, kLargestInput)) return true;
  if (errno == EFBIG) std::fprintf(stderr, "kveldor-wp: %s is larger than %zu bytes\n", path.c_str(), kLargestInput);
  else std::fprintf(stderr, "kveldor-wp: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

bool ReadSettings(const std::string& dir, kveldor::wp::WpStoreSettings& store) {
  kveldor::RealFileSystem files(dir);
  kveldor::Settings settings;
  try {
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
    std::fprintf(stderr, "kveldor-wp: cannot read %s/KVELDOR.CFG (error %d)\n", dir.c_str(), e.number());
    return false;
  }
  if (!settings.WpEnabled) {
    std::fprintf(stderr, "kveldor-wp: white-pages lookups are off in %s/KVELDOR.CFG (white-pages path NO)\n",
                 dir.c_str());
    return false;
  }
  store.base_directory = dir;
  store.wp_path = settings.WpPath;
  store.file_mode = settings.WpFileMode;
  return true;
}

void PrintBad(const char* what, const std::vector<BadInput>& bad) {
  if (bad.empty()) return;
  std::printf("%zu bad %s%s, not applied:\n", bad.size(), what, bad.size() == 1 ? "" : "s");
  for (const BadInput& b : bad) std::printf("  %s %ld: %s\n", what, b.number, b.reason.c_str());
}

int Apply(const kveldor::wp::WpStoreSettings& settings, const std::vector<kveldor::wp::WpEntry>& entries,
          kveldor::tools::ToolFiles& files) {
  kveldor::wp::WpStoreReport report;
  const bool done = kveldor::wp::ApplyWpEntries(settings, entries, files, report);
  for (const std::string& dir : report.created_directories) std::printf("created directory %s\n", dir.c_str());
  std::printf("%ld new, %ld changed, %ld unchanged, %ld without data\n", report.added, report.changed,
              report.unchanged, report.without_data);
  long written = 0;
  for (const auto& file : report.files) {
    if (file.written) ++written;
    if (file.duplicates > 0)
      std::printf("%s: %ld repeated record%s of a call dropped (the first one is kept)\n", file.name.c_str(),
                  file.duplicates, file.duplicates == 1 ? "" : "s");
    if (file.evicted > 0)
      std::printf("%s: %ld record%s updated longest ago left the file to keep it within %zu bytes\n",
                  file.name.c_str(), file.evicted, file.evicted == 1 ? "" : "s", kveldor::wp::kWpFileLimit);
    if (!file.error.empty()) std::printf("%s: %s\n", file.name.c_str(), file.error.c_str());
  }
  std::printf("%ld file%s written\n", written, written == 1 ? "" : "s");
  if (report.not_applied > 0) std::printf("%ld entries not applied\n", report.not_applied);
  return done ? kExitDone : kExitFailed;
}

// The index's date: now, or SOURCE_DATE_EPOCH for a build that must come
// out the same every time.
int64_t IndexDate() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed && *fixed) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(fixed, &end, 10);
    if (errno == 0 && *end == '\0' && value >= 0) return value;
  }
  return static_cast<int64_t>(std::time(nullptr));
}

int BuildIndex(const kveldor::wp::WpStoreSettings& settings, kveldor::tools::ToolFiles& files) {
  kveldor::wp::WpIndexReport report;
  std::string error;
  const bool done = kveldor::wp::BuildWpIndex(settings, files, IndexDate(), report, error);
  for (const std::string& note : report.notes) std::printf("%s\n", note.c_str());
  if (!done) {
    std::fprintf(stderr, "kveldor-wp: search index not written: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("%s: %ld record%s from %ld file%s\n", report.index_path.c_str(), report.records,
              report.records == 1 ? "" : "s", report.files, report.files == 1 ? "" : "s");
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  if (kveldor::tools::AnswerHelpOrVersion(argc, argv, "kveldor-wp", kHelp)) return kExitDone;
  std::string dir;
  int i = 1;
  if (i + 1 < argc && std::string(argv[i]) == "-C") {
    dir = argv[i + 1];
    i += 2;
  }
  kveldor::wp::WpSysLayout layout = kveldor::wp::WpSysLayout::kUnknown;
  if (argc - i == 4 && std::string(argv[i]) == "import-fbb" && std::string(argv[i + 1]) == "--record-size") {
    const std::string size = argv[i + 2];
    if (size == "194") layout = kveldor::wp::WpSysLayout::k32Bit;
    else if (size == "202") layout = kveldor::wp::WpSysLayout::k64Bit;
    else return Usage();
    argv[i + 2] = argv[i];  // the command, then the input, as without the option
    i += 2;
  }
  if (dir.empty()) {
    const char* env = std::getenv("KVELDOR_DIR");
    dir = env && *env ? env : ".";
  }
  if (argc - i == 1 && std::string(argv[i]) == "index") {
    kveldor::wp::WpStoreSettings settings;
    if (!ReadSettings(dir, settings)) return kExitUsage;
    kveldor::tools::RealToolFiles files;
    return BuildIndex(settings, files);
  }
  if (argc - i != 2) return Usage();
  const std::string command = argv[i], input = argv[i + 1];
  if (command != "import-fbb" && command != "import-bpq" && command != "import-updates") return Usage();

  kveldor::wp::WpStoreSettings settings;
  if (!ReadSettings(dir, settings)) return kExitUsage;
  kveldor::tools::RealToolFiles files;
  std::string bytes;
  if (!ReadInput(files, input, bytes)) return kExitFailed;

  if (command == "import-fbb") {
    kveldor::wp::WpSysScan scan;
    kveldor::wp::ReadFbbWpSys(bytes, scan, layout);
    if (scan.layout == kveldor::wp::WpSysLayout::kUnknown) {
      // Say which sizes would give records at all.
      bool any = false;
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
        return kExitFailed;
      }
    } else {
      std::printf("%s: %ld records of %zu bytes, %ld free, %zu read\n", input.c_str(), scan.records,
                  kveldor::wp::WpSysRecordSize(scan.layout), scan.free_records, scan.entries.size());
      PrintBad("record", scan.bad);
    }
    if (!bytes.empty() && scan.entries.empty()) {
      std::fprintf(stderr,
                   "kveldor-wp: %s holds %zu bytes but no white-pages record could be read from it, with "
                   "records of 194 bytes (32-bit FBB) or of 202 (64-bit FBB): it is not FBB's wp.sys. "
                   "Nothing was changed.\n",
                   input.c_str(), bytes.size());
      return kExitFailed;
    }
    return Apply(settings, scan.entries, files);
  }
  if (command == "import-bpq") {
    kveldor::wp::BpqWpScan scan;
    kveldor::wp::ReadBpqWpDatabase(bytes, scan);
    if (!scan.error.empty()) {
      std::fprintf(stderr, "kveldor-wp: %s %s; it is not LinBPQ's WPDatabase.cfg. Nothing was changed.\n",
                   input.c_str(), scan.error.c_str());
      return kExitFailed;
    }
    std::printf("%s: %ld records, %zu read\n", input.c_str(), scan.records, scan.entries.size());
    PrintBad("record", scan.bad);
    return Apply(settings, scan.entries, files);
  }
  kveldor::wp::UpdateScan scan;
  kveldor::wp::ScanWpUpdateMessages(bytes, scan);
  std::printf("%s: %ld WP update message%s, %ld update line%s read\n", input.c_str(), scan.messages,
              scan.messages == 1 ? "" : "s", scan.update_lines, scan.update_lines == 1 ? "" : "s");
  PrintBad("line", scan.bad);
  return Apply(settings, scan.updates, files);
}
