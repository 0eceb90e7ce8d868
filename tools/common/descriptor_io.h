// Whole-file reads and writes on an open descriptor for the tools beside the
// server (the server itself goes through its platform layer).
#pragma once

#include <string>
#include <string_view>

namespace kveldor::tools {

// Appends everything up to the end of the file to text; false (errno set) on a read error.
bool ReadToEnd(int fd, std::string& text);
// Writes all of text; false (errno set) when it cannot.
bool WriteAll(int fd, std::string_view text);

}  // namespace kveldor::tools
