// The real file operations on a scratch directory: the failures the adapters
// and kveldor-wp decide on, and the all-or-nothing writes.
#include "tools/common/tool_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_files.h"

namespace kveldor::tools {
namespace {

using Kind = FileStatus::Kind;
using test_files::ReadFile;
using test_files::WriteFile;

class ToolFilesTest : public ::testing::Test {
 protected:
  // With an empty dir, dir + "/f" would name a file in the root directory, so the test stops here
  // first.
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  test_files::ScratchDirectory scratch{"toolfiles"};
  const std::string dir = scratch.path();
  RealToolFiles files;
};

TEST_F(ToolFilesTest, ReadsWholeFilesWithinALimit) {
  std::string text;
  EXPECT_EQ(files.Read(dir + "/missing", text).kind(), Kind::kNotFound);
  // Larger than the 65536-byte read buffer, so the limit has to hold across chunks. If the first
  // read fills the buffer, 34464 bytes remain: a limit of 100000 leaves room for just that many,
  // 99999 for one fewer.
  WriteFile(dir + "/f", std::string(100000, 'x'));
  EXPECT_TRUE(files.Read(dir + "/f", text, 100000));
  EXPECT_EQ(text.size(), 100000u);
  EXPECT_EQ(files.Read(dir + "/f", text, 99999).kind(), Kind::kTooBig);
  EXPECT_TRUE(files.ReadTail(dir + "/f", 10, text));
  EXPECT_EQ(text, "xxxxxxxxxx");
}

TEST_F(ToolFilesTest, WritesAreWholeOrLeaveNothing) {
  ASSERT_TRUE(files.WriteReplacing(dir + "/f", dir + "/f.new", "new"));
  EXPECT_EQ(ReadFile(dir + "/f"), "new");
  // The rename cannot happen (a directory stands in the way): the old file
  // stays and the temporary goes.
  ASSERT_TRUE(files.MakeDirectory(dir + "/d"));
  WriteFile(dir + "/d/x", "");
  // The temporary is written in full here and the failure comes from the rename, so this also
  // covers the clean-up after it.
  EXPECT_FALSE(files.WriteReplacing(dir + "/d", dir + "/d.new", "text"));
  FileInfo info;
  // Stat succeeds for a missing name, so the call and info.exists are checked separately.
  ASSERT_TRUE(files.Stat(dir + "/d.new", info));
  EXPECT_FALSE(info.exists);
  // A new file never replaces one that is there.
  EXPECT_EQ(files.WriteNew(dir + "/f", dir + "/f.tmp", "other").kind(), Kind::kExists);
  EXPECT_EQ(ReadFile(dir + "/f"), "new");
  ASSERT_TRUE(files.Stat(dir + "/f.tmp", info));
  EXPECT_FALSE(info.exists);
  ASSERT_TRUE(files.WriteNew(dir + "/g", dir + "/g.tmp", "fresh"));
  EXPECT_EQ(ReadFile(dir + "/g"), "fresh");

  ASSERT_TRUE(files.Append(dir + "/f", "+more"));
  EXPECT_EQ(ReadFile(dir + "/f"), "new+more");
  // A directory cannot be opened for writing, so this fails before anything is appended.
  EXPECT_FALSE(files.Append(dir + "/d", "x"));
}

TEST_F(ToolFilesTest, TellsNamesApartAndLocksExclusively) {
  // The target does not exist, so lstat finds the link while stat fails: the name exists but is
  // neither a directory nor a regular file.
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  WriteFile(dir + "/f", "abc");
  struct Case {
    std::string name;
    bool exists, directory, regular;
    int64_t size;
  } cases[] = {{"missing", false, false, false, 0},
               {"dangling", true, false, false, 0},
               {"f", true, false, true, 3},
               {".", true, true, false, -1}};
  for (const Case& c : cases) {
    FileInfo info;
    ASSERT_TRUE(files.Stat(dir + "/" + c.name, info)) << c.name;
    EXPECT_EQ(info.exists, c.exists) << c.name;
    EXPECT_EQ(info.directory, c.directory) << c.name;
    EXPECT_EQ(info.regular, c.regular) << c.name;
    // A directory's size depends on the file system; -1 in the table leaves it unchecked.
    if (c.size >= 0) {
      EXPECT_EQ(info.size, c.size) << c.name;
    }
  }

  EXPECT_EQ(files.MakeDirectory(dir + "/f").kind(), Kind::kExists);
  std::unique_ptr<HeldLock> held, second;
  ASSERT_TRUE(files.Lock(dir, false, held));
  ASSERT_NE(held, nullptr);
  // flock locks belong to the open file, not to the process, so a second open in this same process
  // is refused just as another program's would be.
  EXPECT_EQ(files.Lock(dir, false, second).kind(), Kind::kWouldBlock);
  EXPECT_EQ(second, nullptr);
  // Destroying the HeldLock closes its descriptor, which frees the lock for second.
  held.reset();
  EXPECT_TRUE(files.Lock(dir, false, second));
  EXPECT_NE(second, nullptr);
  // Waiting applies to a lock that is taken; a missing file fails at once in open.
  EXPECT_EQ(files.Lock(dir + "/missing", true, held).kind(), Kind::kNotFound);
}

}  // namespace
}  // namespace kveldor::tools
