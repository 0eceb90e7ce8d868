// Base of the test twins that stand between the code and a file system: every
// operation is passed on to the inner file system, with Before() called ahead
// of it (opening, each line read, each write, each length query, each sync and
// identity query, removal, truncation and locking; not the identity of a file
// opened for appending, which its open already found) and hooks after it, so
// that a twin can make an operation fail or keep track of what it changed.
#pragma once

#include "platform/file_system.h"

namespace kveldor {

class ObservedFileSystem : public FileSystem {
 public:
  explicit ObservedFileSystem(FileSystem& inner) : inner_(inner) {}

  // Called before every operation; throws to make it fail.
  virtual void Before() = 0;
  // Called once an operation has been done. The number Opened returns for a
  // file opened for writing is handed to the hooks of its handle.
  virtual uint64_t Opened(const std::string&) { return 0; }
  virtual void Synced(const std::string&, uint64_t) {}
  virtual void Rewritten(uint64_t) {}
  virtual void Truncated(const std::string&, uint64_t) {}
  virtual void DirectorySynced(const std::string&) {}
  // Called before a removal is passed on.
  virtual void Removing(const std::string&) {}

  bool Found(const std::string& name) override;
  int64_t SizeOf(const std::string& name) override;
  std::unique_ptr<TextReader> OpenText(const std::string& name) override;
  std::unique_ptr<AppendFile> OpenAppend(const std::string& name) override;
  std::unique_ptr<RawFile> OpenRaw(const std::string& name, bool writable) override;
  void Remove(const std::string& name) override;
  void Truncate(const std::string& name, uint64_t length) override;
  std::unique_ptr<FileLock> TryLock(const std::string& name) override;
  std::unique_ptr<FileLock> TryLockDirectory(const std::string& name) override;
  bool Denotes(const std::string& name, const FileIdentity& file) override;
  RemoveOutcome RemoveIfDenotes(const std::string& name, const FileIdentity& file) override;
  RemoveOutcome RemoveIfEmpty(const std::string& name, const FileIdentity& file) override;
  bool RemoveIfUnchangedFor(const std::string& name, const FileIdentity& file, int seconds) override;
  void SyncDirectory(const std::string& name) override;
  std::vector<ListedFile> ListFiles(const std::string& directory) override;

 private:
  FileSystem& inner_;
};

}  // namespace kveldor
