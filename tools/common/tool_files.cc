#include "tools/common/tool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kveldor::tools {
namespace {

// An open descriptor, closed when it goes away (-1: none); errno survives the close.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      const int saved = errno;
      close(fd_);
      errno = saved;
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

class FlockHeld : public HeldLock {
 public:
  explicit FlockHeld(int fd) : fd_(fd) {}
  ~FlockHeld() override { close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::string SystemFailure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string ParentDirectory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool RealToolFiles::Read(const std::string& path, std::string& text, size_t limit) {
  text.clear();
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (static_cast<size_t>(n) > limit - text.size()) {
      errno = EFBIG;
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

bool RealToolFiles::ReadTail(const std::string& path, size_t most, std::string& tail) {
  tail.clear();
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return false;
  const off_t length = std::min<off_t>(st.st_size, static_cast<off_t>(std::min<size_t>(most, 1 << 30)));
  tail.resize(static_cast<size_t>(length));
  errno = 0;
  if (pread(fd.get(), tail.data(), tail.size(), st.st_size - length) != length) {
    if (errno == 0) errno = EIO;
    tail.clear();
    return false;
  }
  return true;
}

bool RealToolFiles::WriteReplacing(const std::string& path, const std::string& temporary, std::string_view text) {
  bool written = false;
  {
    Descriptor fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return false;
    written = WriteAll(fd.get(), text) && fsync(fd.get()) == 0;
  }
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  const int saved = errno;
  unlink(temporary.c_str());
  errno = saved;
  return false;
}

bool RealToolFiles::WriteNew(const std::string& path, const std::string& temporary, std::string_view text) {
  bool written = false;
  {
    Descriptor fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) return false;
    written = WriteAll(fd.get(), text) && fsync(fd.get()) == 0;
  }
  const bool linked = written && link(temporary.c_str(), path.c_str()) == 0;
  const int saved = errno;
  unlink(temporary.c_str());
  errno = saved;
  return linked;
}

bool RealToolFiles::Append(const std::string& path, std::string_view text) {
  Descriptor fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return false;
  if (WriteAll(fd.get(), text) && fsync(fd.get()) == 0) return true;
  // The write's failure is the one reported, whether or not the cut works.
  const int saved = errno;
  [[maybe_unused]] const int cut = ftruncate(fd.get(), st.st_size);
  errno = saved;
  return false;
}

bool RealToolFiles::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool RealToolFiles::Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RealToolFiles::List(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  errno = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int saved = errno;
  closedir(d);
  errno = saved;
  return saved == 0;
}

bool RealToolFiles::CreateExclusive(const std::string& path) {
  Descriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  return fd.get() >= 0;
}

bool RealToolFiles::MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

bool RealToolFiles::Stat(const std::string& path, FileInfo& info) {
  info = FileInfo{};
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  info.exists = true;
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) return true;  // a dangling link
  info.directory = S_ISDIR(st.st_mode);
  info.regular = S_ISREG(st.st_mode);
  info.size = st.st_size;
  info.modified = st.st_mtime;
  info.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool RealToolFiles::SyncDirectory(const std::string& dir) {
  Descriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && fsync(fd.get()) == 0;
}

std::unique_ptr<HeldLock> RealToolFiles::Lock(const std::string& path, bool wait) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  while (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno == EINTR && wait) continue;
    const int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  return std::make_unique<FlockHeld>(fd);
}

}  // namespace kveldor::tools
