// kveldor-bpq: Kveldor beside a LinBPQ BBS.
//
//   kveldor-bpq CONF                 one pass (from a timer: cron, systemd)
//   kveldor-bpq --watch [SECONDS] CONF
//                                    a pass every second, for ever or SECONDS long
//   kveldor-bpq --event LINE CONF    from LinBPQ's MailNewMsg program: when the
//                                    message is for the server, passes in the
//                                    background until a minute after the last
//                                    such message
//   kveldor-bpq --deliver-log CONF   the activity log to LinBPQ's sysop, then a pass
//
// CONF holds "key = value" lines ("#" comments; relative paths are taken from
// CONF's directory):
//     dir = /var/lib/kveldor                 the Kveldor working directory
//     export = /var/lib/kveldor/wpsrv/bpq-out.txt   LinBPQ's FILE path
//     import = /var/lib/kveldor/wpsrv/bpq-in.txt    LinBPQ's IMPORT path
//     server = WPSRV                         (optional) the pseudo-BBS's call
//     kveldor = /usr/bin/kveldor             (optional) the server program
//     callbook = /var/lib/kveldor/CALLBOOK.DB   (optional; $SAMAPI_DB wins)
//     settle = 1000                          (optional) milliseconds to wait after taking the export file
//     import_wait = 30000                    (optional) milliseconds a single pass waits for
//                                            LinBPQ to take the last import file
//     event_watch = 60                       (optional) seconds an --event run goes on
//   (the defaults shown are bpq_adapter.h's kDefault... values)
//     sysop = N0SYS                          (optional) who gets the activity log
//
// Exit status: 0 when the pass did all it could, 1 when something failed
// (it is retried by the next pass; with --deliver-log also when the log is
// not delivered yet), 2 on a wrong command line or CONF, 3 when replies or
// exported text went to BPQ.REJ instead of LinBPQ.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "tools/bpq/bpq_adapter.h"
#include "tools/bpq/bpq_dialect.h"
#include "tools/bpq/bpq_log_delivery.h"
#include "tools/common/conf_lines.h"
#include "tools/common/help_option.h"
#include "tools/common/program_paths.h"
#include "tools/common/server_process.h"

namespace {

// The defaults the comment above shows.
static_assert(kveldor::bpq::kDefaultSettleMs == 1000 && kveldor::bpq::kDefaultImportWaitMs == 30000 &&
              kveldor::bpq::kDefaultEventWatchSeconds == 60);

constexpr const char* kHelp =
    "Usage: kveldor-bpq [--watch [SECONDS] | --event LINE | --deliver-log] CONF\n"
    "Answers white-pages requests that LinBPQ hands over through the FILE and IMPORT\n"
    "connect scripts of a pseudo-BBS. CONF names the working directory (dir), LinBPQ's\n"
    "export and import files (export, import), and optionally the server's call\n"
    "(server), the kveldor program, the callbook, settle, import_wait, event_watch\n"
    "and the sysop who gets the activity log (sysop).\n"
    "  (none)          one pass: take the export file, answer, hand the replies over\n"
    "  --watch [SECS]  a pass every second, for ever or SECS seconds long\n"
    "  --event LINE    from LinBPQ's MailNewMsg program: for a message to the server,\n"
    "                  passes in the background for a while\n"
    "  --deliver-log   hands the activity log KVELDOR.LOG to LinBPQ as a message for\n"
    "                  the sysop (else for the BBS call), then makes a pass; the next\n"
    "                  server run starts a new log\n"
    "  -h, --help      this text;  --version  the program's version\n"
    "Exit status: 0 the pass did all it could (an --event run: at once, the passes\n"
    "go on in the background); 1 something failed, the next pass retries it (with\n"
    "--deliver-log: or the log waits in KVELDOR.LOG.OUT for the next pass);\n"
    "2 wrong usage or an unreadable CONF; 3 replies or exported text were kept in\n"
    "BPQ.REJ, never sent.\n";

using kveldor::bpq::ExitStatus;

ExitStatus Usage() {
  std::fputs("usage: kveldor-bpq [--watch [SECONDS] | --event LINE | --deliver-log] CONF (--help for more)\n", stderr);
  return ExitStatus::kUsage;
}

constexpr const char* kWatchLock = "BPQ.WATCH";   // held by the one run that passes every second
constexpr const char* kEventStamp = "BPQ.EVENT";  // touched by every event for the server

void Note(const std::string& text) { kveldor::tools::PrintNotes("kveldor-bpq", {text}); }

using kveldor::tools::Absolute;
using kveldor::tools::CurrentDirectory;
using kveldor::tools::FromConf;

int Number(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return *end == '\0' && value >= 0 && value <= 86400000 ? static_cast<int>(value) : fallback;
}

// What a program started by LinBPQ inherits: signals it ignores (SIGCHLD
// among them, which would lose the server's exit status) and its open
// descriptors (its listening sockets among them, which a long pass would
// keep open past a restart of LinBPQ).
void ShedLinBpqState() {
  for (int sig : {SIGCHLD, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGINT, SIGTERM}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (close_range(3, ~0U, 0) == 0) return;
  // A kernel without close_range: one close for each descriptor that is open.
  std::vector<int> open_fds;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds))
      if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') open_fds.push_back(std::atoi(entry->d_name));
    closedir(fds);
  }
  for (int fd : open_fds)
    if (fd > STDERR_FILENO) close(fd);
}

// Leaves the caller (LinBPQ waits for nobody, but the program must not stay
// its child): the caller's process returns false at once, the detached one true.
bool Detach() {
  const pid_t child = fork();
  if (child != 0) return false;
  setsid();
  if (fork() != 0) _exit(0);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (null > STDERR_FILENO) close(null);
  }
  return true;
}

time_t Modified(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// What a pass that did not fail as a whole comes to.
ExitStatus PassStatus(const kveldor::bpq::RunResult& result) {
  return result.failed ? ExitStatus::kFailed : result.kept_back > 0 ? ExitStatus::kKeptBack : ExitStatus::kDone;
}

ExitStatus Adapt(int argc, char** argv) {
  if (kveldor::tools::AnswerHelpOrVersion(argc, argv, "kveldor-bpq", kHelp)) return ExitStatus::kDone;
  ShedLinBpqState();
  bool watch = false;
  int watch_seconds = 0;  // 0: for ever
  std::string event;
  bool event_mode = false, deliver_log = false;
  int at = 1;
  if (at < argc && std::strcmp(argv[at], "--watch") == 0) {
    watch = true;
    ++at;
    if (at + 1 < argc) watch_seconds = Number(argv[at++], -1);
  } else if (at < argc && std::strcmp(argv[at], "--event") == 0 && at + 1 < argc) {
    event_mode = true;
    event = argv[at + 1];
    at += 2;
  } else if (at < argc && std::strcmp(argv[at], "--deliver-log") == 0) {
    deliver_log = true;
    ++at;
  }
  if (at + 1 != argc || watch_seconds < 0 || argv[at][0] == '-' || argv[at][0] == '\0') return Usage();
  const std::string conf_path = Absolute(argv[at]);
  const std::string conf_dir = kveldor::tools::ParentDirectory(conf_path);
  kveldor::tools::RealToolFiles files;
  std::string conf;
  if (const kveldor::tools::FileStatus read = files.Read(conf_path, conf); !read) {
    Note(read.Describe("cannot read", conf_path));
    return ExitStatus::kUsage;
  }
  const auto value = [&](const char* key) { return kveldor::tools::ConfValue(conf, key); };
  kveldor::bpq::AdapterSettings settings;
  settings.work_dir = FromConf(conf_dir, value("dir"));
  settings.export_file = FromConf(conf_dir, value("export"));
  settings.import_file = FromConf(conf_dir, value("import"));
  settings.settle_ms = Number(value("settle"), kveldor::bpq::kDefaultSettleMs);
  if (settings.work_dir.empty() || settings.export_file.empty() || settings.import_file.empty()) {
    Note(conf_path + " needs the lines \"dir = \", \"export = \" and \"import = \"");
    return ExitStatus::kUsage;
  }
  const std::string server_call = value("server").empty() ? "WPSRV" : value("server");
  if (event_mode && kveldor::UpperCase(kveldor::bpq::EventAddressee(event)) != kveldor::UpperCase(server_call))
    return ExitStatus::kDone;  // a message for someone else
  // LinBPQ starts its event programs from its directory, ours too. Without
  // MailMsgRead beside MailNewMsg it reads an import file of several messages
  // again and again.
  if (event_mode && access("MailNewMsg", X_OK) == 0 && access("MailMsgRead", X_OK) != 0)
    Note("LinBPQ's directory " + CurrentDirectory() +
         " holds no executable MailMsgRead: with events on, LinBPQ imports a file of several messages again "
         "and again; install one that does nothing");

  if (kveldor::tools::Environment("SAMAPI_DB").empty() && !value("callbook").empty())
    setenv("SAMAPI_DB", FromConf(conf_dir, value("callbook")).c_str(), 1);
  if (chdir(settings.work_dir.c_str()) != 0) {
    Note("cannot enter the working directory " + settings.work_dir);
    return ExitStatus::kFailed;
  }
  const std::string program = kveldor::tools::ServerProgram(FromConf(conf_dir, value("kveldor")), conf_dir);
  const auto run_server = [&] {
    return kveldor::tools::RunServerNoting("kveldor-bpq", program, settings.work_dir,
                                           kveldor::bpq::kNames.command_tail);
  };
  kveldor::tools::LogDelivery delivery;
  delivery.addressee = kveldor::UpperCase(value("sysop"));
  const auto pass = [&] {
    std::vector<std::string> notes;
    // A log delivery cut short is finished first, so that this pass hands it over.
    kveldor::tools::FileInfo half_sent;
    if (files.Stat(settings.work_dir + "/" + kveldor::tools::kLogInDelivery, half_sent) && half_sent.exists) {
      kveldor::tools::LogDelivery finish = delivery;
      kveldor::tools::FindServerLog(settings.work_dir, finish);
      finish.log_file.clear();
      kveldor::bpq::DeliverLog(settings, finish, files, notes);
    }
    const kveldor::bpq::RunResult result = kveldor::bpq::RunAdapter(settings, run_server, files, notes);
    kveldor::tools::PrintNotes("kveldor-bpq", notes);
    return result;
  };

  if (deliver_log) {
    settings.import_wait_ms = Number(value("import_wait"), kveldor::bpq::kDefaultImportWaitMs);
    std::vector<std::string> notes;
    if (!kveldor::tools::FindServerLog(settings.work_dir, delivery))
      Note("no usable KVELDOR.CFG in " + settings.work_dir + ": only a log left half-sent can be delivered");
    const kveldor::tools::Delivered delivered = kveldor::bpq::DeliverLog(settings, delivery, files, notes);
    kveldor::tools::PrintNotes("kveldor-bpq", notes);
    const kveldor::bpq::RunResult result = pass();
    if (delivered == kveldor::tools::Delivered::kFailed || delivery.log_file.empty()) return ExitStatus::kFailed;
    return PassStatus(result);
  }
  if (!watch && !event_mode) {
    settings.import_wait_ms = Number(value("import_wait"), kveldor::bpq::kDefaultImportWaitMs);
    return PassStatus(pass());
  }

  // Passes every second. One run at a time does so: an event that finds one
  // running leaves it a stamp to go on for.
  const std::string stamp = settings.work_dir + "/" + kEventStamp;
  if (event_mode) {
    const int touched = open(stamp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (touched >= 0) {
      futimens(touched, nullptr);
      close(touched);
    }
    if (!Detach()) return ExitStatus::kDone;
  }
  const int event_watch = Number(value("event_watch"), kveldor::bpq::kDefaultEventWatchSeconds);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int lock = open((settings.work_dir + "/" + kWatchLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {  // another run passes already
      if (watch)
        Note(lock < 0
                 ? kveldor::tools::FileStatus::FromErrno().Describe("cannot open", settings.work_dir + "/" + kWatchLock)
                 : "another run of kveldor-bpq (an --event run or a --watch) passes every second "
                   "already; this --watch ends");
      if (lock >= 0) close(lock);
      return ExitStatus::kDone;
    }
    for (;;) {
      pass();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto ran = std::chrono::steady_clock::now() - start;
      if (watch && watch_seconds > 0 && ran >= std::chrono::seconds(watch_seconds)) return ExitStatus::kDone;
      if (event_mode && time(nullptr) - Modified(stamp) > event_watch) break;
    }
    close(lock);
    // An event that came as the lock went is not left alone.
    if (time(nullptr) - Modified(stamp) > event_watch) return ExitStatus::kDone;
  }
}

}  // namespace

int main(int argc, char** argv) { return kveldor::bpq::ToInt(Adapt(argc, argv)); }
