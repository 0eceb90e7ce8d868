#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "platform/error.h"

namespace kveldor {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir that matches name ignoring case; the smallest such name when
// several do, so the choice never depends on the directory's order.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  if (Exists(dir + name)) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (SameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  closedir(d);
  return best.empty() ? name : best;
}

[[noreturn]] void ThrowErrno(int e, const std::string& path) {
  bool parent_missing = false;
  if (e == ENOENT) {
    size_t slash = path.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st;
    parent_missing = stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  }
  throw KveldorError(ErrorNumberForErrno(e, parent_missing));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, off_t offset, bool positioned) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = positioned ? pwrite(fd, bytes.data() + done, bytes.size() - done, offset + done)
                           : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw KveldorError(ErrorNumberForErrno(errno, false));
    }
    done += static_cast<size_t>(n);
  }
}

struct stat StatOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) throw KveldorError(ErrorNumberForErrno(errno, false));
  return st;
}

uint64_t LengthOf(int fd) { return static_cast<uint64_t>(StatOf(fd).st_size); }

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

class RealTextReader : public TextReader {
 public:
  explicit RealTextReader(int fd) : fd_(fd) {}

  bool AtEnd() override { return !Fill(); }

  std::string ReadLine() override {
    if (!Fill()) throw KveldorError(err::kInputPastEnd);
    std::string line;
    for (;;) {
      if (!Fill()) return line;
      const char* start = buffer_.get() + pos_;
      size_t avail = end_ - pos_;
      size_t i = 0;
      while (i < avail && start[i] != '\r' && start[i] != '\n' && start[i] != 0x1A) ++i;
      line.append(start, std::min(i, limit_ - line.size()));
      pos_ += i;
      if (i == avail) continue;
      char c = buffer_[pos_];
      if (c == 0x1A) {
        ended_ = true;
        return line;
      }
      ++pos_;
      if (c == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
      return line;
    }
  }

  void LimitLineLength(size_t limit) override { limit_ = limit; }
  FileIdentity Identity() override { return IdentityOf(StatOf(fd_.get())); }

 private:
  // Makes at least one byte available; false at the end of the file or at Ctrl-Z.
  bool Fill() {
    if (ended_) return false;
    if (pos_ < end_) {
      if (buffer_[pos_] == 0x1A) ended_ = true;
      return !ended_;
    }
    for (;;) {
      ssize_t n = read(fd_.get(), buffer_.get(), kBufferSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw KveldorError(ErrorNumberForErrno(errno, false));
      }
      pos_ = 0;
      end_ = static_cast<size_t>(n);
      if (n == 0) ended_ = true;
      else if (buffer_[0] == 0x1A) ended_ = true;
      return !ended_;
    }
  }

  static constexpr size_t kBufferSize = 64 * 1024;
  Fd fd_;
  // Left uninitialized: only the bytes a read has filled are ever looked at.
  std::unique_ptr<char[]> buffer_{new char[kBufferSize]};
  size_t pos_ = 0, end_ = 0;
  size_t limit_ = std::numeric_limits<size_t>::max();
  bool ended_ = false;
};

class RealAppendFile : public AppendFile {
 public:
  explicit RealAppendFile(int fd) : fd_(fd) {}
  uint64_t Write(std::string_view bytes) override {
    if (bytes.empty()) return LengthOf(fd_.get());
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int e = errno;
        if (done > 0) CutBack(done);
        throw KveldorError(ErrorNumberForErrno(e, false));
      }
      done += static_cast<size_t>(n);
    }
    return EndOfLastWrite();
  }
  uint64_t Length() override { return LengthOf(fd_.get()); }
  void Sync() override {
    while (fdatasync(fd_.get()) != 0)
      if (errno != EINTR) throw KveldorError(ErrorNumberForErrno(errno, false));
  }

 private:
  // Under O_APPEND the file offset is left just past the bytes the last
  // write() put at the file's end, whoever else appends.
  uint64_t EndOfLastWrite() {
    const off_t end = lseek(fd_.get(), 0, SEEK_CUR);
    if (end < 0) throw KveldorError(ErrorNumberForErrno(errno, false));
    return static_cast<uint64_t>(end);
  }
  // Takes back the done bytes of a write that failed part-way, only when the
  // file still ends with them: bytes another process appended after them are
  // never cut. Nothing more can be done when this fails too.
  void CutBack(size_t done) {
    const off_t end = lseek(fd_.get(), 0, SEEK_CUR);
    struct stat st;
    if (end < static_cast<off_t>(done) || fstat(fd_.get(), &st) != 0 || st.st_size != end) return;
    if (ftruncate(fd_.get(), end - static_cast<off_t>(done)) != 0) return;
  }

  Fd fd_;
};

class RealRawFile : public RawFile {
 public:
  explicit RealRawFile(int fd) : fd_(fd) {}
  uint64_t Length() override { return LengthOf(fd_.get()); }
  void ReadInto(char* out, size_t count) override {
    size_t done = 0;
    while (done < count) {
      ssize_t n = pread(fd_.get(), out + done, count - done, static_cast<off_t>(pos_ + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw KveldorError(ErrorNumberForErrno(errno, false));
      }
      if (n == 0) throw KveldorError(err::kInputPastEnd);
      done += static_cast<size_t>(n);
    }
    pos_ += count;
  }
  void Seek(uint64_t offset) override { pos_ = offset; }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    WriteAll(fd_.get(), bytes, static_cast<off_t>(offset), true);
  }
  FileIdentity Identity() override { return IdentityOf(StatOf(fd_.get())); }

 private:
  Fd fd_;
  uint64_t pos_ = 0;
};

class RealFileLock : public FileLock {
 public:
  explicit RealFileLock(int fd) : fd_(fd) {}

 private:
  Fd fd_;
};

}  // namespace

RealFileSystem::RealFileSystem(std::string base_directory) : base_(std::move(base_directory)) {
  if (base_.empty()) base_ = ".";
  if (base_.back() != '/') base_ += '/';
}

std::string RealFileSystem::DirectPath(const std::string& name, std::string* dos_path) const {
  if (name.find('\0') != std::string::npos) throw KveldorError(err::kBadFileName);
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.erase(0, 2);
  std::string direct = (!path.empty() && path[0] == '/') ? std::string("/") : base_;
  if (!path.empty()) direct.append(path, path[0] == '/' ? 1 : 0, std::string::npos);
  if (dos_path) *dos_path = std::move(path);
  return direct;
}

std::string RealFileSystem::Resolve(const std::string& name) const {
  std::string path;
  std::string direct = DirectPath(name, &path);
  if (path.empty()) return direct;
  // Fast path: the name as written exists.
  if (Exists(direct)) return direct;
  std::string resolved = path[0] == '/' ? "/" : base_;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      if (part != "." && part != "..") part = MatchInDirectory(resolved, part);
      resolved += part;
      if (slash != std::string::npos) resolved += '/';
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return resolved;
}

// Every file is opened without blocking, so a FIFO or a device never holds
// the run up, and anything but a regular file is refused with the number a
// directory gets. A regular file then gets its blocking mode back (of the
// flags F_SETFL sets, O_APPEND is the only other one an open here asks for).
int RealFileSystem::Checked(int fd, int flags) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    throw KveldorError(ErrorNumberForErrno(e, false));
  }
  if (!S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
    close(fd);
    throw KveldorError(S_ISREG(st.st_mode) ? err::kDeviceIo : err::kPathFileAccess);
  }
  return fd;
}

int RealFileSystem::OpenOrThrow(const std::string& path, int flags) const {
  for (;;) {
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) return Checked(fd, flags);
    if (errno == EINTR) continue;
    // A socket, a FIFO opened for writing without a reader, a device without
    // its driver: all special files.
    if (errno == ENXIO || errno == ENODEV) throw KveldorError(err::kPathFileAccess);
    ThrowErrno(errno, path);
  }
}

// Most names exist as written: opening them straight away saves resolving the
// name first. Only when that fails (absent, another letter case, a file still
// to be created) is the name resolved and opened as before.
int RealFileSystem::OpenName(const std::string& name, int flags) const {
  const std::string direct = DirectPath(name, nullptr);
  int fd;
  do fd = open(direct.c_str(), (flags & ~O_CREAT) | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return Checked(fd, flags);
  return OpenOrThrow(Resolve(name), flags);
}

bool RealFileSystem::Found(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  struct stat st;
  if (stat(DirectPath(name, nullptr).c_str(), &st) == 0) return S_ISREG(st.st_mode);
  return stat(Resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t RealFileSystem::SizeOf(const std::string& name) {
  if (name.find('\0') != std::string::npos) return -1;
  struct stat st;
  if (stat(DirectPath(name, nullptr).c_str(), &st) != 0 && stat(Resolve(name).c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::unique_ptr<TextReader> RealFileSystem::OpenText(const std::string& name) {
  return std::make_unique<RealTextReader>(OpenName(name, O_RDONLY));
}

std::unique_ptr<AppendFile> RealFileSystem::OpenAppend(const std::string& name) {
  return std::make_unique<RealAppendFile>(OpenName(name, O_WRONLY | O_APPEND | O_CREAT));
}

std::unique_ptr<RawFile> RealFileSystem::OpenRaw(const std::string& name, bool writable) {
  int flags = writable ? (O_RDWR | O_CREAT) : O_RDONLY;
  return std::make_unique<RealRawFile>(OpenName(name, flags));
}

std::string RealFileSystem::ExistingPath(const std::string& name, struct stat& st) const {
  std::string direct = DirectPath(name, nullptr);
  if (stat(direct.c_str(), &st) == 0) return direct;
  std::string path = Resolve(name);
  if (stat(path.c_str(), &st) == 0) return path;
  if (errno == ENOENT || errno == ENOTDIR) return std::string();
  ThrowErrno(errno, path);
}

int RealFileSystem::OpenDirectory(const std::string& name) const {
  std::string path = name.empty() ? base_ : Resolve(name);
  for (;;) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EINTR) ThrowErrno(errno, path);
  }
}

void RealFileSystem::Remove(const std::string& name) {
  if (unlink(DirectPath(name, nullptr).c_str()) == 0) return;  // a directory fails here (EISDIR)
  std::string path = Resolve(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw KveldorError(err::kPathFileAccess);
  if (unlink(path.c_str()) != 0) ThrowErrno(errno, path);
}

void RealFileSystem::Truncate(const std::string& name, uint64_t length) {
  if (truncate(DirectPath(name, nullptr).c_str(), static_cast<off_t>(length)) == 0) return;
  std::string path = Resolve(name);
  if (truncate(path.c_str(), static_cast<off_t>(length)) != 0) ThrowErrno(errno, path);
}

std::unique_ptr<FileLock> RealFileSystem::TryLock(const std::string& name) {
  return LockOrNull(OpenName(name, O_RDONLY));
}

std::unique_ptr<FileLock> RealFileSystem::TryLockDirectory(const std::string& name) {
  return LockOrNull(OpenDirectory(name));
}

bool RealFileSystem::Denotes(const std::string& name, const FileIdentity& file) {
  struct stat st;
  return !ExistingPath(name, st).empty() && IdentityOf(st) == file;
}

// The name is looked at, then unlinked. A file put under the name between
// the two would be removed in its place; the run lock and a BBS that writes a
// request file only when there is none leave nobody to do that.
RemoveOutcome RealFileSystem::RemoveIfDenotes(const std::string& name, const FileIdentity& file) {
  struct stat st;
  std::string path = ExistingPath(name, st);
  if (path.empty() || IdentityOf(st) != file) return RemoveOutcome::kOtherFile;
  if (unlink(path.c_str()) == 0) return RemoveOutcome::kRemoved;
  if (errno == EACCES || errno == EPERM || errno == EROFS) return RemoveOutcome::kRefused;
  if (errno == ENOENT) return RemoveOutcome::kOtherFile;
  ThrowErrno(errno, path);
}

void RealFileSystem::SyncDirectory(const std::string& name) {
  Fd dir(OpenDirectory(name));
  // A file system that cannot sync a directory says EINVAL: nothing to flush.
  for (;;) {
    if (fsync(dir.get()) == 0 || errno == EINVAL) return;
    if (errno != EINTR) throw KveldorError(ErrorNumberForErrno(errno, false));
  }
}

std::unique_ptr<FileLock> RealFileSystem::LockOrNull(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    if (e == EWOULDBLOCK) return nullptr;
    throw KveldorError(ErrorNumberForErrno(e, false));
  }
  return std::make_unique<RealFileLock>(fd);
}

}  // namespace kveldor
