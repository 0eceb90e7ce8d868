// The failure of a callbook file step, with a text for the sysop.
#pragma once

#include <stdexcept>

namespace kveldor {

class CallbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kveldor
