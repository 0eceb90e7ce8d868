#include "tools/init/init_texts.h"

#include <gtest/gtest.h>

#include "tools/fbb/fbb_dialect.h"

namespace kveldor::init {
namespace {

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
      {"/var/lib/kveldor", true},
      {"/srv/bbs = #1", true},
      {"relative/dir", false},
      {"", false},
      {"/a\nb", false},
      {"/a\rb", false},
      {"/a\tb", false},
      {"/a ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryFault(c.dir).empty(), c.ok) << c.dir;
}

InitValues Sample(const std::string& dir = "/srv/bbs = #1") {
  return Normalized({"q2bbs", "wpsrv", "wp@n8aaa.#oh.usa.na", dir});
}

std::string Text(const std::string& name) {
  for (const InitFile& file : InitFiles(Sample()))
    if (file.name == name) return file.text;
  ADD_FAILURE() << "no " << name;
  return {};
}

TEST(InitFilesTest, TheAdapterReadsTheDirectoryBack) {
  // A directory holding "=", "#" and blanks inside survives the key = value form.
  EXPECT_EQ(fbb::FbbConfValue(Text("kveldor-fbb.conf"), "dir"), "/srv/bbs = #1");
  EXPECT_EQ(fbb::FbbConfValue(Text("kveldor-fbb.conf"), "callbook"), "");
}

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
