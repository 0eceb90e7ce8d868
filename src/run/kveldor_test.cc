#include "run/kveldor.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "testing/faulty_file_system.h"
#include "testing/observed_file_system.h"
#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

void LoadBbs(MemoryFileSystem& files) {
  files.SetFile("KVELDOR.CFG", "Q1BBS\r\nWPSRV\r\n \r\nNO\r\n-\r\nN9ZZZ\r\n@WW\r\nWP REQ\r\n");
  files.SetFile("TOLMA.IN", "SP WPSRV < N0CALL $1_Q1BBS\r\nhello\r\n/EX\r\n");
}

// The request file vanishing before the end of the run: the deletion fails
// with 53, after the final status line, and the report names the log, the
// last file opened before the deletion.
TEST(RunKveldorTest, FailedDeletionOfTheRequestFileIsReportedWithTheLogAsLastFile) {
  MemoryFileSystem clean_files;
  LoadBbs(clean_files);
  FaultyFileSystem counting(clean_files);
  TestPlatform clean(&counting);
  ASSERT_EQ(RunKveldor(clean.platform, ""), 0);
  const int last_operation = counting.operations() - 1;  // the deletion, before its folder is synced

  MemoryFileSystem files;
  LoadBbs(files);
  FaultyFileSystem faulty(files);
  faulty.FailAt(last_operation, err::kFileNotFound);
  TestPlatform t(&faulty);
  EXPECT_EQ(RunKveldor(t.platform, ""), 1);
  EXPECT_TRUE(files.Has("TOLMA.IN"));
  EXPECT_EQ(t.screen.Row(12), std::string(11, ' ') + "Execution Error # 53  File NOT found");
  const std::string log_entry_start = "12-22-2026 13:45:00 HELLO  ** Not recognized  **\r\n";
  EXPECT_EQ(files.Content("ERROR.LOG"),
            "*** Kveldor *** Execution error # 53\r\nFile NOT found\r\n" + log_entry_start +
                "Refer to message SP WPSRV < N0CALL $1_Q1BBS\r\n\r\nLast file opened KVELDOR.LOG\r\n" +
                std::string(66, '-') + "\r\n");
  EXPECT_EQ(t.screen.beeps(), 1);
}

TEST(RunKveldorTest, FailureWhileWritingTheErrorLogEndsTheRun) {
  MemoryFileSystem files;
  files.SetFile("KVELDOR.CFG", "Q1BBS\r\nWPSRV\r\nNODIR\\\r\nNO\r\n-\r\nN9ZZZ\r\n@WW\r\nWP REQ\r\n");
  files.SetFile("TOLMA.IN", "SP WPSRV < N0CALL $1_Q1BBS\r\nhello\r\n/EX\r\n");
  files.AddDirectory("ERROR.LOG");  // the report cannot be written
  TestPlatform t(&files);
  EXPECT_EQ(RunKveldor(t.platform, ""), 1);
  EXPECT_TRUE(files.Has("TOLMA.IN"));
}

// Another run answers the request file and deletes it while this one waits
// for the lock: the lock is granted with the file gone.
class AnsweredWhileWaiting : public ObservedFileSystem {
 public:
  explicit AnsweredWhileWaiting(MemoryFileSystem& files) : ObservedFileSystem(files), files_(files) {}
  void Before() override {}
  std::unique_ptr<FileLock> TryLockDirectory(const std::string& name) override {
    files_.Remove("TOLMA.IN");
    return ObservedFileSystem::TryLockDirectory(name);
  }

 private:
  MemoryFileSystem& files_;
};

TEST(RunKveldorTest, ARequestFileAnsweredByTheRunBeforeEndsTheNextRunSilently) {
  MemoryFileSystem files;
  LoadBbs(files);
  const std::string log = "SP Q1BBS < WPSRV\r\nKVELDOR log >12-22-2026 13:00:00\r\n\r\nentry\r\n";
  files.SetFile("KVELDOR.LOG", log);
  AnsweredWhileWaiting waiting(files);
  TestPlatform t(&waiting);
  EXPECT_EQ(RunKveldor(t.platform, ""), 0);
  EXPECT_FALSE(files.Has("ERROR.LOG"));
  EXPECT_FALSE(files.Has("TOLMA.OUT"));
  EXPECT_EQ(files.Content("KVELDOR.LOG"), log);
  EXPECT_EQ(t.screen.Row(24), "");  // no "processing begun" left standing
  EXPECT_EQ(t.screen.beeps(), 0);
}

}  // namespace
}  // namespace kveldor
