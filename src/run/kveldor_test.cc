#include "run/kveldor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/error.h"
#include "platform/real_file_system.h"
#include "testing/faulty_file_system.h"
#include "testing/observed_file_system.h"
#include "tests/support/test_files.h"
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
  ASSERT_EQ(RunKveldor(clean.platform, ""), ExitStatus::kOk);
  const int last_operation = counting.operations() - 1;  // the deletion, before its folder is synced

  MemoryFileSystem files;
  LoadBbs(files);
  FaultyFileSystem faulty(files);
  faulty.FailAt(last_operation, err::kFileNotFound);
  TestPlatform t(&faulty);
  EXPECT_EQ(RunKveldor(t.platform, ""), ExitStatus::kError);
  EXPECT_TRUE(files.Has("TOLMA.IN"));
  EXPECT_EQ(t.screen.Row(12), std::string(11, ' ') + "Execution Error # 53  File NOT found");
  const std::string log_entry_start = "12-22-2026 13:45:00 HELLO  ** Not recognized  **\r\n";
  EXPECT_EQ(files.Content("ERROR.LOG"),
            "*** Kveldor *** Execution error # 53\r\nFile NOT found\r\n" + log_entry_start +
                "Refer to message SP WPSRV < N0CALL $1_Q1BBS\r\n\r\nLast file opened KVELDOR.LOG\r\n" +
                std::string(66, '-') + "\r\n");
  EXPECT_EQ(t.screen.beeps(), 1);
}

// Every error number the program raises reaches the screen and ERROR.LOG as
// the number and text sysops and their scripts know.
TEST(RunKveldorTest, EachErrorNumberIsReportedWithItsNumberAndText) {
  const struct {
    ErrorNumber number;
    const char* shown;
  } cases[] = {
      {err::kOutOfMemory, "7  Out of memory"},
      {err::kFileNotFound, "53  File NOT found"},
      {err::kDeviceIo, "57  Device I/O error"},
      {err::kDiskFull, "61  Disk full"},
      {err::kInputPastEnd, "62  Input past end of file"},
      {err::kBadRecordNumber, "63  Bad record number"},
      {err::kBadFileName, "64  Bad file name"},
      {err::kTooManyFiles, "67  Too many files"},
      {err::kPermissionDenied, "70  Permission denied"},
      {err::kPathFileAccess, "75  Path/File access error"},
      {err::kPathNotFound, "76  Path not found"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.shown;
    const size_t gap = shown.find("  ");
    MemoryFileSystem files;
    LoadBbs(files);
    FaultyFileSystem faulty(files);
    faulty.FailAt(1, c.number);
    TestPlatform t(&faulty);
    EXPECT_EQ(RunKveldor(t.platform, ""), ExitStatus::kError) << shown;
    EXPECT_EQ(t.screen.Row(12), std::string(11, ' ') + "Execution Error # " + shown);
    const std::string report = files.Content("ERROR.LOG");
    EXPECT_EQ(report.substr(0, report.find("\r\n", report.find("\r\n") + 2)),
              "*** Kveldor *** Execution error # " + shown.substr(0, gap) + "\r\n" + shown.substr(gap + 2));
  }
}

// The exit statuses as the man page lists them.
TEST(RunKveldorTest, ExitStatusesKeepTheirNumbers) {
  const std::pair<ExitStatus, int> statuses[] = {{ExitStatus::kOk, 0},
                                                 {ExitStatus::kError, 1},
                                                 {ExitStatus::kSetupError, 2},
                                                 {ExitStatus::kLowMemory, 3},
                                                 {ExitStatus::kAlreadyRunning, 4}};
  for (const auto& [status, number] : statuses) EXPECT_EQ(ToInt(status), number);
}

TEST(RunKveldorTest, FailureWhileWritingTheErrorLogEndsTheRun) {
  MemoryFileSystem files;
  files.SetFile("KVELDOR.CFG", "Q1BBS\r\nWPSRV\r\nNODIR\\\r\nNO\r\n-\r\nN9ZZZ\r\n@WW\r\nWP REQ\r\n");
  files.SetFile("TOLMA.IN", "SP WPSRV < N0CALL $1_Q1BBS\r\nhello\r\n/EX\r\n");
  files.AddDirectory("ERROR.LOG");  // the report cannot be written
  TestPlatform t(&files);
  EXPECT_EQ(RunKveldor(t.platform, ""), ExitStatus::kError);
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
  EXPECT_EQ(RunKveldor(t.platform, ""), ExitStatus::kOk);
  EXPECT_FALSE(files.Has("ERROR.LOG"));
  EXPECT_FALSE(files.Has("TOLMA.OUT"));
  EXPECT_EQ(files.Content("KVELDOR.LOG"), log);
  EXPECT_EQ(t.screen.Row(24), "");  // no "processing begun" left standing
  EXPECT_EQ(t.screen.beeps(), 0);
}

// Another process changes a file at one moment of the run: just before the
// request file is deleted, just before a file is opened for appending, or
// just after the take-back has cut a file back.
class Meddler : public ObservedFileSystem {
 public:
  explicit Meddler(MemoryFileSystem& files) : ObservedFileSystem(files), files_(files) {}
  void Before() override {}
  std::function<void(MemoryFileSystem&)> before_removal, after_truncation;
  std::function<void(MemoryFileSystem&, const std::string&)> before_append;
  std::unique_ptr<AppendFile> OpenAppend(const std::string& name) override {
    if (before_append) before_append(files_, name);
    return ObservedFileSystem::OpenAppend(name);
  }
  RemoveOutcome RemoveIfDenotes(const std::string& name, const FileIdentity& file) override {
    if (before_removal) before_removal(files_);
    return ObservedFileSystem::RemoveIfDenotes(name, file);
  }
  void Truncated(const std::string&, uint64_t) override {
    if (after_truncation) after_truncation(files_);
  }

 private:
  MemoryFileSystem& files_;
};

TEST(RunKveldorTest, ARequestFileGoneAtTheEndIsAnErrorAndANewOneIsLeftForTheNextRun) {
  const std::string report =
      "*** Kveldor *** Execution error # 53\r\nFile NOT found\r\n"
      "12-22-2026 13:45:00 HELLO  ** Not recognized  **\r\n"
      "Refer to message SP WPSRV < N0CALL $1_Q1BBS\r\n\r\n"
      "Last file opened KVELDOR.LOG\r\n" +
      std::string(66, '-') + "\r\n";
  const std::string next = "SP WPSRV < N0CALL $2_Q1BBS\r\nW1AW\r\n/EX\r\n";
  struct Case {
    const char* label;
    std::function<void(MemoryFileSystem&)> meddle;
    ExitStatus status;
    std::optional<std::string> request_file, error_log;
  };
  const Case cases[] = {
      {"gone", [](MemoryFileSystem& f) { f.Remove("TOLMA.IN"); }, ExitStatus::kError, std::nullopt, report},
      {"a new one written", [&](MemoryFileSystem& f) { f.SetFile("TOLMA.IN", next); }, ExitStatus::kOk, next,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem files;
    LoadBbs(files);
    Meddler meddler(files);
    meddler.before_removal = c.meddle;
    TestPlatform t(&meddler);
    EXPECT_EQ(RunKveldor(t.platform, ""), c.status);
    EXPECT_EQ(files.Has("TOLMA.IN") ? std::optional(files.Content("TOLMA.IN")) : std::nullopt, c.request_file);
    EXPECT_EQ(files.Has("ERROR.LOG") ? std::optional(files.Content("ERROR.LOG")) : std::nullopt, c.error_log);
    EXPECT_TRUE(files.Has("TOLMA.OUT"));  // the answer stays, whatever the end
  }
}

// On a real disk: the BBS deletes the answered request file at the end of the
// run and writes a new one, which the file system may give the inode number
// just freed. The run's handle keeps the old file's number taken until the
// deletion, so the new file is never taken for the one that was read.
class ReplacedBeforeRemoval : public ObservedFileSystem {
 public:
  ReplacedBeforeRemoval(FileSystem& inner, const test_files::ScratchDirectory& dir, std::string on_disk)
      : ObservedFileSystem(inner), dir_(dir), on_disk_(std::move(on_disk)) {}
  void Before() override {}
  RemoveOutcome RemoveIfDenotes(const std::string& name, const FileIdentity& file) override {
    std::filesystem::remove(dir_.File(on_disk_));
    dir_.Write(on_disk_, next);
    return ObservedFileSystem::RemoveIfDenotes(name, file);
  }
  const std::string next = "SP WPSRV < N0CALL $2_Q1BBS\r\nW1AW\r\n/EX\r\n";

 private:
  const test_files::ScratchDirectory& dir_;
  std::string on_disk_;
};

TEST(RunKveldorTest, ANewRequestFileWrittenAtTheEndIsLeftForTheNextRunOnADisk) {
  // As written, and in another letter case (a name the run resolves).
  for (const char* on_disk : {"TOLMA.IN", "tolma.in"}) {
    // Several rounds: a file system need not hand the freed number out at once.
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(on_disk) + ", round " + std::to_string(round));
      test_files::ScratchDirectory dir("request-reused");
      ASSERT_FALSE(dir.path().empty());
      dir.Write("KVELDOR.CFG", "Q1BBS\r\nWPSRV\r\n \r\nNO\r\n-\r\nN9ZZZ\r\n@WW\r\nWP REQ\r\n");
      dir.Write(on_disk, "SP WPSRV < N0CALL $1_Q1BBS\r\nhello\r\n/EX\r\n");
      RealFileSystem real(dir.path());
      ReplacedBeforeRemoval bbs(real, dir, on_disk);
      TestPlatform t(&bbs);
      EXPECT_EQ(RunKveldor(t.platform, ""), ExitStatus::kOk);
      EXPECT_EQ(dir.Read(on_disk), bbs.next) << "the new request file was deleted unanswered";
      EXPECT_NE(dir.Read("TOLMA.OUT").find("SP N0CALL < WPSRV"), std::string::npos);
    }
  }
}

// On a real disk the import file may be the sysop's link to where the BBS
// takes its mail in; the BBS deletes that file after each import, so the
// link is often left dangling. A failed request that had the run make the
// file through the link leaves the link itself in place: only a file of
// that name is taken back.
TEST(RunKveldorTest, AFailedRequestLeavesTheSysopsLinkToTheImportFile) {
  test_files::ScratchDirectory dir("import-link");
  ASSERT_FALSE(dir.path().empty());
  dir.Write("KVELDOR.CFG", "Q1BBS\r\nWPSRV\r\n \r\nNO\r\n-\r\nN9ZZZ\r\n@WW\r\nWP REQ\r\n");
  dir.Write("TOLMA.IN", "SP WPSRV < N0CALL $1_Q1BBS\r\nW1AW\r\n/EX\r\n");
  std::filesystem::create_directory(dir.File("KVELDOR.TRL"));  // the request fails at its trailer
  std::filesystem::create_directory(dir.File("bbs"));
  std::filesystem::create_symlink("bbs/mail.in", dir.File("TOLMA.OUT"));
  RealFileSystem real(dir.path());
  TestPlatform t(&real);
  EXPECT_EQ(RunKveldor(t.platform, ""), ExitStatus::kError);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("TOLMA.OUT"))) << "the link was removed";
  EXPECT_EQ(dir.Read("bbs/mail.in"), "");
  EXPECT_EQ(dir.Read("TOLMA.IN"), "SP WPSRV < N0CALL $1_Q1BBS\r\nW1AW\r\n/EX\r\n");
}

// A failed request is taken back: an import file it made goes again while
// its name still denotes that file and it is empty; any other stays.
TEST(RunKveldorTest, AnImportFileMadeByAFailedRequestGoesWithIt) {
  struct Case {
    const char* label;
    std::function<void(MemoryFileSystem&)> setup, after_truncation;
    std::optional<std::string> import;  // nullopt: no import file left
    std::function<void(MemoryFileSystem&, const std::string&)> before_append = nullptr;
  };
  const Case cases[] = {
      {"made, reply written then cut back", [](MemoryFileSystem& f) { f.SetReadOnly("KVELDOR.LOG", true); }, nullptr,
       std::nullopt},
      {"made, failing before its first write", [](MemoryFileSystem& f) { f.AddDirectory("KVELDOR.TRL"); }, nullptr,
       std::nullopt},
      {"there before, empty",
       [](MemoryFileSystem& f) {
         f.SetFile("TOLMA.OUT", "");
         f.SetReadOnly("KVELDOR.LOG", true);
       },
       nullptr, ""},
      {"made, then appended to by another writer", [](MemoryFileSystem& f) { f.SetReadOnly("KVELDOR.LOG", true); },
       [](MemoryFileSystem& f) { f.OpenAppend("TOLMA.OUT")->Write("BBS\r\n"); }, "BBS\r\n"},
      {"made, then replaced by an empty file", [](MemoryFileSystem& f) { f.SetReadOnly("KVELDOR.LOG", true); },
       [](MemoryFileSystem& f) { f.SetFile("TOLMA.OUT", ""); }, ""},
      {"made anew after the BBS took the one of the request before",
       [](MemoryFileSystem& f) {
         f.SetFile("TOLMA.IN",
                   "SP WPSRV < N0CALL $1_Q1BBS\r\nhello\r\n/EX\r\n"
                   "SP WPSRV < N0CALL $2_Q1BBS\r\nW1AW\r\n/EX\r\n");
         f.AddDirectory("KVELDOR.TRL");  // the second request fails
       },
       nullptr, std::nullopt,
       [](MemoryFileSystem& f, const std::string& name) {
         // The first request's reply is written: the BBS imports it.
         if (name == "KVELDOR.LOG" && f.Has("TOLMA.OUT")) f.Remove("TOLMA.OUT");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryFileSystem files;
    LoadBbs(files);
    files.SetFile("TOLMA.IN", "SP WPSRV < N0CALL $1_Q1BBS\r\nW1AW\r\n/EX\r\n");
    files.SetFile("KVELDOR.LOG", "SP Q1BBS < WPSRV\r\nKVELDOR log >12-22-2026 13:00:00\r\n\r\n");
    c.setup(files);
    Meddler meddler(files);
    meddler.after_truncation = c.after_truncation;
    meddler.before_append = c.before_append;
    TestPlatform t(&meddler);
    EXPECT_EQ(RunKveldor(t.platform, ""), ExitStatus::kError);
    EXPECT_TRUE(files.Has("TOLMA.IN"));
    EXPECT_EQ(files.Has("TOLMA.OUT") ? std::optional(files.Content("TOLMA.OUT")) : std::nullopt, c.import);
  }
}

// The information reply copies the information file but its last byte, and
// at most 32,767 bytes of it.
TEST(RunKveldorTest, TheInformationReplyCopiesAtMost32767BytesOfTheFile) {
  for (size_t size : {4u, 100u, 32768u, 32769u, 40000u}) {
    const size_t copied = std::min<size_t>(size - 1, 32767);
    MemoryFileSystem files;
    LoadBbs(files);
    files.SetFile("TOLMA.IN", "SP WPSRV < N0CALL $1_Q1BBS\r\nINFO\r\n/EX\r\n");
    files.SetFile("KVELDOR.REP", std::string(copied, 'a') + std::string(size - copied, '~'));
    TestPlatform t(&files);
    ASSERT_EQ(RunKveldor(t.platform, ""), ExitStatus::kOk) << size;
    const std::string reply = files.Content("TOLMA.OUT");
    EXPECT_NE(reply.find("requested is\r\n\r\n" + std::string(copied, 'a') + "\r\n"), std::string::npos) << size;
    EXPECT_EQ(reply.find('~'), std::string::npos) << size;
  }
}

}  // namespace
}  // namespace kveldor
