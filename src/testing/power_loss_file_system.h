// Test twin of a disk that loses power. It passes every operation on to a
// memory file system and keeps beside it what the disk is sure to hold: a
// file's bytes as of its last AppendFile::Sync (fdatasync) and a folder's
// entries as of its last SyncDirectory (fsync of the folder). At the chosen
// operation the power goes: that operation and every later one throw
// PowerCut, which is no KveldorError, so a run cannot trap it.
//
// What the disk may hold when the power comes back, taken from ext4 with
// data=ordered but assuming nothing that a sync does not promise:
// - a file made since its folder was last synced may be absent; a removal
//   since then may be undone, the file coming back with its synced bytes;
// - a file holds at least its synced bytes; of the bytes appended since,
//   any prefix may be there (data=ordered writes the data before the length
//   that covers it, so no holes or stale bytes, but a cut at any byte);
// - a truncation not synced may be undone, and a file written in place since
//   its sync holds either its synced bytes or all it was given.
// Everything in the memory file system when the twin is made counts as on the
// disk; a change made to it directly afterwards counts as not synced.
#pragma once

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "testing/memory_file_system.h"
#include "testing/observed_file_system.h"

namespace kveldor {

class PowerCut : public std::exception {
 public:
  const char* what() const noexcept override { return "power cut"; }
};

class PowerLossFileSystem : public ObservedFileSystem {
 public:
  explicit PowerLossFileSystem(MemoryFileSystem& inner);

  // The power goes at operation number cut_at (1-based); 0: never.
  void CutAt(int cut_at) { cut_at_ = cut_at; }
  int operations() const { return count_; }
  bool cut() const { return cut_; }

  // A file set the disk may hold: file keys (as MemoryFileSystem::Key gives
  // them) and their bytes.
  struct Outcome {
    std::string label;
    std::map<std::string, std::string> files;
  };
  // Every file set worth trying, worst first: only what was synced; then all
  // that was written, as after a kill; then, for each file holding bytes not
  // synced, that file cut at every stride-th possible length, once over the
  // synced rest and once over all the rest.
  std::vector<Outcome> Outcomes(size_t stride = 1) const;
  // Fills an empty memory file system with an outcome and the directories.
  void Restore(const Outcome& outcome, MemoryFileSystem& into) const;

  // Throws PowerCut once the power is gone.
  void Before() override;
  uint64_t Opened(const std::string& name) override;
  void Synced(const std::string& name, uint64_t inode) override;
  void Rewritten(uint64_t inode) override;
  void Truncated(const std::string& name, uint64_t length) override;
  void DirectorySynced(const std::string& name) override;
  void Removing(const std::string& name) override;

 private:
  // One file, whatever names it had.
  struct Node {
    std::string synced;      // bytes sure to be on the disk
    std::string last;        // its bytes when its last name went
    size_t floor = 0;        // its shortest length since the sync
    bool rewritten = false;  // written in place since the sync
  };

  MemoryFileSystem& memory_;
  std::map<uint64_t, Node> nodes_;
  // Directory entries on the disk: file key to inode.
  std::map<std::string, uint64_t> entries_;
  int cut_at_ = 0;
  int count_ = 0;
  bool cut_ = false;
};

}  // namespace kveldor
