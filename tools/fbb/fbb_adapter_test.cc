// The adapter on real directories, with the kveldor program (or a failing
// server), an FBB-style request file and an FBB-style import file.
#include "tools/fbb/fbb_adapter.h"
#include "common/text.h"
#include "tests/support/import_file_check.h"
#include "tests/support/test_files.h"
#include "tools/common/process_stamp.h"
#include "tools/common/server_process.h"
#include "tools/testing/faulty_tool_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kveldor::fbb {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int Server(const std::string& dir, const std::string& tail) {
  std::string failure;
  const int status = tools::RunServerProgram(KVELDOR_SERVER, dir, tail, failure);
  EXPECT_EQ(failure, "");
  return status;
}

// FBB's request file for a message from sender: head and subject with LF,
// the stored body with CR LF, an added empty line and /EX.
std::string FbbRequest(const std::string& sender, const std::string& subject, const std::string& body_crlf = "") {
  return "SP WPSRV < " + sender + "\n" + subject + "\n" + body_crlf + "\n/EX\n";
}

class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    Fresh();
    settings.work_dir = work;
    settings.import_file = root + "/fbb/mail.in";
    settings.bbs_call = "Q1BBS";
    settings.import_lock_wait_ms = 300;
    settings.queue_lock_wait_ms = 300;
  }
  // A working directory as the example BBS leaves it, and an empty FBB.
  void Fresh() {
    ASSERT_EQ(std::system(("rm -rf '" + work + "' '" + root + "/fbb' && cp -r '" KVELDOR_EXAMPLE_BBS "' '" + work +
                           "' && rm -f '" + work + "/TOLMA.IN' && mkdir '" + root + "/fbb'")
                              .c_str()),
              0);
  }

  // Writes FBB's request file and runs the adapter on it with the real server.
  ExitStatus Adapter(const std::string& fbb_request) {
    std::string path;
    if (!fbb_request.empty()) {
      path = root + "/fbb/l_serv0" + std::to_string(++serial) + ".in";
      WriteFile(path, fbb_request);
    }
    notes.clear();
    ExitStatus status = RunAdapter(
        settings, path, [this] { return Server(work, kNames.command_tail); }, files, notes);
    if (!path.empty()) {
      EXPECT_FALSE(Exists(path)) << "FBB's request file is the adapter's to delete";
    }
    return status;
  }

  std::vector<std::string> Queue() {
    std::vector<std::string> names;
    if (DIR* d = opendir((work + "/" + kNames.queue_directory).c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      }
      closedir(d);
    }
    return names;
  }

  std::string Import() { return ReadFile(settings.import_file); }
  std::string Notes() const {
    std::string all;
    for (const std::string& n : notes) all += n + "\n";
    return all;
  }

  test_files::ScratchDirectory scratch{"fbb"};
  const std::string root = scratch.path(), work = root + "/work";
  AdapterSettings settings;
  tools::RealToolFiles files;
  std::vector<std::string> notes;
  int serial = 0;
};

TEST_F(AdapterTest, RepliesReachFbbsImportFileInItsDialect) {
  const std::string body = "R:261221/2104Z @:Q2BBS.WI.USA.NA #:29130 $:29130_Q2BBS\r\nW1AW\r\nK7NOT\r\n";
  ASSERT_EQ(Adapter(FbbRequest("N0CALL", "WP", body)), ExitStatus::kHandedOver) << Notes();

  // The same request as the server itself reads it, run in a copy of the BBS.
  const std::string ref = root + "/ref";
  ASSERT_EQ(std::system(("cp -r '" KVELDOR_EXAMPLE_BBS "' '" + ref + "'").c_str()), 0);
  WriteFile(ref + "/TOLMA.IN", "SP WPSRV < N0CALL \r\nWP\r\n" + body + "\r\n/EX\r\n");
  ASSERT_EQ(Server(ref, ""), 0);
  const std::string server_out = ReadFile(ref + "/TOLMA.OUT");
  ASSERT_NE(server_out.find("SP WP@N9ZZZ $ < N0CALL\r\n"), std::string::npos) << server_out;

  // FBB's import file holds exactly that, each message after a # line and the
  // forward head without its bare $.
  // Request number 1: its reply's BID is K0010, its forward message's K0011.
  std::string want;
  std::istringstream lines(server_out);
  int index = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("SP ", 0) == 0) {
      want += "#\r\n";
      const size_t dollar = line.find(" $ < ");
      if (dollar != std::string::npos) line.replace(dollar, 5, " < ");
      line.pop_back();  // the CR, back after the BID
      line += " $K001" + std::to_string(index++) + "_Q1BBS\r";
    }
    want += line + "\n";
  }
  EXPECT_EQ(Import(), want);
  EXPECT_NE(want.find("#\r\nSP N0CALL@Q2BBS.WI.USA.NA < WPSRV $K0010_Q1BBS\r\nAccepted > Wpage request\r\n"),
            std::string::npos);
  EXPECT_NE(
      want.find("#\r\nSP WP@N9ZZZ < N0CALL $K0011_Q1BBS\r\nWP REQUEST\r\nR:261221/2104Z @:Q2BBS.WI.USA.NA #:29130 "),
      std::string::npos)
      << want;

  EXPECT_FALSE(Exists(work + "/FBB.IN"));
  EXPECT_FALSE(Exists(work + "/FBB.OUT"));
  EXPECT_TRUE(Queue().empty());
  EXPECT_NE(ReadFile(work + "/KVELDOR.LOG").find("Refer to message SP WPSRV < N0CALL "), std::string::npos);
}

TEST_F(AdapterTest, EveryMessageGetsABidFromItsRequestsNumber) {
  ASSERT_EQ(Adapter(FbbRequest("N0CALL", "K7NOT")), ExitStatus::kHandedOver) << Notes();
  ASSERT_EQ(Adapter(FbbRequest("KB9XYZ", "WP", "N0ZZ\r\nK7NOT\r\n")), ExitStatus::kHandedOver) << Notes();
  for (const char* head : {"#\r\nSP N0CALL < WPSRV $K0010_Q1BBS\r\n", "#\r\nSP WP@N9ZZZ < N0CALL $K0011_Q1BBS\r\n",
                           "#\r\nSP KB9XYZ < WPSRV $K0020_Q1BBS\r\n", "#\r\nSP WP@N9ZZZ < KB9XYZ $K0021_Q1BBS\r\n"})
    EXPECT_EQ(Count(Import(), head), 1u) << head << Import();
  EXPECT_EQ(ReadFile(work + "/FBB.BID"), "2\n");
}

TEST_F(AdapterTest, ALockedImportFileKeepsTheRepliesForTheNextRun) {
  const std::string lock = root + "/fbb/mail.lck";
  WriteFile(lock, "");
  ASSERT_EQ(Adapter(FbbRequest("N0CALL", "W1AW")), ExitStatus::kKeep);
  EXPECT_FALSE(Exists(settings.import_file));
  EXPECT_NE(ReadFile(work + "/FBB.OUT").find("SP N0CALL < WPSRV"), std::string::npos);
  EXPECT_NE(Notes().find("locked"), std::string::npos) << Notes();
  EXPECT_TRUE(Exists(lock)) << "someone else's lock is not ours to remove";

  // With the lock gone, the waiting reply goes first, then the new one.
  std::remove(lock.c_str());
  ASSERT_EQ(Adapter(FbbRequest("KB9XYZ", "WA6ABC")), ExitStatus::kHandedOver) << Notes();
  const std::string import = Import();
  const size_t first = import.find("#\r\nSP N0CALL < WPSRV $K0010_Q1BBS\r\nAccepted > W1AW \r\n");
  const size_t second = import.find("#\r\nSP KB9XYZ < WPSRV $K0020_Q1BBS\r\nAccepted > WA6ABC \r\n");
  ASSERT_NE(first, std::string::npos) << import;
  ASSERT_NE(second, std::string::npos) << import;
  EXPECT_LT(first, second);
  EXPECT_EQ(Count(import, "\r\nSP "), 2u);
  EXPECT_FALSE(Exists(work + "/FBB.OUT"));
  EXPECT_FALSE(Exists(lock));
}

TEST_F(AdapterTest, OnlyALockOfADeadAdapterRunIsDropped) {
  const std::string lock = root + "/fbb/mail.lck";
  // A live process that is no adapter run: the test's parent (or process 1),
  // named by number and stamped with its true or a wrong boot and start.
  tools::ProcessStamp parent = tools::StampOf(files, getppid());
  ASSERT_FALSE(parent.start.empty()) << "no /proc here";
  tools::ProcessStamp other_start = parent, other_boot = parent, init = parent, self = parent;
  other_start.start = std::to_string(std::stoull(parent.start) + 1);
  other_boot.boot_id = "00000000-0000-0000-0000-000000000000";
  init.pid = 1;
  self.pid = getpid();
  const auto stamped = [](const tools::ProcessStamp& stamp) { return "kveldor-fbb " + tools::StampText(stamp) + "\n"; };
  struct Case {
    const char* what;
    std::string text;
    bool old;
    bool dropped;
  };
  const Case cases[] = {
      {"FBB's own lock, a day old: FBB drops none", "", true, false},
      {"a lock of a running adapter", stamped(parent), false, false},
      {"a lock of an older adapter, running", "kveldor-fbb " + std::to_string(getppid()) + "\n", false, false},
      {"a lock of an older adapter that is gone", "kveldor-fbb 999999999\n", false, true},
      {"a lock of an adapter that is gone", stamped({999999999, parent.boot_id, parent.start}), false, true},
      {"a lock whose number a later process has", stamped(other_start), false, true},
      {"a lock from before a reboot", stamped(other_boot), false, true},
      {"a lock naming process 1 at another start", stamped(init), false, true},
      {"a lock of this process, left by a failed removal", stamped(self), false, true},
      {"a lock of this process's number alone", "kveldor-fbb " + std::to_string(getpid()) + "\n", false, true},
      {"a lock of a running adapter with words after", stamped(parent) + " x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    WriteFile(lock, c.text);
    if (c.old) {
      utimbuf day_old{time(nullptr) - 86400, time(nullptr) - 86400};
      ASSERT_EQ(utime(lock.c_str(), &day_old), 0);
    }
    EXPECT_EQ(Adapter(FbbRequest("N0CALL", "W1AW")), c.dropped ? ExitStatus::kHandedOver : ExitStatus::kKeep)
        << Notes();
    EXPECT_EQ(Exists(lock), !c.dropped);
    if (!c.dropped) {
      EXPECT_EQ(ReadFile(lock), c.text) << "someone else's lock is left as it was";
    }
  }
}

// The lock as the adapter holds it while it appends: stamped with this
// process, which a later run tells from any other holder of its number.
TEST_F(AdapterTest, TheAdaptersLockNamesItsProcessWholly) {
  struct LockReader : tools::FaultyToolFiles {
    LockReader(ToolFiles& inner, std::string path) : FaultyToolFiles(inner), lock_path(std::move(path)) {}
    tools::FileStatus Append(const std::string& path, std::string_view text) override {
      if (lock.empty()) lock = ReadFile(lock_path);
      return FaultyToolFiles::Append(path, text);
    }
    std::string lock_path, lock;
  } reader(files, root + "/fbb/mail.lck");
  std::string path = root + "/fbb/l_serv01.in";
  WriteFile(path, FbbRequest("N0CALL", "W1AW"));
  ASSERT_EQ(RunAdapter(
                settings, path, [this] { return Server(work, kNames.command_tail); }, reader, notes),
            ExitStatus::kHandedOver)
      << Notes();
  const tools::ProcessStamp mine = tools::StampOf(files, getpid());
  EXPECT_EQ(reader.lock, "kveldor-fbb " + std::to_string(getpid()) + " " + mine.boot_id + " " + mine.start + "\n");
  EXPECT_FALSE(Exists(root + "/fbb/mail.lck"));

  // The same text naming another live process (one that took the number) is
  // stale; a lock of the number alone would have been kept. That process
  // starts a few clock ticks after this one, so its start time differs (the
  // test's parent may have started in the same tick).
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    pause();
    _exit(0);
  }
  const std::string reused = "kveldor-fbb " + std::to_string(other) + reader.lock.substr(reader.lock.find(' ', 12));
  WriteFile(root + "/fbb/mail.lck", reused);
  const ExitStatus status = Adapter(FbbRequest("N0CALL", "K7NOT"));
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  EXPECT_EQ(status, ExitStatus::kHandedOver) << Notes();
  EXPECT_NE(Notes().find("dropped the import lock of a killed run (" + TrimBlanks(reused) + ")"), std::string::npos)
      << Notes();
}

// Two runs judge the same stale lock: the other one drops it and takes its
// own between this run's look and its removal. That lock is kept.
TEST_F(AdapterTest, ALockTakenAfreshWhileAStaleOneIsDroppedIsKept) {
  const std::string lock = root + "/fbb/mail.lck";
  const std::string live = "kveldor-fbb " + tools::StampText(tools::StampOf(files, getppid())) + "\n";
  struct Racer : tools::FaultyToolFiles {
    Racer(ToolFiles& inner, std::string path, std::string text)
        : FaultyToolFiles(inner), lock_path(std::move(path)), taken(std::move(text)) {}
    tools::FileStatus Rename(const std::string& from, const std::string& to) override {
      if (from == lock_path && raced++ == 0) WriteFile(lock_path, taken);
      return FaultyToolFiles::Rename(from, to);
    }
    std::string lock_path, taken;
    int raced = 0;
  } racer(files, lock, live);
  WriteFile(lock, "kveldor-fbb 999999999\n");
  std::string path = root + "/fbb/l_serv01.in";
  WriteFile(path, FbbRequest("N0CALL", "W1AW"));
  EXPECT_EQ(RunAdapter(
                settings, path, [this] { return Server(work, kNames.command_tail); }, racer, notes),
            ExitStatus::kKeep)
      << Notes();
  EXPECT_EQ(racer.raced, 1);
  EXPECT_EQ(ReadFile(lock), live) << Notes();
  EXPECT_EQ(Notes().find("dropped the import lock"), std::string::npos) << Notes();
  EXPECT_EQ(Import(), "");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/fbb")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"mail.lck"});
}

// Temporary files and moved-aside locks of killed runs go; those of a live
// writer stay. One of this process's number is an earlier process's: this
// one leaves none of its own behind.
TEST_F(AdapterTest, WhatKilledRunsLeftIsRemoved) {
  const std::string me = std::to_string(getpid()), gone = "999999999", live = std::to_string(getppid());
  const std::vector<std::pair<std::string, bool>> files_left = {
      {work + "/.new-" + gone, true},
      {work + "/.new-" + me, true},
      {work + "/.new-" + live, false},
      {work + "/FBBQUEUE/.new-" + gone, true},
      {root + "/fbb/mail.lck.new-" + gone, true},
      {root + "/fbb/mail.lck.old-" + me, true},
      {root + "/fbb/mail.lck.old-" + live, false},
      {root + "/fbb/mail.lck.old-x" + gone, false},
  };
  for (const auto& [path, removed] : files_left) WriteFile(path, "left");
  EXPECT_EQ(Adapter(FbbRequest("N0CALL", "W1AW")), ExitStatus::kHandedOver) << Notes();
  for (const auto& [path, removed] : files_left) EXPECT_EQ(Exists(path), !removed) << path;
}

TEST_F(AdapterTest, AFailedServerRunLeavesTheRequestQueued) {
  const std::string cfg = ReadFile(work + "/KVELDOR.CFG");
  std::remove((work + "/KVELDOR.CFG").c_str());
  ASSERT_EQ(Adapter(FbbRequest("N0CALL", "W1AW")), ExitStatus::kKeep);
  EXPECT_EQ(Queue().size(), 1u);
  EXPECT_FALSE(Exists(settings.import_file));
  EXPECT_NE(Notes().find("status 2 (KVELDOR.CFG is missing or holds fewer than eight settings)"), std::string::npos)
      << Notes();
  EXPECT_EQ(Notes().find("ERROR.LOG"), std::string::npos) << "status 2 writes no ERROR.LOG\n" << Notes();

  // Run by hand once the setup file is back: the waiting request is answered.
  WriteFile(work + "/KVELDOR.CFG", cfg);
  ASSERT_EQ(Adapter(""), ExitStatus::kHandedOver) << Notes();
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Count(Import(), "#\r\nSP N0CALL < WPSRV $K0010_Q1BBS\r\nAccepted > W1AW \r\n"), 1u);
}

TEST_F(AdapterTest, ARunThatFailsMidwayLeavesNothingHalfSent) {
  // A server that writes half a reply and fails, as after a full disk.
  auto failing = [this] {
    WriteFile(work + "/FBB.OUT", "SP N0CALL < WPSRV\r\nAccepted > W1AW \r\nHello");
    return 1;
  };
  WriteFile(root + "/fbb/l_serv01.in", FbbRequest("N0CALL", "W1AW"));
  EXPECT_EQ(RunAdapter(settings, root + "/fbb/l_serv01.in", failing, files, notes), ExitStatus::kKeep);
  EXPECT_FALSE(Exists(work + "/FBB.OUT"));
  EXPECT_FALSE(Exists(work + "/FBB.IN"));
  EXPECT_EQ(Queue().size(), 1u);
  EXPECT_FALSE(Exists(settings.import_file));

  // The next request: both are answered, once each.
  ASSERT_EQ(Adapter(FbbRequest("KB9XYZ", "WA6ABC")), ExitStatus::kHandedOver) << Notes();
  EXPECT_EQ(Count(Import(), "\r\nSP "), 2u);
  EXPECT_LT(Import().find("SP N0CALL < WPSRV"), Import().find("SP KB9XYZ < WPSRV"));
}

TEST_F(AdapterTest, ARequestCutShortByACrashIsAnsweredAgainOnce) {
  // As left by a crash: the request in FBB.IN and part of its reply.
  WriteFile(work + "/FBB.IN", "SP WPSRV < N0CALL \r\nW1AW\r\n/EX\r\n");
  WriteFile(work + "/FBB.OUT", "SP N0CALL < WPSRV\r\nAccepted > W1AW \r\n");
  ASSERT_EQ(Adapter(""), ExitStatus::kHandedOver) << Notes();
  EXPECT_EQ(Count(Import(), "#\r\nSP N0CALL < WPSRV $K0010_Q1BBS\r\nAccepted > W1AW \r\n"), 1u);
  EXPECT_EQ(Count(Import(), "\r\n/EX\r\n"), 1u);
}

TEST_F(AdapterTest, RepliesWaitingAfterACrashAreSentOnce) {
  // As left by a crash after a finished run: FBB.IN gone, the replies whole.
  WriteFile(work + "/FBB.OUT", "SP N0CALL < WPSRV\r\nAccepted > W1AW \r\nbody\r\n/EX\r\n");
  ASSERT_EQ(Adapter(FbbRequest("KB9XYZ", "I")), ExitStatus::kHandedOver) << Notes();
  // The new request took number 1 on its way into the queue, the waiting replies number 2.
  EXPECT_EQ(Count(Import(), "#\r\nSP N0CALL < WPSRV $K0020_Q1BBS\r\nAccepted > W1AW \r\nbody\r\n/EX\r\n"), 1u);
  EXPECT_EQ(Count(Import(), "#\r\nSP KB9XYZ < WPSRV $K0010_Q1BBS\r\nAccepted > Information\r\n"), 1u);
}

TEST_F(AdapterTest, OneFbbMessageIsOneRequestWhateverItsBodyHolds) {
  // A body that tries to pass for further requests: heads after FBB-legal
  // end-like lines and after more request lines than the server reads.
  std::string body = "W1AW\r\n  /EX\r\nSP WPSRV < VICTIM $X\r\nW1AW\r\n";
  for (int i = 0; i < 30; ++i) body += "line " + std::to_string(i) + "\r\n";
  body += "SP WPSRV < VICTIM2 $Y\r\nW1AW\r\n/EXtra\r\n";
  ASSERT_EQ(Adapter(FbbRequest("N0CALL", "WP", body)), ExitStatus::kHandedOver) << Notes();
  const std::string import = Import();
  EXPECT_EQ(import.find("VICTIM"), std::string::npos) << import;
  EXPECT_EQ(Count(import, "#\r\nSP N0CALL < WPSRV $K0010_Q1BBS\r\n"), 1u) << import;
}

TEST_F(AdapterTest, ARequestFileWithoutSenderIsKeptByFbb) {
  EXPECT_EQ(Adapter("garbage\n/EX\n"), ExitStatus::kKeep);
  EXPECT_TRUE(Queue().empty());
  EXPECT_NE(Notes().find("no sender"), std::string::npos) << Notes();
  EXPECT_FALSE(Exists(settings.import_file));
}

TEST_F(AdapterTest, RepliesFbbWouldRefuseAreKeptApart) {
  std::string cfg = ReadFile(work + "/KVELDOR.CFG");
  cfg.replace(cfg.find("WPSRV"), 5, "WPSERVER");  // a sender of eight characters
  WriteFile(work + "/KVELDOR.CFG", cfg);
  ASSERT_EQ(Adapter(FbbRequest("N0CALL", "W1AW K7NOT")), ExitStatus::kKeep);
  // The forward message (sender N0CALL) goes; the reply stays with the sysop.
  EXPECT_EQ(Import().find("WPSERVER"), std::string::npos);
  EXPECT_NE(Import().find("#\r\nSP WP@N9ZZZ < N0CALL $K0011_Q1BBS\r\n"), std::string::npos) << Import();
  EXPECT_NE(ReadFile(work + "/FBB.REJ").find("SP N0CALL < WPSERVER\r\n"), std::string::npos);
  EXPECT_FALSE(Exists(work + "/FBB.OUT"));
  EXPECT_NE(Notes().find("WPSERVER"), std::string::npos) << Notes();
}

TEST_F(AdapterTest, AMessageLeftWithoutEndLineInTheImportFileIsClosedFirst) {
  WriteFile(settings.import_file, "SP N0SYS < N0CALL\nhalf a message\nno end");
  ASSERT_EQ(Adapter(FbbRequest("N0CALL", "W1AW")), ExitStatus::kHandedOver) << Notes();
  EXPECT_EQ(
      Import().rfind("SP N0SYS < N0CALL\nhalf a message\nno end\r\n/EX\r\n#\r\nSP N0CALL < WPSRV $K0010_Q1BBS\r\n", 0),
      0u)
      << Import();
  // An import file that ends in order gets nothing added before the messages.
  const size_t length = Import().size();
  ASSERT_EQ(Adapter(FbbRequest("KB9XYZ", "W1AW")), ExitStatus::kHandedOver) << Notes();
  EXPECT_EQ(Import().substr(length, 35), "#\r\nSP KB9XYZ < WPSRV $K0020_Q1BBS\r\n");
}

// Names in dir that are none of the given ones (what a run left behind).
std::vector<std::string> Extra(const std::string& dir, const std::vector<std::string>& expected) {
  std::vector<std::string> extra;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && std::find(expected.begin(), expected.end(), name) == expected.end())
        extra.push_back(name);
    }
    closedir(d);
  }
  return extra;
}

TEST_F(AdapterTest, EveryFileOperationFailingInTurnAnswersTheRequestExactlyOnce) {
  // A request with a reply and a forward message, and what an undisturbed
  // run hands to FBB (the rotating lines left out: each run moves them on).
  const std::string request = root + "/fbb/l_serv01.in";
  const auto server = [this] { return Server(work, kNames.command_tail); };
  std::set<std::string> rotating;
  {
    const std::vector<std::string> lines = SplitTextLines(ReadFile(work + "/ROTATE.TRL"));
    rotating.insert(lines.begin() + 1, lines.end());
  }
  WriteFile(request, FbbRequest("N0CALL", "W1AW K7NOT"));
  ASSERT_EQ(RunAdapter(settings, request, server, files, notes), ExitStatus::kHandedOver) << Notes();
  const test_support::ImportFileCheck undisturbed = test_support::CheckFbbImportFile(Import(), rotating);
  ASSERT_EQ(undisturbed.problems, std::vector<std::string>{});
  ASSERT_EQ(undisturbed.messages.size(), 2u) << Import();

  // A lock a killed adapter left, its number since taken by a live process.
  const tools::ProcessStamp parent = tools::StampOf(files, getppid());
  const std::string stale_lock = "kveldor-fbb " + std::to_string(getppid()) + " " + parent.boot_id + " 1\n";
  for (const int error : {ENOSPC, EIO, EACCES}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n) + " fails with error " + std::to_string(error));
      Fresh();
      WriteFile(request, FbbRequest("N0CALL", "W1AW K7NOT"));
      WriteFile(root + "/fbb/mail.lck", stale_lock);  // its removal meets the faults too
      tools::FaultyToolFiles faulty(files);
      faulty.FailAt(n, error);
      notes.clear();
      const ExitStatus status = RunAdapter(settings, request, server, faulty, notes);
      ASSERT_TRUE(status == ExitStatus::kHandedOver || status == ExitStatus::kKeep) << ToInt(status);
      // Handed over: the replies are in FBB's import file. Kept: FBB still
      // has the message, and the request is queued or FBB's file is kept.
      const size_t handed = test_support::CheckFbbImportFile(Import(), rotating).messages.size();
      if (status == ExitStatus::kHandedOver) {
        EXPECT_EQ(handed, 2u) << Notes();
      }
      const bool taken = !Queue().empty() || handed > 0;
      if (!taken) {
        EXPECT_EQ(status, ExitStatus::kKeep);
        EXPECT_TRUE(Exists(request)) << "a request neither queued nor answered is FBB's to keep";
      }

      // A run by hand without faults works off whatever was queued, then FBB's
      // file where it was kept: the request is answered once, whole, as the
      // undisturbed run answers it, and nothing is left behind.
      notes.clear();
      EXPECT_EQ(RunAdapter(settings, "", server, files, notes), ExitStatus::kHandedOver) << Notes();
      if (!taken) {
        EXPECT_EQ(RunAdapter(settings, request, server, files, notes), ExitStatus::kHandedOver) << Notes();
      }
      const test_support::ImportFileCheck check = test_support::CheckFbbImportFile(Import(), rotating);
      EXPECT_EQ(check.problems, std::vector<std::string>{}) << Import();
      EXPECT_EQ(check.messages, undisturbed.messages) << Import();
      EXPECT_TRUE(Queue().empty());
      EXPECT_EQ(Extra(work, {"FBBQUEUE", "FBB.BID", "KVELDOR.CFG", "KVELDOR.LOG", "KVELDOR.REP", "KVELDOR.TRL",
                             "ROTATE.TRL", "WP", "CALLBOOK.DB"}),
                std::vector<std::string>{});
      // No lock of FBB's is left; FBB's request file may stay once its
      // request is taken over (FBB writes over it).
      EXPECT_EQ(Extra(root + "/fbb", {"mail.in", "l_serv01.in"}), std::vector<std::string>{});
      if (!faulty.fired()) break;
    }
  }
}

}  // namespace
}  // namespace kveldor::fbb
