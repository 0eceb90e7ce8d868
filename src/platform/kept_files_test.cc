// The real file system keeps descriptors and small texts between opens. Each
// case changes a file between two opens, the way another process might, and
// the file system that kept them must answer exactly as a fresh one does.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "platform/error.h"
#include "platform/real_file_system.h"
#include "tests/support/test_files.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;

// A scratch directory of this test's own.
struct TempDir : test_files::ScratchDirectory {
  TempDir() : ScratchDirectory("kept") {}
};

void Copy(void* context, std::string_view text) { static_cast<std::string*>(context)->assign(text); }

// What each kind of open shows of a file: its lines, its raw bytes and
// length, the bytes a look shows in place, or the error number the open gave.
std::string Seen(FileSystem& files, const std::string& name) {
  std::string seen;
  try {
    auto in = files.OpenText(name);
    while (!in->AtEnd()) seen += "[" + in->ReadLine() + "]";
  } catch (const KveldorError& e) {
    seen += "text error " + std::to_string(ToInt(e.number()));
  }
  try {
    auto raw = files.OpenRaw(name, false);
    const uint64_t length = raw->Length();
    seen += " raw " + std::to_string(length) + ":" + raw->Read(static_cast<size_t>(length));
  } catch (const KveldorError& e) {
    seen += " raw error " + std::to_string(ToInt(e.number()));
  }
  try {
    auto raw = files.OpenRaw(name, false);
    std::string looked;
    const uint64_t length = raw->Length();
    if (length > 0) raw->Look(static_cast<size_t>(length), Copy, &looked);
    seen += " look " + looked;
  } catch (const KveldorError& e) {
    seen += " look error " + std::to_string(ToInt(e.number()));
  }
  return seen;
}

// Opens every way once, so that the file system keeps what it can.
void Prime(FileSystem& files, const std::string& name) {
  Seen(files, name);
  files.OpenAppend(name)->Length();
  Seen(files, name);
}

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

// The regular file a name denotes: its length, and its bytes where this test
// may read them (not a write-only file when it runs as another user than root).
struct Denoted {
  uintmax_t size = 0;
  bool readable = false;
  std::string bytes;
};
Denoted Denote(const std::string& path) {
  Denoted denoted;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return denoted;
  denoted.size = static_cast<uintmax_t>(st.st_size);
  denoted.readable = access(path.c_str(), R_OK) == 0;
  if (denoted.readable) denoted.bytes = test_files::ReadFile(path);
  return denoted;
}

struct Change {
  const char* what;
  bool settled;  // the text was read long after the file's last change
  std::function<void(const TempDir&)> apply;
};

TEST(KeptFilesTest, EveryChangeBetweenTwoOpensIsSeenAsAFreshOpenSeesIt) {
  const std::vector<Change> changes = {
      {"nothing", true, [](const TempDir&) {}},
      {"appended", true, [](const TempDir& d) { std::ofstream(d.File("A.TRL"), std::ios::app) << "more\r\n"; }},
      {"rewritten in place, same size", true,
       [](const TempDir& d) {
         std::fstream f(d.File("A.TRL"), std::ios::in | std::ios::out | std::ios::binary);
         f << "TWO";
       }},
      {"rewritten in place at once, same size", false,
       [](const TempDir& d) {
         std::fstream f(d.File("A.TRL"), std::ios::in | std::ios::out | std::ios::binary);
         f << "SIX";
       }},
      {"replaced by rename", true,
       [](const TempDir& d) {
         d.Write("NEW", "new\r\n");
         std::rename(d.File("NEW").c_str(), d.File("A.TRL").c_str());
       }},
      {"replaced by rename, same size at once", false,
       [](const TempDir& d) {
         d.Write("NEW", "one\rtwo\r\n");
         std::rename(d.File("NEW").c_str(), d.File("A.TRL").c_str());
       }},
      {"removed", true, [](const TempDir& d) { unlink(d.File("A.TRL").c_str()); }},
      {"made a directory", true,
       [](const TempDir& d) {
         unlink(d.File("A.TRL").c_str());
         mkdir(d.File("A.TRL").c_str(), 0755);
       }},
      {"made read-only", true, [](const TempDir& d) { chmod(d.File("A.TRL").c_str(), 0444); }},
      {"made unreadable", true, [](const TempDir& d) { chmod(d.File("A.TRL").c_str(), 0222); }},
      {"truncated", true, [](const TempDir& d) { truncate(d.File("A.TRL").c_str(), 2); }},
      {"another letter case appears beside it", true, [](const TempDir& d) { d.Write("a.trl", "lower\r\n"); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDir dir;
    dir.Write("A.TRL", "one\r\ntwo\r\n");
    if (change.settled) Settle();
    RealFileSystem kept(dir.path());
    Prime(kept, "A.TRL");
    change.apply(dir);
    RealFileSystem fresh(dir.path());
    EXPECT_EQ(Seen(kept, "A.TRL"), Seen(fresh, "A.TRL"));
    EXPECT_EQ(Seen(kept, "a.trl"), Seen(fresh, "a.trl"));

    // An append goes to the file the name denotes now, or fails as a fresh
    // open fails.
    const Denoted before = Denote(dir.File("A.TRL"));
    ErrorNumber kept_error{}, fresh_error{};
    try {
      kept.OpenAppend("A.TRL")->Write("K");
    } catch (const KveldorError& e) {
      kept_error = e.number();
    }
    const Denoted after = Denote(dir.File("A.TRL"));
    if (kept_error == ErrorNumber{}) {
      EXPECT_EQ(after.size, before.size + 1);
      if (before.readable) {
        EXPECT_EQ(after.bytes, before.bytes + "K");
      }
    } else {
      EXPECT_EQ(after.size, before.size);
      EXPECT_EQ(after.bytes, before.bytes);
    }
    try {
      fresh.OpenAppend("A.TRL");
    } catch (const KveldorError& e) {
      fresh_error = e.number();
    }
    EXPECT_EQ(kept_error, fresh_error);
  }
}

// A write through a shared mapping to a page made dirty by an earlier one
// leaves size and change time as they were: the bytes are still the new ones.
TEST(KeptFilesTest, WritesThroughASharedMappingAreSeen) {
  TempDir dir;
  dir.Write("1W.WP", "C~W1AW N~Hank\n");
  const int fd = open(dir.File("1W.WP").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char* mapped = static_cast<char*>(mmap(nullptr, 14, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(mapped, MAP_FAILED);
  std::copy_n("Mary", 4, mapped + 9);
  Settle();
  RealFileSystem kept(dir.path());
  Prime(kept, "1W.WP");
  struct stat before, after;
  fstat(fd, &before);
  std::copy_n("Lisa", 4, mapped + 9);
  fstat(fd, &after);
  RealFileSystem fresh(dir.path());
  EXPECT_EQ(Seen(fresh, "1W.WP"), "[C~W1AW N~Lisa] raw 14:C~W1AW N~Lisa\n look C~W1AW N~Lisa\n");
  EXPECT_EQ(Seen(kept, "1W.WP"), Seen(fresh, "1W.WP"));
  if (before.st_ctim.tv_nsec != after.st_ctim.tv_nsec || before.st_ctim.tv_sec != after.st_ctim.tv_sec)
    std::cout << "(the change time moved with the second write here)\n";
  munmap(mapped, 14);
  close(fd);
}

// A file is looked at in place through a kept mapping. Cut short under it,
// after its handle took the length, the look gives what a read gives (error
// 62, the bytes being gone), and the process lives on; cut short before the
// open, the look shows what is left, as a fresh file system does.
TEST(KeptFilesTest, AFileCutShortUnderItsMappingIsReadAsAFreshHandleReadsIt) {
  struct Cut {
    const char* what;
    size_t size, cut_to;
  };
  const Cut cuts[] = {
      {"emptied", 20000, 0},
      {"cut within its first page", 20000, 100},
      {"cut to a page boundary", 20000, 8192},
      {"cut within its last page", 20000, 19000},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    TempDir dir;
    std::string text(cut.size, 'x');
    for (size_t i = 99; i < text.size(); i += 100) text[i] = '\n';
    dir.Write("1W.WP", text);
    RealFileSystem kept(dir.path());
    std::string looked;
    kept.OpenRaw("1W.WP", false)->Look(cut.size, Copy, &looked);  // maps the file
    ASSERT_EQ(looked, text);
    auto held = kept.OpenRaw("1W.WP", false);
    ASSERT_EQ(held->Length(), cut.size);
    auto read_before = RealFileSystem(dir.path()).OpenRaw("1W.WP", false);
    ASSERT_EQ(read_before->Length(), cut.size);
    ASSERT_EQ(truncate(dir.File("1W.WP").c_str(), static_cast<off_t>(cut.cut_to)), 0);

    // The whole length asked for: the bytes past the cut are gone.
    ErrorNumber looked_error{}, read_error{};
    try {
      held->Look(cut.size, Copy, &looked);
    } catch (const KveldorError& e) {
      looked_error = e.number();
    }
    try {
      read_before->Read(cut.size);
    } catch (const KveldorError& e) {
      read_error = e.number();
    }
    EXPECT_EQ(read_error, err::kInputPastEnd);
    EXPECT_EQ(looked_error, read_error);

    // The next open shows what is left, in place again.
    RealFileSystem fresh(dir.path());
    EXPECT_EQ(Seen(kept, "1W.WP"), Seen(fresh, "1W.WP"));
    // Grown again beyond the mapping: the new bytes are seen too.
    dir.Write("1W.WP", text + text);
    EXPECT_EQ(Seen(kept, "1W.WP"), Seen(fresh, "1W.WP"));
  }
}

TEST(KeptFilesTest, OwnWritesAreSeenByTheNextOpen) {
  TempDir dir;
  dir.Write("ROTATE.TRL", " 2    \r\nA\r\nB\r\n");
  Settle();
  RealFileSystem files(dir.path());
  for (int n = 3; n < 40; ++n) {
    // The rotation pattern: read the counter, write the next one in place.
    auto in = files.OpenText("ROTATE.TRL");
    ASSERT_EQ(in->ReadLine(), " " + std::to_string(n - 1) + (n - 1 < 10 ? "    " : "   "));
    in.reset();
    std::string counter = " " + std::to_string(n);
    counter.resize(6, ' ');
    files.OpenRaw("ROTATE.TRL", true)->WriteAt(0, counter);
  }
  // Appends through one name are read back through it, and the length a new
  // handle reports is the one after them.
  for (int n = 0; n < 20; ++n) {
    auto out = files.OpenAppend("ROTATE.TRL");
    EXPECT_EQ(out->Length(), fs::file_size(dir.File("ROTATE.TRL")));
    out->Write("C\r\n");
    EXPECT_EQ(files.OpenRaw("ROTATE.TRL", false)->Length(), fs::file_size(dir.File("ROTATE.TRL")));
  }
  auto in = files.OpenText("ROTATE.TRL");
  int lines = 0;
  while (!in->AtEnd()) lines += in->ReadLine() == "C";
  EXPECT_EQ(lines, 20);
  EXPECT_EQ(dir.Read("ROTATE.TRL").substr(0, 6), " 39   ");
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(KeptFilesTest, KeptDescriptorsStayBounded) {
  TempDir dir;
  const size_t before = OpenDescriptors();
  RealFileSystem files(dir.path());
  for (int round = 0; round < 3; ++round)
    for (int n = 0; n < 2000; ++n) {
      const std::string name = "F" + std::to_string(n);
      if (round == 0) dir.Write(name, "x\r\n");
      files.OpenRaw(name, false)->Length();
      files.OpenText(name)->ReadLine();
      files.OpenAppend(name);
    }
  EXPECT_LE(OpenDescriptors(), before + 2 * 512 + 4);
}

}  // namespace
}  // namespace kveldor
