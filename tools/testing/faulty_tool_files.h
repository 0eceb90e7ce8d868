// Test twin of the tools' file I/O: passes every operation on to another
// ToolFiles and makes the Nth one fail with a chosen error number.
#pragma once

#include "tools/common/tool_files.h"

namespace kveldor::tools {

class FaultyToolFiles : public ToolFiles {
 public:
  explicit FaultyToolFiles(ToolFiles& inner) : inner_(inner) {}

  // Operation number fail_at (1-based) fails with error_number; 0 switches faults off.
  void FailAt(int fail_at, int error_number) {
    fail_at_ = fail_at;
    error_number_ = error_number;
  }
  int operations() const { return count_; }
  bool fired() const { return fired_; }

  FileStatus Read(const std::string& path, std::string& text, size_t limit = kNoLimit) override;
  FileStatus ReadTail(const std::string& path, size_t most, std::string& tail) override;
  FileStatus WriteReplacing(const std::string& path, const std::string& temporary, std::string_view text) override;
  FileStatus WriteNew(const std::string& path, const std::string& temporary, std::string_view text) override;
  FileStatus Append(const std::string& path, std::string_view text) override;
  FileStatus Rename(const std::string& from, const std::string& to) override;
  FileStatus Remove(const std::string& path) override;
  FileStatus List(const std::string& dir, std::vector<std::string>& names) override;
  FileStatus MakeDirectory(const std::string& path) override;
  FileStatus Stat(const std::string& path, FileInfo& info) override;
  FileStatus SyncDirectory(const std::string& dir) override;
  FileStatus Lock(const std::string& path, bool wait, std::unique_ptr<HeldLock>& held) override;

 private:
  // Counts the operation; the chosen failure when it is the one to fail.
  FileStatus Count();

  ToolFiles& inner_;
  int fail_at_ = 0;
  int error_number_ = 0;
  int count_ = 0;
  bool fired_ = false;
};

}  // namespace kveldor::tools
