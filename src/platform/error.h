// The one failure type of the program: a run-time error carrying its error
// number (53 file not found, 61 disk full, ...). Every platform failure is
// turned into one of these; the error trap at the top of a run reports it.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

namespace kveldor {

// The error numbers the program raises; the values are those written to
// ERROR.LOG and the screen.
enum class ErrorNumber : int {
  kOutOfMemory = 7,
  kFileNotFound = 53,
  kDeviceIo = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kPathFileAccess = 75,
  kPathNotFound = 76,
};

// Call sites name the numbers as err::kFileNotFound.
namespace err {
using enum ErrorNumber;
}  // namespace err

constexpr int ToInt(ErrorNumber number) { return static_cast<int>(number); }
// Writes the number (test messages show it so).
std::ostream& operator<<(std::ostream& out, ErrorNumber number);

class KveldorError : public std::runtime_error {
 public:
  explicit KveldorError(ErrorNumber number)
      : std::runtime_error("error " + std::to_string(ToInt(number))), number_(number) {}
  ErrorNumber number() const { return number_; }

 private:
  ErrorNumber number_;
};

// Error number for a failed system call. parent_missing tells an ENOENT on a
// name whose directory does not exist (76) from one on a missing file (53).
ErrorNumber ErrorNumberForErrno(int errno_value, bool parent_missing);

}  // namespace kveldor
