/*
 * Wraps an errno value, with 0 for success, and sorts it into the kinds callers act on.
 */
#include "tools/common/file_status.h"

#include <cerrno>
#include <cstring>

namespace kveldor::tools {

// A failure reported with number 0 would read as success, so it becomes EIO.
FileStatus FileStatus::Failed(int error_number) { return FileStatus(error_number != 0 ? error_number : EIO); }

// Must run before another call can change errno.
FileStatus FileStatus::FromErrno() { return Failed(errno); }

FileStatus::Kind FileStatus::kind() const {
  switch (error_number_) {
    case 0: return Kind::kNone;
    case ENOENT: return Kind::kNotFound;
    case ENOTDIR: return Kind::kNotADirectory;
    case EEXIST: return Kind::kExists;
    case EFBIG: return Kind::kTooBig;
    case EWOULDBLOCK: return Kind::kWouldBlock;
    case EINTR: return Kind::kInterrupted;
    default: return Kind::kOther;
  }
}

std::string FileStatus::Reason() const { return std::strerror(error_number_); }

std::string FileStatus::Describe(const std::string& what, const std::string& path) const {
  return what + " " + path + ": " + Reason();
}

}  // namespace kveldor::tools
