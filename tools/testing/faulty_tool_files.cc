/*
 * Each operation first asks Fails, which counts it, and reaches the wrapped object only when the
 * answer is no. A chosen failure therefore leaves the wrapped files untouched, and the caller sees
 * just false, or a null lock, with errno set. One counter serves all kinds of operation, so the
 * number to fail depends on the exact order of the caller's calls.
 */
#include "tools/testing/faulty_tool_files.h"

#include <cerrno>

namespace kveldor::tools {

// The count starts at 1 and is not reset by FailAt, so numbers run from construction. Just one
// operation matches, and later ones pass through again.
bool FaultyToolFiles::Fails() {
  if (++count_ != fail_at_) return false;
  fired_ = true;
  errno = error_number_;
  return true;
}

bool FaultyToolFiles::Read(const std::string& path, std::string& text, size_t limit) {
  return !Fails() && inner_.Read(path, text, limit);
}
bool FaultyToolFiles::ReadTail(const std::string& path, size_t most, std::string& tail) {
  return !Fails() && inner_.ReadTail(path, most, tail);
}
bool FaultyToolFiles::WriteReplacing(const std::string& path, const std::string& temporary, std::string_view text) {
  return !Fails() && inner_.WriteReplacing(path, temporary, text);
}
bool FaultyToolFiles::WriteNew(const std::string& path, const std::string& temporary, std::string_view text) {
  return !Fails() && inner_.WriteNew(path, temporary, text);
}
bool FaultyToolFiles::Append(const std::string& path, std::string_view text) {
  return !Fails() && inner_.Append(path, text);
}
bool FaultyToolFiles::Rename(const std::string& from, const std::string& to) {
  return !Fails() && inner_.Rename(from, to);
}
bool FaultyToolFiles::Remove(const std::string& path) { return !Fails() && inner_.Remove(path); }
bool FaultyToolFiles::List(const std::string& dir, std::vector<std::string>& names) {
  return !Fails() && inner_.List(dir, names);
}
bool FaultyToolFiles::CreateExclusive(const std::string& path) { return !Fails() && inner_.CreateExclusive(path); }
bool FaultyToolFiles::MakeDirectory(const std::string& path) { return !Fails() && inner_.MakeDirectory(path); }
// Queries count like writes: a Stat before a WriteNew makes the write operation 2.
bool FaultyToolFiles::Stat(const std::string& path, FileInfo& info) { return !Fails() && inner_.Stat(path, info); }
bool FaultyToolFiles::SyncDirectory(const std::string& dir) { return !Fails() && inner_.SyncDirectory(dir); }
std::unique_ptr<HeldLock> FaultyToolFiles::Lock(const std::string& path, bool wait) {
  return Fails() ? nullptr : inner_.Lock(path, wait);
}

}  // namespace kveldor::tools
