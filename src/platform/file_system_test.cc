/*
 * Checks the real file system in scratch directories and its in-memory twin, in several tests with
 * one body run over both so that the two cannot drift apart unnoticed. Failures are compared as
 * error numbers, which a helper catches and returns. Cases that could block, or that need
 * permission bits to hold, run in a forked child with a time limit. Further tests cover the
 * decorator that fails a chosen operation, and the test screen.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/error.h"
#include "platform/real_file_system.h"
#include "testing/faulty_file_system.h"
#include "testing/memory_file_system.h"
#include "testing/screen_console.h"
#include "tests/support/test_files.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;

// A scratch directory of this test's own.
struct TempDir : test_files::ScratchDirectory {
  TempDir() : ScratchDirectory("fs") {}
};

// The error number f throws; 0 when it throws none.
ErrorNumber ErrorOf(const std::function<void()>& f) {
  // Only KveldorError is caught. Any other exception passes through and fails the test, or in a
  // child process ends it with the code for failure.
  try {
    f();
  } catch (const KveldorError& e) {
    return e.number();
  }
  return ErrorNumber{};
}

std::vector<std::string> Lines(TextReader& in) {
  std::vector<std::string> out;
  while (!in.AtEnd()) out.push_back(in.ReadLine());
  return out;
}

TEST(RealFileSystemTest, ResolvesComponentsIgnoringCaseAndBackslashes) {
  TempDir dir;
  dir.Write("wp/1c.wp", "x");
  RealFileSystem files(dir.path());
  EXPECT_TRUE(files.Found("WP\\1C.WP"));
  EXPECT_TRUE(files.Found("C:WP\\1C.WP"));
  // The resolved path has the spelling found on disk, not the one asked for.
  EXPECT_EQ(files.Resolve("WP\\1C.WP"), dir.path() + "/wp/1c.wp");
  // New files keep the name as written, inside the directory as it exists.
  files.OpenAppend("Wp\\NEW.TXT")->Write("y");
  EXPECT_EQ(dir.Read("wp/NEW.TXT"), "y");
  EXPECT_FALSE(files.Found("WP"));  // a directory is not a file
}

// Both file systems list the regular files of a folder named the DOS way,
// with sizes and change times; folders and dangling links are left out.
TEST(FileSystemTest, ListsTheRegularFilesOfAFolder) {
  TempDir dir;
  dir.Write("wp/1c.wp", "abc");
  // Lies one level deeper, so it would show up if the listing went down into subfolders.
  dir.Write("wp/sub/9Z.WP", "x");
  // The link is listed under its own name but with the size and change time of 1c.wp, which is why
  // both entries below are compared with the same values.
  fs::create_symlink("1c.wp", dir.File("wp/LINK.WP"));
  fs::create_symlink("gone.wp", dir.File("wp/DANGLING.WP"));
  struct stat st;
  ASSERT_EQ(stat(dir.File("wp/1c.wp").c_str(), &st), 0);
  RealFileSystem files(dir.path());
  std::vector<ListedFile> listed = files.ListFiles("WP\\");
  // ListFiles promises no order, so the entries are sorted by name before they are compared by
  // position.
  std::sort(listed.begin(), listed.end(), [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "1c.wp");
  EXPECT_EQ(listed[1].name, "LINK.WP");
  for (const ListedFile& file : listed) {
    EXPECT_EQ(file.size, 3u);
    EXPECT_EQ(file.modified_ns, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  }
  EXPECT_EQ(ErrorOf([&] { files.ListFiles("NOWHERE\\"); }), err::kPathNotFound);

  MemoryFileSystem memory;
  memory.SetFile("wp\\1c.wp", "abc");
  memory.SetFile("wp\\sub\\9z.wp", "x");
  memory.SetModified("WP\\1C.WP", 7);
  listed = memory.ListFiles("WP\\");
  ASSERT_EQ(listed.size(), 1u);
  // The twin gives the name in upper case although it was set in lower case, so a caller must not
  // rely on the case of a listed name.
  EXPECT_EQ(listed[0].name, "1C.WP");
  EXPECT_EQ(listed[0].size, 3u);
  EXPECT_EQ(listed[0].modified_ns, 7);
}

TEST(RealFileSystemTest, EveryOperationReachesAFileNamedInAnotherCase) {
  TempDir dir;
  dir.Write("WP/1c.wp", "x");  // the directory as written, the file in another case
  RealFileSystem files(dir.path());
  // The path as written does not exist, so this goes through the search by component; without it
  // the append would create a second file.
  files.OpenAppend("WP\\1C.WP")->Write("y");
  EXPECT_EQ(dir.Read("WP/1c.wp"), "xy");
  EXPECT_FALSE(fs::exists(dir.path() + "/WP/1C.WP"));  // appended to, not created beside it
  EXPECT_EQ(files.OpenRaw("Wp\\1c.WP", true)->Length(), 2u);
  EXPECT_EQ(files.OpenText("WP\\1C.WP")->ReadLine(), "xy");
  EXPECT_EQ(files.SizeOf("WP\\1C.WP"), 2);
  files.Truncate("WP\\1C.WP", 1);
  EXPECT_EQ(dir.Read("WP/1c.wp"), "x");
  files.Remove("WP\\1C.WP");
  EXPECT_FALSE(fs::exists(dir.path() + "/WP/1c.wp"));
  EXPECT_EQ(files.SizeOf("WP\\1C.WP"), -1);
}

TEST(RealFileSystemTest, DriveLetterIsDroppedFromAbsolutePaths) {
  TempDir dir;
  dir.Write("bbs/log.txt", "z");
  // The base does not exist, so the file can be found only if the path left after dropping "C:" is
  // taken as absolute.
  RealFileSystem files("/nonexistent");
  EXPECT_TRUE(files.Found("C:" + dir.path() + "/BBS/LOG.TXT"));
}

TEST(RealFileSystemTest, TextLinesEndAtCrLfLfOrCrAndCtrlZEndsTheFile) {
  TempDir dir;
  // One line for each kind of ending: a by CR LF, b by LF, c by a lone CR, d by CR LF, then an
  // empty line, and e, which the Ctrl-Z ends. The bytes after the Ctrl-Z must not appear.
  dir.Write("T.IN", "a\r\nb\nc\rd\r\n\r\ne\x1Aignored\r\n");
  RealFileSystem files(dir.path());
  auto in = files.OpenText("t.in");
  EXPECT_EQ(Lines(*in), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(ErrorOf([&] { in->ReadLine(); }), err::kInputPastEnd);
}

TEST(RealFileSystemTest, LongLinesAcrossBufferBoundaries) {
  TempDir dir;
  // Longer than kLongestRequestLine, yet it must come back whole: the cut applies only after
  // LimitLineLength has been called.
  std::string big(200000, 'x');
  dir.Write("BIG", big + "\r" + "\n" + "y");
  RealFileSystem files(dir.path());
  auto in = files.OpenText("BIG");
  EXPECT_EQ(Lines(*in), (std::vector<std::string>{big, "y"}));
}

TEST(RealFileSystemTest, FailuresCarryTheirErrorNumbers) {
  TempDir dir;
  dir.Write("SUB/F", "");
  mkdir((dir.path() + "/ADIR").c_str(), 0755);
  RealFileSystem files(dir.path());
  EXPECT_EQ(ErrorOf([&] { files.OpenText("MISSING"); }), err::kFileNotFound);
  // Differs from the line above in the folder: a missing file in an existing folder is 53, a
  // missing folder on the way is 76.
  EXPECT_EQ(ErrorOf([&] { files.OpenText("NODIR\\MISSING"); }), err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenAppend("NODIR\\NEW"); }), err::kPathNotFound);
  // F is a file used as a folder, which counts as a path not found and not as a missing file.
  EXPECT_EQ(ErrorOf([&] { files.OpenText("SUB\\F\\X"); }), err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files.Remove("MISSING"); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenText("ADIR"); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenAppend("ADIR"); }), err::kPathFileAccess);
  // The other case must lead to the existing folder and its error 75, not to a new file called
  // "adir".
  EXPECT_EQ(ErrorOf([&] { files.OpenAppend("adir"); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenRaw("ADIR", true); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenRaw("ADIR", false); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.Remove("ADIR"); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.Remove("adir"); }), err::kPathFileAccess);
  EXPECT_EQ(files.SizeOf("ADIR"), -1);
  EXPECT_EQ(ErrorOf([&] { files.OpenText(std::string("A\0B", 3)); }), err::kBadFileName);
  // Longer than Linux accepts for a path, which is reported as a bad file name.
  EXPECT_EQ(ErrorOf([&] { files.OpenText(std::string(5000, 'a')); }), err::kBadFileName);
  // Root is not held back by permission bits, so the open would succeed and the check would fail.
  if (geteuid() != 0) {
    chmod((dir.path() + "/SUB").c_str(), 0555);
    EXPECT_EQ(ErrorOf([&] { files.OpenAppend("SUB\\NEW"); }), err::kPermissionDenied);
    chmod((dir.path() + "/SUB").c_str(), 0755);
  }
}

TEST(RealFileSystemTest, RawWriteInPlaceKeepsTheRest) {
  TempDir dir;
  dir.Write("ROTATE.TRL", " 2    \r\nA\r\n");
  RealFileSystem files(dir.path());
  // Six bytes replace the first six of eleven; the line end and the second line stay where they
  // were.
  files.OpenRaw("rotate.trl", true)->WriteAt(0, " 3    ");
  EXPECT_EQ(dir.Read("ROTATE.TRL"), " 3    \r\nA\r\n");
  auto raw = files.OpenRaw("ROTATE.TRL", false);
  EXPECT_EQ(raw->Length(), 11u);
  EXPECT_EQ(raw->Read(3), " 3 ");
  // The position is at 3 after the read above, so 8 bytes are left, and asking for 100 is an error
  // instead of a short read.
  EXPECT_EQ(ErrorOf([&] { raw->Read(100); }), err::kInputPastEnd);

  // Rewritten and read again as for every request, the file keeps its access
  // time (an old one, which a read after the write would move).
  const timespec old_access[2] = {{1000, 0}, {0, UTIME_OMIT}};
  // Sets only the access time, to 1000 seconds after the epoch; UTIME_OMIT leaves the modification
  // time alone.
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("ROTATE.TRL").c_str(), old_access, 0), 0);
  RealFileSystem run(dir.path());
  run.OpenRaw("ROTATE.TRL", true)->WriteAt(0, " 4");
  EXPECT_EQ(run.OpenText("ROTATE.TRL")->ReadLine(), " 4    ");
  struct stat st;
  ASSERT_EQ(stat(dir.File("ROTATE.TRL").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000);
}

TEST(RealFileSystemTest, LockIsExclusive) {
  TempDir dir;
  dir.Write("TOLMA.IN", "");
  RealFileSystem files(dir.path());
  auto first = files.TryLock("TOLMA.IN");
  ASSERT_NE(first, nullptr);
  // Even the same process and the same file system object cannot take the lock twice; it belongs
  // to the handle, and frees when that goes.
  EXPECT_EQ(files.TryLock("TOLMA.IN"), nullptr);
  first.reset();
  EXPECT_NE(files.TryLock("TOLMA.IN"), nullptr);
}

TEST(MemoryFileSystemTest, BehavesLikeTheRealOne) {
  MemoryFileSystem files;
  // The literal is in two parts because an e straight after \x1A would be read as one more hex
  // digit.
  files.SetFile("wp\\1c.wp",
                "a\r\nb\rc\nd\x1A"
                "e");
  EXPECT_TRUE(files.Found("WP/1C.WP"));
  auto in = files.OpenText("C:WP\\1C.WP");
  EXPECT_EQ(Lines(*in), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ErrorOf([&] { files.OpenText("WP\\MISSING"); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenAppend("NODIR\\NEW"); }), err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenAppend("WP"); }), err::kPathFileAccess);
  files.OpenAppend("WP\\NEW")->Write("x");
  EXPECT_EQ(files.Content("wp\\new"), "x");
  files.Remove("WP\\NEW");
  EXPECT_FALSE(files.Has("WP\\NEW"));
}

TEST(FaultyFileSystemTest, FailsExactlyTheChosenOperation) {
  MemoryFileSystem memory;
  FaultyFileSystem files(memory);
  // Operations count from 1 over all handles of the decorator, so the open and the first write
  // pass and the second write fails.
  files.FailAt(3, err::kDiskFull);
  auto out = files.OpenAppend("A");  // 1
  out->Write("x");                   // 2
  EXPECT_EQ(ErrorOf([&] { out->Write("y"); }), err::kDiskFull);
  EXPECT_TRUE(files.fired());
  out->Write("z");  // 4
  // The failed write of "y" did not reach the twin, and the one after it went through, so a fault
  // strikes once and does not stay.
  EXPECT_EQ(memory.Content("A"), "xz");
}

// The same behaviour checked on the real file system and on its twin. Each
// case gets a fresh empty working directory holding a folder SUB.
struct Twin {
  std::string label;
  std::unique_ptr<TempDir> dir;  // real only
  // Declared after dir and so destroyed before it.
  std::unique_ptr<FileSystem> files;
  // Points into the object that files owns; null for the real file system, which lets a test pick
  // out the checks meant for the twin.
  MemoryFileSystem* memory = nullptr;
  // Puts a new file under a name, as a BBS's write-then-rename does.
  void WriteNew(const std::string& name, const std::string& bytes) {
    if (memory) return memory->SetFile(name, bytes);
    dir->Write(name + ".tmp", bytes);
    // The rename puts a different file under the name, so its identity changes, while a handle
    // opened earlier goes on reading the old one.
    fs::rename(dir->path() + "/" + name + ".tmp", dir->path() + "/" + name);
  }
};

std::vector<Twin> Twins() {
  std::vector<Twin> twins;
  Twin real{"real", std::make_unique<TempDir>(), nullptr};
  fs::create_directory(real.dir->path() + "/SUB");
  real.files = std::make_unique<RealFileSystem>(real.dir->path());
  twins.push_back(std::move(real));
  auto memory = std::make_unique<MemoryFileSystem>();
  memory->AddDirectory("SUB");
  // The raw pointer is taken before ownership moves to files on the next line; moving a unique_ptr
  // leaves the object in place, so it stays valid.
  Twin twin{"memory", nullptr, nullptr, memory.get()};
  twin.files = std::move(memory);
  twins.push_back(std::move(twin));
  return twins;
}

TEST(RunLockTest, DirectoryLockIsExclusiveAndMakesNoFile) {
  for (Twin& t : Twins()) {
    SCOPED_TRACE(t.label);
    auto first = t.files->TryLockDirectory("");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(t.files->TryLockDirectory(""), nullptr);
    EXPECT_EQ(t.files->TryLockDirectory("."), nullptr);    // the same directory under another name
    EXPECT_NE(t.files->TryLockDirectory("SUB"), nullptr);  // another directory is free
    first.reset();
    EXPECT_NE(t.files->TryLockDirectory(""), nullptr);
    t.WriteNew("F", "x");
    // Three failures to tell apart: a file where a directory is wanted is 76, a missing directory
    // in an existing one is 53, and a missing parent is 76 again.
    EXPECT_EQ(ErrorOf([&] { t.files->TryLockDirectory("F"); }), err::kPathNotFound);
    EXPECT_EQ(ErrorOf([&] { t.files->TryLockDirectory("NONE"); }), err::kFileNotFound);
    EXPECT_EQ(ErrorOf([&] { t.files->TryLockDirectory("NONE\\SUB"); }), err::kPathNotFound);
    if (t.dir) {
      EXPECT_EQ(std::distance(fs::directory_iterator(t.dir->path()), {}), 2);  // SUB and F
    }
  }
}

TEST(RunLockTest, AnotherProcessHoldingTheDirectoryLockIsSeen) {
  TempDir dir;
  RealFileSystem files(dir.path());
  // The child writes one byte once it has tried for the lock. The parent's read waits for that
  // byte, so its own attempt cannot come too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    // Made after the fork, so the lock is the child's alone and the parent holds no copy of its
    // handle.
    RealFileSystem own(dir.path());
    auto lock = own.TryLockDirectory("");
    char c = lock ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    // Keeps the lock held until the parent kills the child.
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(files.TryLockDirectory(""), nullptr);
  kill(child, SIGKILL);
  // Waits until the child is really gone; trying for the lock straight after the kill could still
  // find it held.
  waitpid(child, nullptr, 0);
  EXPECT_NE(files.TryLockDirectory(""), nullptr);  // the lock goes with its holder
  close(ready[0]);
  close(ready[1]);
}

TEST(FileIdentityTest, RemovalOnlyOfTheFileThatWasRead) {
  for (Twin& t : Twins()) {
    SCOPED_TRACE(t.label);
    t.WriteNew("TOLMA.IN", "first\r\n");
    auto in = t.files->OpenText("tolma.in");
    const FileIdentity read = in->Identity();
    // Another letter case and another kind of handle must still give the same identity.
    EXPECT_EQ(t.files->OpenRaw("TOLMA.IN", false)->Identity(), read);
    EXPECT_TRUE(t.files->Denotes("TOLMA.IN", read));
    t.WriteNew("TOLMA.IN", "second\r\n");  // written meanwhile
    EXPECT_FALSE(t.files->Denotes("TOLMA.IN", read));
    EXPECT_EQ(in->ReadLine(), "first");  // the open file is still the one read
    EXPECT_EQ(t.files->RemoveIfDenotes("TOLMA.IN", read), RemoveOutcome::kOtherFile);
    ASSERT_TRUE(t.files->Found("TOLMA.IN"));
    const FileIdentity second = t.files->OpenText("TOLMA.IN")->Identity();
    // The handle in is still open here, which keeps the first file's inode from being given to the
    // second.
    EXPECT_NE(second, read);
    EXPECT_EQ(t.files->RemoveIfDenotes("tolma.in", second), RemoveOutcome::kRemoved);
    EXPECT_FALSE(t.files->Found("TOLMA.IN"));
    EXPECT_FALSE(t.files->Denotes("TOLMA.IN", second));
    EXPECT_EQ(t.files->RemoveIfDenotes("TOLMA.IN", second), RemoveOutcome::kNoFile);
  }
}

TEST(FileIdentityTest, AnEmptyFileIsRemovedOnlyWhileItIsThatFileAndEmpty) {
  for (Twin& t : Twins()) {
    SCOPED_TRACE(t.label);
    auto out = t.files->OpenAppend("TOLMA.OUT");  // made by this open
    const FileIdentity made = out->Identity();
    EXPECT_EQ(t.files->OpenRaw("tolma.out", false)->Identity(), made);
    out->Write("SP N0CALL\r\n");  // another writer's bytes, or ours not yet taken back
    EXPECT_EQ(t.files->RemoveIfEmpty("TOLMA.OUT", made), RemoveOutcome::kOtherFile);
    // The eleven bytes are "SP N0CALL" and its CR LF, all still there after the refused removal.
    EXPECT_EQ(t.files->SizeOf("TOLMA.OUT"), 11);
    // Empties the old file before it is replaced, so the next refusal can come only from the
    // changed identity and not from leftover bytes.
    t.files->Truncate("TOLMA.OUT", 0);
    t.WriteNew("TOLMA.OUT", "");  // an empty file put in its place
    EXPECT_EQ(t.files->RemoveIfEmpty("TOLMA.OUT", made), RemoveOutcome::kOtherFile);
    ASSERT_TRUE(t.files->Found("TOLMA.OUT"));
    const FileIdentity other = t.files->OpenAppend("TOLMA.OUT")->Identity();
    EXPECT_NE(other, made);
    EXPECT_EQ(t.files->RemoveIfEmpty("tolma.out", other), RemoveOutcome::kRemoved);
    EXPECT_FALSE(t.files->Found("TOLMA.OUT"));
    EXPECT_EQ(t.files->RemoveIfEmpty("TOLMA.OUT", other), RemoveOutcome::kNoFile);
    if (t.dir) {
      // Made through a dangling link: the link and the file made stay.
      fs::create_symlink("SUB/mail.in", t.dir->path() + "/TOLMA.OUT");
      // Opening through the link creates SUB/mail.in, and the identity is that file's. The name
      // itself is the link, so removing it would take away something other than the file made.
      const FileIdentity through_link = t.files->OpenAppend("TOLMA.OUT")->Identity();
      EXPECT_EQ(t.files->RemoveIfEmpty("TOLMA.OUT", through_link), RemoveOutcome::kOtherFile);
      EXPECT_TRUE(fs::is_symlink(t.dir->path() + "/TOLMA.OUT"));
      EXPECT_TRUE(fs::is_regular_file(t.dir->path() + "/SUB/mail.in"));
    }
  }
}

// A short white-pages file goes only once nothing has changed it for the
// seconds asked for, judged at the removal: a rewrite begun after the read
// keeps it. The real file system goes by the change time, the twin by its mark.
TEST(FileIdentityTest, RemovalOnlyOfAFileUnchangedForLong) {
  TempDir dir;
  dir.Write("1C.WP", "ab");
  dir.Write("1D.WP", "ab");
  RealFileSystem real(dir.path());
  const FileIdentity settled = real.OpenRaw("1C.WP", false)->Identity();
  const FileIdentity rewritten = real.OpenRaw("1D.WP", false)->Identity();
  // Just written, so one second has not yet passed and the file stays.
  EXPECT_FALSE(real.RemoveIfUnchangedFor("1C.WP", settled, 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Truncating in place keeps the inode, so the identity still matches; only the fresh change time
  // can save 1D.WP from removal.
  ASSERT_EQ(truncate(dir.File("1D.WP").c_str(), 0), 0);  // a copy in place begins
  EXPECT_FALSE(real.RemoveIfUnchangedFor("1C.WP", settled, 60));
  EXPECT_FALSE(real.RemoveIfUnchangedFor("1D.WP", rewritten, 1));
  EXPECT_TRUE(real.Found("1C.WP"));
  EXPECT_TRUE(real.Found("1D.WP"));
  // The same file and identity refused above for 60 seconds: after the sleep of 1.1 seconds a
  // limit of 1 is met.
  EXPECT_TRUE(real.RemoveIfUnchangedFor("1C.WP", settled, 1));
  EXPECT_FALSE(real.Found("1C.WP"));

  MemoryFileSystem memory;
  memory.SetFile("1C.WP", "ab");
  memory.SetChangedJustNow("1C.WP");
  EXPECT_FALSE(memory.RemoveIfUnchangedFor("1C.WP", memory.IdentityOf("1C.WP"), 60));
  EXPECT_TRUE(memory.Has("1C.WP"));
  // Setting the file again clears the mark of a recent change, and the twin then treats it as long
  // unchanged. The identity is asked for anew in the next line.
  memory.SetFile("1C.WP", "ab");
  EXPECT_TRUE(memory.RemoveIfUnchangedFor("1C.WP", memory.IdentityOf("1C.WP"), 60));
  EXPECT_FALSE(memory.Has("1C.WP"));
}

// Runs f in a child process that has a few seconds: a hang fails the test
// instead of stopping the suite. Run as root, the child first becomes an
// unprivileged user owning dir, so permissions hold for it. Returns the
// child's exit code (-1: killed, thrown at or unable to drop its rights).
int InChild(const std::function<int()>& f, const std::string& unprivileged_in = "") {
  pid_t child = fork();
  if (child == 0) {
    // SIGALRM ends a child that hangs for five seconds; it then has no exit code of its own, and
    // the result is -1.
    alarm(5);
    if (!unprivileged_in.empty() && geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      for (const auto& entry : fs::recursive_directory_iterator(unprivileged_in))
        if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) _exit(255);
      // The order matters: owner and groups are changed while the process is still root, and
      // setuid comes last because it gives up the right to do the rest.
      if (chown(unprivileged_in.c_str(), kNobody, kNobody) != 0 || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
          setuid(kNobody) != 0)
        _exit(255);
    }
    try {
      // _exit ends the child without running destructors for its copies of the parent's objects,
      // such as the scratch directory, and without going on into the remaining tests.
      _exit(f());
    } catch (...) {
      _exit(255);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 255 is kept for failures in the child, so f may return 0 to 254. The error numbers, 76 at
  // most, fit in that range.
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// The error number f throws in such a child (-1 when the child did not end).
ErrorNumber ErrorInChild(const std::function<void()>& f, const std::string& unprivileged_in = "") {
  return static_cast<ErrorNumber>(InChild([&] { return ToInt(ErrorOf(f)); }, unprivileged_in));
}

TEST(FileIdentityTest, RefusedRemovalIsToldApart) {
  MemoryFileSystem memory;
  memory.SetFile("WP\\1C.WP", "ab");
  memory.SetReadOnly("WP\\1C.WP", true);
  EXPECT_EQ(memory.RemoveIfDenotes("WP\\1C.WP", memory.IdentityOf("WP\\1C.WP")), RemoveOutcome::kRefused);
  EXPECT_EQ(ErrorOf([&] { memory.Remove("WP\\1C.WP"); }), err::kPermissionDenied);

  TempDir dir;
  dir.Write("WP/1C.WP", "ab");
  // Removing a name needs write permission on its folder, not on the file, so the folder is what
  // gets locked down.
  chmod((dir.path() + "/WP").c_str(), 0555);
  RealFileSystem real(dir.path());
  int outcome = InChild(
      [&] {
        FileIdentity file = real.OpenRaw("WP\\1C.WP", false)->Identity();
        // The outcome travels to the parent as the child's exit code, hence the cast here and in
        // the comparison below.
        return static_cast<int>(real.RemoveIfDenotes("WP\\1C.WP", file));
      },
      dir.path());
  EXPECT_EQ(outcome, static_cast<int>(RemoveOutcome::kRefused));
  EXPECT_EQ(ErrorInChild([&] { real.Remove("WP\\1C.WP"); }, dir.path()), err::kPermissionDenied);
  EXPECT_TRUE(real.Found("WP\\1C.WP"));
}

// A read-only open never creates; it fails as the creating open does, except
// that an absent file in an existing folder is "not found".
TEST(ReadOnlyOpenTest, FailsLikeTheCreatingOpenButNeverCreates) {
  const std::string long_part(300, 'A');
  // In order: a missing folder, a file used as a folder, a folder, an empty name, a name with a
  // NUL byte, a component over Linux's 255 bytes, and a path over its limit.
  const std::vector<std::string> names = {
      "NODIR\\X.WP", "F\\X.WP", "SUB", "", std::string("A\0B", 3), "SUB\\" + long_part, std::string(5000, 'A')};
  for (Twin& t : Twins()) {
    SCOPED_TRACE(t.label);
    t.WriteNew("F", "x");
    for (const std::string& name : names) {
      if (name.size() > 255 && t.memory) continue;  // the twin has no length limit
      const ErrorNumber creating = ErrorOf([&] { t.files->OpenRaw(name, true); });
      // Without this check, two opens that both succeeded would compare equal and the next line
      // would pass.
      EXPECT_NE(creating, ErrorNumber{}) << name;
      EXPECT_EQ(ErrorOf([&] { t.files->OpenRaw(name, false); }), creating) << name;
    }
    EXPECT_EQ(ErrorOf([&] { t.files->OpenRaw("SUB\\X.WP", false); }), err::kFileNotFound);
    EXPECT_FALSE(t.files->Found("SUB\\X.WP"));
  }
}

TEST(ReadOnlyOpenTest, ReadsAFileThatMayNotBeWritten) {
  TempDir dir;
  dir.Write("WP/1C.WP", "C~W1AW\n");
  chmod((dir.path() + "/WP/1C.WP").c_str(), 0444);
  RealFileSystem files(dir.path());
  // Run in the child because root could open the file for writing whatever its mode says.
  EXPECT_EQ(ErrorInChild([&] { files.OpenRaw("WP\\1C.WP", true); }, dir.path()), err::kPermissionDenied);
  EXPECT_EQ(InChild([&] { return files.OpenRaw("WP\\1C.WP", false)->Read(7) == "C~W1AW\n" ? 0 : 1; }, dir.path()), 0);
}

TEST(DurabilityTest, SyncsFlushAndTheTwinRecordsThem) {
  for (Twin& t : Twins()) {
    SCOPED_TRACE(t.label);
    auto out = t.files->OpenAppend("TOLMA.OUT");
    out->Write("SP A < B\r\n");
    out->Sync();
    out->Write("/EX\r\n");
    t.files->SyncDirectory("");
    t.files->SyncDirectory("SUB");
    // Ten bytes from the first line and five from "/EX" with its CR LF: the length includes bytes
    // written since the last Sync.
    EXPECT_EQ(t.files->OpenRaw("TOLMA.OUT", false)->Length(), 15u);
    EXPECT_EQ(ErrorOf([&] { t.files->SyncDirectory("NODIR"); }), err::kFileNotFound);
    EXPECT_EQ(ErrorOf([&] { t.files->SyncDirectory("TOLMA.OUT"); }), err::kPathNotFound);
    if (t.memory) {
      // One entry for the one Sync call. The two folder syncs that failed above leave no trace in
      // the second list.
      EXPECT_EQ(t.memory->data_syncs(), std::vector<std::string>{"TOLMA.OUT"});
      EXPECT_EQ(t.memory->directory_syncs(), (std::vector<std::string>{"", "SUB"}));
    }
  }
}

TEST(SpecialFileTest, FifosDevicesAndSocketsAreRefusedAtOnce) {
  TempDir dir;
  // An ordinary open of a FIFO for reading waits for a writer, so a missing check would show as a
  // hang, which the child's time limit turns into a failure.
  ASSERT_EQ(mkfifo((dir.path() + "/FIFO").c_str(), 0644), 0);
  // Reached through a link, so the check has to look at what the link leads to. Reading it would
  // give zero bytes without end.
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/ZERO").c_str()), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = dir.path() + "/SOCK";
  // sun_path has a fixed size; strictly less leaves a zero byte after the copied path, as address
  // starts zeroed.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  RealFileSystem files(dir.path());
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> opens = {
      {"text", [&](const std::string& n) { files.OpenText(n); }},
      {"append", [&](const std::string& n) { files.OpenAppend(n); }},
      {"raw", [&](const std::string& n) { files.OpenRaw(n, false); }},
      {"raw writable", [&](const std::string& n) { files.OpenRaw(n, true); }},
      {"lock", [&](const std::string& n) { files.TryLock(n); }},
  };
  // "fifo" has no exact match, so the refusal is also checked on a name found by ignoring case.
  for (const char* name : {"FIFO", "fifo", "ZERO", "SOCK"}) {
    for (const auto& [kind, open] : opens) {
      EXPECT_EQ(ErrorInChild([&] { open(name); }), err::kPathFileAccess) << kind << " open of " << name;
    }
    EXPECT_FALSE(files.Found(name));
  }
  close(sock);
  // A regular file is read and written with blocking I/O as before.
  files.OpenAppend("PLAIN")->Write("abc");
  EXPECT_EQ(files.OpenText("PLAIN")->ReadLine(), "abc");
}

TEST(LineCapTest, LongLinesAreCutAndTheirRestSkipped) {
  const std::string big(200000, 'x');
  // Long lines ended by CR LF, by a lone CR and by a lone LF. Of each 200000 bytes, 65536 are kept
  // and 134464 skipped. The skipping must stop at the right line end, or the short lines "y", ""
  // and "z" would be lost or joined.
  const std::string bytes = "a\r\n" + big + "\r" + "\n" + "y\r" + big + "\r" + big + "\n\r\nz";
  const std::vector<std::string> expected = {"a",
                                             std::string(kLongestRequestLine, 'x'),
                                             "y",
                                             std::string(kLongestRequestLine, 'x'),
                                             std::string(kLongestRequestLine, 'x'),
                                             "",
                                             "z"};
  for (Twin& t : Twins()) {
    SCOPED_TRACE(t.label);
    t.WriteNew("T.IN", bytes);
    auto in = t.files->OpenText("T.IN");
    in->LimitLineLength(kLongestRequestLine);
    EXPECT_EQ(Lines(*in), expected);
  }
}

TEST(FaultyFileSystemTest, FailsEachNewOperationWhenChosen) {
  const std::vector<std::pair<std::string, std::function<void(FileSystem&)>>> steps = {
      {"directory lock", [](FileSystem& f) { f.TryLockDirectory(""); }},
      {"denotes", [](FileSystem& f) { f.Denotes("A", FileIdentity{}); }},
      {"remove if denotes", [](FileSystem& f) { f.RemoveIfDenotes("A", FileIdentity{}); }},
      {"folder sync", [](FileSystem& f) { f.SyncDirectory(""); }},
  };
  for (const auto& [label, step] : steps) {
    // A fresh twin and decorator for each step, so the count starts again and the step is
    // operation 1.
    MemoryFileSystem memory;
    FaultyFileSystem files(memory);
    files.FailAt(1, err::kDeviceIo);
    EXPECT_EQ(ErrorOf([&] { step(files); }), err::kDeviceIo) << label;
  }
  MemoryFileSystem memory;
  memory.SetFile("A", "x\r\n");
  FaultyFileSystem files(memory);
  files.FailAt(3, err::kDiskFull);
  auto out = files.OpenAppend("A");                          // 1
  auto in = files.OpenText("A");                             // 2
  EXPECT_EQ(ErrorOf([&] { out->Sync(); }), err::kDiskFull);  // 3
  // FailAt does not reset the count, so 4 here and 6 below are counted from the decorator's
  // construction.
  files.FailAt(4, err::kDeviceIo);
  EXPECT_EQ(ErrorOf([&] { in->Identity(); }), err::kDeviceIo);  // 4
  files.FailAt(6, err::kDeviceIo);
  auto raw = files.OpenRaw("A", false);                          // 5
  EXPECT_EQ(ErrorOf([&] { raw->Identity(); }), err::kDeviceIo);  // 6
  // The failing Sync threw before it reached the twin, so nothing was recorded.
  EXPECT_TRUE(memory.data_syncs().empty());
}

TEST(ScreenConsoleTest, PrintsAtPositionsAndKeepsTheCursor) {
  ScreenConsole screen;
  // Eleven characters and 100 spaces make 111, of which row 24 takes 80. The other 31 spaces and
  // "cut" go on to row 25.
  screen.PrintAt(24, 1, std::string("SRV>:status") + std::string(100, ' ') + "cut");
  EXPECT_EQ(screen.Row(24), "SRV>:status");
  EXPECT_EQ(screen.Row(25), std::string(31, ' ') + "cut");  // text past column 80 wraps
  screen.PrintAt(24, 33, "W1AW  ");
  // Row leaves out trailing spaces, so the two after W1AW do not show. The 11 characters and 21
  // spaces before it fill columns 1 to 32.
  EXPECT_EQ(screen.Row(24), "SRV>:status" + std::string(21, ' ') + "W1AW");
  screen.SetCursor(3, 5);
  screen.PrintLine("line");
  EXPECT_EQ(screen.Row(3), "    line");
  // The line end moved the cursor from row 3 to row 4.
  EXPECT_EQ(screen.cursor_row(), 4);
}

}  // namespace
}  // namespace kveldor
