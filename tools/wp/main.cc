// kveldor-wp: keeps the server's white-pages files current.
//
//   kveldor-wp [-C DIR] import-fbb [--record-size 194|202] WP.SYS   FBB's white pages
//   kveldor-wp [-C DIR] import-bpq WP.cfg|LINBPQDIR  LinBPQ's white pages
//   kveldor-wp [-C DIR] import-updates FILE      WP update messages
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
#include <string>

#include "platform/error.h"
#include "platform/real_file_system.h"
#include "state/setup_file.h"
#include "tools/common/help_option.h"
#include "tools/wp/bpq_white_pages.h"
#include "tools/wp/wp_file.h"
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
       kveldor-wp [-C DIR] import-bpq WP.CFG|LINBPQDIR
       kveldor-wp [-C DIR] import-updates FILE

Keeps the server's white-pages files current.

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
  -C DIR                 the Kveldor working directory, the one holding
                         KVELDOR.CFG (default $KVELDOR_DIR, else the current
                         directory)
  --help, --version      print this text or the version

Reads KVELDOR.CFG for the white-pages path and file mode, and rewrites the
white-pages files (*.WP) that the entries change: each one is written beside
its old copy and renamed over it, so an interrupted import leaves every file
whole. A newer entry replaces an older one of the same call; a file is kept
within 32,767 bytes by dropping the records updated longest ago.

Exit status: 0 done, 1 a file could not be read or written, 2 wrong usage
or no usable KVELDOR.CFG.
)";

int Usage() {
  std::fprintf(stderr, "usage: kveldor-wp [-C DIR] import-fbb [--record-size 194|202] WP.SYS | import-bpq WP.CFG|LINBPQDIR | "
               "import-updates FILE (--help for more)\n");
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

// LinBPQ's directory in place of a file: the file LinBPQ keeps its white pages
// in there, else (an older LinBPQ) its linmail.cfg. false when neither is there.
bool FindBpqWhitePages(kveldor::tools::ToolFiles& files, std::string& input) {
  kveldor::tools::FileInfo info;
  if (!files.Stat(input, info) || !info.directory) return true;  // a file: read as it is named
  char real[PATH_MAX];
  if (realpath(input.c_str(), real) == nullptr) {
    std::fprintf(stderr, "kveldor-wp: cannot resolve %s: %s\n", input.c_str(), std::strerror(errno));
    return false;
  }
  const std::string dir = real, named = kveldor::wp::BpqWhitePagesFile(dir), linmail = dir + "/linmail.cfg";
  for (const std::string& path : {named, linmail}) {
    if (files.Stat(path, info) && info.exists) {
      input = path;
      return true;
    }
  }
  std::fprintf(stderr, "kveldor-wp: LinBPQ's directory %s holds no white pages: neither %s nor %s is there\n",
               input.c_str(), named.c_str(), linmail.c_str());
  return false;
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
  if (argc - i != 2) return Usage();
  if (dir.empty()) {
    const char* env = std::getenv("KVELDOR_DIR");
    dir = env && *env ? env : ".";
  }
  const std::string command = argv[i];
  std::string input = argv[i + 1];
  if (command != "import-fbb" && command != "import-bpq" && command != "import-updates") return Usage();

  kveldor::wp::WpStoreSettings settings;
  if (!ReadSettings(dir, settings)) return kExitUsage;
  kveldor::tools::RealToolFiles files;
  if (command == "import-bpq" && !FindBpqWhitePages(files, input)) return kExitFailed;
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
    kveldor::wp::ReadBpqWhitePages(bytes, scan);
    if (!scan.error.empty()) {
      std::fprintf(stderr,
                   "kveldor-wp: %s %s; it is not LinBPQ's WP.cfg nor a linmail.cfg with white pages. Nothing "
                   "was changed.\n",
                   input.c_str(), scan.error.c_str());
      return kExitFailed;
    }
    std::printf("%s: %ld records%s, %ld empty, %zu read\n", input.c_str(), scan.records,
                scan.linmail_group ? " in its WP group" : "", scan.empty, scan.entries.size());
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
