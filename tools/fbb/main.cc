// kveldor-fbb: Kveldor as an external server of the FBB BBS.
//
// FBB runs it from its server directory as "./kveldor-fbb REQUESTFILE" for
// every private message to the server's name and waits for it. Run by hand
// without a request file, it works off what is still waiting (requests the
// server could not answer, replies FBB could not take); with --deliver-log it
// hands the activity log to FBB as a message for the sysop.
//
// The configuration (adapter_conf.h) is the first of
// /etc/kveldor/kveldor-fbb.conf and kveldor-fbb.conf beside the program that
// holds a setting; $KVELDOR_DIR names the working directory ahead of its
// "dir" line. Relative paths there are taken from the file's directory. The
// server is the kveldor program named there, else the one beside this
// program, else the one on PATH; it runs as a process of its own in the
// working directory, with the callbook named in SAMAPI_DB. FBB's import file
// is the "import" line of fbb.conf ($FBBCONF, else /etc/ax25/fbb/fbb.conf).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/conf_lines.h"
#include "tools/common/help_option.h"
#include "tools/common/program_paths.h"
#include "tools/common/server_process.h"
#include "tools/fbb/adapter_conf.h"
#include "tools/fbb/fbb_adapter.h"
#include "tools/fbb/log_delivery.h"

namespace {

constexpr const char* kDefaultFbbConf = "/etc/ax25/fbb/fbb.conf";
constexpr const char* kDefaultImportFile = "/var/ax25/fbb/mail/mail.in";  // FBB's own default
// Names another file in place of /etc/kveldor/kveldor-fbb.conf; only the
// tests set it, so that they need not write to /etc.
constexpr const char* kSystemConfVariable = "KVELDOR_TEST_SYSTEM_CONF";

using kveldor::fbb::ExitStatus;

constexpr const char* kHelp = R"(Usage: kveldor-fbb [REQUESTFILE]
       kveldor-fbb --deliver-log

Kveldor as an external server of the FBB BBS. FBB runs it from its server
directory as "./kveldor-fbb REQUESTFILE" for every private message to the
server's name (fbb.conf: "server = WPSRV kveldor-fbb White pages").

  REQUESTFILE    FBB's request file: the request is queued in FBBQUEUE/ of
                 the working directory, the kveldor server answers it, and
                 the replies go to FBB's import file under FBB's lock
  (none)         works off what still waits: queued requests, replies FBB
                 could not take
  --deliver-log  hands the activity log KVELDOR.LOG to FBB as a message for
                 the sysop (fbb.conf "sysop"); the next run starts a new log
  --help, --version  print this text or the version

Configuration: the first of /etc/kveldor/kveldor-fbb.conf and
kveldor-fbb.conf beside the program that holds a setting:
  dir = DIR        the Kveldor working directory ($KVELDOR_DIR comes first)
  callbook = FILE  the SAM callbook (optional; $SAMAPI_DB comes first)
  kveldor = PROG   the server (default: kveldor beside this program, else
                   the one on PATH)
FBB's configuration is $FBBCONF, else /etc/ax25/fbb/fbb.conf: its "import"
line names the import file, "callsign" the BBS, "sysop" the sysop.

Exit status: 0 the replies (or the log) are in FBB's import file; 10 they
are not, and FBB keeps the request message (the request waits in the
queue); with --deliver-log 1 the log is not delivered yet (it waits in
KVELDOR.LOG.OUT for the next run); 2 wrong usage. What went wrong is
written to standard error.
)";

ExitStatus Usage() {
  std::fprintf(stderr, "usage: kveldor-fbb [REQUESTFILE | --deliver-log] (--help for more)\n");
  return ExitStatus::kUsage;
}

using kveldor::tools::Absolute;
using kveldor::tools::Environment;
using kveldor::tools::FromConf;

void Note(const std::string& text) { kveldor::tools::PrintNotes("kveldor-fbb", {text}); }

ExitStatus Adapt(int argc, char** argv) {
  if (kveldor::tools::AnswerHelpOrVersion(argc, argv, "kveldor-fbb", kHelp)) return ExitStatus::kAnswered;
  if (argc > 2) return Usage();
  const std::string argument = argc == 2 ? argv[1] : "";
  const bool deliver_log = argument == "--deliver-log";
  if (!deliver_log && argc == 2 && (argument.empty() || argument[0] == '-')) return Usage();
  const std::string request = deliver_log ? std::string() : Absolute(argument);
  const ExitStatus not_done = deliver_log ? ExitStatus::kLogNotDelivered : ExitStatus::kKeep;

  const std::string program_dir = kveldor::tools::ProgramDirectory(argc > 0 ? argv[0] : "");
  const std::string system_conf = Environment(kSystemConfVariable);
  std::vector<std::string> notes;
  kveldor::tools::RealToolFiles files;
  const kveldor::fbb::AdapterConf conf =
      kveldor::fbb::FindAdapterConf(files,
                                    {system_conf.empty() ? kveldor::fbb::kSystemAdapterConf : system_conf,
                                     program_dir + "/" + kveldor::fbb::kAdapterConfName},
                                    notes);
  kveldor::tools::PrintNotes("kveldor-fbb", notes);
  notes.clear();
  const std::string conf_dir = conf.path.empty() ? program_dir : kveldor::tools::ParentDirectory(conf.path);

  kveldor::fbb::AdapterSettings settings;
  const std::string env_dir = Environment("KVELDOR_DIR");
  settings.work_dir =
      !env_dir.empty() ? Absolute(env_dir) : FromConf(conf_dir, kveldor::tools::ConfValue(conf.text, "dir"));
  if (settings.work_dir.empty()) {
    Note(!conf.path.empty() ? "no \"dir = \" line in " + conf.path
                            : "no working directory: set KVELDOR_DIR or write \"dir = DIRECTORY\" into " +
                                  std::string(kveldor::fbb::kSystemAdapterConf) + " or " + program_dir + "/" +
                                  kveldor::fbb::kAdapterConfName);
    return not_done;
  }
  const std::string callbook = kveldor::tools::ConfValue(conf.text, "callbook");
  if (Environment("SAMAPI_DB").empty() && !callbook.empty())
    setenv("SAMAPI_DB", FromConf(conf_dir, callbook).c_str(), 1);

  const std::string env_fbbconf = Environment("FBBCONF");
  const std::string fbbconf_path = !env_fbbconf.empty() ? env_fbbconf : kDefaultFbbConf;
  std::string fbbconf;
  if (!files.Read(fbbconf_path, fbbconf)) Note("cannot read " + fbbconf_path + "; using FBB's default import file");
  settings.import_file = kveldor::tools::ConfValue(fbbconf, "import");
  if (settings.import_file.empty()) settings.import_file = kDefaultImportFile;
  settings.import_file = Absolute(settings.import_file);
  const std::string callsign = kveldor::tools::ConfValue(fbbconf, "callsign");
  settings.bbs_call = callsign.substr(0, callsign.find('.'));
  if (settings.bbs_call.empty()) settings.bbs_call = "KVELDR";
  kveldor::fbb::LogDelivery delivery;
  delivery.addressee = kveldor::UpperCase(kveldor::tools::ConfValue(fbbconf, "sysop"));

  if (chdir(settings.work_dir.c_str()) != 0) {
    Note("cannot enter the working directory " + settings.work_dir);
    return not_done;
  }

  if (deliver_log) {
    if (!kveldor::tools::FindServerLog(settings.work_dir, delivery))
      Note("no usable KVELDOR.CFG in " + settings.work_dir + ": only a log left half-sent can be delivered");
    const kveldor::fbb::Delivered delivered = kveldor::fbb::DeliverLog(settings, delivery, files, notes);
    kveldor::tools::PrintNotes("kveldor-fbb", notes);
    return delivered == kveldor::fbb::Delivered::kFailed || delivery.log_file.empty() ? ExitStatus::kLogNotDelivered
                                                                                      : ExitStatus::kLogDelivered;
  }

  const std::string server =
      kveldor::tools::ServerProgram(FromConf(conf_dir, kveldor::tools::ConfValue(conf.text, "kveldor")), program_dir);
  const auto run_server = [&] {
    return kveldor::tools::RunServerNoting("kveldor-fbb", server, settings.work_dir, kveldor::fbb::kNames.command_tail);
  };
  const ExitStatus status = kveldor::fbb::RunAdapter(settings, request, run_server, files, notes);

  // A log delivery cut short is finished here, after the replies.
  kveldor::tools::FileInfo half_sent;
  if (files.Stat(settings.work_dir + "/" + kveldor::fbb::kLogInDelivery, half_sent) && half_sent.exists) {
    kveldor::tools::FindServerLog(settings.work_dir, delivery);
    delivery.log_file.clear();
    kveldor::fbb::DeliverLog(settings, delivery, files, notes);
  }
  kveldor::tools::PrintNotes("kveldor-fbb", notes);
  return status;
}

}  // namespace

int main(int argc, char** argv) { return kveldor::fbb::ToInt(Adapt(argc, argv)); }
