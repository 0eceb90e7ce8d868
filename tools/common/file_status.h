// What one file step of the tools came to: success, or the error number the
// system gave when it failed, captured there so later calls cannot change it.
#pragma once

#include <string>

namespace kveldor::tools {

class [[nodiscard]] FileStatus {
 public:
  // The failures callers tell apart; every other error number is kOther.
  enum class Kind { kNone, kNotFound, kNotADirectory, kExists, kTooBig, kWouldBlock, kInterrupted, kOther };

  FileStatus() = default;  // success
  // A failure with error_number (0 counts as an I/O error, never as success).
  static FileStatus Failed(int error_number);
  // The failure errno holds now.
  static FileStatus FromErrno();

  explicit operator bool() const { return error_number_ == 0; }
  Kind kind() const;
  int error_number() const { return error_number_; }
  // Why it failed, as the system words it.
  std::string Reason() const;
  // "what path: reason".
  std::string Describe(const std::string& what, const std::string& path) const;

 private:
  explicit FileStatus(int error_number) : error_number_(error_number) {}

  int error_number_ = 0;
};

// The first status when it failed, else what the step after it comes to.
template <typename Next>
FileStatus AndThen(FileStatus first, Next next) {
  return first ? next() : first;
}

}  // namespace kveldor::tools
