/*
 * Checks how the server program is chosen and how it runs as a child process. Small shell scripts
 * in a scratch directory stand in for the server. Where a test needs to know what the child saw,
 * the script writes it to a file in its working directory, because its standard output is
 * discarded.
 */
#include "tools/common/server_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_files.h"

namespace kveldor::tools {
namespace {

using test_files::ReadFile;
using test_files::WriteFile;

class ServerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root.empty()); }

  // The script is started directly through its "#!" line, so it needs the execute bits. A failed
  // chmod is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = root + "/" + name;
    WriteFile(path, "#!/bin/sh\n" + body);
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }

  test_files::ScratchDirectory scratch{"server"};
  // Must stay below scratch: members are initialised in declaration order, and root takes its
  // value from it.
  const std::string root = scratch.path();
};

TEST_F(ServerProcessTest, TheConfiguredProgramComesFirstThenTheOneBesideTheAdapterThenPath) {
  EXPECT_EQ(ServerProgram("/usr/bin/kveldor", root), "/usr/bin/kveldor");
  EXPECT_EQ(ServerProgram("bin/kveldor", root), root + "/bin/kveldor");
  EXPECT_EQ(ServerProgram("", root), "kveldor");
  // A working directory called kveldor is no server.
  ASSERT_EQ(mkdir((root + "/kveldor").c_str(), 0755), 0);
  // The directory has execute bits too (0755), so a check of permissions alone would pick it.
  EXPECT_EQ(ServerProgram("", root), "kveldor");
  ASSERT_EQ(rmdir((root + "/kveldor").c_str()), 0);
  Script("kveldor", "exit 0\n");
  EXPECT_EQ(ServerProgram("", root), root + "/kveldor");
  EXPECT_EQ(ServerProgram("/usr/bin/kveldor", root), "/usr/bin/kveldor");
}

TEST_F(ServerProcessTest, RunsInTheWorkingDirectoryWithTheTailAndEnvironmentAndGivesItsStatus) {
  const std::string work = root + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  // "$#:$1" records the argument count with the first argument, so no argument ("0:") differs from
  // an empty one ("1:").
  const std::string program = Script("server",
                                     "echo shown on the screen\npwd > seen\necho \"$#:$1\" >> seen\n"
                                     "echo \"$SAMAPI_DB\" >> seen\nexit 3\n");
  setenv("SAMAPI_DB", "/var/lib/kveldor/CALLBOOK.DB", 1);
  std::string failure;
  EXPECT_EQ(RunServerProgram(program, work, "/XFBB", failure), 3);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(ReadFile(work + "/seen"), work + "\n1:/XFBB\n/var/lib/kveldor/CALLBOOK.DB\n");

  // No tail: no argument at all.
  EXPECT_EQ(RunServerProgram(program, work, "", failure), 3);
  EXPECT_EQ(ReadFile(work + "/seen"), work + "\n0:\n/var/lib/kveldor/CALLBOOK.DB\n");
  // The variable was set in the test process itself and would otherwise stay for later tests.
  unsetenv("SAMAPI_DB");
}

TEST_F(ServerProcessTest, AServerThatCannotStartOrIsKilledIsAFailure) {
  struct Case {
    std::string program, work;
    int status;
    std::string failure;
  } cases[] = {
      {root + "/missing", root, 1, "cannot run the server " + root + "/missing in " + root + ": "},
      {"kveldor-no-such-program", root, 1, "cannot run the server kveldor-no-such-program"},
      {Script("server", "exit 0\n"), root + "/no-such-dir", 1, "cannot run the server"},
      {Script("killed", "kill -9 $$\n"), root, 128 + 9, "the server was ended by signal 9"},
  };
  for (const Case& c : cases) {
    std::string failure;
    EXPECT_EQ(RunServerProgram(c.program, c.work, "/XFBB", failure), c.status) << c.program;
    // rfind from position 0 makes this a prefix match, which leaves the system's own error text
    // after the prefix open.
    EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
  }
}

}  // namespace
}  // namespace kveldor::tools
