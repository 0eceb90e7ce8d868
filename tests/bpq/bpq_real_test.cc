// Kveldor inside a real LinBPQ: a throw-away node with one telnet port, in a
// network namespace of its own (LinBPQ's telnet server listens on every
// address), its mail server handing WPSRV's mail to kveldor-bpq through a
// FILE and IMPORT connect script, and its MailNewMsg event program starting
// kveldor-bpq --event. A user logs in over telnet as a person would and types
// requests: a call on file, a call not on file, a list, INFO and a nonsense
// subject (one with a body line "/EXIT now"). The replies are read back over
// telnet, each once; the forward message for the call not on file is found
// once in LinBPQ's message store. Prints the time from the last typed /EX to
// the replies being listed, looked for every half second in the user's one
// session. Last, kveldor-wp reads the white pages LinBPQ saved.
//
// The LinBPQ binary is the sysop's own: KVELDOR_LINBPQ=/path/to/linbpq, else
// linbpq on PATH. Exits 77 (skipped) without one, without root or without
// network namespaces; KVELDOR_REQUIRE_LINBPQ=1 turns that into a failure.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libconfig.h++>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/real_bbs.h"
#include "tests/support/test_files.h"

namespace {

constexpr int kSkipped = 77;
constexpr int kTelnetPort = 8010;
constexpr const char* kInside = "KVELDOR_LINBPQ_NAMESPACE";
using Clock = std::chrono::steady_clock;
// Searched after PATH; LinBPQ is often installed by hand into /usr/local/bin.
constexpr const char* kSearchedDirs = "/usr/sbin:/sbin:/usr/bin:/bin:/usr/local/bin";
using kveldor::real_bbs::Exists;
using kveldor::real_bbs::FindProgram;
using kveldor::real_bbs::StopChild;
using kveldor::test_files::ReadFile;
using kveldor::test_files::WriteFile;

std::string g_linbpq;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One telnet session with LinBPQ's node, lines sent with CR LF (with a lone
// CR, LinBPQ eats the first byte of a line that arrives with the one before).
class Telnet {
 public:
  ~Telnet() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connect() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kTelnetPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // Reads until text appears after what was read before the call (case
  // blind), the peer closes or ms pass.
  bool WaitFor(const std::string& text, int ms) {
    const size_t from = seen_.size();
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (Lower(seen_.substr(from)).find(Lower(text)) != std::string::npos) return true;
      const int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0 || !ReadSome(left)) return false;
    }
  }
  void ReadUntilClosed(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (
        Clock::now() < end &&
        ReadSome(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()))) {
    }
  }
  void Send(const std::string& line) {
    const std::string bytes = line + "\r\n";
    (void)!write(fd_, bytes.data(), bytes.size());
  }
  const std::string& seen() const { return seen_; }

 private:
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  bool ReadSome(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  std::string seen_;
};

constexpr const char* kPrompt = "de Q2BBS>";

// One login to LinBPQ's BBS, kept open: a login takes LinBPQ some 4 seconds,
// so a session that logged in afresh for every look would time its own logins.
class BbsSession {
 public:
  // Logs in and enters the BBS; a login LinBPQ drops at once (it does so now
  // and then right after another session) is tried again.
  bool Open(const std::string& user, const std::string& password) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      telnet_ = std::make_unique<Telnet>();
      if (!telnet_->Connect() || !telnet_->WaitFor("user:", 5000)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        continue;
      }
      telnet_->Send(user);
      if (!telnet_->WaitFor("password:", 5000)) continue;
      telnet_->Send(password);
      if (!telnet_->WaitFor("Connected to", 5000)) continue;
      telnet_->Send("BBS");
      if (telnet_->WaitFor(kPrompt, 10000)) return true;
    }
    telnet_.reset();
    return false;
  }
  // Types the lines a moment apart, as a person would, then waits for the
  // prompt; last_sent is when the last line went.
  bool Type(const std::vector<std::string>& lines, Clock::time_point& last_sent) {
    for (const std::string& line : lines) {
      telnet_->Send(line);
      last_sent = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return telnet_->WaitFor(kPrompt, 5000);
  }
  // One command; what LinBPQ answered up to its prompt.
  std::string Command(const std::string& line) {
    const size_t from = telnet_->seen().size();
    telnet_->Send(line);
    telnet_->WaitFor(kPrompt, 10000);
    return telnet_->seen().substr(from);
  }
  void Close() {
    telnet_->Send("B");
    telnet_->ReadUntilClosed(5000);
  }
  std::string Transcript() const { return telnet_ ? telnet_->seen() : std::string(); }

 private:
  std::unique_ptr<Telnet> telnet_;
};

// Sets a key of a libconfig group, adding it when missing.
void Set(libconfig::Setting& group, const char* key, int value) {
  if (group.exists(key)) group.remove(key);
  group.add(key, libconfig::Setting::TypeInt) = value;
}
void Set(libconfig::Setting& group, const char* key, const std::string& value) {
  if (group.exists(key)) group.remove(key);
  group.add(key, libconfig::Setting::TypeString) = value;
}
libconfig::Setting& Group(libconfig::Setting& parent, const char* name) {
  if (!parent.exists(name)) parent.add(name, libconfig::Setting::TypeGroup);
  return parent[name];
}

// A BBS user as LinBPQ keeps one: name, six empty strings, last listed,
// flags, page length, BBS number, three numbers, two lists of counters.
std::string BbsUser(const std::string& name, int flags, int bbs_number) {
  const std::string counters(25, ',');
  return name + "^^^^^^^0^" + std::to_string(flags) + "^0^" + std::to_string(bbs_number) + "^0^0^0^" + counters + "^" +
         counters;
}

class ThrowAwayLinBpq {
 public:
  explicit ThrowAwayLinBpq(std::string dir) : dir_(std::move(dir)) {}
  ~ThrowAwayLinBpq() { Stop(); }

  const std::string& dir() const { return dir_; }

  // The node's configuration, LinBPQ's own default linmail.cfg (from a first
  // start without one) with the keys, users and the WPSRV pseudo-BBS added,
  // and the two event programs.
  bool Create(const std::string& new_message_program, const std::string& export_file, const std::string& import_file,
              std::string& error) {
    std::filesystem::create_directories(dir_);
    if (std::system(("cp '" + g_linbpq + "' '" + dir_ + "/linbpq'").c_str()) != 0) {
      error = "cannot copy " + g_linbpq;
      return false;
    }
    WriteFile(dir_ + "/bpq32.cfg",
              "SIMPLE\nNODECALL=Q2BBS\nNODEALIAS=QNODE\nLOCATOR=NONE\nENABLEEVENTS=1\n"
              "PORT\n PORTNUM=1\n ID=Telnet\n DRIVER=Telnet\n CONFIG\n  LOGGING=1\n  DisconnectOnClose=1\n"
              "  TCPPORT=" +
                  std::to_string(kTelnetPort) +
                  "\n  LOCALNET=127.0.0.0/8\n"
                  "  USER=sysop,syspass,N0SYS,,SYSOP\n  USER=user,userpass,N0USR,,\nENDPORT\n"
                  "APPLICATION 1,BBS,,Q2BBS-1,QBBS,255\nLINMAIL\n");
    WriteFile(dir_ + "/MailMsgRead", "#!/bin/sh\nexit 0\n");
    WriteFile(dir_ + "/MailNewMsg", new_message_program);
    chmod((dir_ + "/MailMsgRead").c_str(), 0755);
    chmod((dir_ + "/MailNewMsg").c_str(), 0755);

    Start();
    if (!WaitForFile(dir_ + "/linmail.cfg", 20)) {
      error = "LinBPQ wrote no linmail.cfg; see " + dir_ + "/linbpq.log";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Stop();  // it rewrites linmail.cfg as it stops
    libconfig::Config config;
    try {
      config.readFile((dir_ + "/linmail.cfg").c_str());
      libconfig::Setting& root = config.getRoot();
      libconfig::Setting& main = Group(root, "main");
      Set(main, "DontHoldNewUsers", 1);
      Set(main, "DontCheckFromCall", 1);
      Set(main, "WarnNoRoute", 0);
      Set(main, "reportMailEvents", 1);
      libconfig::Setting& users = Group(root, "BBSUsers");
      Set(users, "N0SYS", BbsUser("Sysop", 8, 0));
      Set(users, "N0USR", BbsUser("User", 0, 0));
      Set(users, "WPSRV", BbsUser("Server", 16, 2));
      libconfig::Setting& wpsrv = Group(Group(root, "BBSForwarding"), "WPSRV");
      Set(wpsrv, "TOCalls", "WPSRV");
      Set(wpsrv, "ConnectScript", "IMPORT " + import_file + " DELETE|FILE " + export_file);
      for (const char* empty : {"ATCalls", "HRoutes", "HRoutesP", "FWDTimes", "BBSHA"}) Set(wpsrv, empty, "");
      for (const auto& [key, value] : std::vector<std::pair<const char*, int>>{{"Enabled", 1},
                                                                               {"RequestReverse", 1},
                                                                               {"AllowBlocked", 0},
                                                                               {"AllowCompressed", 0},
                                                                               {"UseB1Protocol", 0},
                                                                               {"UseB2Protocol", 0},
                                                                               {"SendCTRLZ", 0},
                                                                               {"FWDPersonalsOnly", 1},
                                                                               {"FWDNewImmediately", 0},
                                                                               {"FwdInterval", 2},
                                                                               {"RevFWDInterval", 2},
                                                                               {"MaxFBBBlock", 10000},
                                                                               {"ConTimeout", 120}})
        Set(wpsrv, key, value);
      config.writeFile((dir_ + "/linmail.cfg").c_str());
    } catch (const libconfig::ParseException& e) {
      error = "linmail.cfg line " + std::to_string(e.getLine()) + ": " + e.getError();
      return false;
    } catch (const libconfig::ConfigException& e) {
      error = std::string("linmail.cfg: ") + e.what();
      return false;
    }
    return true;
  }

  bool Start() {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open((dir_ + "/linbpq.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      execl((dir_ + "/linbpq").c_str(), "linbpq", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once its telnet port answers (what it prints may sit in its buffer).
    for (int i = 0; i < 100; ++i) {
      Telnet probe;
      if (probe.Connect()) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // SIGTERM; LinBPQ counts down and saves its files in 7 to 9 seconds.
  void Stop() { StopChild(pid_, 200); }

  static bool WaitForFile(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (Exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// The lines of a BBS listing: number, date, type and status, size, TO, @via, FROM, subject.
struct Listed {
  long number;
  std::string status, to, via, from, subject;
};
std::vector<Listed> Listing(const std::string& transcript) {
  static const std::regex line(R"((\d+)\s+\d\d-\w{3}\s+(P[NYF])\s+\d+\s+(\S+)\s+(@\S+)?\s*(\S+)\s+(.*?)\s*$)");
  std::vector<Listed> found;
  std::istringstream lines(transcript);
  for (std::string text; std::getline(lines, text);) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::smatch m;
    if (std::regex_match(text, m, line))
      found.push_back({std::stol(m[1]), m[2], m[3], m[4].matched ? m[4].str().substr(1) : "", m[5], m[6]});
  }
  return found;
}

class RealLinBpqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/kveldor-real-bpq-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    bpq.reset();
    if (HasFailure()) std::printf("kept for a look: %s\n", root.c_str());
    else std::filesystem::remove_all(root);
  }
  std::string root;
  std::unique_ptr<ThrowAwayLinBpq> bpq;
};

TEST_F(RealLinBpqTest, RequestsTypedOverTelnetAreAnsweredWithinSeconds) {
  const std::string work = root + "/kveldor", node = root + "/node", hand_over = root + "/wpsrv";
  ASSERT_EQ(std::system(("cp -r '" KVELDOR_EXAMPLE_BBS "' '" + work + "' && rm -f '" + work + "/TOLMA.IN'").c_str()),
            0);
  std::string cfg = ReadFile(work + "/KVELDOR.CFG");
  WriteFile(work + "/KVELDOR.CFG", "Q2BBS" + cfg.substr(cfg.find('\r')));
  std::filesystem::create_directories(hand_over);
  const std::string conf = root + "/kveldor-bpq.conf", export_file = hand_over + "/bpq-out.txt",
                    import_file = hand_over + "/bpq-in.txt", adapter_log = root + "/kveldor-bpq.log";
  WriteFile(conf, "dir = " + work + "\nexport = " + export_file + "\nimport = " + import_file +
                      "\nkveldor = " KVELDOR_SERVER "\nevent_watch = 30\n");
  const std::string hook =
      "#!/bin/sh\nexec '" KVELDOR_BPQ_ADAPTER "' --event \"$1\" '" + conf + "' 2>>'" + adapter_log + "'\n";
  bpq = std::make_unique<ThrowAwayLinBpq>(node);
  std::string error;
  ASSERT_TRUE(bpq->Create(hook, export_file, import_file, error)) << error;
  ASSERT_TRUE(bpq->Start()) << ReadFile(node + "/linbpq.log");

  // The user tells the BBS about themselves (which LinBPQ keeps in its white
  // pages) and types five requests, then looks until the five replies are
  // listed, every half second in the same session. The clock runs from the
  // last typed /EX to the listing that shows them, when they are readable.
  BbsSession user;
  ASSERT_TRUE(user.Open("user", "userpass"));
  for (const char* about : {"NAME Tester", "HOMEBBS Q2BBS", "QTH Minneapolis, MN", "ZIP 55401"}) user.Command(about);
  Clock::time_point last_ex;
  ASSERT_TRUE(user.Type({"SP WPSRV", "W1AW", "Please send the white pages entry.", "/EXIT now is a body line", "/EX",
                         "SP WPSRV", "K7NOT", "/EX", "SP WPSRV", "W1AW WA6ABC", "/EX", "SP WPSRV", "INFO", "/EX",
                         "SP WPSRV", "hello there", "how does this work?", "/EX"},
                        last_ex))
      << user.Transcript();
  std::vector<Listed> replies;
  std::string listing;
  double took = -1;
  while (Clock::now() - last_ex < std::chrono::seconds(60)) {
    listing = user.Command("LM");
    replies.clear();
    for (const Listed& m : Listing(listing))
      if (m.from == "WPSRV" && m.to == "N0USR") replies.push_back(m);
    if (replies.size() >= 5) {
      took = Seconds(Clock::now() - last_ex);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::printf("from the last typed /EX to the replies listed: %.1f s\n", took);
  std::string bbs_log;
  if (Exists(node + "/logs"))  // LinBPQ's BBS log, logs/log_YYMMDD_BBS.txt
    for (const auto& entry : std::filesystem::directory_iterator(node + "/logs"))
      if (entry.path().filename().string().find("_BBS") != std::string::npos) bbs_log += ReadFile(entry.path());
  ASSERT_EQ(replies.size(), 5u) << listing << "\nadapter: " << ReadFile(adapter_log) << "\nLinBPQ's log:\n"
                                << bbs_log << "\nsession:\n"
                                << user.Transcript();
  EXPECT_LE(took, 10.0) << "the replies took longer than ten seconds; LinBPQ's log:\n" << bbs_log;

  // Each reply read back, each request answered once.
  std::string read_back;
  for (const Listed& m : replies) read_back += user.Command("R " + std::to_string(m.number));
  user.Close();
  for (const char* expected : {"Call     = W1AW", "K7NOT", "WA6ABC", "Title: Accepted > W1AW"})
    EXPECT_NE(read_back.find(expected), std::string::npos) << expected << "\n" << read_back;
  size_t w1aw_alone = 0;
  for (const Listed& m : replies) w1aw_alone += m.subject == "Accepted > W1AW";
  EXPECT_EQ(w1aw_alone, 1u) << listing;

  // The forward message for K7NOT: once in LinBPQ's store, waiting for a route to N9ZZZ.
  BbsSession sysop;
  ASSERT_TRUE(sysop.Open("sysop", "syspass"));
  const std::string all = sysop.Command("L");
  sysop.Close();
  std::vector<Listed> forwards;
  for (const Listed& m : Listing(all))
    if (m.to == "WP" && m.via.rfind("N9ZZZ", 0) == 0 && m.from == "N0USR") forwards.push_back(m);
  ASSERT_EQ(forwards.size(), 1u) << all;
  char body[64];
  std::snprintf(body, sizeof body, "/Mail/m_%06ld.mes", forwards[0].number);
  EXPECT_NE(ReadFile(node + body).find("K7NOT"), std::string::npos) << ReadFile(node + body);

  // Nothing was kept back or left half-way.
  for (const char* left : {"BPQ.REJ", "BPQ.IN", "BPQ.OUT", "BPQ.SEND"})
    EXPECT_FALSE(Exists(work + "/" + left)) << left << ": " << ReadFile(work + "/" + left);
  EXPECT_EQ(ReadFile(adapter_log), "");

  // LinBPQ's white pages, once it has saved them, read by kveldor-wp from
  // the file it finds in LinBPQ's directory: every record, the user's too.
  bpq->Stop();
  const std::string command =
      "'" KVELDOR_WP_TOOL "' -C '" + work + "' import-bpq '" + node + "' > '" + root + "/wp.txt' 2>&1";
  const std::string wp_cfg = Exists(node + "/WP.cfg") ? ReadFile(node + "/WP.cfg") : "(no WP.cfg)";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(root + "/wp.txt") << wp_cfg;
  const std::string imported = ReadFile(root + "/wp.txt");
  EXPECT_NE(imported.find(node + "/WP.cfg: "), std::string::npos) << imported;
  EXPECT_EQ(imported.find("bad record"), std::string::npos) << imported << wp_cfg;
  std::string wp_files;
  for (const auto& entry : std::filesystem::directory_iterator(work + "/WP")) wp_files += ReadFile(entry.path());
  EXPECT_NE(wp_files.find("C~N0USR "), std::string::npos) << imported << wp_cfg;
}

}  // namespace

int main(int argc, char** argv) {
  const char* given = std::getenv("KVELDOR_LINBPQ");
  g_linbpq = given && *given ? given : FindProgram("linbpq", kSearchedDirs);
  const std::string unshare = FindProgram("unshare", kSearchedDirs), ip = FindProgram("ip", kSearchedDirs);
  std::string skip;
  if (given && *given && access(given, X_OK) != 0) {
    std::printf("FAILED: KVELDOR_LINBPQ names %s, which is no program\n", given);
    return 1;
  }
  if (g_linbpq.empty()) skip = "no LinBPQ (set KVELDOR_LINBPQ=/path/to/linbpq or put linbpq on PATH)";
  else if (geteuid() != 0) skip = "needs root (LinBPQ runs in a network namespace of its own)";
  else if (unshare.empty() || ip.empty()) skip = "no unshare or ip";
  else if (!std::getenv(kInside) && std::system(("'" + unshare + "' -n true > /dev/null 2>&1").c_str()) != 0)
    skip = "unshare -n fails here (no network namespaces)";
  if (!skip.empty()) {
    const char* required = std::getenv("KVELDOR_REQUIRE_LINBPQ");
    if (required && *required && std::strcmp(required, "0") != 0) {
      std::printf("FAILED: the real-LinBPQ test has %s, and KVELDOR_REQUIRE_LINBPQ is set\n", skip.c_str());
      return 1;
    }
    std::printf("SKIPPED: the real-LinBPQ test: %s\n", skip.c_str());
    return kSkipped;
  }
  if (!std::getenv(kInside)) {
    // Again, inside a network namespace of its own with loopback up.
    setenv(kInside, "1", 1);
    std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("-n"), const_cast<char*>("sh"),
                            const_cast<char*>("-c"), nullptr};
    const std::string script = "'" + ip + "' link set lo up && exec \"$0\" \"$@\"";
    args[4] = const_cast<char*>(script.c_str());
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    args.push_back(self);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(unshare.c_str(), args.data());
    std::perror("unshare");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
