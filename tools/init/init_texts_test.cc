/*
 * Checks which values kveldor-init accepts and what it writes from them. Tables of calls,
 * addresses and directories go straight to the fault functions, where an empty answer means
 * usable. The text tests pass Sample() through InitFiles() and read the adapter configurations
 * back with tools::ConfValue, so a change to the key = value form must still suit that reader.
 */
#include "tools/init/init_texts.h"

#include <gtest/gtest.h>

#include "tools/common/conf_lines.h"

namespace kveldor::init {
namespace {

// Every value goes through both checks, and no row passes both, since an address needs the "@"
// that a call may not hold. The row marked as over 31 has a route of 32 characters,
// "N9ZZZ.WI.USA.NOAM.EXTRA.LONG1.X2".
TEST(InitValuesTest, CallsAndForwardAddresses) {
  struct Case {
    const char* value;
    bool call_ok;
    bool forward_ok;
  } cases[] = {
      {"Q1BBS", true, false},
      {"wpsrv", true, false},
      {"ABCDEF", true, false},
      {"ABCDEFG", false, false},  // longer than FBB takes
      {"", false, false},
      {"Q1-BBS", false, false},
      {"Q1 BBS", false, false},
      {"Q1BBS\r\nSP", false, false},
      {"WP@N9ZZZ", false, true},
      {"wp@n9zzz.#wi.usa.na", false, true},
      {"WP@N9ZZZ.WI.USA.NOAM.EXTRA.LONG1.X2", false, false},  // route over 31
      {"WP@", false, false},
      {"@N9ZZZ", false, false},
      {"WP@N9ZZZ..NA", false, false},
      {"WP@#N9ZZZ", false, false},
      {"WP@N9ZZZ@X", false, false},
      {"WP@N9ZZZ\n", false, false},
      {"WP@N9ZZZ $", false, false},
      {"WPWPWPW@N9ZZZ", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallFault(c.value).empty(), c.call_ok) << c.value;
    EXPECT_EQ(ForwardFault(c.value).empty(), c.forward_ok) << c.value;
  }
}

TEST(InitValuesTest, Directories) {
  struct Case {
    const char* dir;
    bool ok;
  } cases[] = {
      {"/var/lib/kveldor", true}, {"/srv/bbs = #1", true}, {"relative/dir", false}, {"", false},
      {"/a\nb", false},           {"/a\rb", false},        {"/a\tb", false},        {"/a ", false},
  };
  // The second argument is left at false here, so the blanks in "/srv/bbs = #1" pass; the same
  // path is refused below with true.
  for (const Case& c : cases) EXPECT_EQ(DirectoryFault(c.dir).empty(), c.ok) << c.dir;
  // LinBPQ's connect script ends a path at a blank, and takes a FILE path
  // with "," or "@" for something else.
  for (const char* dir : {"/srv/bbs = #1", "/srv/a,b", "/srv/a@b"}) EXPECT_NE(DirectoryFault(dir, true), "") << dir;
  EXPECT_EQ(DirectoryFault("/var/lib/kveldor-2.0#x", true), "");
}

// Calls are given in lower case so that the texts show whether Normalized() ran. The default
// directory holds blanks, which LinBPQ refuses, so its test passes another one.
InitValues Sample(const std::string& dir = "/srv/bbs = #1") {
  return Normalized({"q2bbs", "wpsrv", "wp@n8aaa.#oh.usa.na", dir});
}

// Builds the whole set anew on each call. A name not in the set fails the test but returns an
// empty text, so the remaining checks still run.
std::string Text(const std::string& name) {
  for (const InitFile& file : InitFiles(Sample()))
    if (file.name == name) return file.text;
  ADD_FAILURE() << "no " << name;
  return {};
}

TEST(InitFilesTest, TheAdapterReadsTheDirectoryBack) {
  // A directory holding "=", "#" and blanks inside survives the key = value form.
  EXPECT_EQ(tools::ConfValue(Text("kveldor-fbb.conf"), "dir"), "/srv/bbs = #1");
  EXPECT_EQ(tools::ConfValue(Text("kveldor-fbb.conf"), "callbook"), "");
}

TEST(InitFilesTest, ForLinBpqTheLinBpqAdapterReadsItsFilesBack) {
  InitValues values = Sample("/var/lib/kveldor");
  values.linbpq = true;
  std::vector<std::string> names;
  std::string conf;
  for (const InitFile& file : InitFiles(values)) {
    names.push_back(file.name);
    if (file.name == "kveldor-bpq.conf") conf = file.text;
  }
  // Comparing the whole list also proves that kveldor-fbb.conf is not written for LinBPQ.
  EXPECT_EQ(names,
            (std::vector<std::string>{"KVELDOR.CFG", "KVELDOR.REP", "KVELDOR.TRL", "ROTATE.TRL", "kveldor-bpq.conf"}));
  EXPECT_EQ(tools::ConfValue(conf, "dir"), "/var/lib/kveldor");
  EXPECT_EQ(tools::ConfValue(conf, "export"), "/var/lib/kveldor/wpsrv/bpq-out.txt");
  EXPECT_EQ(tools::ConfValue(conf, "import"), "/var/lib/kveldor/wpsrv/bpq-in.txt");
  EXPECT_EQ(tools::ConfValue(conf, "server"), "WPSRV");
  EXPECT_EQ(tools::ConfValue(conf, "sysop"), "");
  // The script must name the same two files as the import and export keys above, or the two
  // programs would miss each other's mail.
  EXPECT_EQ(BpqConnectScript(values),
            "IMPORT /var/lib/kveldor/wpsrv/bpq-in.txt DELETE|FILE /var/lib/kveldor/wpsrv/bpq-out.txt");
}

// Sample() uses Q2BBS and N8AAA, so either call searched for here could only come from fixed text.
TEST(InitFilesTest, TextsNameThisBbsAndNoExampleOne) {
  for (const InitFile& file : InitFiles(Sample())) {
    EXPECT_EQ(file.text.find("Q1BBS"), std::string::npos) << file.name;
    EXPECT_EQ(file.text.find("N9ZZZ"), std::string::npos) << file.name;
  }
  EXPECT_NE(Text("KVELDOR.REP").find("WPSRV @ Q2BBS"), std::string::npos);
  EXPECT_NE(Text("KVELDOR.REP").find("asked for at N8AAA.#OH.USA.NA."), std::string::npos);
  // Each data source with its terms.
  for (const char* source : {"FCC's licence database (public data", "attribution to ISED, not for commercial use",
                             "hamradio-files, MIT licence"})
    EXPECT_NE(Text("KVELDOR.REP").find(source), std::string::npos) << source;
  EXPECT_NE(Text("KVELDOR.TRL").find("Q2BBS sysop"), std::string::npos);
}

}  // namespace
}  // namespace kveldor::init
