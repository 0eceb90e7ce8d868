// In-memory twin of the file system for tests: files are byte strings under
// DOS-style names (case-insensitive, backslash or slash as separator, drive
// letter dropped). Directories must be made before files can live in them;
// the root always exists. Every file written under a name by SetFile or made
// by an open is a new file with an identity of its own. Syncs change nothing
// and are recorded. Files count as unchanged for long, unless SetChangedJustNow
// marks one as in the middle of another process's rewrite.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kveldor {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  void AddDirectory(const std::string& name);
  void SetFile(const std::string& name, std::string bytes);
  // Content of a file; std::nullopt-like empty flag through Has().
  bool Has(const std::string& name) const;
  std::string Content(const std::string& name) const;
  void SetReadOnly(const std::string& name, bool read_only);
  void SetChangedJustNow(const std::string& name);
  // The change time a listing shows for a file (0 until set, and again
  // after each SetFile).
  void SetModified(const std::string& name, int64_t modified_ns);
  // Identity of an existing file (error 53 or 76 when there is none).
  FileIdentity IdentityOf(const std::string& name);
  // Keys of every file and of every directory (the root as "").
  std::vector<std::string> FileKeys() const;
  const std::set<std::string>& DirectoryKeys() const { return directories_; }
  // Keys of the files flushed by AppendFile::Sync and of the directories
  // flushed by SyncDirectory, in order, one entry per call.
  const std::vector<std::string>& data_syncs() const { return data_syncs_; }
  const std::vector<std::string>& directory_syncs() const { return directory_syncs_; }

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

  // Key under which a name is stored: separators unified, drive dropped, upper case.
  static std::string Key(const std::string& name);

 private:
  struct Entry {
    std::string bytes;
    bool read_only = false;
    bool changed_just_now = false;
    uint64_t inode = 0;
    int64_t modified_ns = 0;
  };
  Entry& Existing(const std::string& name);
  Entry& Creatable(const std::string& name);
  RemoveOutcome RemoveIfStill(const std::string& name, const FileIdentity& file, bool only_empty);
  // Error for a name that denotes no file: 75 for a directory, else 53 or 76.
  [[noreturn]] void ThrowAbsent(const std::string& key) const;
  std::string ExistingDirectory(const std::string& name) const;

  std::map<std::string, Entry> files_;
  std::set<std::string> directories_;
  std::set<std::string> locked_;
  std::set<std::string> locked_directories_;
  std::vector<std::string> data_syncs_, directory_syncs_;
  uint64_t last_inode_ = 0;
};

}  // namespace kveldor
