/*
 * Carries out the tools' file operations with POSIX calls and turns errno into a FileStatus as
 * soon as a call has failed, before any clean-up can overwrite it. Whole-file writes go to a
 * temporary that is flushed and closed before it gets its final name. Descriptors close at the end
 * of their scope, except a lock's, which passes to the HeldLock given to the caller.
 */
#include "tools/common/tool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kveldor::tools {
namespace {

// An open descriptor, closed when it goes away (-1: none); errno survives the close.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      // WriteReplacing and WriteNew read errno after their descriptor is gone, so a close that
      // changed it would hide why the write failed.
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

// write may take fewer bytes than asked, so the loop goes on from done. Empty text succeeds
// without a write.
bool WriteAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, and the callers would report a stale one.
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
  // Closing the descriptor is what releases the flock; there is no separate unlock.
  ~FlockHeld() override { close(fd_); }

 private:
  int fd_;
};

// The outcome of a system call that returns 0 on success and sets errno otherwise.
FileStatus Outcome(int result) { return result == 0 ? FileStatus() : FileStatus::FromErrno(); }

}  // namespace

// "a/b" gives "a", "/etc" gives "/" and "f" gives ".".
std::string ParentDirectory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

FileStatus RealToolFiles::Read(const std::string& path, std::string& text, size_t limit) {
  text.clear();
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return FileStatus::FromErrno();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileStatus::FromErrno();
    if (n == 0) return {};
    // text never grows past limit, so the subtraction cannot wrap; adding the sizes and comparing
    // with limit could overflow near kNoLimit. On failure text keeps the chunks read so far.
    if (static_cast<size_t>(n) > limit - text.size()) return FileStatus::Failed(EFBIG);
    text.append(buffer, static_cast<size_t>(n));
  }
}

FileStatus RealToolFiles::ReadTail(const std::string& path, size_t most, std::string& tail) {
  tail.clear();
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return FileStatus::FromErrno();
  // most is capped at 1 GiB before the cast, since kNoLimit would turn negative as an off_t.
  const off_t length = std::min<off_t>(st.st_size, static_cast<off_t>(std::min<size_t>(most, 1 << 30)));
  tail.resize(static_cast<size_t>(length));
  // For a 100000-byte file and most = 10 this reads from offset 99990.
  const ssize_t n = pread(fd.get(), tail.data(), tail.size(), st.st_size - length);
  if (n != length) {
    const FileStatus failed = n < 0 ? FileStatus::FromErrno() : FileStatus::Failed(EIO);  // cut short
    tail.clear();
    return failed;
  }
  return {};
}

// temporary must be on the same file system as path, as rename cannot cross over. A leftover
// temporary is simply overwritten.
FileStatus RealToolFiles::WriteReplacing(const std::string& path, const std::string& temporary, std::string_view text) {
  bool written = false;
  {
    Descriptor fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return FileStatus::FromErrno();
    // Flushed before the rename, or a crash could leave path naming a file whose data never
    // reached the disk.
    written = WriteAll(fd.get(), text) && fsync(fd.get()) == 0;
  }
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return {};
  const FileStatus failed = FileStatus::FromErrno();
  unlink(temporary.c_str());
  return failed;
}

FileStatus RealToolFiles::WriteNew(const std::string& path, const std::string& temporary, std::string_view text) {
  bool written = false;
  {
    // O_EXCL refuses a temporary that already exists, where WriteReplacing would truncate it.
    Descriptor fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) return FileStatus::FromErrno();
    written = WriteAll(fd.get(), text) && fsync(fd.get()) == 0;
  }
  // link fails when path exists, where rename would replace it, so the check and the creation are
  // one step.
  const FileStatus linked = written ? Outcome(link(temporary.c_str(), path.c_str())) : FileStatus::FromErrno();
  // After a successful link this drops just the second name; the file lives on as path.
  unlink(temporary.c_str());
  return linked;
}

FileStatus RealToolFiles::Append(const std::string& path, std::string_view text) {
  Descriptor fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return FileStatus::FromErrno();
  if (WriteAll(fd.get(), text) && fsync(fd.get()) == 0) return {};
  // The write's failure is the one reported, whether or not the cut works.
  const FileStatus failed = FileStatus::FromErrno();
  // Goes back to the size seen before the write, so writers of the same file must keep each other
  // out.
  [[maybe_unused]] const int cut = ftruncate(fd.get(), st.st_size);
  return failed;
}

FileStatus RealToolFiles::Rename(const std::string& from, const std::string& to) {
  return Outcome(rename(from.c_str(), to.c_str()));
}

FileStatus RealToolFiles::Remove(const std::string& path) { return Outcome(unlink(path.c_str())); }

FileStatus RealToolFiles::List(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = opendir(dir.c_str());
  if (!d) return FileStatus::FromErrno();
  // readdir returns null both at the end and on an error; a cleared errno tells them apart.
  errno = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int read_error = errno;
  closedir(d);
  return read_error == 0 ? FileStatus() : FileStatus::Failed(read_error);
}

FileStatus RealToolFiles::MakeDirectory(const std::string& path) { return Outcome(mkdir(path.c_str(), 0755)); }

FileStatus RealToolFiles::Stat(const std::string& path, FileInfo& info) {
  info = FileInfo{};
  struct stat st;
  // lstat looks at the link itself, so a dangling one still counts as existing. A missing name is
  // success with exists false; other errors are failures.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FileStatus() : FileStatus::FromErrno();
  info.exists = true;
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) return {};  // a dangling link
  info.directory = S_ISDIR(st.st_mode);
  info.regular = S_ISREG(st.st_mode);
  info.size = st.st_size;
  info.modified = st.st_mtime;
  info.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return {};
}

FileStatus RealToolFiles::SyncDirectory(const std::string& dir) {
  Descriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // When the open failed, -1 makes Outcome report the errno it left.
  return Outcome(fd.get() >= 0 ? fsync(fd.get()) : -1);
}

FileStatus RealToolFiles::Lock(const std::string& path, bool wait, std::unique_ptr<HeldLock>& held) {
  // Lets go of a lock the caller already has in held; a new descriptor for the same file would
  // conflict with it.
  held.reset();
  // flock needs no write access, so read-only works for directories too. A missing file is not
  // created.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileStatus::FromErrno();
  while (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    // A signal restarts the call just for a waiting caller; without wait it is reported as a
    // failure.
    if (errno == EINTR && wait) continue;
    const FileStatus failed = FileStatus::FromErrno();
    close(fd);
    return failed;
  }
  held = std::make_unique<FlockHeld>(fd);
  return {};
}

}  // namespace kveldor::tools
