/*
 * Lets a test make one chosen file operation fail while the others reach the real or test
 * ToolFiles behind it. Each override calls Count() once, and that status decides whether the call
 * goes on to inner_. All operations share one running count, so the number given to FailAt()
 * depends on the exact order in which the tested code makes its calls.
 */
#include "tools/testing/faulty_tool_files.h"

namespace kveldor::tools {

// The count is never set back, so fail_at_ is measured from construction. With FailAt(2, EIO) on a
// new object, call 1 passes, call 2 returns EIO and call 3 passes again. A fail_at_ of 0 never
// matches, because the count is raised before it is compared.
FileStatus FaultyToolFiles::Count() {
  if (++count_ != fail_at_) return {};
  fired_ = true;
  return FileStatus::Failed(error_number_);
}

FileStatus FaultyToolFiles::Read(const std::string& path, std::string& text, size_t limit) {
  return AndThen(Count(), [&] { return inner_.Read(path, text, limit); });
}
FileStatus FaultyToolFiles::ReadTail(const std::string& path, size_t most, std::string& tail) {
  return AndThen(Count(), [&] { return inner_.ReadTail(path, most, tail); });
}
FileStatus FaultyToolFiles::WriteReplacing(const std::string& path, const std::string& temporary,
                                           std::string_view text) {
  // Counts as one operation, so a fault cannot be placed between writing the temporary file and
  // the rename.
  return AndThen(Count(), [&] { return inner_.WriteReplacing(path, temporary, text); });
}
FileStatus FaultyToolFiles::WriteNew(const std::string& path, const std::string& temporary, std::string_view text) {
  return AndThen(Count(), [&] { return inner_.WriteNew(path, temporary, text); });
}
FileStatus FaultyToolFiles::Append(const std::string& path, std::string_view text) {
  return AndThen(Count(), [&] { return inner_.Append(path, text); });
}
FileStatus FaultyToolFiles::Rename(const std::string& from, const std::string& to) {
  return AndThen(Count(), [&] { return inner_.Rename(from, to); });
}
FileStatus FaultyToolFiles::Remove(const std::string& path) {
  return AndThen(Count(), [&] { return inner_.Remove(path); });
}
FileStatus FaultyToolFiles::List(const std::string& dir, std::vector<std::string>& names) {
  return AndThen(Count(), [&] { return inner_.List(dir, names); });
}
FileStatus FaultyToolFiles::MakeDirectory(const std::string& path) {
  return AndThen(Count(), [&] { return inner_.MakeDirectory(path); });
}
FileStatus FaultyToolFiles::Stat(const std::string& path, FileInfo& info) {
  return AndThen(Count(), [&] { return inner_.Stat(path, info); });
}
FileStatus FaultyToolFiles::SyncDirectory(const std::string& dir) {
  return AndThen(Count(), [&] { return inner_.SyncDirectory(dir); });
}
FileStatus FaultyToolFiles::Lock(const std::string& path, bool wait, std::unique_ptr<HeldLock>& held) {
  // Emptied before counting, so that after an injected fault the caller holds no lock, not even an
  // earlier one.
  held.reset();
  if (FileStatus fault = Count(); !fault) return fault;
  return inner_.Lock(path, wait, held);
}

}  // namespace kveldor::tools
