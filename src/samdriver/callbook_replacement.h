// Every change to a callbook builds a new file beside it and renames that
// over the old one, so the file under the callbook's name is always a whole
// callbook: the old one or the new one, never one that needs a journal. A
// server that has the old one open keeps reading it until it closes it.
#pragma once

#include <string>

namespace kveldor {

// The new file of one change to the callbook at target.
//
// Changes to one callbook take turns: each holds an exclusive lock on
// target + ".lock" (made when missing, never removed) from start to end. Under
// it, what a killed change left beside the callbook (target + ".new-XXXXXX")
// is removed first: no running change can own it. Failures throw
// CallbookError.
class CallbookReplacement {
 public:
  explicit CallbookReplacement(const std::string& target);
  // Removes the new file unless it was committed.
  ~CallbookReplacement();
  CallbookReplacement(const CallbookReplacement&) = delete;
  CallbookReplacement& operator=(const CallbookReplacement&) = delete;

  // The new file: empty, with the old file's permissions (or those of a new
  // file under the umask).
  const std::string& path() const { return path_; }
  // Whether target names a file now.
  bool TargetExists() const;

  // Flushes the new file to the disk and puts it in place of target, then
  // flushes the folder. With only_if_free, a target that exists is left as it
  // is and CallbookError says so.
  void Commit(bool only_if_free = false);

 private:
  std::string target_, path_;
  int lock_fd_ = -1;
  bool committed_ = false;
};

// The names a killed change can leave beside a callbook called base: the
// new file and, should SQLite have made one, its journal.
bool IsLeftoverOfChange(const std::string& base, const std::string& name);

}  // namespace kveldor
