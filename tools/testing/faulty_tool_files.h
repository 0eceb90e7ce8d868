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

  bool Read(const std::string& path, std::string& text, size_t limit = kNoLimit) override;
  bool ReadTail(const std::string& path, size_t most, std::string& tail) override;
  bool WriteReplacing(const std::string& path, const std::string& temporary, std::string_view text) override;
  bool WriteNew(const std::string& path, const std::string& temporary, std::string_view text) override;
  bool Append(const std::string& path, std::string_view text) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool List(const std::string& dir, std::vector<std::string>& names) override;
  bool CreateExclusive(const std::string& path) override;
  bool MakeDirectory(const std::string& path) override;
  bool Stat(const std::string& path, FileInfo& info) override;
  bool SyncDirectory(const std::string& dir) override;
  std::unique_ptr<HeldLock> Lock(const std::string& path, bool wait) override;

 private:
  // Counts the operation; true (errno set) when it is the one chosen to fail.
  bool Fails();

  ToolFiles& inner_;
  int fail_at_ = 0;
  int error_number_ = 0;
  int count_ = 0;
  bool fired_ = false;
};

}  // namespace kveldor::tools
