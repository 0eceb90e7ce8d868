/*
 * Checks the power-loss twin by writing through it and comparing the contents a file takes across
 * its outcomes. A test that needs files already on the disk fills the MemoryFileSystem before it
 * builds the twin, because what is there at that moment counts as synced. From then on changes go
 * through the twin, and ContentsOf gathers the possible results into a set, so most checks do not
 * depend on the order of outcomes. The last two tests cut the power at a counted operation and
 * restore an outcome into a fresh file system.
 */
#include "testing/power_loss_file_system.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/error.h"

namespace kveldor {
namespace {

// Every content a file has across the outcomes; "-" where it is absent.
std::set<std::string> ContentsOf(const PowerLossFileSystem& disk, const std::string& key) {
  // The set folds equal contents together, since several outcomes can leave this file with the
  // same bytes.
  std::set<std::string> contents;
  for (const auto& outcome : disk.Outcomes()) {
    auto it = outcome.files.find(key);
    contents.insert(it == outcome.files.end() ? "-" : it->second);
  }
  return contents;
}

// Relies on Outcomes putting the synced-only set first. The reference points into the vector, so
// the vector must be kept in a variable while it is used.
const PowerLossFileSystem::Outcome& Worst(const std::vector<PowerLossFileSystem::Outcome>& outcomes) {
  return outcomes.front();
}

TEST(PowerLossTest, AppendedBytesSurviveFromTheirSyncAndMayBeCutAtAnyByteAfter) {
  MemoryFileSystem memory;
  memory.SetFile("KVELDOR.LOG", "head");
  PowerLossFileSystem disk(memory);
  auto log = disk.OpenAppend("kveldor.log");
  log->Write("A");
  EXPECT_EQ(ContentsOf(disk, "KVELDOR.LOG"), (std::set<std::string>{"head", "headA"}));
  log->Sync();
  log->Write("BC");
  // The sync moved the shortest possible content from "head" to "headA", so "head" is gone from
  // the set and the cuts start after the A.
  EXPECT_EQ(ContentsOf(disk, "KVELDOR.LOG"), (std::set<std::string>{"headA", "headAB", "headABC"}));
  auto outcomes = disk.Outcomes();
  EXPECT_EQ(Worst(outcomes).label, "synced only");
  EXPECT_EQ(Worst(outcomes).files.at("KVELDOR.LOG"), "headA");
  EXPECT_EQ(outcomes[1].files.at("KVELDOR.LOG"), "headABC");
}

TEST(PowerLossTest, DirectoryEntriesSurviveOnlyFromTheFolderSync) {
  MemoryFileSystem memory;
  memory.SetFile("TOLMA.IN", "request");
  memory.AddDirectory("WP");
  PowerLossFileSystem disk(memory);
  auto out = disk.OpenAppend("TOLMA.OUT");
  out->Write("reply");
  out->Sync();  // the bytes, but not the name that leads to them
  disk.Remove("TOLMA.IN");
  EXPECT_EQ(ContentsOf(disk, "TOLMA.OUT"), (std::set<std::string>{"-", "reply"}));
  EXPECT_EQ(ContentsOf(disk, "TOLMA.IN"), (std::set<std::string>{"-", "request"}));
  disk.SyncDirectory("WP");  // another folder changes nothing here
  EXPECT_EQ(ContentsOf(disk, "TOLMA.IN"), (std::set<std::string>{"-", "request"}));
  disk.SyncDirectory("");
  EXPECT_EQ(ContentsOf(disk, "TOLMA.OUT"), (std::set<std::string>{"reply"}));
  EXPECT_EQ(ContentsOf(disk, "TOLMA.IN"), (std::set<std::string>{"-"}));
  // A file whose name is synced but not its bytes may be there empty.
  disk.OpenAppend("NEW")->Write("xy");
  // The folder sync makes the name sure, so "-" drops out, but no byte was synced and the cuts
  // start at length 0.
  disk.SyncDirectory("");
  EXPECT_EQ(ContentsOf(disk, "NEW"), (std::set<std::string>{"", "x", "xy"}));
}

TEST(PowerLossTest, TruncationAndWritesInPlaceMayBeUndone) {
  MemoryFileSystem memory;
  memory.SetFile("TOLMA.OUT", "abcdef");
  memory.SetFile("ROTATE.TRL", " 2    ");
  PowerLossFileSystem disk(memory);
  disk.Truncate("TOLMA.OUT", 2);
  disk.OpenAppend("TOLMA.OUT")->Write("XY");
  // The file was two bytes long at its shortest since the sync, so the cuts run from "ab" to
  // "abXY". "abcdef" is the truncation undone; "a" is not possible.
  EXPECT_EQ(ContentsOf(disk, "TOLMA.OUT"), (std::set<std::string>{"abcdef", "ab", "abX", "abXY"}));
  disk.OpenRaw("ROTATE.TRL", true)->WriteAt(1, "3");
  // A write in place gives just two contents, before and after, and no prefixes.
  EXPECT_EQ(ContentsOf(disk, "ROTATE.TRL"), (std::set<std::string>{" 2    ", " 3    "}));
}

TEST(PowerLossTest, ThePowerGoesAtTheChosenOperationAndStaysOff) {
  MemoryFileSystem memory;
  PowerLossFileSystem disk(memory);
  disk.CutAt(3);
  auto out = disk.OpenAppend("TOLMA.OUT");  // 1
  out->Write("whole");                      // 2
  bool trapped = false;
  EXPECT_THROW(
      {
        try {
          out->Write("lost");  // 3
        } catch (const KveldorError&) {
          trapped = true;  // as a run's error trap would
        }
      },
      PowerCut);
  EXPECT_FALSE(trapped);
  EXPECT_TRUE(disk.cut());
  EXPECT_THROW(disk.Found("TOLMA.OUT"), PowerCut);
  EXPECT_THROW(out->Sync(), PowerCut);
  EXPECT_EQ(memory.Content("TOLMA.OUT"), "whole");  // the cut operation did nothing
  // The two refused calls after the cut did not raise the count.
  EXPECT_EQ(disk.operations(), 3);
  // Neither the name nor a byte was synced, so the file may be absent or hold any of the six
  // prefixes of "whole", the empty one included.
  EXPECT_EQ(ContentsOf(disk, "TOLMA.OUT"), (std::set<std::string>{"-", "", "w", "wh", "who", "whol", "whole"}));
}

TEST(PowerLossTest, AnOutcomeRestoresIntoAFileSystemANextRunCanUse) {
  MemoryFileSystem memory;
  memory.SetFile("WP\\1C.WP", "C~W1AW\n");
  memory.AddDirectory("EMPTY");
  PowerLossFileSystem disk(memory);
  auto out = disk.OpenAppend("TOLMA.OUT");
  out->Write("SP A < B\r\n");
  std::vector<PowerLossFileSystem::Outcome> outcomes = disk.Outcomes(4);
  MemoryFileSystem after;
  disk.Restore(Worst(outcomes), after);
  EXPECT_EQ(after.Content("WP\\1C.WP"), "C~W1AW\n");
  EXPECT_FALSE(after.Has("TOLMA.OUT"));
  after.OpenAppend("EMPTY\\X")->Write("y");  // directories are back too
  std::set<std::string> cuts;
  for (const auto& outcome : outcomes)
    if (auto it = outcome.files.find("TOLMA.OUT"); it != outcome.files.end()) cuts.insert(it->second);
  // The text is 10 bytes long: stride 4 gives the cuts at 0, 4 and 8, and the full 10 bytes come
  // from the outcome that holds all that was written.
  EXPECT_EQ(cuts, (std::set<std::string>{"", "SP A", "SP A < B", "SP A < B\r\n"}));  // every 4th length
}

}  // namespace
}  // namespace kveldor
