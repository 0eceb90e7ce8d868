#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "testing/faulty_file_system.h"
#include "testing/memory_file_system.h"
#include "platform/real_file_system.h"
#include "testing/screen_console.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kveldor-fs-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(path_ + "/" + name).parent_path());
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KveldorError& e) {
    return e.number();
  }
  return 0;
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
  EXPECT_EQ(files.Resolve("WP\\1C.WP"), dir.path() + "/wp/1c.wp");
  // New files keep the name as written, inside the directory as it exists.
  files.OpenAppend("Wp\\NEW.TXT")->Write("y");
  EXPECT_EQ(dir.Read("wp/NEW.TXT"), "y");
  EXPECT_FALSE(files.Found("WP"));  // a directory is not a file
}

TEST(RealFileSystemTest, EveryOperationReachesAFileNamedInAnotherCase) {
  TempDir dir;
  dir.Write("WP/1c.wp", "x");  // the directory as written, the file in another case
  RealFileSystem files(dir.path());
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
  RealFileSystem files("/nonexistent");
  EXPECT_TRUE(files.Found("C:" + dir.path() + "/BBS/LOG.TXT"));
}

TEST(RealFileSystemTest, TextLinesEndAtCrLfLfOrCrAndCtrlZEndsTheFile) {
  TempDir dir;
  dir.Write("T.IN", "a\r\nb\nc\rd\r\n\r\ne\x1Aignored\r\n");
  RealFileSystem files(dir.path());
  auto in = files.OpenText("t.in");
  EXPECT_EQ(Lines(*in), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(ErrorOf([&] { in->ReadLine(); }), err::kInputPastEnd);
}

TEST(RealFileSystemTest, LongLinesAcrossBufferBoundaries) {
  TempDir dir;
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
  EXPECT_EQ(ErrorOf([&] { files.OpenText("NODIR\\MISSING"); }), err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenAppend("NODIR\\NEW"); }), err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenText("SUB\\F\\X"); }), err::kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { files.Remove("MISSING"); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { files.OpenText("ADIR"); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenAppend("ADIR"); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenAppend("adir"); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenRaw("ADIR", true); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.OpenRaw("ADIR", false); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.Remove("ADIR"); }), err::kPathFileAccess);
  EXPECT_EQ(ErrorOf([&] { files.Remove("adir"); }), err::kPathFileAccess);
  EXPECT_EQ(files.SizeOf("ADIR"), -1);
  EXPECT_EQ(ErrorOf([&] { files.OpenText(std::string("A\0B", 3)); }), err::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { files.OpenText(std::string(5000, 'a')); }), err::kBadFileName);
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
  files.OpenRaw("rotate.trl", true)->WriteAt(0, " 3    ");
  EXPECT_EQ(dir.Read("ROTATE.TRL"), " 3    \r\nA\r\n");
  auto raw = files.OpenRaw("ROTATE.TRL", false);
  EXPECT_EQ(raw->Length(), 11u);
  EXPECT_EQ(raw->Read(3), " 3 ");
  EXPECT_EQ(ErrorOf([&] { raw->Read(100); }), err::kInputPastEnd);
}

TEST(RealFileSystemTest, LockIsExclusive) {
  TempDir dir;
  dir.Write("TOLMA.IN", "");
  RealFileSystem files(dir.path());
  auto first = files.TryLock("TOLMA.IN");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files.TryLock("TOLMA.IN"), nullptr);
  first.reset();
  EXPECT_NE(files.TryLock("TOLMA.IN"), nullptr);
}

TEST(MemoryFileSystemTest, BehavesLikeTheRealOne) {
  MemoryFileSystem files;
  files.SetFile("wp\\1c.wp", "a\r\nb\rc\nd\x1A" "e");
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
  files.FailAt(3, err::kDiskFull);
  auto out = files.OpenAppend("A");  // 1
  out->Write("x");                   // 2
  EXPECT_EQ(ErrorOf([&] { out->Write("y"); }), err::kDiskFull);
  EXPECT_TRUE(files.fired());
  out->Write("z");  // 4
  EXPECT_EQ(memory.Content("A"), "xz");
}

TEST(ScreenConsoleTest, PrintsAtPositionsAndKeepsTheCursor) {
  ScreenConsole screen;
  screen.PrintAt(24, 1, std::string("SRV>:status") + std::string(100, ' ') + "cut");
  EXPECT_EQ(screen.Row(24), "SRV>:status");
  EXPECT_EQ(screen.Row(25), std::string(31, ' ') + "cut");  // text past column 80 wraps
  screen.PrintAt(24, 33, "W1AW  ");
  EXPECT_EQ(screen.Row(24), "SRV>:status" + std::string(21, ' ') + "W1AW");
  screen.SetCursor(3, 5);
  screen.PrintLine("line");
  EXPECT_EQ(screen.Row(3), "    line");
  EXPECT_EQ(screen.cursor_row(), 4);
}

}  // namespace
}  // namespace kveldor
