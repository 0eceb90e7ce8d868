// Kveldor inside a real FBB (Debian's xfbbd): a throw-away BBS with one
// telnet port on loopback, run in its own network namespace, with kveldor-fbb
// declared as its server WPSRV. Requests go in through FBB's import file; the
// test reads FBB's message index to see that every reply and forward message
// arrived, and that the request messages were handled.
//
// Three runs of the BBS:
//  1. KVELDOR.CFG is away, so the server cannot answer: the request waits in
//     the adapter's queue and FBB keeps the message. Meanwhile FBB takes in a
//     WP update message and writes its white pages (wp.sys).
//  2. kveldor-wp converts that wp.sys into the server's white pages, the setup
//     file is back, and a batch of requests comes in: each is answered, and
//     the one left waiting in run 1 as well.
//  3. kveldor-fbb --deliver-log hands the activity log to FBB, twice as after
//     a kill half-way, and the replies of run 2's last request are handed
//     over again as after a kill before FBB.OUT was removed: FBB holds each
//     message once.
//
// Exits 77 (skipped) where it cannot run: not root, no unshare, no xfbbd;
// with KVELDOR_REQUIRE_FBB=1 it fails there instead.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/message_format.h"
#include "tests/support/real_bbs.h"
#include "tests/support/test_files.h"

namespace {

constexpr int kSkipped = 77;
constexpr const char* kFbbTemplates = "/etc/ax25/fbb";

std::string g_xfbbd, g_unshare, g_ip;

using kveldor::real_bbs::Exists;
using kveldor::real_bbs::FindProgram;
using kveldor::real_bbs::StopChild;
using kveldor::test_files::ReadFile;
using kveldor::test_files::WriteFile;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return done();
}

std::string Field(const std::string& record, size_t offset, size_t size) {
  std::string field = record.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

// One entry of FBB's message index (data/dirmes.sys, 222-byte records on a
// 64-bit build; the first record is the file's head).
struct Message {
  char type = 0, status = 0;
  long number = 0;
  std::string route, from, to, bid, subject;
};

std::vector<Message> ReadMessageIndex(const std::string& path) {
  constexpr size_t kRecord = 222;
  const std::string bytes = ReadFile(path);
  std::vector<Message> messages;
  for (size_t offset = kRecord; offset + kRecord <= bytes.size(); offset += kRecord) {
    const std::string r = bytes.substr(offset, kRecord);
    Message m;
    m.type = r[0];
    m.status = r[1];
    for (int i = 7; i >= 0; --i) m.number = (m.number << 8) | static_cast<unsigned char>(r[2 + i]);
    m.route = Field(r, 33, 41);
    m.from = Field(r, 74, 7);
    m.to = Field(r, 81, 7);
    m.bid = Field(r, 88, 13);
    m.subject = Field(r, 101, 61);
    while (!m.subject.empty() && m.subject.back() == ' ') m.subject.pop_back();
    messages.push_back(m);
  }
  return messages;
}

// The calls in FBB's white pages (data/wp/wp.sys, 202-byte records).
std::vector<std::string> WhitePagesCalls(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::vector<std::string> calls;
  for (size_t offset = 0; offset + 202 <= bytes.size(); offset += 202) calls.push_back(Field(bytes, offset, 7));
  return calls;
}

class ThrowAwayFbb {
 public:
  explicit ThrowAwayFbb(std::string dir) : dir_(std::move(dir)) {}
  ~ThrowAwayFbb() { Stop(); }

  std::string conf() const { return dir_ + "/conf/fbb.conf"; }
  std::string data() const { return dir_ + "/data"; }
  std::string import_file() const { return data() + "/mail/mail.in"; }
  std::string server_dir() const { return dir_ + "/server"; }

  bool Create(std::string& error) {
    mkdir(dir_.c_str(), 0755);
    for (const char* sub : {"conf", "server", "data", "data/mail", "data/binmail", "data/oldmail", "data/log",
                            "data/sat", "data/wp", "data/docs", "data/fbbdos", "data/fbbdos/yapp"})
      mkdir((dir_ + "/" + sub).c_str(), 0755);
    for (int n = 0; n < 10; ++n) {
      mkdir((data() + "/mail/mail" + std::to_string(n)).c_str(), 0755);
      mkdir((data() + "/binmail/mail" + std::to_string(n)).c_str(), 0755);
    }
    // FBB's own files (languages, help, system files) from the package.
    if (std::system(("cp -r " + std::string(kFbbTemplates) + "/. '" + dir_ + "/conf/'").c_str()) != 0) {
      error = "cannot copy " + std::string(kFbbTemplates);
      return false;
    }
    const std::string d = dir_;
    WriteFile(conf(),
              "version = FBB7.0.11\n"
              "callsign = Q1BBS.MN.USA.NA\n"
              "ssid = 0\n"
              "qraloc = EN34FX\n"
              "city = Testville\n"
              "name = Sysop\n"
              "sysop = N0SYS\n"
              "config = " +
                  d +
                  "/conf\n"
                  "data = " +
                  d +
                  "/data\n"
                  "messages = " +
                  d +
                  "/data/mail\n"
                  "compressed = " +
                  d +
                  "/data/binmail\n"
                  "fbbdos = *,*," +
                  d +
                  "/data/fbbdos,*,*,*,*,*\n"
                  "yapp = " +
                  d +
                  "/data/fbbdos/yapp\n"
                  "docs = " +
                  d +
                  "/data/docs\n"
                  "sdir = " +
                  d +
                  "/server\n"
                  "import = " +
                  d +
                  "/data/mail/mail.in\n"
                  "logs = OK\n"
                  "test = NO\n"
                  "fbbfwd = OK 160\n"
                  "fbbcomp = OK 3\n"
                  "askinfo = NO\n"
                  "mask = 3616\n"
                  "security = 0 4 59\n"
                  // No "*** UNKNOWN ROUTE ***" notes to the sysop for the forward messages.
                  "warning = 0\n"
                  "housekeeping = 2\n"
                  "timeout = 10 20\n"
                  "maxdownload = 0 0\n"
                  "localtime = 0\n"
                  "beacon = 8\n"
                  "scroll = 1500 1500 1500\n"
                  "fwdheader = [$c] $$:$R\n"
                  "maxbids = 30000\n"
                  "lifetime = 30\n"
                  "zipcode = 55555\n"
                  "unprotoes = 500 5 P\n"
                  "wpcalls =\n"
                  "server = WPSRV kveldor-fbb Kveldor white pages\n");
    // One telnet port on 127.0.0.1 and no radio port.
    WriteFile(dir_ + "/conf/port.sys",
              "# FBB7.0.11\n"
              "#Ports TNCs\n 1 1\n"
              "#Com Interface Adress Baud\n 1   9         127.0.0.1    6300\n"
              "#TNC NbCh Com MultCh Pacln Maxfr NbFwd MxBloc M/P-Fwd Mode  Freq\n"
              " 0   0    0   0      0     0     0     0      00/01   ----  File-fwd.\n"
              " 1   4    1   0      250   2     1     10     00/15   TUY   Telnet\n");
    WriteFile(dir_ + "/conf/reject.sys", "");  // the sample one holds bulletins back
    WriteFile(dir_ + "/conf/passwd.sys", "#\nUNUSED\nN0SYS 63 1023 unused\n");
    // FBB asks before creating each of its files; it ends after the set-up.
    const std::string init = "cd '" + data() + "' && yes Y | FBBCONF='" + conf() + "' '" + g_unshare + "' -n '" +
                             g_xfbbd + "' -i > '" + dir_ + "/init.log' 2>&1";
    (void)std::system(init.c_str());
    if (!Exists(data() + "/dirmes.sys")) {
      error = "xfbbd -i made no message index; see " + dir_ + "/init.log";
      return false;
    }
    return true;
  }

  bool Start(const std::string& log) {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setenv("FBBCONF", conf().c_str(), 1);
      // The adapter reads no configuration of this machine's /etc.
      setenv("KVELDOR_TEST_SYSTEM_CONF", (dir_ + "/no-such.conf").c_str(), 1);
      if (chdir(data().c_str()) != 0) _exit(126);
      int in = open("/dev/null", O_RDONLY);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (in < 0 || out < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      const std::string script = "'" + g_ip + "' link set lo up && exec '" + g_xfbbd + "' -v";
      execl(g_unshare.c_str(), "unshare", "-n", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return true;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

  void Stop() { StopChild(pid_, 100); }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

const Message* Find(const std::vector<Message>& all, const std::string& from, const std::string& to,
                    const std::string& subject) {
  const Message* found = nullptr;
  for (const Message& m : all) {
    if (m.from == from && m.to == to && m.subject == subject) {
      if (found) return nullptr;  // more than one: as bad as none
      found = &m;
    }
  }
  return found;
}

std::string Dump(const std::vector<Message>& all) {
  std::string text = "FBB's messages:\n";
  for (const Message& m : all)
    text += std::to_string(m.number) + " " + m.type + m.status + " " + m.to + "@" + m.route + " < " + m.from + " $" +
            m.bid + " [" + m.subject + "]\n";
  return text;
}

std::string Body(const std::string& data, long number) {
  char name[64];
  std::snprintf(name, sizeof name, "/mail/mail%ld/m_%06ld.mes", number % 10, number);
  return ReadFile(data + name);
}

class RealFbbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kveldor-real-fbb-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    work = root + "/kveldor";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  }
  void TearDown() override {
    fbb.reset();
    if (HasFailure()) std::printf("kept for a look: %s\n", root.c_str());
    else {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    }
  }

  std::string root, work;
  std::unique_ptr<ThrowAwayFbb> fbb;
};

// A request as it comes in from the network or a local user, LF line ends.
struct Request {
  std::string text;
  std::string sender, reply_to, reply_route, reply_subject;
  std::string forward_subject;  // empty: no forward message
};

TEST_F(RealFbbTest, EveryRequestIsAnsweredAndEveryForwardMessageArrives) {
  fbb = std::make_unique<ThrowAwayFbb>(root + "/bbs");
  std::string error;
  ASSERT_TRUE(fbb->Create(error)) << error;

  // The adapter as a sysop installs it: in FBB's server directory with the
  // server program beside it, told where the Kveldor working directory is.
  ASSERT_EQ(std::system(("cp '" KVELDOR_FBB_ADAPTER "' '" + fbb->server_dir() + "/kveldor-fbb'").c_str()), 0);
  ASSERT_EQ(std::system(("cp '" KVELDOR_SERVER "' '" + fbb->server_dir() + "/kveldor'").c_str()), 0);
  // The server runs through a wrapper that keeps a copy of what a kill right
  // after the hand-over of its replies would leave: the request being
  // answered (FBBQUEUE/*.RUN) and its replies (FBB.OUT).
  const std::string saved = root + "/saved";
  WriteFile(fbb->server_dir() + "/kveldor-saving",
            "#!/bin/sh\n'" + fbb->server_dir() + "/kveldor' \"$@\"\nstatus=$?\nrm -rf '" + saved + "' && mkdir '" +
                saved + "' && cp FBBQUEUE/*.RUN FBB.OUT '" + saved + "/' 2>/dev/null\nexit $status\n");
  ASSERT_EQ(chmod((fbb->server_dir() + "/kveldor-saving").c_str(), 0755), 0);
  WriteFile(fbb->server_dir() + "/kveldor-fbb.conf",
            "# Kveldor working directory\ndir = " + work + "\nkveldor = kveldor-saving\n");
  const std::string setup = "Q1BBS\r\nWPSRV\r\n \r\nWP/\r\n-\r\nWP@Q9BBS\r\n?\r\nWP REQUEST\r\n";
  WriteFile(work + "/KVELDOR.TRL", "73 de the Q1BBS sysop\r\n");
  WriteFile(work + "/ROTATE.TRL", " 1\r\nTip: send Subject: INFO for help.\r\n");
  WriteFile(work + "/KVELDOR.REP", "Send a call in the subject, or one call per line.\r\n");

  // Run 1: no setup file, so the server cannot answer. FBB learns Q2BBS from
  // a routing line first; it takes WP updates only from a BBS it knows, and
  // applies them at an import pass after the one that brought them.
  const std::string waiting = "SP WPSRV < KB9XYZ\nK9BBB\nplease\n/EX\n";
  WriteFile(fbb->import_file(),
            "SP N0SYS < Q2BBS\nHello sysop\nR:261220/1100Z @:Q2BBS.WI.USA.NA #:100 [Madison] $:100_Q2BBS\nhi\n/EX\n" +
                waiting + ReadFile(KVELDOR_FBB_FIXTURES "/wp_update.msg"));
  ASSERT_TRUE(fbb->Start(root + "/fbb1.log"));
  const std::string queue = work + "/FBBQUEUE";
  ASSERT_TRUE(WaitFor([&] { return !Exists(fbb->import_file()) && Entries(queue).size() == 1; }, 30))
      << "the first import pass did not reach the adapter";
  WriteFile(fbb->import_file(), "SP N0SYS < N0CALL\nsecond pass\nhi\n/EX\n");
  const std::string wp_sys = fbb->data() + "/wp/wp.sys";
  ASSERT_TRUE(WaitFor([&] { return WhitePagesCalls(wp_sys).size() >= 9; }, 90))
      << "FBB did not take in the WP update message";
  ASSERT_TRUE(fbb->Running());
  fbb->Stop();

  std::vector<Message> after1 = ReadMessageIndex(fbb->data() + "/dirmes.sys");
  const Message* kept = Find(after1, "KB9XYZ", "WPSRV", "K9BBB");
  ASSERT_NE(kept, nullptr) << Dump(after1);
  EXPECT_EQ(kept->status, 'N') << "exit status 10: FBB keeps the request message";
  for (const Message& m : after1) EXPECT_NE(m.from, "WPSRV") << "no reply without the setup file";
  EXPECT_EQ(Entries(queue).size(), 1u);

  // FBB's white pages become the server's.
  WriteFile(work + "/KVELDOR.CFG", setup);
  const std::string convert =
      "'" KVELDOR_WP_TOOL "' -C '" + work + "' import-fbb '" + wp_sys + "' > '" + root + "/convert.log' 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0) << ReadFile(root + "/convert.log");

  // Run 2: a batch of requests, local and from other BBSs.
  const std::vector<Request> requests = {
      {"SP WPSRV < N0CALL\nW9ABC\nplease send\n/EX\n", "N0CALL", "N0CALL", "", "Accepted > W9ABC", ""},
      {"SP WPSRV @ Q1BBS < K5XY $30001_Q3BBS\nwa6abc k7not\n"
       "R:261222/0900Z @:Q3BBS.TX.USA.NA #:30001 $:30001_Q3BBS\nWho are these?\n/EX\n",
       "K5XY", "K5XY", "Q3BBS.TX.USA.NA", "Accepted > Wpage request", "WP REQUEST"},
      {"SP WPSRV < W1XYZ\nINFO\n/EX\n", "W1XYZ", "W1XYZ", "", "Accepted > Information", ""},
      {"SP WPSRV < N0REQ\nWP\nW9AB\nN0ZZ\nK9ZZZ\n/EX\n", "N0REQ", "N0REQ", "", "Accepted > Wpage request",
       "WP REQUEST"},
      {"SP WPSRV < N0CALL\nhello\n/EX\n", "N0CALL", "N0CALL", "", "Not recognized > HELLO", ""},
      {"SP WPSRV @ Q1BBS < W9ABB $30002_Q2BBS\nk9aaa\n"
       "R:261222/1000Z 4411@Q5BBS.MN.USA.NA $:30002_Q2BBS\n"
       "R:261222/0950Z @:Q2BBS.WI.USA.NA #:30002 $:30002_Q2BBS\n\n/EX\n",
       "W9ABB", "W9ABB", "Q2BBS.WI.USA.NA", "Accepted > K9AAA", ""},
      // A body line that would read as the head of a request from someone else.
      {"SP WPSRV < N0HACK\nWP\nW9ABC\nSP WPSRV < W1VIC $Z\n/EX\n", "N0HACK", "N0HACK", "", "Accepted > Wpage request",
       "WP REQUEST"},
  };
  std::string batch;
  for (const Request& r : requests) batch += r.text;
  WriteFile(fbb->import_file(), batch);
  ASSERT_TRUE(fbb->Start(root + "/fbb2.log"));
  const size_t want_messages =
      after1.size() + 2 * requests.size() + 1 + 3;  // requests, replies, the waiting one's reply, forwards
  ASSERT_TRUE(WaitFor(
      [&] {
        return !Exists(fbb->import_file()) && ReadMessageIndex(fbb->data() + "/dirmes.sys").size() >= want_messages;
      },
      60))
      << Dump(ReadMessageIndex(fbb->data() + "/dirmes.sys"));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // nothing more is to come
  ASSERT_TRUE(fbb->Running());
  fbb->Stop();

  const std::vector<Message> all = ReadMessageIndex(fbb->data() + "/dirmes.sys");
  EXPECT_EQ(all.size(), want_messages) << Dump(all);
  long replies = 0, forwards = 0;
  for (const Message& m : all) {
    if (m.from == "WPSRV") ++replies;
    if (m.to == "WP" && m.route == "Q9BBS") ++forwards;
  }
  EXPECT_EQ(replies, static_cast<long>(requests.size()) + 1) << Dump(all);
  EXPECT_EQ(forwards, 3) << Dump(all);

  // Exit status 0 for each: FBB killed every request message of run 2.
  long handled = 0;
  for (const Message& m : all) {
    if (m.to != "WPSRV" || m.number <= kept->number) continue;
    EXPECT_EQ(m.status, 'K') << m.number << " from " << m.from;
    ++handled;
  }
  EXPECT_EQ(handled, static_cast<long>(requests.size()));
  for (const Request& r : requests) {
    SCOPED_TRACE(r.text);
    const Message* reply = Find(all, "WPSRV", r.reply_to, r.reply_subject);
    ASSERT_NE(reply, nullptr) << Dump(all);
    EXPECT_EQ(reply->type, 'P');
    if (!r.reply_route.empty()) {
      EXPECT_EQ(reply->route, r.reply_route);
    }
    if (!r.forward_subject.empty()) {
      const Message* forward = Find(all, r.sender, "WP", r.forward_subject);
      ASSERT_NE(forward, nullptr) << Dump(all);
      EXPECT_EQ(forward->route, "Q9BBS");
      EXPECT_EQ(forward->bid.substr(0, 1), "K");
      EXPECT_EQ(forward->bid.substr(5), "_Q1BBS");
    }
  }
  EXPECT_NE(Find(all, "WPSRV", "KB9XYZ", "Accepted > K9BBB"), nullptr)
      << "the request that waited in run 1 is answered\n"
      << Dump(all);
  for (const Message& m : all) EXPECT_NE(m.to, "W1VIC") << "a body line passed for a request";

  // FBB's white-pages data, through kveldor-wp and the server, in the reply.
  const Message* pat = Find(all, "WPSRV", "N0CALL", "Accepted > W9ABC");
  ASSERT_NE(pat, nullptr);
  const std::string body = Body(fbb->data(), pat->number);
  for (const char* line : {"Call     = W9ABC", "Name     = Pat", "Home BBS = Q2BBS.WI.USA.NA", "Zipcode  = 53703",
                           "Location = Madison, WI", "Last on  = 261220"})
    EXPECT_NE(body.find(line), std::string::npos) << line << " not in\n" << body;

  EXPECT_TRUE(Entries(queue).empty());
  EXPECT_FALSE(Exists(work + "/FBB.IN"));
  EXPECT_FALSE(Exists(work + "/FBB.OUT"));
  EXPECT_FALSE(Exists(work + "/FBB.REJ"));

  // Run 3: the activity log to the sysop, sent twice as after a kill between
  // the hand-over and the removal; FBB keeps one copy.
  const std::string adapter = "cd '" + fbb->server_dir() + "' && FBBCONF='" + fbb->conf() +
                              "' KVELDOR_TEST_SYSTEM_CONF='" + root + "/no-such.conf' ./kveldor-fbb ";
  const std::string log = ReadFile(work + "/KVELDOR.LOG");
  ASSERT_NE(log.find("Refer to message SP WPSRV < N0CALL "), std::string::npos) << log;
  const std::string lock = fbb->data() + "/mail/mail.lck";
  WriteFile(lock, "");
  int status = std::system((adapter + "--deliver-log 2>'" + root + "/deliver.err'").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "FBB's import file is locked";
  const std::string half_sent = ReadFile(work + "/KVELDOR.LOG.OUT");
  ASSERT_EQ(half_sent.rfind("#\r\nSP N0SYS < WPSRV $L", 0), 0u) << half_sent << ReadFile(root + "/deliver.err");
  std::remove(lock.c_str());
  ASSERT_EQ(std::system((adapter + "--deliver-log 2>'" + root + "/deliver.err'").c_str()), 0)
      << ReadFile(root + "/deliver.err");
  WriteFile(work + "/KVELDOR.LOG.OUT", half_sent);
  // The last request of run 2 as a kill between the hand-over of its replies
  // and the removal of FBB.OUT leaves it: FBB has taken those replies in
  // since, so the adapter hands them over again, with the same BIDs.
  const std::vector<std::string> kept_state = Entries(saved);
  ASSERT_EQ(kept_state.size(), 2u) << "the wrapper kept no request and replies";
  std::string resent_heads;
  for (const std::string& name : kept_state) {
    if (name == "FBB.OUT") {
      WriteFile(work + "/FBB.OUT", ReadFile(saved + "/FBB.OUT"));
      for (const std::string& line : kveldor::SplitTextLines(ReadFile(saved + "/FBB.OUT")))
        if (line.rfind("SP ", 0) == 0) {
          // The server's "$" asks for a BID; the adapter puts the BID last.
          std::istringstream words(line);
          std::string head;
          for (std::string word; words >> word;)
            if (word != "$") head += (head.empty() ? "" : " ") + word;
          resent_heads += head + " $K\n";
        }
    } else {
      WriteFile(queue + "/" + name, ReadFile(saved + "/" + name));
    }
  }
  ASSERT_FALSE(resent_heads.empty());
  ASSERT_EQ(std::system((adapter + "2>'" + root + "/deliver.err'").c_str()), 0) << ReadFile(root + "/deliver.err");
  // The log, the replies again, the log again.
  const std::string handed = ReadFile(fbb->import_file());
  ASSERT_GT(handed.size(), 2 * half_sent.size()) << handed;
  ASSERT_EQ(handed.rfind(half_sent, 0), 0u) << handed;
  ASSERT_EQ(handed.substr(handed.size() - half_sent.size()), half_sent) << handed;
  std::string heads_in_import;
  for (const std::string& line :
       kveldor::SplitTextLines(handed.substr(half_sent.size(), handed.size() - 2 * half_sent.size())))
    if (line.rfind("SP ", 0) == 0) heads_in_import += line.substr(0, line.rfind(" $K") + 3) + "\n";
  EXPECT_EQ(heads_in_import, resent_heads) << handed;
  EXPECT_FALSE(Exists(work + "/KVELDOR.LOG.OUT"));
  EXPECT_FALSE(Exists(work + "/KVELDOR.LOG"));
  EXPECT_FALSE(Exists(work + "/FBB.OUT"));
  EXPECT_TRUE(Entries(queue).empty());

  ASSERT_TRUE(fbb->Start(root + "/fbb3.log"));
  ASSERT_TRUE(WaitFor(
      [&] { return !Exists(fbb->import_file()) && ReadMessageIndex(fbb->data() + "/dirmes.sys").size() > all.size(); },
      60))
      << Dump(ReadMessageIndex(fbb->data() + "/dirmes.sys"));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(fbb->Running());
  fbb->Stop();
  // FBB holds the log once and each re-sent reply once: the repeats carry
  // BIDs it has seen.
  const std::vector<Message> with_log = ReadMessageIndex(fbb->data() + "/dirmes.sys");
  ASSERT_EQ(with_log.size(), all.size() + 1) << Dump(with_log);
  const Message& sent = with_log.back();
  EXPECT_EQ(sent.type, 'P');
  EXPECT_EQ(sent.from, "WPSRV");
  EXPECT_EQ(sent.to, "N0SYS");
  EXPECT_EQ(sent.subject, log.substr(18, log.find("\r\n", 18) - 18));
  EXPECT_EQ(sent.subject.rfind("KVELDOR log >", 0), 0u) << sent.subject;
  EXPECT_EQ(sent.bid, half_sent.substr(half_sent.find('$') + 1, 12));
  const std::string log_body = Body(fbb->data(), sent.number);
  EXPECT_NE(log_body.find("Refer to message SP WPSRV < N0CALL "), std::string::npos) << log_body;
  EXPECT_NE(log_body.find("Refer to message SP WPSRV < N0HACK "), std::string::npos) << log_body;
}

}  // namespace

int main(int argc, char** argv) {
  g_xfbbd = FindProgram("xfbbd");
  g_unshare = FindProgram("unshare");
  g_ip = FindProgram("ip");
  const char* skip = nullptr;
  if (geteuid() != 0) skip = "needs root (xfbbd runs in a network namespace of its own)";
  else if (g_unshare.empty()) skip = "no unshare (util-linux)";
  else if (g_ip.empty()) skip = "no ip (iproute2)";
  else if (g_xfbbd.empty() || !Exists(kFbbTemplates)) skip = "no xfbbd or /etc/ax25/fbb (apt-get install fbb)";
  else if (std::system(("'" + g_unshare + "' -n true > /dev/null 2>&1").c_str()) != 0)
    skip = "unshare -n fails here (no network namespaces)";
  if (skip) {
    // Where FBB is expected (KVELDOR_REQUIRE_FBB=1, as in CI), not running is a failure.
    const char* required = std::getenv("KVELDOR_REQUIRE_FBB");
    if (required && *required && std::strcmp(required, "0") != 0) {
      std::printf("FAILED: the real-FBB test %s, and KVELDOR_REQUIRE_FBB is set\n", skip);
      return 1;
    }
    std::printf("SKIPPED: the real-FBB test %s\n", skip);
    return kSkipped;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
