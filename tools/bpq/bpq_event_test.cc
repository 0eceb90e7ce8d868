// kveldor-bpq started the way LinBPQ starts its MailNewMsg program: SIGCHLD
// ignored and LinBPQ's descriptors open, with the event line as the one
// argument after --event.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/test_files.h"
#include "tools/bpq/testing/bpq_twin.h"

namespace kveldor::bpq {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;
using Clock = std::chrono::steady_clock;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// LinBPQ's line for a new message: number, type, status, length, TO, FROM, date, subject.
std::string EventLine(const std::string& to) {
  char line[128];
  std::snprintf(line, sizeof line, "%-6d %c %c %6d %-13s %-6s %02d%02d%02d %s\r", 1, 'P', 'N', 36, to.c_str(), "N0USR",
                26, 12, 23, "W1AW");
  return line;
}

class BpqEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(std::system(("cp -r '" KVELDOR_EXAMPLE_BBS "' '" + work + "' && rm -f '" + work +
                           "/TOLMA.IN' && mkdir '" + root + "/wpsrv'")
                              .c_str()),
              0);
  }

  void Configure(const std::string& server) {
    WriteFile(conf,
              "dir = work\nexport = wpsrv/bpq-out.txt\nimport = wpsrv/bpq-in.txt\nsettle = 0\n"
              "event_watch = 2\nkveldor = " +
                  server + "\n");
  }

  // Runs kveldor-bpq --event as LinBPQ does, one end of a pipe open at
  // descriptor 5; its exit status, and whether the pipe's other end saw
  // every writer gone within half a second of its return (a background
  // pass goes on for two seconds at least).
  int Event(const std::string& line, bool& descriptor_shed, const std::string& linbpq_dir = "") {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGCHLD, SIG_IGN);
      if (!linbpq_dir.empty() && chdir(linbpq_dir.c_str()) != 0) _exit(126);
      dup2(pipe_ends[1], 5);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(err, STDERR_FILENO);
      execl(KVELDOR_BPQ_ADAPTER, KVELDOR_BPQ_ADAPTER, "--event", line.c_str(), conf.c_str(), nullptr);
      _exit(127);
    }
    close(pipe_ends[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    pollfd reader{pipe_ends[0], POLLIN, 0};
    char byte;
    descriptor_shed = poll(&reader, 1, 500) == 1 && read(pipe_ends[0], &byte, 1) == 0;
    close(pipe_ends[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // One pass of kveldor-bpq on CONF, standard error to the errors file; its exit status.
  int Pass() {
    const pid_t pid = fork();
    if (pid == 0) {
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(err, STDERR_FILENO);
      execl(KVELDOR_BPQ_ADAPTER, KVELDOR_BPQ_ADAPTER, conf.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Waits up to fifteen seconds for a file to hold text, or to appear when text is empty.
  bool WaitFor(const std::string& path, const std::string& text) {
    for (const auto end = Clock::now() + std::chrono::seconds(15); Clock::now() < end;) {
      if (Exists(path) && (text.empty() || ReadFile(path).find(text) != std::string::npos)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Waits until no background pass holds the working directory, then keeps
  // its lock so that none starts while the scratch folder goes.
  void StopPasses() {
    lock = open((work + "/BPQ.WATCH").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    for (const auto end = Clock::now() + std::chrono::seconds(15); Clock::now() < end;) {
      if (flock(lock, LOCK_EX | LOCK_NB) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "a background pass did not end";
  }
  void TearDown() override {
    if (lock >= 0) close(lock);
  }

  test_files::ScratchDirectory scratch{"bpq-event"};
  const std::string root = scratch.path(), work = root + "/work", conf = root + "/kveldor-bpq.conf",
                    errors = root + "/stderr.txt", import = root + "/wpsrv/bpq-in.txt";
  testing::BpqTwin twin{"Q2BBS", "WPSRV", root + "/wpsrv/bpq-out.txt", import};
  int lock = -1;
};

TEST_F(BpqEventTest, AnEventRunLeavesLinBpqAtOnceAndKeepsNothingOfIt) {
  twin.Post("N0USR", "WPSRV", "W1AW", {});
  twin.Export();
  bool shed = false;

  // A message for someone else: nothing is done.
  Configure(KVELDOR_SERVER);
  EXPECT_EQ(Event(EventLine("N0USR"), shed), 0);
  EXPECT_TRUE(shed);
  EXPECT_FALSE(Exists(work + "/BPQ.EVENT"));
  EXPECT_TRUE(Exists(root + "/wpsrv/bpq-out.txt"));

  // A server that fails: its status reaches the adapter although LinBPQ
  // ignores SIGCHLD, and the request stays queued.
  const std::string failing = root + "/failing-server";
  WriteFile(failing, "#!/bin/sh\nexit 4\n");
  ASSERT_EQ(chmod(failing.c_str(), 0755), 0);
  Configure(failing);
  const auto started = Clock::now();
  EXPECT_EQ(Event(EventLine("WPSRV"), shed), 0);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2)) << "LinBPQ's child returns at once";
  EXPECT_TRUE(shed) << "the pipe LinBPQ left open was kept by a background pass";
  EXPECT_TRUE(WaitFor(errors, "the server ended with status 4 (another run")) << ReadFile(errors);
  StopPasses();
  EXPECT_FALSE(Exists(import));
  close(lock);
  lock = -1;

  // The real server: the reply is in LinBPQ's import file. LinBPQ's
  // directory lacks MailMsgRead, which the sysop is told.
  const std::string linbpq_dir = root + "/linbpq";
  ASSERT_EQ(mkdir(linbpq_dir.c_str(), 0755), 0);
  WriteFile(linbpq_dir + "/MailNewMsg", "#!/bin/sh\n");
  ASSERT_EQ(chmod((linbpq_dir + "/MailNewMsg").c_str(), 0755), 0);
  Configure(KVELDOR_SERVER);
  EXPECT_EQ(Event(EventLine("wpsrv"), shed, linbpq_dir), 0);
  EXPECT_NE(ReadFile(errors).find("holds no executable MailMsgRead"), std::string::npos) << ReadFile(errors);
  EXPECT_TRUE(shed);
  ASSERT_TRUE(WaitFor(import, "")) << ReadFile(errors);
  StopPasses();
  twin.Import();
  EXPECT_EQ(twin.For("N0USR").size(), 1u);
}

// A pass that keeps text back from LinBPQ says so and exits 3; the next one,
// with nothing kept back, exits 0.
TEST_F(BpqEventTest, APassThatKeepsTextBackExitsThree) {
  Configure(KVELDOR_SERVER);
  WriteFile(root + "/wpsrv/bpq-out.txt", "SP WPSRV\r\nW1AW\r\n/EX\r\n");
  EXPECT_EQ(Pass(), 3) << ReadFile(errors);
  EXPECT_NE(ReadFile(errors).find("kveldor-bpq: exported text that is no request is kept in BPQ.REJ"),
            std::string::npos)
      << ReadFile(errors);
  twin.Post("N0USR", "WPSRV", "W1AW", {});
  twin.Export();
  EXPECT_EQ(Pass(), 0) << ReadFile(errors);
  twin.Import();
  EXPECT_EQ(twin.For("N0USR").size(), 1u);
}

// A --watch started while another run passes every second (here the lock
// that run holds) ends at once and says why.
TEST_F(BpqEventTest, AWatchFindingAnotherRunPassingSaysSoAndEnds) {
  Configure(KVELDOR_SERVER);
  StopPasses();  // holds BPQ.WATCH as a passing run does
  const auto started = Clock::now();
  const std::string run = "'" KVELDOR_BPQ_ADAPTER "' --watch 5 '" + conf + "' 2>'" + errors + "'";
  EXPECT_EQ(std::system(run.c_str()), 0);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
  EXPECT_NE(ReadFile(errors).find("passes every second already; this --watch ends"), std::string::npos)
      << ReadFile(errors);
}

}  // namespace
}  // namespace kveldor::bpq
