// kveldor-fbb: Kveldor as an external server of the FBB BBS.
//
// FBB runs it from its server directory as "./kveldor-fbb REQUESTFILE" for
// every private message to the server's name and waits for it. Run by hand
// without a request file, it works off what is still waiting (requests the
// server could not answer, replies FBB could not take).
//
// The Kveldor working directory (KVELDOR.CFG, the white pages, the logs, the
// queue) is $KVELDOR_DIR, or else the "dir" line of kveldor-fbb.conf in the
// directory the program was started from (FBB's server directory):
//     dir = /var/lib/kveldor
//     callbook = /var/lib/kveldor/CALLBOOK.DB     (optional; $SAMAPI_DB wins)
//     kveldor = /usr/bin/kveldor                   (optional)
// Relative paths there are taken from that directory. The server is the
// kveldor program named there, else the one beside this program, else the one
// on PATH; it runs as a process of its own in the working directory, with the
// callbook named in SAMAPI_DB.
// FBB's import file is the "import" line of fbb.conf ($FBBCONF, else
// /etc/ax25/fbb/fbb.conf).
//
// Exit status: 0 when the replies are in FBB's import file (FBB then kills the
// request message), 10 when they are not (FBB keeps it; the request waits in
// the queue for the next run). What went wrong is written to standard error.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/fbb/fbb_adapter.h"
#include "tools/fbb/fbb_dialect.h"
#include "tools/common/server_process.h"

namespace {

constexpr const char* kDefaultFbbConf = "/etc/ax25/fbb/fbb.conf";
constexpr const char* kDefaultImportFile = "/var/ax25/fbb/mail/mail.in";  // FBB's own default
constexpr const char* kAdapterConf = "kveldor-fbb.conf";

std::string CurrentDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

std::string Absolute(const std::string& path) {
  return path.empty() || path[0] == '/' ? path : CurrentDirectory() + "/" + path;
}

std::string DirectoryOf(const std::string& program) {
  const size_t slash = program.find_last_of('/');
  if (slash == std::string::npos) return CurrentDirectory();
  const std::string dir = program.substr(0, slash == 0 ? 1 : slash);
  return dir == "." ? CurrentDirectory() : Absolute(dir);
}

// A path from kveldor-fbb.conf: relative ones are taken from the file's directory.
std::string FromConf(const std::string& conf_dir, const std::string& path) {
  return path.empty() || path[0] == '/' ? path : conf_dir + "/" + path;
}

void Note(const std::string& text) { std::fprintf(stderr, "kveldor-fbb: %s\n", text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  const std::string request = argc > 1 ? Absolute(argv[1]) : std::string();
  const std::string conf_dir = DirectoryOf(argc > 0 ? argv[0] : "");
  const std::string conf_path = conf_dir + "/" + kAdapterConf;
  kveldor::tools::RealToolFiles files;
  std::string adapter_conf;
  const bool have_conf = files.Read(conf_path, adapter_conf);

  kveldor::fbb::AdapterSettings settings;
  const char* env_dir = std::getenv("KVELDOR_DIR");
  settings.work_dir = env_dir && *env_dir ? Absolute(env_dir)
                                          : FromConf(conf_dir, kveldor::fbb::FbbConfValue(adapter_conf, "dir"));
  if (settings.work_dir.empty()) {
    Note(have_conf ? "no \"dir = \" line in " + conf_path
                   : "no working directory: set KVELDOR_DIR or write \"dir = DIRECTORY\" into " + conf_path);
    if (!request.empty()) files.Remove(request);
    return kveldor::fbb::kExitKeep;
  }
  const char* env_callbook = std::getenv("SAMAPI_DB");
  const std::string callbook = kveldor::fbb::FbbConfValue(adapter_conf, "callbook");
  if ((!env_callbook || !*env_callbook) && !callbook.empty())
    setenv("SAMAPI_DB", FromConf(conf_dir, callbook).c_str(), 1);

  const char* env_fbbconf = std::getenv("FBBCONF");
  const std::string fbbconf_path = env_fbbconf && *env_fbbconf ? env_fbbconf : kDefaultFbbConf;
  std::string fbbconf;
  if (!files.Read(fbbconf_path, fbbconf)) Note("cannot read " + fbbconf_path + "; using FBB's default import file");
  settings.import_file = kveldor::fbb::FbbConfValue(fbbconf, "import");
  if (settings.import_file.empty()) settings.import_file = kDefaultImportFile;
  settings.import_file = Absolute(settings.import_file);
  const std::string callsign = kveldor::fbb::FbbConfValue(fbbconf, "callsign");
  settings.bbs_call = callsign.substr(0, callsign.find('.'));
  if (settings.bbs_call.empty()) settings.bbs_call = "KVELDR";

  if (chdir(settings.work_dir.c_str()) != 0) {
    Note("cannot enter the working directory " + settings.work_dir);
    if (!request.empty()) files.Remove(request);
    return kveldor::fbb::kExitKeep;
  }
  const std::string server = kveldor::tools::ServerProgram(kveldor::fbb::FbbConfValue(adapter_conf, "kveldor"), conf_dir);
  const auto run_server = [&] {
    std::string failure;
    const int server_status =
        kveldor::tools::RunServerProgram(server, settings.work_dir, kveldor::fbb::kServerCommandTail, failure);
    if (!failure.empty()) Note(failure);
    return server_status;
  };
  std::vector<std::string> notes;
  const int status = kveldor::fbb::RunAdapter(settings, request, run_server, files, notes);
  for (const std::string& note : notes) Note(note);
  return status;
}
