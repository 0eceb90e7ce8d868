/*
 * Passes file operations through to a MemoryFileSystem, cuts them off at a chosen count, and works
 * out what a disk could hold after such a cut. Content is tracked per inode in nodes_ and durable
 * names per key in entries_, because syncing a file and syncing its directory make different
 * things last. The handle classes call back into the file system: Tick before the inner call, then
 * Synced or Rewritten once it has succeeded. After the run, Outcomes lists the possible disks and
 * Restore copies one of them into another MemoryFileSystem.
 */
#include "platform/power_loss_file_system.h"

#include <algorithm>

namespace kveldor {
namespace {

// "A/B/C.TXT" gives "A/B"; a key without a slash gives the empty string, which stands for the top
// folder.
std::string FolderOf(const std::string& key) {
  size_t slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

class PowerText : public TextReader {
 public:
  PowerText(PowerLossFileSystem& fs, std::unique_ptr<TextReader> inner) : fs_(fs), inner_(std::move(inner)) {}
  // Not counted, so it never throws PowerCut, even after the cut.
  bool AtEnd() override { return inner_->AtEnd(); }
  std::string ReadLine() override {
    fs_.Tick();
    return inner_->ReadLine();
  }
  void LimitLineLength(size_t limit) override { inner_->LimitLineLength(limit); }
  FileIdentity Identity() override {
    fs_.Tick();
    return inner_->Identity();
  }

 private:
  PowerLossFileSystem& fs_;
  std::unique_ptr<TextReader> inner_;
};

// Keeps the key and identity from the open, since the name may be removed or reused before Sync
// asks for the content.
class PowerAppend : public AppendFile {
 public:
  PowerAppend(PowerLossFileSystem& fs, std::unique_ptr<AppendFile> inner, std::string key, FileIdentity file)
      : fs_(fs), inner_(std::move(inner)), key_(std::move(key)), file_(file) {}
  void Write(std::string_view bytes) override {
    fs_.Tick();
    inner_->Write(bytes);
  }
  uint64_t Length() override {
    fs_.Tick();
    return inner_->Length();
  }
  void Sync() override {
    fs_.Tick();
    inner_->Sync();
    fs_.Synced(key_, file_);
  }

 private:
  PowerLossFileSystem& fs_;
  std::unique_ptr<AppendFile> inner_;
  std::string key_;
  FileIdentity file_;
};

class PowerRaw : public RawFile {
 public:
  PowerRaw(PowerLossFileSystem& fs, std::unique_ptr<RawFile> inner, FileIdentity file)
      : fs_(fs), inner_(std::move(inner)), file_(file) {}
  uint64_t Length() override {
    fs_.Tick();
    return inner_->Length();
  }
  void ReadInto(char* out, size_t count) override {
    fs_.Tick();
    inner_->ReadInto(out, count);
  }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    fs_.Tick();
    inner_->WriteAt(offset, bytes);
    // Marked only after the inner write returns, so a cut in Tick leaves the mark as it was.
    fs_.Rewritten(file_);
  }
  FileIdentity Identity() override {
    fs_.Tick();
    return file_;
  }

 private:
  PowerLossFileSystem& fs_;
  std::unique_ptr<RawFile> inner_;
  FileIdentity file_;
};

}  // namespace

// Files already present count as fully durable, both their bytes and their names.
PowerLossFileSystem::PowerLossFileSystem(MemoryFileSystem& inner) : inner_(inner) {
  for (const std::string& key : inner_.FileKeys()) {
    FileIdentity file = inner_.IdentityOf(key);
    Node& node = nodes_[file.inode];
    node.synced = inner_.Content(key);
    node.floor = node.synced.size();
    entries_[key] = file.inode;
  }
}

// Runs before the operation it counts: with cut_at_ 3, two operations take effect, the third
// throws without being done, and so does every later one. A cut_at_ of 0 never cuts.
void PowerLossFileSystem::Tick() {
  if (cut_) throw PowerCut();
  ++count_;
  if (cut_at_ > 0 && count_ == cut_at_) {
    cut_ = true;
    throw PowerCut();
  }
}

PowerLossFileSystem::Node& PowerLossFileSystem::NodeOf(const FileIdentity& file) { return nodes_[file.inode]; }

FileIdentity PowerLossFileSystem::Opened(const std::string& name) {
  FileIdentity file = inner_.IdentityOf(name);
  NodeOf(file);  // a new file starts with nothing synced
  return file;
}

// Has to run before the removal, while the content can still be reached by its key.
void PowerLossFileSystem::Leaving(const std::string& name) {
  std::string key = MemoryFileSystem::Key(name);
  if (inner_.Has(key)) NodeOf(inner_.IdentityOf(key)).last = inner_.Content(key);
}

void PowerLossFileSystem::Synced(const std::string& key, const FileIdentity& file) {
  Node& node = NodeOf(file);
  // A handle can outlive its name. Once the key denotes another file or none, the content saved by
  // Leaving is used instead, so a successor's bytes are not taken for this file's.
  node.synced = inner_.Denotes(key, file) ? inner_.Content(key) : node.last;
  node.floor = node.synced.size();
  node.rewritten = false;
}

void PowerLossFileSystem::Rewritten(const FileIdentity& file) { NodeOf(file).rewritten = true; }

bool PowerLossFileSystem::Found(const std::string& name) {
  Tick();
  return inner_.Found(name);
}

int64_t PowerLossFileSystem::SizeOf(const std::string& name) {
  Tick();
  return inner_.SizeOf(name);
}

std::unique_ptr<TextReader> PowerLossFileSystem::OpenText(const std::string& name) {
  Tick();
  return std::make_unique<PowerText>(*this, inner_.OpenText(name));
}

std::unique_ptr<AppendFile> PowerLossFileSystem::OpenAppend(const std::string& name) {
  Tick();
  auto inner = inner_.OpenAppend(name);
  return std::make_unique<PowerAppend>(*this, std::move(inner), MemoryFileSystem::Key(name), Opened(name));
}

std::unique_ptr<RawFile> PowerLossFileSystem::OpenRaw(const std::string& name, bool writable) {
  Tick();
  auto inner = inner_.OpenRaw(name, writable);
  return std::make_unique<PowerRaw>(*this, std::move(inner), Opened(name));
}

void PowerLossFileSystem::Remove(const std::string& name) {
  Tick();
  Leaving(name);
  inner_.Remove(name);
}

void PowerLossFileSystem::Truncate(const std::string& name, uint64_t length) {
  Tick();
  inner_.Truncate(name, length);
  Node& node = NodeOf(inner_.IdentityOf(name));
  // Bytes past a truncation are no longer certain even if written again: 10 synced bytes cut to 4
  // and grown to 8 may come back with any length from 4.
  node.floor = std::min<size_t>(node.floor, length);
}

std::unique_ptr<FileLock> PowerLossFileSystem::TryLock(const std::string& name) {
  Tick();
  // The inner lock is handed out unwrapped, so releasing it is not counted.
  return inner_.TryLock(name);
}

std::unique_ptr<FileLock> PowerLossFileSystem::TryLockDirectory(const std::string& name) {
  Tick();
  return inner_.TryLockDirectory(name);
}

bool PowerLossFileSystem::Denotes(const std::string& name, const FileIdentity& file) {
  Tick();
  return inner_.Denotes(name, file);
}

RemoveOutcome PowerLossFileSystem::RemoveIfDenotes(const std::string& name, const FileIdentity& file) {
  Tick();
  // Saving is harmless when nothing gets removed, as Synced reads the saved content only once the
  // key stops denoting the file.
  Leaving(name);
  return inner_.RemoveIfDenotes(name, file);
}

void PowerLossFileSystem::SyncDirectory(const std::string& name) {
  Tick();
  inner_.SyncDirectory(name);
  const std::string folder = MemoryFileSystem::Key(name);
  // Only direct children are replaced. Until this runs, a removed file still appears in the synced
  // outcome and a new one is absent from it.
  std::erase_if(entries_, [&](const auto& entry) { return FolderOf(entry.first) == folder; });
  for (const std::string& key : inner_.FileKeys())
    if (FolderOf(key) == folder) entries_[key] = inner_.IdentityOf(key).inode;
}

std::map<std::string, std::string> PowerLossFileSystem::Everything() const {
  std::map<std::string, std::string> files;
  for (const std::string& key : inner_.FileKeys()) files[key] = inner_.Content(key);
  return files;
}

std::vector<PowerLossFileSystem::Outcome> PowerLossFileSystem::Outcomes(size_t stride) const {
  std::vector<Outcome> outcomes;
  Outcome synced{"synced only", {}};
  // at() needs a node for each inode listed; the constructor and Opened create them.
  for (const auto& [key, inode] : entries_) synced.files[key] = nodes_.at(inode).synced;
  Outcome everything{"everything", Everything()};
  outcomes.push_back(synced);
  outcomes.push_back(everything);
  for (const auto& [key, bytes] : everything.files) {
    auto found = nodes_.find(inner_.IdentityOf(key).inode);
    // A file written in place since its last sync gets no torn versions, because its new bytes
    // need not be a prefix added after the old ones.
    if (found == nodes_.end() || found->second.rewritten) continue;
    const Node& node = found->second;
    if (bytes == node.synced) continue;
    // With floor 10, 14 bytes now and stride 2, the cuts are at 10 and 12. A stride of 0 counts as
    // 1, or the loop would not advance.
    for (size_t length = std::min(node.floor, bytes.size()); length < bytes.size(); length += std::max<size_t>(stride, 1)) {
      const std::string cut = "; " + key + " cut at " + std::to_string(length);
      // Each cut is tried with the other files at their synced state and at their latest. In the
      // first, the torn file appears even if its name was never synced.
      for (const Outcome* base : {&synced, &everything}) {
        Outcome torn{base->label + cut, base->files};
        torn.files[key] = bytes.substr(0, length);
        outcomes.push_back(std::move(torn));
      }
    }
  }
  return outcomes;
}

// Adds to what the target holds without clearing it, so leftover files there would mix with the
// outcome.
void PowerLossFileSystem::Restore(const Outcome& outcome, MemoryFileSystem& into) const {
  for (const std::string& directory : inner_.DirectoryKeys())
    if (!directory.empty()) into.AddDirectory(directory);
  for (const auto& [key, bytes] : outcome.files) into.SetFile(key, bytes);
}

}  // namespace kveldor
