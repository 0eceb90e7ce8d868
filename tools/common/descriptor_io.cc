/*
 * Reads and writes descriptors to the end, and replaces a file by way of a second one.
 * ReplaceWhole writes and flushes fresh, renames it over path and then flushes the directory
 * entry. The read and write loops retry a call that a signal broke off. The reason for a failure
 * travels in errno, so SystemFailure has to run before the unlink that could change it.
 */
#include "tools/common/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kveldor::tools {

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

std::string SystemFailure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string ParentDirectory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void SyncDirectory(const std::string& dir) {
  Descriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: a directory that cannot be opened or flushed is not reported, and ReplaceWhole
  // still returns true.
  if (fd.get() >= 0) fsync(fd.get());
}

bool ReplaceWhole(const std::string& path, const std::string& fresh, std::string_view text, std::string& error) {
  {
    Descriptor fd(open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
      error = SystemFailure("cannot create", fresh);
      return false;
    }
    if (!WriteAll(fd.get(), text) || fsync(fd.get()) != 0) {
      error = SystemFailure("cannot write", fresh);
      unlink(fresh.c_str());
      return false;
    }
  }
  if (rename(fresh.c_str(), path.c_str()) != 0) {
    error = SystemFailure("cannot rename " + fresh + " to", path);
    unlink(fresh.c_str());
    return false;
  }
  SyncDirectory(ParentDirectory(path));
  return true;
}

bool ReadToEnd(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied for the caller's message.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace kveldor::tools
