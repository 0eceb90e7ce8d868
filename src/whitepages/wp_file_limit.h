// The largest white-pages file: the server reads a file only up to this size
// (it holds a whole file in one buffer of it), and kveldor-wp keeps every file
// it writes within it.
#pragma once

#include <cstddef>

namespace kveldor {

inline constexpr size_t kWpFileLimit = 32767;

}  // namespace kveldor
