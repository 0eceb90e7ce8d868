/*
 * Counts calls from construction on and throws when the count equals fail_at_, so later operations
 * pass again.
 */
#include "testing/faulty_file_system.h"

#include "platform/error.h"

namespace kveldor {

void FaultyFileSystem::Before() {
  ++count_;
  if (fail_at_ > 0 && count_ == fail_at_) {
    fired_ = true;
    throw KveldorError(error_number_);
  }
}

}  // namespace kveldor
