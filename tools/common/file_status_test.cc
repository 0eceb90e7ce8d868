// What a failed file step tells: its kind, its words, and that the test twin
// hands on the failure it was told to make.
#include "tools/common/file_status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tools/common/tool_files.h"
#include "tools/testing/faulty_tool_files.h"

namespace kveldor::tools {
namespace {

using Kind = FileStatus::Kind;

TEST(FileStatusTest, SortsErrorNumbersIntoTheKindsCallersTest) {
  EXPECT_TRUE(FileStatus());
  EXPECT_EQ(FileStatus().kind(), Kind::kNone);
  const struct Case {
    int error_number;
    Kind kind;
  } cases[] = {{ENOENT, Kind::kNotFound}, {ENOTDIR, Kind::kNotADirectory}, {EEXIST, Kind::kExists},
               {EFBIG, Kind::kTooBig},    {EAGAIN, Kind::kWouldBlock},     {EINTR, Kind::kInterrupted},
               {ENOSPC, Kind::kOther},    {EACCES, Kind::kOther}};
  for (const Case& c : cases) {
    const FileStatus failed = FileStatus::Failed(c.error_number);
    EXPECT_FALSE(failed) << c.error_number;
    EXPECT_EQ(failed.kind(), c.kind) << c.error_number;
    EXPECT_EQ(failed.error_number(), c.error_number);
  }
  // No failure reads as success, not even one without a number.
  EXPECT_FALSE(FileStatus::Failed(0));
  EXPECT_EQ(FileStatus::Failed(0).error_number(), EIO);
}

TEST(FileStatusTest, DescribesItselfInTheSystemsWords) {
  const FileStatus full = FileStatus::Failed(ENOSPC);
  EXPECT_EQ(full.Describe("cannot write", "/wp/1C.WP"),
            std::string("cannot write /wp/1C.WP: ") + std::strerror(ENOSPC));
  // Captured at the failure: a later errno does not change it.
  errno = EACCES;
  const FileStatus denied = FileStatus::FromErrno();
  errno = 0;
  EXPECT_EQ(denied.kind(), Kind::kOther);
  EXPECT_EQ(denied.Reason(), std::strerror(EACCES));
}

TEST(FileStatusTest, TheTwinFailsTheChosenStepWithTheChosenNumber) {
  RealToolFiles real;
  FaultyToolFiles faulty(real);
  faulty.FailAt(2, EEXIST);
  FileInfo info;
  EXPECT_TRUE(faulty.Stat("/", info));
  errno = 0;
  std::unique_ptr<HeldLock> held;
  const FileStatus locked = faulty.Lock("/", false, held);
  EXPECT_EQ(locked.kind(), Kind::kExists);
  EXPECT_EQ(errno, 0);  // the failure travels in the status alone
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(faulty.fired());
  EXPECT_TRUE(faulty.Stat("/", info));
  EXPECT_EQ(faulty.operations(), 3);
}

}  // namespace
}  // namespace kveldor::tools
