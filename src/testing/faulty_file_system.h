// Test decorator that makes the Nth file operation fail with a given error
// number. Every operation counts (see ObservedFileSystem).
#pragma once

#include "platform/error.h"
#include "testing/observed_file_system.h"

namespace kveldor {

class FaultyFileSystem : public ObservedFileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : ObservedFileSystem(inner) {}

  // Operation number fail_at (1-based) throws error_number; 0 switches faults off.
  void FailAt(int fail_at, ErrorNumber error_number) {
    fail_at_ = fail_at;
    error_number_ = error_number;
  }
  int operations() const { return count_; }
  bool fired() const { return fired_; }
  // Throws when this operation is the one chosen to fail.
  void Before() override;

 private:
  int fail_at_ = 0;
  ErrorNumber error_number_{};
  int count_ = 0;
  bool fired_ = false;
};

}  // namespace kveldor
