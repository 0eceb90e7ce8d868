// Where kveldor-fbb finds its configuration: the search itself, and the real
// program taking its working directory from the right place.
#include "tools/fbb/adapter_conf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/support/test_files.h"
#include "tools/testing/faulty_tool_files.h"

namespace kveldor::fbb {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(AdapterConfTest, CommentsAloneHoldNoSetting) {
  EXPECT_FALSE(HoldsSetting(""));
  EXPECT_FALSE(HoldsSetting("# dir = /var/lib/kveldor\n\n  #callbook = x\r\nno equals sign here\n = no key\n"));
  EXPECT_TRUE(HoldsSetting("# the working directory\n\tdir\t= /var/lib/kveldor\n"));
  EXPECT_TRUE(HoldsSetting("callbook=CALLBOOK.DB"));
}

TEST(AdapterConfTest, TheFirstFileHoldingASettingIsTaken) {
  test_files::ScratchDirectory scratch{"conf"};
  const std::string etc = scratch.path() + "/etc.conf", beside = scratch.path() + "/beside.conf";
  tools::RealToolFiles files;
  std::vector<std::string> notes;

  WriteFile(beside, "dir = /b\n");
  EXPECT_EQ(FindAdapterConf(files, {etc, beside}, notes).path, beside) << "a missing file is passed over";
  WriteFile(etc, "# dir = /var/lib/kveldor\n");
  EXPECT_EQ(FindAdapterConf(files, {etc, beside}, notes).path, beside) << "so is one of comments alone";
  WriteFile(etc, "dir = /a\n");
  const AdapterConf first = FindAdapterConf(files, {etc, beside}, notes);
  EXPECT_EQ(first.path, etc);
  EXPECT_EQ(first.text, "dir = /a\n");
  EXPECT_TRUE(notes.empty());

  // One that is there but cannot be read is named, and the next is taken.
  tools::FaultyToolFiles faulty(files);
  faulty.FailAt(1, EACCES);
  EXPECT_EQ(FindAdapterConf(faulty, {etc, beside}, notes).path, beside);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("cannot read " + etc + ": ", 0), 0u) << notes[0];
  EXPECT_EQ(FindAdapterConf(files, {scratch.path() + "/none", beside + "/x"}, notes).path, "");
}

// The real program, linked into a server directory as the README says, run
// by hand: the working directory it takes is the one that gets its queue.
TEST(AdapterConfTest, TheProgramTakesKveldorDirThenEtcThenTheFileBesideIt) {
  test_files::ScratchDirectory scratch{"confsearch"};
  const std::string root = scratch.path(), sdir = root + "/server", etc = root + "/etc.conf";
  ASSERT_EQ(mkdir(sdir.c_str(), 0755), 0);
  ASSERT_EQ(symlink(KVELDOR_FBB_ADAPTER, (sdir + "/kveldor-fbb").c_str()), 0);
  WriteFile(root + "/fbb.conf", "import = " + root + "/mail.in\ncallsign = Q1BBS.MN.USA.NA\n");
  struct Case {
    const char* name;
    bool env_dir;
    const char* etc_conf;     // nullptr: no such file
    const char* beside_conf;  // nullptr: no such file
    const char* taken;        // the directory given its queue; nullptr: none
  } cases[] = {
      {"KVELDOR_DIR first", true, "dir = by-etc\n", "dir = by-beside\n", "by-env"},
      {"then /etc", false, "dir = by-etc\n", "dir = by-beside\n", "by-etc"},
      {"comments alone in /etc", false, "# dir = by-etc\n", "dir = by-beside\n", "by-beside"},
      {"no file in /etc", false, nullptr, "dir = by-beside\n", "by-beside"},
      {"nowhere", false, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* dir : {"by-env", "by-etc", "by-beside"}) {
      std::error_code ignored;
      std::filesystem::remove_all(root + "/" + dir, ignored);
      ASSERT_EQ(mkdir((root + "/" + dir).c_str(), 0755), 0);
    }
    std::remove(etc.c_str());
    std::remove((sdir + "/kveldor-fbb.conf").c_str());
    // Relative directories are taken from the file's own directory.
    if (c.etc_conf) WriteFile(etc, std::string("# kveldor-fbb.conf\n") + c.etc_conf);
    if (c.beside_conf) WriteFile(sdir + "/kveldor-fbb.conf", std::string("dir = ../") + (c.beside_conf + 6));
    const std::string command = "cd '" + root + "' && env -u KVELDOR_DIR KVELDOR_TEST_SYSTEM_CONF='" + etc +
                                "' FBBCONF='" + root + "/fbb.conf'" +
                                (c.env_dir ? " KVELDOR_DIR='" + root + "/by-env'" : std::string()) + " '" + sdir +
                                "/kveldor-fbb' 2>'" + root + "/err'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.taken ? 0 : 10) << ReadFile(root + "/err");
    for (const char* dir : {"by-env", "by-etc", "by-beside"})
      EXPECT_EQ(Exists(root + "/" + dir + "/FBBQUEUE"), c.taken && std::string(c.taken) == dir) << dir;
    if (!c.taken) {
      EXPECT_NE(ReadFile(root + "/err").find("/etc/kveldor/kveldor-fbb.conf or " + sdir + "/kveldor-fbb.conf"),
                std::string::npos)
          << ReadFile(root + "/err");
    }
  }
}

}  // namespace
}  // namespace kveldor::fbb
