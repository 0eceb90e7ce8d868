// Test decorator that makes the Nth file operation fail with a given error
// number. Every call counts: opening, each line read, each write, each length
// query, each sync and identity query, removal, truncation and locking.
#pragma once

#include "platform/file_system.h"

namespace kveldor {

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Operation number fail_at (1-based) throws error_number; 0 switches faults off.
  void FailAt(int fail_at, int error_number) {
    fail_at_ = fail_at;
    error_number_ = error_number;
  }
  int operations() const { return count_; }
  bool fired() const { return fired_; }
  // Called before every operation; throws when it is the one chosen to fail.
  void Tick();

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
  void SyncDirectory(const std::string& name) override;

 private:
  FileSystem& inner_;
  int fail_at_ = 0;
  int error_number_ = 0;
  int count_ = 0;
  bool fired_ = false;
};

}  // namespace kveldor
