// The one failure type of the program: a run-time error carrying its error
// number (53 file not found, 61 disk full, ...). Every platform failure is
// turned into one of these; the error trap at the top of a run reports it.
#pragma once

#include <stdexcept>
#include <string>

namespace kveldor {

class KveldorError : public std::runtime_error {
 public:
  explicit KveldorError(int number)
      : std::runtime_error("error " + std::to_string(number)), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

namespace err {
inline constexpr int kOutOfMemory = 7;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

// Error number for a failed system call. parent_missing tells an ENOENT on a
// name whose directory does not exist (76) from one on a missing file (53).
int ErrorNumberForErrno(int errno_value, bool parent_missing);

}  // namespace kveldor
