/*
 * Works out what a disk could hold after power fails at a chosen operation. It tracks two things
 * apart: the content last synced for each inode, and the names that each directory's last sync
 * made lasting. Outcomes combines these with the current memory content, and Restore writes one
 * result into a file system.
 */
#include "testing/power_loss_file_system.h"

#include <algorithm>

namespace kveldor {
namespace {

std::string FolderOf(const std::string& key) {
  size_t slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

PowerLossFileSystem::PowerLossFileSystem(MemoryFileSystem& inner) : ObservedFileSystem(inner), memory_(inner) {
  // Files present at the start count as fully synced, names included.
  for (const std::string& key : memory_.FileKeys()) {
    uint64_t inode = memory_.IdentityOf(key).inode;
    Node& node = nodes_[inode];
    node.synced = memory_.Content(key);
    node.floor = node.synced.size();
    entries_[key] = inode;
  }
}

void PowerLossFileSystem::Before() {
  // After the cut each further operation fails as well. The chosen one, counted from 1, throws
  // before it reaches the inner file system.
  if (cut_) throw PowerCut();
  ++count_;
  if (cut_at_ > 0 && count_ == cut_at_) {
    cut_ = true;
    throw PowerCut();
  }
}

uint64_t PowerLossFileSystem::Opened(const std::string& name) {
  uint64_t inode = memory_.IdentityOf(name).inode;
  nodes_[inode];  // a file made by this open starts with nothing synced
  return inode;
}

void PowerLossFileSystem::Synced(const std::string& name, uint64_t inode) {
  Node& node = nodes_[inode];
  const bool still_named = memory_.Has(name) && memory_.IdentityOf(name).inode == inode;
  // If the name is gone or now denotes another file, the content saved by Removing stands in.
  node.synced = still_named ? memory_.Content(name) : node.last;
  node.floor = node.synced.size();
  node.rewritten = false;
}

void PowerLossFileSystem::Rewritten(uint64_t inode) { nodes_[inode].rewritten = true; }

void PowerLossFileSystem::Truncated(const std::string& name, uint64_t length) {
  Node& node = nodes_[memory_.IdentityOf(name).inode];
  // A file synced at 100 bytes and cut to 40 may survive with only 40.
  node.floor = std::min<size_t>(node.floor, length);
}

void PowerLossFileSystem::Removing(const std::string& name) {
  if (memory_.Has(name)) nodes_[memory_.IdentityOf(name).inode].last = memory_.Content(name);
}

void PowerLossFileSystem::DirectorySynced(const std::string& name) {
  const std::string folder = MemoryFileSystem::Key(name);
  // Old names go first, so files removed since the last sync of this folder vanish from it.
  std::erase_if(entries_, [&](const auto& entry) { return FolderOf(entry.first) == folder; });
  for (const std::string& key : memory_.FileKeys())
    if (FolderOf(key) == folder) entries_[key] = memory_.IdentityOf(key).inode;
}

std::vector<PowerLossFileSystem::Outcome> PowerLossFileSystem::Outcomes(size_t stride) const {
  Outcome synced{"synced only", {}};
  for (const auto& [key, inode] : entries_) synced.files[key] = nodes_.at(inode).synced;
  Outcome everything{"everything", {}};
  for (const std::string& key : memory_.FileKeys()) everything.files[key] = memory_.Content(key);
  std::vector<Outcome> outcomes = {synced, everything};
  for (const auto& [key, bytes] : everything.files) {
    auto found = nodes_.find(memory_.IdentityOf(key).inode);
    if (found == nodes_.end() || found->second.rewritten || bytes == found->second.synced) continue;
    // With floor 10, current size 25 and stride 10, the lengths are 10 and 20; the full 25 is
    // already in "everything". A stride of 0 is raised to 1, or the loop would not end.
    for (size_t length = std::min(found->second.floor, bytes.size()); length < bytes.size();
         length += std::max<size_t>(stride, 1)) {
      const std::string cut = "; " + key + " cut at " + std::to_string(length);
      for (const Outcome* base : {&synced, &everything}) {
        Outcome torn{base->label + cut, base->files};
        torn.files[key] = bytes.substr(0, length);
        outcomes.push_back(std::move(torn));
      }
    }
  }
  return outcomes;
}

void PowerLossFileSystem::Restore(const Outcome& outcome, MemoryFileSystem& into) const {
  // Needed for directories without files, which SetFile would not create.
  for (const std::string& directory : memory_.DirectoryKeys())
    if (!directory.empty()) into.AddDirectory(directory);
  for (const auto& [key, bytes] : outcome.files) into.SetFile(key, bytes);
}

}  // namespace kveldor
