// FBB's white pages -> .WP files -> the server's lookup, through the tool as a
// sysop runs it, on a white-pages database that FBB itself wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "platform/real_file_system.h"
#include "run/kveldor.h"
#include "state/run_state.h"
#include "tests/support/test_files.h"
#include "tests/support/test_platform.h"
#include "tools/bpq/testing/bpq_twin.h"
#include "tools/wp/wp_file.h"
#include "whitepages/wp_file_name.h"
#include "whitepages/wp_lookup.h"

namespace kveldor {
namespace {

struct Expected {
  const char* call;
  const char* name;
  const char* home;
  const char* zip;
  const char* location;
  const char* last_on;
  bool refused = false;  // a BBS's name, not a user: no import takes it
};

// What FBB holds in the fixture's records (its active part).
const Expected kFromFbb[] = {
    {"Q2BBS", "", "Q2BBS.WI.USA.NA", "53703", "Madison", "261220", true},
    {"W9ABC", "Pat", "Q2BBS.WI.USA.NA", "53703", "Madison, WI", "261220"},
    {"W9AB", "Lee", "Q2BBS.WI.USA.NA", "53701", "Madison, WI", "261220"},
    {"W9ABB", "", "Q3BBS.IL.USA.NA", "", "", "261219"},
    {"K5XY", "Bartholomews", "Q3BBS.TX.USA.NA", "75001", "Lac du Flambeau, Vilas Cnty WI", "261218"},
    {"N0ZZ", "", "N0ZZ.MN.USA.NA", "55401", "Minneapolis", "261217", true},
    {"K9AAA",
     "Ren\xe9"
     "e",
     "Q4BBS.WI.USA.NA", "54501", "Rhinelander, WI", "261220"},
    {"K9BBB", "Old", "Q4BBS.WI.USA.NA", "54501", "Rhinelander, WI", "930123"},
    {"WA6ABC", "Walt", "Q6NET.CA.USA.NA", "92101", "San Diego, CA", "051213"},
};

std::string Section(const Expected& e) {
  if (e.refused)
    return std::string("No Wpage data on file for ") + e.call + "\r\nThis request has been forwarded to WP@Q9BBS\r\n";
  return std::string("Wpage data\r\n==========\r\n") + "Call     = " + e.call + "\r\nName     = " + e.name +
         "\r\nHome BBS = " + e.home + "\r\nZipcode  = " + e.zip + "\r\nLocation = " + e.location +
         "\r\nLast on  = " + e.last_on + "\r\nExpires  = \r\n";
}

using test_files::ReadFile;
using test_files::WriteFile;

class WpRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kveldor-wp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }

  void Setup(const std::string& wp_path, const std::string& mode) {
    WriteFile(dir + "/KVELDOR.CFG",
              "Q1BBS\r\nWPSRV\r\n \r\n" + wp_path + "\r\n" + mode + "\r\nWP@Q9BBS\r\n?\r\nWP REQUEST\r\n");
    settings_wp_path = wp_path;
    settings_mode = mode;
  }

  // Runs the tool as a sysop would; returns its exit status and output. A
  // cross build names the emulator the tool runs under in KVELDOR_TEST_EMULATOR.
  int Tool(const std::string& args, std::string& output) {
    const char* emulator = std::getenv("KVELDOR_TEST_EMULATOR");
    const std::string command = (emulator && *emulator ? std::string(emulator) + " " : std::string()) +
                                KVELDOR_WP_TOOL + " -C '" + dir + "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    output.clear();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Lookup(const std::string& asked) {
    RealFileSystem files(dir);
    TestPlatform tp(&files);
    kveldor::Run run(tp.platform);
    run.Settings.WpPath = settings_wp_path;
    run.Settings.WpFileMode = settings_mode;
    run.Settings.ForwardTo = "WP@Q9BBS";
    run.Settings.ForwardLineTail = "?";
    RequestContext request(run.Constants);
    std::string call = asked, report;
    WpLookup(run, request, call, std::string(), report);
    return report;
  }

  std::string dir, settings_wp_path, settings_mode;
};

TEST_F(WpRoundTripTest, FbbWhitePagesReachTheServersLookup) {
  Setup("WP\\", "-");
  std::string out;
  ASSERT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 0) << out;
  EXPECT_NE(out.find("9 records of 202 bytes, 0 free, 9 read"), std::string::npos) << out;
  EXPECT_NE(out.find("7 new, 0 changed"), std::string::npos) << out;
  // Records whose call is a home BBS are BBSes, not users.
  EXPECT_NE(out.find("2 refused, not applied:\n"
                     "  record 1: Q2BBS: Q2BBS is the name of a BBS, not a user (bbs-name)\n"
                     "  record 6: N0ZZ: N0ZZ is the name of a BBS, not a user (bbs-name)\n"),
            std::string::npos)
      << out;
  for (const Expected& e : kFromFbb) EXPECT_EQ(Lookup(e.call), Section(e)) << e.call;
  // The records sit in the files the server's naming rule gives.
  EXPECT_NE(ReadFile(dir + "/WP/1B.WP").find("C~W9AB Q~Q2BBS.WI.USA.NA O~261220 N~Lee Z~53701 L~Madison, WI\r\n"),
            std::string::npos);
  EXPECT_NE(ReadFile(dir + "/WP/1C.WP").find("C~WA6ABC "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir + "/WP/9Z.WP"));
  // A call not in FBB's database is still not on file.
  EXPECT_NE(Lookup("W9ABD").find("No Wpage data on file for W9ABD"), std::string::npos);

  // Converting again changes nothing, and removes what a killed run left.
  for (const char* left : {"/WP/1B.WP.new", "/WP/7q.wp.new", "/WP/notes.new"}) WriteFile(dir + left, "half");
  ASSERT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 0) << out;
  EXPECT_NE(out.find("0 new, 0 changed, 7 unchanged"), std::string::npos) << out;
  EXPECT_NE(out.find("0 files written"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/WP/1B.WP.new"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/WP/7q.wp.new"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/WP/notes.new"));
}

TEST_F(WpRoundTripTest, UpdateMessagesMergeIntoConvertedFiles) {
  Setup("wp/", "-");
  std::string out;
  ASSERT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 0) << out;
  WriteFile(dir + "/updates.txt",
            "SB WP@WW < Q3BBS $WPU1\r\n"
            "WP Update\r\n"
            "R:261222/0100Z @:Q3BBS.TX.USA.NA #:7 $:WPU1\r\n"
            "On 261222 W9ABC/G @ Q7BBS.WI.USA.NA zip ? ? Verona, WI\r\n"  // newer: home and place move
            "On 261220 W9AB/G @ Q9BBS zip 99999 Bob Nowhere\r\n"          // same date, guessed: beats data of no type
            "On 261221 N0ZZ/U @ ? zip ? Zed ?\r\n"                        // newer: adds a name only
            "On 261222 K1NEW/U @ Q1BBS.MN.USA.NA zip 55555 Nina Testville\r\n"
            "On 261222 K1BAD/U Q1BBS zip 55555 Nina Testville\r\n"  // line 8: no @
            "/EX\r\n");
  ASSERT_EQ(Tool("import-updates " + dir + "/updates.txt", out), 0) << out;
  EXPECT_NE(out.find("1 bad line, not applied:\n  line 8: no \"@\" after the call"), std::string::npos) << out;
  EXPECT_NE(out.find("2 new, 2 changed, 0 unchanged"), std::string::npos) << out;

  EXPECT_EQ(Lookup("W9ABC"), Section({"W9ABC", "Pat", "Q7BBS.WI.USA.NA", "53703", "Verona, WI", "261222"}));
  // FBB's records carry no type, so a guessed update of the same date wins;
  // its unknown fields keep what was known.
  EXPECT_EQ(Lookup("W9AB"), Section({"W9AB", "Bob", "Q9BBS", "99999", "Nowhere", "261220"}));
  // N0ZZ names no home BBS in this import, so it is taken as a user.
  EXPECT_EQ(Lookup("N0ZZ"), Section({"N0ZZ", "Zed", "", "", "", "261221"}));
  EXPECT_EQ(Lookup("K1NEW"), Section({"K1NEW", "Nina", "Q1BBS.MN.USA.NA", "55555", "Testville", "261222"}));
  EXPECT_NE(Lookup("K1BAD").find("No Wpage data on file"), std::string::npos);

  // Now W9AB holds guessed data of 261220; a user-entered line of that date
  // beats it, and a later guessed line of that date does not beat that.
  WriteFile(dir + "/more.txt",
            "SP WP < Q2BBS\nWP Update\n"
            "On 261220 W9AB/U @ Q2BBS.WI.USA.NA zip ? Lee ?\n"
            "On 261220 W9AB/G @ Q8BBS zip ? Max ?\n"
            "/EX\n");
  ASSERT_EQ(Tool("import-updates " + dir + "/more.txt", out), 0) << out;
  EXPECT_EQ(Lookup("W9AB"), Section({"W9AB", "Lee", "Q2BBS.WI.USA.NA", "99999", "Nowhere", "261220"}));
  ASSERT_EQ(Tool("import-updates " + dir + "/more.txt", out), 0) << out;
  EXPECT_NE(out.find("0 new, 0 changed, 2 unchanged"), std::string::npos) << out;
}

// LinBPQ's white pages merge with FBB's by the same rules: a newer change
// wins, and a field LinBPQ does not know keeps what was known. Given LinBPQ's
// directory, the tool finds the file LinBPQ wrote there.
TEST_F(WpRoundTripTest, LinBpqWhitePagesMergeLikeFbbs) {
  Setup("WP\\", "-");
  std::string out;
  ASSERT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 0) << out;
  // 1797897600 is 2026-12-22, after the fixture's dates; 631152000 is 1990-01-01.
  std::filesystem::create_directories(dir + "/linbpq");
  WriteFile(dir + "/linbpq/WP.cfg",
            "R0 : { c = \"\"; n = \"\"; T = 0; m = 0L; };\n"
            "R1 : { c = \"W9ABC\"; n = \"\"; T = 85; h = \"Q7BBS.WI.USA.NA\"; q = \"Verona, WI\"; m = 1797897600L; };\n"
            "R2 : { c = \"K9BBB\"; n = \"Older\"; T = 85; h = \"Q5BBS\"; q = \"Nowhere\"; m = 631152000L; };\n"
            "R3 : { c = \"K1NEW\"; n = \"Nina\"; T = 85; h = \"Q1BBS.MN.USA.NA\"; z = \"55555\"; q = \"Testville\";\n"
            "       m = 1797897600L; };\n"
            "R4 : { c = \"K1-BAD\"; n = \"Nina\"; T = 85; h = \"Q1BBS\"; m = 1797897600L; };\n");
  ASSERT_EQ(Tool("import-bpq " + dir + "/linbpq", out), 0) << out;
  EXPECT_NE(out.find(dir + "/linbpq/WP.cfg: 5 records, 1 empty, 3 read"), std::string::npos) << out;
  EXPECT_NE(out.find("record 4: bad call \"K1-BAD\""), std::string::npos) << out;
  EXPECT_NE(out.find("1 new, 1 changed, 1 unchanged"), std::string::npos) << out;
  EXPECT_EQ(Lookup("W9ABC"), Section({"W9ABC", "Pat", "Q7BBS.WI.USA.NA", "53703", "Verona, WI", "261222"}));
  EXPECT_EQ(Lookup("K9BBB"), Section(kFromFbb[7]));
  EXPECT_EQ(Lookup("K1NEW"), Section({"K1NEW", "Nina", "Q1BBS.MN.USA.NA", "55555", "Testville", "261222"}));
  ASSERT_EQ(Tool("import-bpq " + dir + "/linbpq/WP.cfg", out), 0) << out;
  EXPECT_NE(out.find("0 files written"), std::string::npos) << out;

  // The file LinBPQ wrote itself, the way a sysop runs the tool on it.
  ASSERT_EQ(Tool(std::string("import-bpq ") + KVELDOR_BPQ_WP_CFG, out), 0) << out;
  EXPECT_NE(out.find("10 records, 1 empty, 9 read"), std::string::npos) << out;
  EXPECT_EQ(out.find("bad record"), std::string::npos) << out;
  EXPECT_EQ(Lookup("N0TWO"), Section({"N0TWO", "Tove", "Q1BBS.MN.USA.NA", "55402", "Minneapolis, MN", "270102"}));
  EXPECT_EQ(Lookup("N0USR"), Section({"N0USR", "User", "Q1BBS", "", "", "270102"}));

  // An older LinBPQ's linmail.cfg, found in its directory when it has no WP.cfg.
  std::filesystem::remove(dir + "/linbpq/WP.cfg");
  WriteFile(dir + "/linbpq/linmail.cfg",
            "main : { BBSName = \"Q2BBS\"; };\n"
            "WP : { R1 = \"K1OLD|Olaf|85|1|1|Q2BBS.WI.USA.NA||53703||Madison||1797897600|1797897600\"; };\n");
  ASSERT_EQ(Tool("import-bpq " + dir + "/linbpq", out), 0) << out;
  EXPECT_NE(out.find("linmail.cfg: 1 records in its WP group, 0 empty, 1 read"), std::string::npos) << out;
  EXPECT_EQ(Lookup("K1OLD"), Section({"K1OLD", "Olaf", "Q2BBS.WI.USA.NA", "53703", "Madison", "261222"}));

  // A file that holds no white pages, or a directory without them, changes nothing.
  const std::string before = ReadFile(dir + "/WP/1C.WP");
  WriteFile(dir + "/broken.cfg", "R1 : { c = \"WA6ABC");
  EXPECT_EQ(Tool("import-bpq " + dir + "/broken.cfg", out), 1) << out;
  EXPECT_NE(out.find("it is not LinBPQ's WP.cfg nor a linmail.cfg with white pages. Nothing was changed."),
            std::string::npos)
      << out;
  std::filesystem::remove(dir + "/linbpq/linmail.cfg");
  EXPECT_EQ(Tool("import-bpq " + dir + "/linbpq", out), 1) << out;
  EXPECT_NE(out.find("holds no white pages: neither " + dir + "/linbpq/WP.cfg nor"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir + "/WP/1C.WP"), before);
}

// What the sysop cleaned by hand stays clean through the nightly imports.
TEST_F(WpRoundTripTest, DeletionsAndLocksOutlastTheNightlyImport) {
  Setup("WP\\", "-");
  const std::string import = std::string("import-fbb ") + KVELDOR_FBB_WP_SYS;
  std::string out;
  ASSERT_EQ(Tool(import, out), 0) << out;
  ASSERT_EQ(Tool("delete W9ABC", out), 0) << out;
  ASSERT_EQ(Tool("set K5XY name=Bart L=Dallas", out), 0) << out;
  ASSERT_EQ(Tool(import, out), 0) << out;
  EXPECT_NE(out.find("record 2: W9ABC: deleted (sysop) until undone (deleted)"), std::string::npos) << out;
  EXPECT_NE(out.find("K5XY: locked by the sysop (locked)"), std::string::npos) << out;
  EXPECT_NE(Lookup("W9ABC").find("No Wpage data on file for W9ABC"), std::string::npos);
  EXPECT_NE(Lookup("K5XY").find("Name     = Bart\r\nHome BBS = Q3BBS.TX.USA.NA\r\nZipcode  = 75001\r\n"
                                "Location = Dallas\r\n"),
            std::string::npos)
      << Lookup("K5XY");
  WriteFile(dir + "/updates.txt", "SP WP < Q3BBS\nWP Update\nOn 261230 K5XY/U @ Q3BBS zip ? Al Austin\n/EX\n");
  ASSERT_EQ(Tool("import-updates " + dir + "/updates.txt", out), 0) << out;
  EXPECT_NE(Lookup("K5XY").find("Name     = Bart"), std::string::npos);
  ASSERT_EQ(Tool("show K5XY", out), 0) << out;
  EXPECT_NE(out.find("locked by the sysop"), std::string::npos) << out;

  // Undone, the next imports bring back what they hold.
  ASSERT_EQ(Tool("undelete W9ABC", out), 0) << out;
  ASSERT_EQ(Tool("unlock K5XY", out), 0) << out;
  ASSERT_EQ(Tool(import, out), 0) << out;
  EXPECT_EQ(Lookup("W9ABC"), Section(kFromFbb[1]));
  // The sysop's entry is dated the day it was set; an update of that day wins.
  const std::string today = wp::WpDateOfTime(std::time(nullptr));
  WriteFile(dir + "/today.txt", "SP WP < Q3BBS\nWP Update\nOn " + today + " K5XY/U @ Q3BBS zip ? Al Austin\n/EX\n");
  ASSERT_EQ(Tool("import-updates " + dir + "/today.txt", out), 0) << out;
  EXPECT_NE(Lookup("K5XY").find("Name     = Al"), std::string::npos) << Lookup("K5XY");

  const std::string audit = ReadFile(dir + "/WP/kveldor-wp.log");
  for (const char* what : {" W9ABC deleted ", " K5XY set sysop: name=Bart L=Dallas\n", " K5XY locked ",
                           " W9ABC refused deleted fbb record 2: ", " K5XY refused locked updates line 3: ",
                           " W9ABC undeleted ", " K5XY unlocked ", " W9ABC imported from fbb record 2\n"})
    EXPECT_NE(audit.find(what), std::string::npos) << what << "\n" << audit;
}

// A user's own removal by mail: the server queues it, the next import applies
// it first, and no import brings the call back until the sysop undoes it.
TEST_F(WpRoundTripTest, ARemovalByMailOutlastsTheNightlyImport) {
  Setup("WP\\", "-");
  const std::string import = std::string("import-fbb ") + KVELDOR_FBB_WP_SYS;
  std::string out;
  ASSERT_EQ(Tool(import, out), 0) << out;
  ASSERT_EQ(Lookup("W9ABC"), Section(kFromFbb[1]));
  WriteFile(dir + "/kveldor.conf", "optout = on\n");
  WriteFile(dir + "/TOLMA.IN", "SP WPSRV < W9ABC-5 $7_Q1BBS\r\nWP REMOVE\r\n/EX\r\n");
  {
    RealFileSystem files(dir);
    TestPlatform tp(&files);
    ASSERT_EQ(RunKveldor(tp.platform, ""), ExitStatus::kOk);
  }
  EXPECT_NE(ReadFile(dir + "/TOLMA.OUT").find("Accepted > Wpage removal"), std::string::npos);
  EXPECT_EQ(ReadFile(dir + "/WP/OPTOUT.Q"), "W9ABC 12-22-2026 13:45:00 SP WPSRV < W9ABC-5 $7_Q1BBS\r\n");

  ASSERT_EQ(Tool(import, out), 0) << out;
  EXPECT_NE(out.find("W9ABC deleted at its own request"), std::string::npos) << out;
  EXPECT_NE(out.find("record 2: W9ABC: deleted (opt-out) until undone (deleted)"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/WP/OPTOUT.Q"));
  EXPECT_NE(Lookup("W9ABC").find("No Wpage data on file for W9ABC"), std::string::npos);
  ASSERT_EQ(Tool(import, out), 0) << out;
  EXPECT_NE(Lookup("W9ABC").find("No Wpage data on file for W9ABC"), std::string::npos);
  ASSERT_EQ(Tool("show W9ABC", out), 0) << out;
  EXPECT_NE(out.find("deleted (opt-out)"), std::string::npos) << out;

  ASSERT_EQ(Tool("undelete W9ABC", out), 0) << out;
  ASSERT_EQ(Tool(import, out), 0) << out;
  EXPECT_EQ(Lookup("W9ABC"), Section(kFromFbb[1]));
  ASSERT_EQ(Tool("apply-optouts", out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(Lookup("W9ABC"), Section(kFromFbb[1]));
}

// The monthly report reaches FBB's sysop through the FBB adapter's hand-over.
TEST_F(WpRoundTripTest, TheMailedReportReachesFbbsSysop) {
  Setup("WP\\", "-");
  std::string out;
  ASSERT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 0) << out;
  ASSERT_EQ(Tool("report --mail", out), 0) << out;
  EXPECT_NE(out.find("report handed to kveldor-fbb"), std::string::npos) << out;
  // One waits already: the next is refused, the one waiting is left whole.
  const std::string waiting = ReadFile(dir + "/KVELDOR.LOG.OUT");
  EXPECT_EQ(Tool("report --mail", out), 1) << out;
  EXPECT_NE(out.find("waits to be delivered"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(dir + "/KVELDOR.LOG.OUT"), waiting);

  WriteFile(dir + "/fbb.conf", "callsign = Q1BBS.MN.USA.NA\nsysop = n0sys\nimport = " + dir + "/mail.in\n");
  const std::string deliver = "cd / && env -u KVELDOR_TEST_SYSTEM_CONF FBBCONF='" + dir + "/fbb.conf' KVELDOR_DIR='" +
                              dir + "' '" KVELDOR_FBB_ADAPTER "' --deliver-log 2>&1";
  ASSERT_EQ(std::system(deliver.c_str()), 0);
  const std::string mail = ReadFile(dir + "/mail.in");
  EXPECT_EQ(mail.substr(0, 22), "#\r\nSP N0SYS < WPSRV $L") << mail;
  EXPECT_NE(mail.find("\r\nWhite pages report "), std::string::npos) << mail;
  EXPECT_NE(mail.find("\r\nBy type: U 0, G 0, I 0, not known 7\r\n"), std::string::npos) << mail;
  EXPECT_NE(mail.find("\r\nRefused by the imports of the last 30 days: 2 (bbs-name 2)\r\n"), std::string::npos) << mail;
  EXPECT_EQ(mail.substr(mail.size() - 5), "/EX\r\n") << mail;
  EXPECT_FALSE(std::filesystem::exists(dir + "/KVELDOR.LOG.OUT"));
  ASSERT_EQ(Tool("report --mail", out), 0) << out;
}

// In a working directory kveldor-init wrote for LinBPQ, the monthly report
// reaches LinBPQ's sysop through kveldor-bpq's hand-over, and the activity
// log after it.
TEST_F(WpRoundTripTest, TheMailedReportReachesLinBpqsSysop) {
  Setup("WP\\", "-");
  const std::string init =
      "'" KVELDOR_INIT_TOOL "' '" + dir + "' --bbs Q1BBS --server WPSRV --forward-to WP@Q9BBS --linbpq >/dev/null 2>&1";
  ASSERT_EQ(std::system(init.c_str()), 0);
  std::ofstream(dir + "/kveldor-bpq.conf", std::ios::app)
      << "sysop = n0sys\nsettle = 0\nkveldor = " KVELDOR_SERVER "\n";
  std::string out;
  ASSERT_EQ(Tool(std::string("import-bpq ") + KVELDOR_BPQ_WP_CFG, out), 0) << out;
  ASSERT_EQ(Tool("report --mail", out), 0) << out;
  EXPECT_NE(out.find("report handed to kveldor-bpq in " + dir + "/KVELDOR.LOG.OUT: its next pass sends it"),
            std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/FBBQUEUE"));
  EXPECT_EQ(Tool("report --mail", out), 1) << out;
  EXPECT_NE(out.find("waits to be delivered; run kveldor-bpq --deliver-log CONF, then mail again"), std::string::npos)
      << out;

  // A log of the server waits too: --deliver-log sends the report, then the log.
  WriteFile(dir + "/KVELDOR.LOG",
            "SP Q1BBS < WPSRV\r\nKVELDOR log >01-03-2027 00:00:01\r\n\r\n"
            "01-03-2027 00:00:02 W1AW ** OK **\r\n");
  const std::string deliver =
      "cd / && '" KVELDOR_BPQ_ADAPTER "' --deliver-log '" + dir + "/kveldor-bpq.conf' 2>'" + dir + "/err'";
  ASSERT_EQ(std::system(deliver.c_str()), 0) << ReadFile(dir + "/err");
  bpq::testing::BpqTwin bbs("Q1BBS", "WPSRV", dir + "/wpsrv/bpq-out.txt", dir + "/wpsrv/bpq-in.txt");
  bbs.Import();
  const std::vector<bpq::testing::StoredMessage> sent = bbs.For("N0SYS");
  ASSERT_EQ(sent.size(), 2u) << ReadFile(dir + "/err");
  EXPECT_EQ(sent[0].from, "WPSRV");
  EXPECT_EQ(sent[0].subject.substr(0, 19), "White pages report ") << sent[0].subject;
  const auto holds = [&](const std::string& line) {
    return std::find(sent[0].body.begin(), sent[0].body.end(), line) != sent[0].body.end();
  };
  EXPECT_TRUE(holds("By type: U 3, G 2, I 1, not known 0")) << ::testing::PrintToString(sent[0].body);
  EXPECT_TRUE(holds("By source: fbb 0, bpq 6, updates 0, sysop 0, not known 0"));
  EXPECT_EQ(sent[1].subject, "KVELDOR log >01-03-2027 00:00:01");
  EXPECT_NE(sent[0].bid, sent[1].bid);
  EXPECT_FALSE(std::filesystem::exists(dir + "/KVELDOR.LOG.OUT"));
  ASSERT_EQ(Tool("report --mail", out), 0) << out;

  // Beside a kveldor-fbb.conf the BBS cannot be told: the option names it.
  WriteFile(dir + "/kveldor-fbb.conf", "dir = " + dir + "\n");
  std::filesystem::remove(dir + "/KVELDOR.LOG.OUT");
  EXPECT_EQ(Tool("report --mail", out), 2) << out;
  EXPECT_NE(out.find("name the BBS with --mail-via fbb or --mail-via bpq"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/KVELDOR.LOG.OUT"));
  ASSERT_EQ(Tool("report --mail-via bpq", out), 0) << out;
  EXPECT_NE(out.find("report handed to kveldor-bpq"), std::string::npos) << out;
}

TEST_F(WpRoundTripTest, FileModeSKeepsEveryCallInGroupZero) {
  Setup("WP/", "S");
  std::string out;
  ASSERT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 0) << out;
  for (const Expected& e : kFromFbb) EXPECT_EQ(Lookup(e.call), Section(e)) << e.call;
  struct stat st;
  EXPECT_EQ(stat((dir + "/WP/0B.WP").c_str(), &st), 0);
  EXPECT_NE(stat((dir + "/WP/1B.WP").c_str(), &st), 0);
}

// Whatever a value holds once cleaned, the server reads back from the record
// exactly what the tool wrote, for every call in a file, however the calls
// begin one another.
TEST(WpRecordFormatTest, TheServerReadsBackEveryValueTheToolWrites) {
  std::mt19937 random(1993);
  static const std::string kJunk[] = {" ",  "  ", "~",  "?",  "\t",   "\r",   "\n", "\x1a", "C~", "L~", "N~", "Q~",
                                      "O~", "Z~", "T~", "E~", "\xe9", "\xff", "a",  "Z",    "9",  ",",  "-",  "#"};
  auto junk = [&](size_t max_pieces) {
    std::string text;
    for (size_t i = std::uniform_int_distribution<size_t>(0, max_pieces)(random); i > 0; --i)
      text += kJunk[std::uniform_int_distribution<size_t>(0, std::size(kJunk) - 1)(random)];
    return text;
  };
  // Calls from few characters, so that they share files and begin one another.
  auto call = [&] {
    static const char kChars[] = "AB9W";
    std::string c = "W9";
    for (size_t i = std::uniform_int_distribution<size_t>(1, 4)(random); i > 0; --i) c += kChars[random() % 4];
    return c;
  };
  std::map<std::string, wp::WpFileContent> files;
  for (int i = 0; i < 400; ++i) {
    wp::WpEntry e;
    e.call = call();
    e.date = random() % 3 ? "2612" + std::to_string(10 + random() % 19) : "";
    e.type = "UGI"[random() % 3];
    e.home = random() % 4 ? "Q" + std::to_string(random() % 10) + "BBS.WI" : "";
    e.zip = wp::CleanWpValue(junk(4), wp::kZipLength, true);
    e.name = wp::CleanWpValue(junk(6), wp::kNameLength, true);
    e.location = wp::CleanWpValue(junk(12), wp::kLocationLength, false);
    if (!wp::HasWpData(e)) e.location = "x";
    std::string name;
    ASSERT_TRUE(WpFileName(e.call, "WP\\", "-", name));
    files[name].records[e.call].entry = e;
  }
  MemoryFileSystem memory;
  memory.AddDirectory("WP");
  for (auto& [name, content] : files) memory.SetFile(name, wp::FormatWpFile(content));
  size_t looked_up = 0;
  for (auto& [name, content] : files) {
    for (const auto& [stored, record] : content.records) {
      ++looked_up;
      TestPlatform tp(&memory);
      kveldor::Run run(tp.platform);
      run.Settings.WpPath = "WP\\";
      run.Settings.WpFileMode = "-";
      RequestContext request(run.Constants);
      std::string asked = stored, report;
      WpLookup(run, request, asked, std::string(), report);
      const wp::WpEntry& e = record.entry;
      EXPECT_EQ(report, Section({e.call.c_str(), e.name.c_str(), e.home.c_str(), e.zip.c_str(), e.location.c_str(),
                                 e.date.c_str()}))
          << name << ":\n"
          << wp::FormatWpFile(content);
    }
  }
  EXPECT_GT(looked_up, 150u) << "calls of few characters repeat; still, most are distinct";
}

// examples/fbb/WP is what the tool makes of examples/fbb/wp.sys.
TEST_F(WpRoundTripTest, TheExampleSetIsTheConversionOfItsDatabase) {
  WriteFile(dir + "/KVELDOR.CFG", ReadFile(KVELDOR_EXAMPLE_FBB "/KVELDOR.CFG"));
  std::string out;
  ASSERT_EQ(Tool(std::string("import-fbb ") + KVELDOR_EXAMPLE_FBB "/wp.sys", out), 0) << out;
  for (const char* name : {"1A.WP", "1B.WP", "1C.WP", "9Y.WP"})
    EXPECT_EQ(ReadFile(dir + "/WP/" + name), ReadFile(std::string(KVELDOR_EXAMPLE_FBB "/WP/") + name)) << name;
  EXPECT_NE(out.find("4 files written"), std::string::npos) << out;
}

// The same database as a 32-bit FBB writes it (194-byte records).
std::string WpSys32() {
  std::string path = KVELDOR_FBB_WP_SYS;
  return path.replace(path.rfind("wp.sys"), 6, "wp32.sys");
}

TEST_F(WpRoundTripTest, ThirtyTwoBitFbbGivesTheSameWhitePages) {
  Setup("WP\\", "-");
  std::string out;
  ASSERT_EQ(Tool("import-fbb " + WpSys32(), out), 0) << out;
  EXPECT_NE(out.find("9 records of 194 bytes, 0 free, 9 read"), std::string::npos) << out;
  for (const Expected& e : kFromFbb) EXPECT_EQ(Lookup(e.call), Section(e)) << e.call;
  // The 64-bit database brings nothing new.
  ASSERT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 0) << out;
  EXPECT_NE(out.find("0 new, 0 changed, 7 unchanged"), std::string::npos) << out;
}

TEST_F(WpRoundTripTest, AFileThatYieldsNoRecordFailsAndChangesNothing) {
  Setup("WP\\", "-");
  WriteFile(dir + "/notes.txt", "these are not FBB's white pages\n");
  WriteFile(dir + "/zeros.sys", std::string(19594, '\0'));  // 101 records of 194 bytes, or 97 of 202
  struct Case {
    std::string args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"import-fbb " + dir + "/notes.txt", 1, "no white-pages record could be read"},
      {"import-fbb " + dir + "/zeros.sys", 1, "no white-pages record could be read"},
      {"import-fbb --record-size 202 " + dir + "/zeros.sys", 1, "no white-pages record could be read"},
      {"import-fbb --record-size 200 " + WpSys32(), 2, "usage"},
  };
  std::string out;
  for (const Case& c : cases) {
    EXPECT_EQ(Tool(c.args, out), c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/WP")) << c.args;
  }
  // The size named where the file cannot tell is the one used.
  ASSERT_EQ(Tool("import-fbb --record-size 194 " + WpSys32(), out), 0) << out;
  EXPECT_NE(out.find("7 new"), std::string::npos) << out;
}

TEST_F(WpRoundTripTest, RefusesToRunWithoutWhitePages) {
  Setup("NO", "-");
  std::string out;
  EXPECT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 2);
  EXPECT_NE(out.find("white-pages lookups are off"), std::string::npos) << out;
  std::remove((dir + "/KVELDOR.CFG").c_str());
  EXPECT_EQ(Tool(std::string("import-fbb ") + KVELDOR_FBB_WP_SYS, out), 2);
  EXPECT_NE(out.find("no KVELDOR.CFG"), std::string::npos) << out;
  EXPECT_EQ(Tool("import-everything x", out), 2);
}

}  // namespace
}  // namespace kveldor
