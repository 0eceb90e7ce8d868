// Whole-file reads and writes on an open descriptor for the tools beside the
// server (the server itself goes through its platform layer).
#pragma once

#include <string>
#include <string_view>

namespace kveldor::tools {

// An open descriptor, closed when it goes away (-1: none).
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// "what path: reason" for the failure errno holds.
std::string SystemFailure(const std::string& what, const std::string& path);
// The directory part of a path ("." when there is none).
std::string ParentDirectory(const std::string& path);
void SyncDirectory(const std::string& dir);

// Writes text to the new file fresh and renames it over path, so that path
// is either as it was or whole; false with error set when it cannot.
bool ReplaceWhole(const std::string& path, const std::string& fresh, std::string_view text, std::string& error);

// Appends everything up to the end of the file to text; false (errno set) on a read error.
bool ReadToEnd(int fd, std::string& text);
// Writes all of text; false (errno set) when it cannot.
bool WriteAll(int fd, std::string_view text);

}  // namespace kveldor::tools
