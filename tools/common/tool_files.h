// The tools' file I/O: every file operation of the FBB adapter and of
// kveldor-wp goes through ToolFiles, so a twin can make any one of them fail
// (tools/testing/faulty_tool_files.h). The server itself has its own seam in
// src/platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/file_status.h"

namespace kveldor::tools {

struct FileInfo {
  bool exists = false;     // something has the name (a dangling link too)
  bool directory = false;  // it is a directory, or a link to one
  bool regular = false;    // it is a regular file, or a link to one
  int64_t size = 0;
  int64_t modified = 0;     // seconds since the epoch
  int64_t modified_ns = 0;  // the same in nanoseconds
};

// A lock held until it goes away.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

// Every operation returns a FileStatus that is false when it fails and tells
// why; callers read that, not errno.
class ToolFiles {
 public:
  static constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

  virtual ~ToolFiles() = default;
  // The whole file; kTooBig when it holds more than limit bytes.
  virtual FileStatus Read(const std::string& path, std::string& text, size_t limit = kNoLimit) = 0;
  // Its last bytes, at most `most` of them.
  virtual FileStatus ReadTail(const std::string& path, size_t most, std::string& tail) = 0;
  // Writes text to temporary, flushes it to the disk and renames it over
  // path, so path is either as it was or whole; temporary is gone either way.
  virtual FileStatus WriteReplacing(const std::string& path, const std::string& temporary, std::string_view text) = 0;
  // Writes text to temporary, flushes it to the disk and links it to path
  // only when path is free (kExists when taken), so an existing file is never
  // touched and path never holds half a file; temporary is gone either way.
  virtual FileStatus WriteNew(const std::string& path, const std::string& temporary, std::string_view text) = 0;
  // Appends text (creating the file) and flushes it to the disk; a failed
  // append is cut back off, so the file gets all of text or none of it.
  virtual FileStatus Append(const std::string& path, std::string_view text) = 0;
  virtual FileStatus Rename(const std::string& from, const std::string& to) = 0;
  virtual FileStatus Remove(const std::string& path) = 0;
  // The names in a directory, without "." and "..", in no order.
  virtual FileStatus List(const std::string& dir, std::vector<std::string>& names) = 0;
  // kExists when the name is taken.
  virtual FileStatus MakeDirectory(const std::string& path) = 0;
  // A missing name is no failure: info.exists is false then.
  virtual FileStatus Stat(const std::string& path, FileInfo& info) = 0;
  // Flushes a directory's entries (renames, removals) to the disk.
  virtual FileStatus SyncDirectory(const std::string& dir) = 0;
  // An exclusive lock (flock) on a file or directory, held by held (null when
  // it fails); without wait, kWouldBlock when someone else holds it.
  virtual FileStatus Lock(const std::string& path, bool wait, std::unique_ptr<HeldLock>& held) = 0;
};

class RealToolFiles : public ToolFiles {
 public:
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
};

// The directory part of a path ("." when there is none).
std::string ParentDirectory(const std::string& path);

}  // namespace kveldor::tools
