// Files on the Linux file system, named the DOS way: backslashes separate
// directories, a drive letter ("C:") is dropped, and every component that does
// not exist as written is matched against the directory's entries ignoring
// ASCII case. New files are created under the name as written. Relative names
// are taken from the base directory given at construction.
//
// A run opens the same few files for every request. Their descriptors are kept
// and handed out again while one stat of the name shows the file an open would
// reach unchanged in what decides an open (see kept_files.h); anything else opens
// afresh. Bytes are always read through the descriptor or looked at through
// a shared mapping of it (the page cache itself), never kept: a writer through
// a shared mapping changes them without moving size or change time. So every
// result and error is the one a fresh open gives.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace kveldor {

// What a RealFileSystem keeps between opens (see kept_files.h).
struct KeptDescriptor;
class KeptFiles;

class RealFileSystem : public FileSystem {
 public:
  explicit RealFileSystem(std::string base_directory = ".");
  ~RealFileSystem() override;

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

  // The Linux path a DOS-style name stands for (see dos_path_resolution.h).
  // Throws 64 for a name the file system cannot hold (a NUL byte in it).
  std::string Resolve(const std::string& name) const;

 private:
  // The Linux path of a name as written, before any matching of letter case.
  std::string DirectPath(const std::string& name) const;
  static int Checked(int fd, int flags, struct stat* st = nullptr);
  static std::unique_ptr<FileLock> LockOrNull(int fd);
  int OpenOrThrow(const std::string& path, int flags, struct stat* st = nullptr) const;
  // Opens the name; direct tells whether the file is the one the name as
  // written denotes (no other letter case matched), st receives its fstat.
  int OpenName(const std::string& name, int flags, struct stat* st = nullptr, bool* direct = nullptr) const;
  // A descriptor for the name with the access of flags: a kept one while the
  // stat in st (of the name as written) shows it still fits, else a fresh
  // open, kept when the name as written denotes it. st holds the file's stat
  // afterwards.
  std::shared_ptr<KeptDescriptor> Acquire(const std::string& name, const std::string& path, int flags, struct stat& st,
                                          bool stat_done);
  int OpenDirectory(const std::string& name) const;
  // The path under which the name exists, with its stat; empty when none does.
  std::string ExistingPath(const std::string& name, struct stat& st) const;
  // RemoveIfDenotes; with only_empty RemoveIfEmpty; with unchanged_for above
  // 0, a file whose change time lies less than that many seconds back is left
  // alone too (kOtherFile).
  RemoveOutcome RemoveIfStill(const std::string& name, const FileIdentity& file, bool only_empty, int unchanged_for);
  std::string base_;
  std::unique_ptr<KeptFiles> kept_;
};

}  // namespace kveldor
