// kveldor-init: writes a Kveldor working directory for one BBS, FBB or LinBPQ.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/common/help_option.h"
#include "tools/common/tool_files.h"
#include "tools/init/init_texts.h"

namespace {

using kveldor::init::InitFile;
using kveldor::init::InitValues;
using kveldor::tools::FileInfo;
using kveldor::tools::FileStatus;
using kveldor::tools::ToolFiles;

// The numbers are the exit statuses promised at the end of kHelp; change both together.
enum class ExitStatus : int { kDone = 0, kFailed = 1, kUsage = 2 };

constexpr const char* kHelp = R"(Usage: kveldor-init DIR --bbs CALL --server CALL --forward-to TO@BBS [--linbpq]

Writes a Kveldor working directory for this BBS, an FBB or (--linbpq) a
LinBPQ:
  KVELDOR.CFG       the setup file: BBS call, server call, the white pages in
                    WP/, forward messages to TO@BBS with subject WP REQUEST
  KVELDOR.REP       the information text, naming the server and this BBS
  KVELDOR.TRL       the trailer line of every reply
  ROTATE.TRL        tips added to the replies in turn
  WP/               the white-pages folder, empty (fill it with kveldor-wp)
  kveldor-fbb.conf  "dir = DIR" for the FBB adapter (without --linbpq)
  kveldor-bpq.conf  for the LinBPQ adapter: DIR, the export and import files
                    of the server's pseudo-BBS in wpsrv/, the server's call
  wpsrv/            where LinBPQ and kveldor-bpq hand each other the mail
                    (with --linbpq)

  --bbs CALL          this BBS's call (1 to 6 letters and digits)
  --server CALL       the server's call, the name users write to
  --forward-to TO@BBS where calls not on file are asked for; the BBS must be
                      one that FBB's forward.sys (LinBPQ: a forwarding
                      record) routes to
  --linbpq            for LinBPQ rather than FBB; DIR may then hold no blank,
                      "," or "@" (LinBPQ's connect script names files in it)
  --help, --version   print this text or the version

DIR is made when it is not there. A file that is already there is kept as
it is and named in the output; running kveldor-init again changes nothing.

Exit status: 0 done, 1 a file or folder could not be made, 2 wrong usage or
a value that cannot be used (nothing is written then).
)";

// Returns the status as well, so that a caller can leave with "return Usage()".
ExitStatus Usage() {
  std::fprintf(stderr,
               "usage: kveldor-init DIR --bbs CALL --server CALL --forward-to TO@BBS [--linbpq] (--help for more)\n");
  return ExitStatus::kUsage;
}

// Writes the file under a private name, then links it to its own name, which
// fails when that name is taken: an existing file is never touched, and the
// name never holds half a file.
enum class Outcome { kWritten, kKept, kFailed };
// Sets error only with kFailed. The first Stat is a shortcut for the usual second run; if it
// fails, the write is tried all the same and gives the final word.
Outcome WriteNew(ToolFiles& files, const std::string& path, const std::string& text, std::string& error) {
  FileInfo info;
  if (files.Stat(path, info) && info.exists) return Outcome::kKept;
  // The private name is in the same folder as the final one because a hard link cannot cross file
  // systems. The process number keeps two runs at the same time apart.
  const std::string fresh = kveldor::tools::ParentDirectory(path) + "/.kveldor-init." + std::to_string(getpid());
  const FileStatus written = files.WriteNew(path, fresh, text);
  if (written) return Outcome::kWritten;
  FileStatus failure = written;
  // The name may have been taken after the first Stat, for instance by another run, so it is
  // looked at again. If it is there now, the file counts as kept. If it is not, the first failure
  // stands, and if the look itself fails, that newer failure is the one reported.
  if (written.kind() == FileStatus::Kind::kExists) {
    const FileStatus looked = files.Stat(path, info);
    if (looked && info.exists) return Outcome::kKept;
    if (!looked) failure = looked;
  }
  error = failure.Describe("cannot write", path);
  return Outcome::kFailed;
}

// Tries to make the folder first and looks only when the name is taken, which leaves no gap
// between a look and the making. An existing folder is kept, whatever it holds.
Outcome MakeFolder(ToolFiles& files, const std::string& path, std::string& error) {
  const FileStatus made = files.MakeDirectory(path);
  if (made) return Outcome::kWritten;
  FileStatus failure = made;
  if (made.kind() == FileStatus::Kind::kExists) {
    FileInfo info;
    const FileStatus looked = files.Stat(path, info);
    if (looked && info.directory) return Outcome::kKept;
    // A plain file called "WP", say, is reported as ENOTDIR, which tells the user more than
    // "already exists" would.
    failure = looked ? FileStatus::Failed(ENOTDIR) : looked;  // taken by something else
  }
  error = failure.Describe("cannot make the folder", path);
  return Outcome::kFailed;
}

// Kept counts as success, just like written, which is why a second run ends with status 0. error
// is read only for kFailed, so a text left from an earlier failure does no harm.
bool Report(Outcome outcome, const std::string& path, const std::string& error) {
  switch (outcome) {
    case Outcome::kWritten: std::printf("wrote %s\n", path.c_str()); return true;
    case Outcome::kKept: std::printf("kept %s (already there)\n", path.c_str()); return true;
    case Outcome::kFailed: std::fprintf(stderr, "kveldor-init: %s\n", error.c_str()); return false;
  }
  return false;
}

// Works on the text of the path and needs no existing folder: run in /srv, "x/../kv/" becomes
// "/srv/kv". The closing slash goes because file names are added with "/" later, but a lone "/"
// stays. If the current folder cannot be found, dir comes back as given, and DirectoryFault then
// refuses it if it is relative.
std::string AbsoluteDirectory(const std::string& dir) {
  std::error_code ec;
  std::string path = std::filesystem::absolute(dir, ec).lexically_normal().string();
  if (ec) return dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Runs in a fixed order: read the arguments, check every value, and only then touch the disk.
// Status 2 therefore means that nothing was written.
ExitStatus Init(int argc, char** argv) {
  if (kveldor::tools::AnswerHelpOrVersion(argc, argv, "kveldor-init", kHelp)) return ExitStatus::kDone;
  InitValues values;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Points at the field that the option fills, or is null for any other argument, so the three
    // options share one branch.
    std::string* value = arg == "--bbs"          ? &values.bbs_call
                         : arg == "--server"     ? &values.server_call
                         : arg == "--forward-to" ? &values.forward_to
                                                 : nullptr;
    if (value) {
      // A missing value or a second one for the same option is wrong usage. The next argument is
      // taken whatever it looks like: "--bbs --server" sets the call to "--server", which
      // CallFault refuses for its hyphens.
      if (i + 1 >= argc || !value->empty()) return Usage();
      *value = argv[++i];
    } else if (arg == "--linbpq") {
      if (values.linbpq) return Usage();
      values.linbpq = true;
    } else if (!arg.empty() && arg[0] == '-') {
      // Unknown options end here, so a directory whose name begins with "-" has to be given as
      // "./-name".
      return Usage();
    } else {
      if (!dir.empty() || arg.empty()) return Usage();
      dir = arg;
    }
  }
  // Also catches an option given with an empty value, such as --bbs "".
  if (dir.empty() || values.bbs_call.empty() || values.server_call.empty() || values.forward_to.empty()) return Usage();
  // Must come before the checks, as DirectoryFault accepts only an absolute path.
  values.directory = AbsoluteDirectory(dir);

  struct Check {
    const char* what;
    std::string fault;
  };
  // All four faults are worked out first and printed together, so the user can correct everything
  // in one go.
  const Check checks[] = {{"--bbs", kveldor::init::CallFault(values.bbs_call)},
                          {"--server", kveldor::init::CallFault(values.server_call)},
                          {"--forward-to", kveldor::init::ForwardFault(values.forward_to)},
                          {"DIR", kveldor::init::DirectoryFault(values.directory, values.linbpq)}};
  bool usable = true;
  for (const Check& check : checks) {
    if (check.fault.empty()) continue;
    std::fprintf(stderr, "kveldor-init: %s %s\n", check.what, check.fault.c_str());
    usable = false;
  }
  if (!usable) return ExitStatus::kUsage;
  values = kveldor::init::Normalized(values);

  // Makes missing parents too; a directory that is already there is no error.
  std::error_code ec;
  std::filesystem::create_directories(values.directory, ec);
  if (ec) {
    std::fprintf(stderr, "kveldor-init: cannot make %s: %s\n", values.directory.c_str(), ec.message().c_str());
    return ExitStatus::kFailed;
  }
  kveldor::tools::RealToolFiles files;
  bool done = true;
  std::string error;
  for (const InitFile& file : kveldor::init::InitFiles(values)) {
    const std::string path = values.directory + "/" + file.name;
    // Report stands to the left of && so that it runs for each file even after a failure. With
    // done on the left, the first failure would skip the rest.
    done = Report(WriteNew(files, path, file.text, error), path, error) && done;
  }
  std::vector<std::string> folders{values.directory + "/" + kveldor::init::kWhitePagesFolder};
  if (values.linbpq) folders.push_back(values.directory + "/" + kveldor::init::kHandOverFolder);
  for (const std::string& folder : folders)
    done = Report(MakeFolder(files, folder, error), folder + "/", error) && done;
  // The next steps are printed only for a complete directory. After a failure, the files already
  // made stay, and a later run keeps them and adds what is lacking.
  if (!done) return ExitStatus::kFailed;
  (void)files.SyncDirectory(values.directory);
  if (values.linbpq) {
    std::printf(
        "Next: make %s and all in it belong to the user LinBPQ runs as (chown -R); in linmail.cfg,\n"
        "with LinBPQ stopped, make %s a BBS user and give it a forwarding record with\n"
        "  ConnectScript = \"%s\";\n"
        "and run kveldor-bpq --event \"$1\" %s/kveldor-bpq.conf from LinBPQ's MailNewMsg\n"
        "(see the README's LinBPQ section).\n",
        values.directory.c_str(), values.server_call.c_str(), kveldor::init::BpqConnectScript(values).c_str(),
        values.directory.c_str());
    return ExitStatus::kDone;
  }
  std::printf(
      "Next: link kveldor-fbb into FBB's server directory, put its kveldor-fbb.conf there (or\n"
      "set KVELDOR_DIR), and add to fbb.conf:  server = %s kveldor-fbb White pages\n",
      values.server_call.c_str());
  return ExitStatus::kDone;
}

}  // namespace

int main(int argc, char** argv) { return static_cast<int>(Init(argc, argv)); }
